// A folder that keeps a copy of every SyncML message a transport carries, one file per
// message: "<label>-NNN-<direction>.xml" or ".wbxml" (by the message's encoding), NNN counting
// the trace's messages from 001, <direction> "pc" for what the PC sent and "phone" for what
// the phone sent; an empty label gives "NNN-<direction>...". For reading a session's traffic,
// and for comparing two runs' traffic byte for byte with `diff -r`.
//
// Off by default: the process-wide trace exists only when ZEL_SML_TRACE_DIR names a folder.
//
// Threads: keep() may be called from any thread; the messages of one trace are numbered in
// the order the calls happen.
#pragma once

#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace smllib {

enum class TraceDirection { kFromPc, kFromPhone };

class MessageTrace {
public:
    // Keeps messages in `folder` (created at the first message when missing) under `label`.
    MessageTrace(std::filesystem::path folder, std::string label);
    MessageTrace(const MessageTrace&) = delete;
    MessageTrace& operator=(const MessageTrace&) = delete;

    // The trace of this process when ZEL_SML_TRACE_DIR names a folder, else null. Lives until
    // the process ends. Its label is the test's name when the process runs one GoogleTest test
    // (processLabel), else the program's name and the first number that no earlier process has
    // claimed in the folder ("zelsync.1", "zelsync.2", ...).
    static MessageTrace* ofProcess();

    // Writes a copy of `message`. A failed write is ignored: the copy is a diagnostic and
    // never changes the session.
    void keep(TraceDirection direction, std::string_view message);

private:
    std::mutex m_mutex;
    std::filesystem::path m_folder;
    std::string m_label;
    int m_count = 0;  // guarded by m_mutex
};

// The label for a process started with `args` (its command line, program first): the value of
// --gtest_filter when it names one test, as ctest runs every discovered test ("Suite.Name";
// characters other than letters, digits, '.', '_' and '-' become '_'); empty otherwise.
std::string testLabelOf(std::span<const std::string> args);

}  // namespace smllib

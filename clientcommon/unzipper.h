// CUnzipper: extracts every entry of one zip archive into a folder on its own worker thread
// (worker name "CUnzipper", synchronised and notified), on zlib's minizip. It drives a progress
// bar in percent and tells its owner window when it is done:
//   progress window: 1030 (range 0..100) and 1028 (step 1) at initialisation, then 1026 with
//                    the new position whenever the percentage of bytes written changes;
//   owner window:    2031 (wParam 0, lParam 0) once the archive has been walked, also when it
//                    could not be read or was refused.
//
// An archive is outside input. Before anything is written, the sum of the entries' declared
// sizes must stay within kMaxTotalBytes and their count within kMaxEntries, or the whole
// archive is refused. Entries are refused one by one when their name could leave the folder
// (CheckZipEntryName), when they are symbolic links, encrypted, or when their data does not
// inflate or does not match its CRC (a refused or broken entry leaves no file). Parent folders
// are created at any depth, so no entry is lost for a missing folder. Existing files are
// replaced; nothing is written through a symbolic link.
//
// Ownership: the extractor owns nothing of its owner's. Threads: setters and Start on the
// owner's thread while no extraction runs; Problems()/LastError() after 2031 arrived.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientcommon/thread.h"

namespace clientcommon {

class CUnzipper : public CThread {
public:
    enum Message : platform::UINT {
        kMsgProgressRange = 1030,
        kMsgProgressStep = 1028,
        kMsgProgressPos = 1026,
        kMsgDone = 2031,
    };
    static constexpr uint64_t kMaxTotalBytes = uint64_t{8} << 30;
    static constexpr uint64_t kMaxEntries = 1u << 20;
    static constexpr size_t kChunk = 65536;

    struct Problem {
        std::string entry;  // the stored name (empty for the archive as a whole)
        std::string reason;
    };

    CUnzipper();
    ~CUnzipper() override;

    void SetArchive(std::string path) { m_archive = std::move(path); }
    // The folder receiving the entries (a trailing "/" is optional); created when missing.
    void SetDestination(std::string folder);
    void SetProgressWindow(platform::HWND hwnd) { m_progressWindow = hwnd; }
    void SetOwnerWindow(platform::HWND hwnd) { m_ownerWindow = hwnd; }

    // Sum of the entries' declared sizes, known after initialisation.
    uint64_t Total() const { return m_total; }
    const std::vector<Problem>& Problems() const { return m_problems; }
    // Entries written (files and folders).
    size_t Written() const { return m_written; }

protected:
    int ThreadHandler() override;
    void OnInitialize() override;
    int RunWork() override;

private:
    void problem(std::string entry, std::string reason);
    bool extractCurrent(void* archive, const std::string& name, bool folder, uint64_t& done);

    std::string m_archive;
    std::string m_destination;
    platform::HWND m_progressWindow = 0;
    platform::HWND m_ownerWindow = 0;
    uint64_t m_total = 0;
    bool m_refused = false;
    int m_percent = -1;
    size_t m_written = 0;
    std::vector<Problem> m_problems;
};

}  // namespace clientcommon

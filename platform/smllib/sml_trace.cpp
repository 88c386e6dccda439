/*
 * Implements the message trace. ofProcess builds the process-wide trace once, from
 * ZEL_SML_TRACE_DIR and a label: the test name found on the process's own command line, or else a
 * number claimed with a marker file in the folder. keep then writes each message to its own
 * numbered file while holding the mutex. testLabelOf is the part of the label choice that depends
 * only on its input, and it is given the arguments that ownCommandLine reads.
 */
#include "platform/smllib/sml_trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/smllib/sml_codec.h"

namespace smllib {
namespace {

constexpr std::string_view kFilterFlag = "--gtest_filter=";

// ASCII letters and digits plus '.', '_' and '-' pass into a label unchanged; testLabelOf turns
// every other byte, each byte of a multibyte character included, into '_'.
bool isLabelCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// /proc/self/cmdline ends each argument with a NUL, so splitting at each NUL gives the arguments
// in order, and the trailing NUL adds no empty entry. Example: "prog\0--gtest_filter=A.B\0" gives
// {"prog", "--gtest_filter=A.B"}. An unreadable file gives an empty list.
std::vector<std::string> ownCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    for (size_t start = 0; start < all.size();) {
        const size_t end = std::min(all.find('\0', start), all.size());
        args.emplace_back(all, start, end - start);
        start = end + 1;
    }
    return args;
}

// "<program>.<n>" for the first n whose marker file this process creates in `folder`; the
// marker makes the number the process's own even when several start at once.
std::string claimProgramLabel(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Mode "wx" makes fopen fail with EEXIST when the marker already exists, so two processes
    // racing for the same n cannot both claim it. Any other error stops the search, as does
    // reaching 9999 taken numbers, and the bare program name is then used.
    for (int n = 1; n < 10000; ++n) {
        const std::string label = std::string(program_invocation_short_name) + "." + std::to_string(n);
        if (std::FILE* marker = std::fopen((folder / label).c_str(), "wx")) {
            std::fclose(marker);
            return label;
        }
        if (errno != EEXIST)
            break;
    }
    return program_invocation_short_name;
}

}  // namespace

MessageTrace::MessageTrace(std::filesystem::path folder, std::string label)
    : m_folder(std::move(folder)), m_label(std::move(label)) {}

MessageTrace* MessageTrace::ofProcess() {
    // The function-local static is built once, even under concurrent calls. An unset or empty
    // variable leaves the trace null for the life of the process.
    static const std::unique_ptr<MessageTrace> trace = []() -> std::unique_ptr<MessageTrace> {
        const char* folder = std::getenv("ZEL_SML_TRACE_DIR");
        if (folder == nullptr || *folder == '\0')
            return nullptr;
        std::string label = testLabelOf(ownCommandLine());
        if (label.empty())
            label = claimProgramLabel(folder);
        return std::make_unique<MessageTrace>(folder, std::move(label));
    }();
    return trace.get();
}

void MessageTrace::keep(TraceDirection direction, std::string_view message) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    char number[16];
    // %03d pads the count to three digits, so the first message is "001"; from the thousandth
    // message on the number has four digits.
    std::snprintf(number, sizeof number, "%03d", ++m_count);
    std::string name = m_label.empty() ? std::string() : m_label + "-";
    name += number;
    name += direction == TraceDirection::kFromPc ? "-pc" : "-phone";
    name += smlDetectEncoding(message) == SML_XML ? ".xml" : ".wbxml";
    std::error_code ec;
    std::filesystem::create_directories(m_folder, ec);
    std::ofstream out(m_folder / name, std::ios::binary | std::ios::trunc);
    out.write(message.data(), static_cast<std::streamsize>(message.size()));
    // A copy that could not be written is left incomplete on purpose: see keep()'s contract.
}

std::string testLabelOf(std::span<const std::string> args) {
    for (const std::string& arg : args) {
        if (arg.compare(0, kFilterFlag.size(), kFilterFlag) != 0)
            continue;
        std::string label = arg.substr(kFilterFlag.size());
        // Only the first --gtest_filter argument counts. '*', '?', ':' or a leading '-' make the
        // filter select a set of tests rather than one, so no label is given. Example:
        // "Suite/P.Name/0" becomes "Suite_P.Name_0".
        if (label.empty() || label.find_first_of("*?:") != std::string::npos || label.front() == '-')
            return {};
        for (char& c : label) {
            if (!isLabelCharacter(c))
                c = '_';
        }
        return label;
    }
    return {};
}

}  // namespace smllib

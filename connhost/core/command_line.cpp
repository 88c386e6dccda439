#include "connhost/core/command_line.h"

namespace linkwell {
namespace {

// "%u" after "CID:": blanks, an optional "+", then digits up to the first other character.
// Unlike sscanf, a "-" (which %u would wrap around) and a value beyond 32 bits are unreadable.
std::optional<uint32_t> readConnection(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    uint64_t value = 0;
    const size_t first = i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > kNoConnectionNumber)
            return std::nullopt;
    }
    if (i == first)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

LinkwellCommandLine ParseLinkwellCommandLine(std::string_view line) {
    static constexpr std::string_view kCid = "CID:";
    static constexpr std::string_view kClsid = "CLSID:";
    LinkwellCommandLine out;
    if (const size_t cid = line.find(kCid); cid != std::string_view::npos) {
        if (const std::optional<uint32_t> number = readConnection(line.substr(cid + kCid.size())))
            out.connection = *number;
    }
    if (const size_t clsid = line.find(kClsid); clsid != std::string_view::npos)
        out.classId = platform::suite::ClassIdFromString(line.substr(clsid + kClsid.size()));
    return out;
}

std::string JoinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

}  // namespace linkwell

/*
 * Splits the line the main program hands its children into blank- or tab-separated tokens, finds
 * the main window's handle among them, and rebuilds a line from argv in the form the splitter
 * reads.
 */
#include "clientcommon/command_line.h"

#include <cstdint>

namespace clientcommon {

std::vector<std::string> SplitCommandLine(std::string_view text) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
            ++i;
        }
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
            ++i;
        }
        if (i > start) {
            tokens.emplace_back(text.substr(start, i - start));
        }
    }
    return tokens;
}

platform::HWND MainProgramWindow(const std::vector<std::string>& tokens) {
    for (const std::string& token : tokens) {
        if (token.find("WND:") == std::string::npos) {
            continue;
        }
        std::string_view rest(token);
        // Only the first token that contains "WND:" is examined: if that token is "xWND:5", the
        // result is 0 even when a later token is "WND:5".
        if (rest.substr(0, 4) != "WND:") {
            return 0;
        }
        rest.remove_prefix(4);
        if (!rest.empty() && rest.front() == '+') {
            rest.remove_prefix(1);
        }
        uint64_t value = 0;
        size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
            value = value * 10 + static_cast<uint64_t>(rest[digits] - '0');
            // The value is checked after every digit, so it never passes 10 * UINT32_MAX + 9 and
            // the uint64_t cannot overflow: "WND:4294967296" gives 0.
            if (value > UINT32_MAX) {
                return 0;
            }
            ++digits;
        }
        // Reading stops at the first non-digit: "WND:12ab" gives 12, while "WND:" or "WND:+" gives
        // 0.
        return digits == 0 ? 0 : static_cast<platform::HWND>(value);
    }
    return 0;
}

std::string JoinArguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += argv[i];
    }
    return line;
}

}  // namespace clientcommon

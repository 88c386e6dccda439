/*
 * Compares dotted version strings. TrimSpace cuts white space from both ends, VersionParts turns a
 * version into its numbers, and CompareVersion compares the first four numbers of each side in
 * order.
 */
#include "updatecheck/core/compare_version.h"

#include "clientcommon/display_version.h"
#include "platform/win/debug_out.h"
#include "platform/win/text_codec.h"

namespace watchtower {

std::string_view TrimSpace(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    // find_last_not_of cannot fail here, since at least one non-space character exists. For "  1.2
    // \n" the result is "1.2".
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

std::vector<uint32_t> VersionParts(std::string_view version) {
    std::vector<uint32_t> parts;
    const std::u16string text = platform::Utf8ToUtf16(TrimSpace(version));
    size_t from = 0;
    while (parts.size() < kMaxParts) {
        const size_t end = text.find_first_of(u".,", from);
        const std::u16string_view part =
            std::u16string_view(text).substr(from, end == std::u16string::npos ? std::u16string::npos : end - from);
        // A negative part wraps to a large unsigned value in this cast.
        parts.push_back(static_cast<uint32_t>(clientcommon::WToI(part.substr(0, kMaxPartLength))));
        if (end == std::u16string::npos) {
            break;
        }
        from = end + 1;
    }
    return parts;
}

int CompareVersion(std::string_view offered, std::string_view installed) {
    if (TrimSpace(offered).empty() || TrimSpace(installed).empty()) {
        platform::DebugOut("CompareVersion: a version is empty\r\n");
        return kVersionMissing;
    }
    const std::vector<uint32_t> first = VersionParts(offered);
    const std::vector<uint32_t> second = VersionParts(installed);
    for (size_t i = 0; i < kComparedParts; ++i) {
        // Missing parts count as 0. For 2.1 against 2.0.9 the first parts are 2 and 2, then 1 is
        // greater than 0, so the result is 1. A fifth part never counts.
        const uint32_t a = i < first.size() ? first[i] : 0;
        const uint32_t b = i < second.size() ? second[i] : 0;
        platform::DebugOutF("CompareVersion %zu: %u - %u\r\n", i, a, b);
        if (a != b) {
            return a > b ? 1 : -1;
        }
    }
    return 0;
}

}  // namespace watchtower

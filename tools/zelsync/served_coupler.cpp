/*
 * Gives each outgoing change from a served vCard folder the content type its card declares.
 * ServedCoupler takes CDbCoupler's change-log entry and, when it carries data, replaces the MIME
 * type with what VCardContentType reads from the card's VERSION line.
 */
#include "tools/zelsync/served_coupler.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

constexpr std::string_view kVersionProperty = "VERSION:";

// Compares ignoring ASCII case, so "version:" matches. The casts keep bytes above 0x7f from
// reaching toupper as negative values.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

}  // namespace

std::string VCardContentType(const std::vector<uint8_t>& card, const std::string& fallback) {
    const std::string_view text(reinterpret_cast<const char*>(card.data()), card.size());
    // The VERSION property starts a line of its own (after BEGIN:VCARD, in practice the second).
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (startsWithNoCase(line, kVersionProperty)) {
            const std::string_view version = line.substr(kVersionProperty.size());
            if (version == "3.0" || version == "4.0")
                return "text/vcard";
            if (version == "2.1")
                return "text/x-vcard";
            return fallback;
        }
        if (startsWithNoCase(line, "END:VCARD"))
            break;
        at = end + 1;
    }
    return fallback;
}

int ServedCoupler::GetChangelog(long index, ChangeLogItem12_* item) {
    const int found = CDbCoupler::GetChangelog(index, item);
    // found 0 means there is no entry. An entry without data keeps its own type.
    if (found != 0 && !item->data.empty())
        item->mimeType = VCardContentType(item->data, item->mimeType);
    return found;
}

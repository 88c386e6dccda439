/*
 * Converts entry identifiers to and from upper-case hex text. A hex string that cannot be parsed
 * yields nullopt.
 */
#include "mailstore/mail/entry_id_hex.h"

#include "platform/text/hex.h"

std::string HexFromEntryId(std::string_view entryId) {
    return platform::text::ToHex(entryId, platform::text::HexDigits::kUpper);
}

std::optional<std::string> EntryIdFromHex(std::string_view guid) {
    std::string out;
    if (!platform::text::AppendFromHex(guid, out))
        return std::nullopt;
    return out;
}

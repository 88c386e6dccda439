// GUIDs of the e-mail store: an entry identifier written as upper-case hex, two digits a byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// "%02X" of every byte.
std::string HexFromEntryId(std::string_view entryId);
// The bytes of a GUID, either case accepted; nullopt when the text is not pairs of hex digits.
std::optional<std::string> EntryIdFromHex(std::string_view guid);

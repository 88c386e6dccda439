// Folder names ↔ Maildir++ directory name components. A folder name from the phone may hold any
// Unicode, "." (the Maildir++ hierarchy separator) or "/" (the path separator): encoded with
// IMAP's modified UTF-7, with "." and "/" shifted into the encoded form as well, no name can
// escape the Maildir, name another folder's directory or split into two levels.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mapi {

// Encodes one folder name (UTF-8) as one directory name component. Printable ASCII other than
// "&", "." and "/" stands for itself, "&" is "&-", everything else is "&" + modified base64 of
// its UTF-16 + "-". nullopt for an empty name or one that is not valid UTF-8.
std::optional<std::string> EncodeFolderName(std::string_view utf8);

// Decodes a component written by us or by another Maildir++ client. Components that are not
// valid modified UTF-7 (raw UTF-8 names of other clients, stray bytes) come back as their
// bytes with invalid UTF-8 repaired, so every directory gets a readable display name.
std::string DecodeFolderName(std::string_view component);

}  // namespace mapi

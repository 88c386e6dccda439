// The phone's folder description ("Email-Folder Info for Sync"): nested "Folder" elements with
// "Name", "ACL", "Modified" and the markers "Received", "Sent", "UnSent". Outside input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mailstore/folders/email_folder_tree.h"

// Result codes besides 0 (success) and the event parser's errors (XML_PARSER_ERR_*).
inline constexpr uint16_t kEMailFolderParserUnavailable = 8194;  // no parser: no tree
inline constexpr uint16_t kEMailFolderNoFolder = 8211;           // no "Folder" element: no tree

// Folders nested deeper than this stop the parse with XML_PARSER_ERR_SYNTAX (the partial tree
// is kept): the tree is walked by depth for every folder.
inline constexpr int kEMailFolderMaxDepth = 256;

// Threads: reentrant; the tree belongs to the caller's thread.
// Parses `length` bytes into a tree. *root is set to null first, then to the root node once the
// first "Folder" starts; the caller owns it (also after a parser error, when part of the tree was
// built) and deletes it. Returns 0, the parser's error, or one of the codes above.
// A folder's path is its parent's path as it stood when the folder started, so a "Name" must
// come before the sub-folders to be part of their paths.
uint16_t EMailFolderParse(const char* bytes, size_t length, EMailFolderTree** root);

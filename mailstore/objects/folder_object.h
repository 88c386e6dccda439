// The SyncML folder object ("application/vnd.omads-folder+xml"): the folder's name and a few
// optional dates, attributes and a role.
//
// Wire form written, without declaration or white space:
//   <Folder><name>..</name><accessed>..</accessed><created>..</created><modified>..</modified>
//   <role>..</role><attributes><a>..</a><d>..</d><h>..</h><r>..</r><s>..</s><w>..</w><x>..</x>
//   </attributes><Ext>..</Ext></Folder>
// Threads: reentrant; records belong to one thread at a time.
#pragma once

#include <cstddef>

#include "mailstore/objects/dataobj.h"

// The fixed size of a folder object's buffer, the terminating zero byte included.
inline constexpr size_t kFolderObjectBufferSize = 1024;

// A new empty record (every value null); null when memory runs out. Free with folderobjFree.
dataobj_folder_s* folderobjAlloc();
// Frees the record with every value, the attribute record and every extension entry.
void folderobjFree(dataobj_folder_s* folder);

// Writes the document of `folder` into a new buffer of kFolderObjectBufferSize bytes.
// Returns DATAOBJ_OK with *document (zero-terminated, free with std::free) and *size (without
// the zero byte); DATAOBJ_ERR_NO_CONTENT when the name is missing or empty;
// DATAOBJ_ERR_BUFFER_TOO_SMALL when the document with its zero byte exceeds 1024 bytes;
// DATAOBJ_ERR_NO_MEMORY. On failure *document is null.
int folderobjCreate(const dataobj_folder_s* folder, char** document, size_t* size);

// Parses a folder object (outside input). Names match exactly; "attributes" creates the
// attribute record and an attribute element outside an open "attributes" is ignored; "Ext",
// "XNam", "XVal" as in the e-mail object. Returns 0 with a new record in *folder (free with
// folderobjFree), else the event parser's error or kDataobjParserUnavailable, *folder null.
int folderobjParse(const char* data, size_t length, dataobj_folder_s** folder);

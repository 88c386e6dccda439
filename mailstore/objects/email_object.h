// The SyncML e-mail object ("application/vnd.omads-email+xml"): a small XML document with the
// message's flags and dates and the whole message (MIME text) as its content.
//
// Wire form written, without declaration or white space:
//   <Email><created>..</created><deleted>..</deleted><flagged>..</flagged>
//   <forwarded>..</forwarded><modified>..</modified><read>..</read><received>..</received>
//   <replied>..</replied><Ext><XNam>..</XNam><XVal>..</XVal></Ext>
//   <emailitem enc='base64'>..</emailitem></Email>
// Threads: reentrant; records belong to one thread at a time.
#pragma once

#include <cstddef>

#include "mailstore/objects/dataobj.h"

// A new empty record (every value null, enc 0); null when memory runs out. Free with
// EmailobjFree.
dataobj_email_s* emailobjAlloc();
// Frees the record with every value and extension entry; null is accepted.
void EmailobjFree(dataobj_email_s* email);

// Writes the document of `email` into a new buffer of (content length + 2048) bytes.
// Returns DATAOBJ_OK with *document (zero-terminated, free with std::free) and *size (without
// the zero byte); DATAOBJ_ERR_NO_CONTENT when `emailitem` is missing or empty;
// DATAOBJ_ERR_BUFFER_TOO_SMALL when the document does not fit; DATAOBJ_ERR_NO_MEMORY. On
// failure *document is null.
// The content element follows `enc`: 1 "<emailitem enc='base64'>", 2 "<emailitem
// enc='quoted-printable'>", other nonzero values "<emailitem>", 0 no content element at all.
int EmailobjCreate(const dataobj_email_s* email, char** document, size_t* size);

// Parses an e-mail object (outside input: any bytes). Element names match exactly; unknown
// elements are skipped; text and CDATA of a known element become its value, the last piece
// winning. A document without content gets an empty content value.
// Returns 0 with a new record in *email (free with EmailobjFree), else the event parser's error
// (the XML_PARSER_ERR_* codes) or kDataobjParserUnavailable, with *email null.
int EmailobjParse(const char* data, size_t length, dataobj_email_s** email);

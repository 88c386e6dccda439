// The records of the SyncML e-mail and folder objects ("application/vnd.omads-email+xml",
// "application/vnd.omads-folder+xml") and their element values.
//
// Ownership: every record and value here lives on the C heap (malloc/calloc). A record owns all
// of its values, its attribute record and its extension list; the matching free function
// (EmailobjFree, folderobjFree, dataobjFreePcdata, dataobjFreeExt) releases everything. Null is
// accepted by every free function. No call keeps a pointer to its arguments.
// Threads: the calls are reentrant; a record belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of the object writers (0 = done).
enum : int {
    DATAOBJ_OK = 0,
    DATAOBJ_ERR_BUFFER_TOO_SMALL = 0x4501,
    DATAOBJ_ERR_NO_CONTENT = 0x4502,
    DATAOBJ_ERR_NO_MEMORY = 0x4503,
};

// The result of the object parsers when the parser or the record cannot be allocated.
inline constexpr int kDataobjParserUnavailable = 8194;

// Kinds of an element value.
enum : int32_t {
    DATAOBJ_PCDATA_TEXT = 1,   // written with &, < and > escaped
    DATAOBJ_PCDATA_CDATA = 4,  // written as a CDATA section, bytes exact
};

// One element value. `content` holds `length` bytes followed by a zero byte (not counted), so
// text can be read as a C string; CDATA may hold zero bytes inside.
struct dataobj_pcdata_s {
    int32_t contentType;
    int32_t length;
    char* content;
};

// One extension entry: a name (`XNam`) and a value (`XVal`), either may be missing (null).
struct dataobj_ext_s {
    dataobj_pcdata_s* xnam;
    dataobj_pcdata_s* xval;
    dataobj_ext_s* next;
};

// Content encodings of `dataobj_email_s::enc`.
enum : int32_t {
    DATAOBJ_ENC_NONE = 0,
    DATAOBJ_ENC_BASE64 = 1,
    DATAOBJ_ENC_QP = 2,
};

// An e-mail object. A null value is an absent element.
struct dataobj_email_s {
    int32_t enc;
    dataobj_pcdata_s* read;
    dataobj_pcdata_s* forwarded;
    dataobj_pcdata_s* replied;
    dataobj_pcdata_s* received;
    dataobj_pcdata_s* created;
    dataobj_pcdata_s* modified;
    dataobj_pcdata_s* deleted;
    dataobj_pcdata_s* flagged;
    dataobj_pcdata_s* emailitem;
    dataobj_ext_s* ext;
};

// The folder attribute flags, in the record's order h, s, a, d, w, r, x.
struct dataobj_folder_attributes_s {
    dataobj_pcdata_s* h;
    dataobj_pcdata_s* s;
    dataobj_pcdata_s* a;
    dataobj_pcdata_s* d;
    dataobj_pcdata_s* w;
    dataobj_pcdata_s* r;
    dataobj_pcdata_s* x;
};

// A folder object. A null value is an absent element.
struct dataobj_folder_s {
    dataobj_pcdata_s* name;
    dataobj_pcdata_s* created;
    dataobj_pcdata_s* modified;
    dataobj_pcdata_s* accessed;
    dataobj_folder_attributes_s* attributes;
    dataobj_pcdata_s* role;
    dataobj_ext_s* ext;
};

// A new text value holding a copy of the zero-terminated `text`; null for null text or when
// memory runs out.
dataobj_pcdata_s* dataobjString2Pcdata(const char* text);
// A new text value holding the decimal form of `value`; null when memory runs out.
dataobj_pcdata_s* dataobjInt2Pcdata(long value);
// A new value of `contentType` holding a copy of `length` bytes (null bytes only when length
// is 0); null when memory runs out or length is negative.
dataobj_pcdata_s* dataobjBytes2Pcdata(int32_t contentType, const void* bytes, long length);
void dataobjFreePcdata(dataobj_pcdata_s* value);
// Frees the whole list starting at `ext`.
void dataobjFreeExt(dataobj_ext_s* ext);

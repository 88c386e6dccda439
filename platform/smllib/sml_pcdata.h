// PCDATA: the leaf value of every SyncML element, and the toolkit's memory calls.
//
// Ownership: a SmlPcdata_t built by these calls is owned by whoever holds the pointer and is
// released with smlFreePcdata (which frees its content too). For SML_PCDATA_STRING, _OPAQUE and
// _CDATA, `content` is a malloc'd buffer of `length` bytes followed by one zero byte, so text can
// be read as a C string. For SML_PCDATA_EXTENSION, `content` points to an SmlMetInfMetInf_t
// (extension SML_EXT_METINF) or an SmlDevInfDevInf_t (SML_EXT_DEVINF), owned by the PCDATA.
//
// Threads: every call here is reentrant; a PCDATA value belongs to one thread at a time.
#pragma once

#include <cstddef>

enum SmlPcdataType_t {
    SML_PCDATA_UNDEFINED = 0,
    SML_PCDATA_STRING = 1,
    SML_PCDATA_OPAQUE = 2,
    SML_PCDATA_EXTENSION = 3,
    SML_PCDATA_CDATA = 4
};

enum SmlPcdataExtension_t { SML_EXT_UNDEFINED = 0, SML_EXT_METINF = 1, SML_EXT_DEVINF = 2 };

struct sml_pcdata_s {
    SmlPcdataType_t contentType;
    SmlPcdataExtension_t extension;
    long length;
    void* content;
};
typedef struct sml_pcdata_s SmlPcdata_t, *SmlPcdataPtr_t;

// malloc underneath; smlLibMalloc(0) returns a valid one-byte block. Null when memory runs out.
void* smlLibMalloc(long size);
// free underneath; null is accepted.
void smlLibFree(void* ptr);
// memset; returns ptr.
void* smlLibMemset(void* ptr, int value, long count);
// strcmp; a null argument compares as the empty string.
int smlLibStrcmp(const char* a, const char* b);
// Releases every block the toolkit still tracks. Our blocks are plain malloc blocks owned by
// the elements that hold them, so there is nothing left to release: kept for the call order.
void smlLibDeleteAllMemoryNode();

// New zeroed PCDATA (SML_PCDATA_UNDEFINED, no content) for the caller to fill; a content
// buffer set by the caller must come from smlLibMalloc. Null when memory runs out.
SmlPcdataPtr_t smlAllocPcdata();
// New STRING PCDATA holding a copy of text (null text gives an empty string). Caller frees with
// smlFreePcdata. Null when memory runs out.
SmlPcdataPtr_t smlString2Pcdata(const char* text);
// New zero-terminated heap copy of the PCDATA's bytes (STRING, OPAQUE, CDATA); null for a null
// PCDATA, an extension or undefined content. Caller frees with smlLibFree.
char* smlPcdata2String(const SmlPcdata_t* pcdata);
// Deep copy (extension content included). Null for null input or when memory runs out.
SmlPcdataPtr_t smlPcdataDup(const SmlPcdata_t* pcdata);
// Frees the PCDATA and everything it owns; null is accepted.
void smlFreePcdata(SmlPcdataPtr_t pcdata);
// New STRING PCDATA with the decimal form of `value`; free with smlFreePcdata. Null when
// memory runs out.
SmlPcdataPtr_t smlInt2Pcdata(long value);
// Replaces the content of `target` with a deep copy of `source`'s; when memory runs out the
// target keeps its old content. Null arguments, or the same PCDATA twice, change nothing.
void smlPcdataCopy(SmlPcdataPtr_t target, const SmlPcdata_t* source);

// New PCDATA of the given byte type (STRING, OPAQUE or CDATA) holding a copy of `length` bytes.
SmlPcdataPtr_t smlBytes2Pcdata(SmlPcdataType_t type, const void* bytes, long length);

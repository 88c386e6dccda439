/*
 * Builds and frees the C-heap element values and extension lists of the object records. Every
 * constructor goes through dataobjBytes2Pcdata, which copies the bytes and appends a zero byte, so
 * text and integer values both end up as DATAOBJ_PCDATA_TEXT records. The free functions accept
 * null and walk the extension list node by node.
 */
#include "mailstore/objects/dataobj.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

dataobj_pcdata_s* dataobjBytes2Pcdata(int32_t contentType, const void* bytes, long length) {
    // The upper bound keeps length exact in int32_t after the cast below. Null bytes are accepted
    // only for an empty value, which still gets a one-byte buffer holding just the zero.
    if (length < 0 || length > std::numeric_limits<int32_t>::max() - 1 || (bytes == nullptr && length > 0)) {
        return nullptr;
    }
    auto* value = static_cast<dataobj_pcdata_s*>(std::calloc(1, sizeof(dataobj_pcdata_s)));
    if (value == nullptr) {
        return nullptr;
    }
    value->content = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (value->content == nullptr) {
        std::free(value);
        return nullptr;
    }
    if (length > 0) {
        std::memcpy(value->content, bytes, static_cast<size_t>(length));
    }
    value->content[length] = '\0';
    value->contentType = contentType;
    value->length = static_cast<int32_t>(length);
    return value;
}

dataobj_pcdata_s* dataobjString2Pcdata(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    return dataobjBytes2Pcdata(DATAOBJ_PCDATA_TEXT, text, static_cast<long>(std::strlen(text)));
}

dataobj_pcdata_s* dataobjInt2Pcdata(long value) {
    char digits[32];
    // 32 bytes hold any long in decimal with its sign; e.g. -42 becomes "-42" with length 3.
    std::snprintf(digits, sizeof digits, "%ld", value);
    return dataobjString2Pcdata(digits);
}

void dataobjFreePcdata(dataobj_pcdata_s* value) {
    if (value == nullptr) {
        return;
    }
    std::free(value->content);
    std::free(value);
}

void dataobjFreeExt(dataobj_ext_s* ext) {
    while (ext != nullptr) {
        // next is read before the entry is freed, since the entry cannot be touched afterwards.
        dataobj_ext_s* next = ext->next;
        dataobjFreePcdata(ext->xnam);
        dataobjFreePcdata(ext->xval);
        std::free(ext);
        ext = next;
    }
}

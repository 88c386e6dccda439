/*
 * Implements the toolkit's memory wrappers and the whole life of a PCDATA: building one from text,
 * a number or raw bytes, duplicating it, reading it back as a C string and freeing it. Each
 * byte-type PCDATA is built by smlBytes2Pcdata, which puts one zero byte after the content, so
 * PCDATA from the string, integer and duplicate paths can all be read as C strings. Extension
 * PCDATA take their own branch in duplicate and free, where the content is handed to
 * smllib::dupExtension and smllib::freeExtension by its extension kind. smlPcdataCopy is built
 * from smlPcdataDup and smlFreePcdata, so the target changes only once a full copy exists.
 */
#include "platform/smllib/sml_pcdata.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/smllib/sml_extension_copy.h"

void* smlLibMalloc(long size) {
    if (size < 0)
        return nullptr;
    // A zero size is raised to one byte so a successful call returns a non-null block that can be
    // freed like any other.
    return std::malloc(size == 0 ? 1 : static_cast<size_t>(size));
}

void smlLibFree(void* ptr) {
    std::free(ptr);
}

void* smlLibMemset(void* ptr, int value, long count) {
    if (ptr == nullptr || count <= 0)
        return ptr;
    return std::memset(ptr, value, static_cast<size_t>(count));
}

int smlLibStrcmp(const char* a, const char* b) {
    // Each null side is replaced by an empty string, so smlLibStrcmp(nullptr, "") is 0 and
    // smlLibStrcmp(nullptr, "a") is negative.
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "");
}

void smlLibDeleteAllMemoryNode() {
    // Nothing to do: every block is owned by the element that holds it.
}

SmlPcdataPtr_t smlAllocPcdata() {
    return static_cast<SmlPcdataPtr_t>(std::calloc(1, sizeof(SmlPcdata_t)));
}

SmlPcdataPtr_t smlBytes2Pcdata(SmlPcdataType_t type, const void* bytes, long length) {
    // Null bytes are allowed only with length 0, which gives an empty PCDATA whose content is a
    // one-byte buffer holding just the terminator.
    if (length < 0 || (bytes == nullptr && length > 0))
        return nullptr;
    auto* pcdata = static_cast<SmlPcdataPtr_t>(std::calloc(1, sizeof(SmlPcdata_t)));
    if (pcdata == nullptr)
        return nullptr;
    // One byte more than the content for the terminator; length 5 allocates 6 bytes, and index 5
    // gets the zero.
    auto* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (buffer == nullptr) {
        std::free(pcdata);
        return nullptr;
    }
    if (length > 0)
        std::memcpy(buffer, bytes, static_cast<size_t>(length));
    buffer[length] = '\0';
    pcdata->contentType = type;
    pcdata->extension = SML_EXT_UNDEFINED;
    pcdata->length = length;
    pcdata->content = buffer;
    return pcdata;
}

SmlPcdataPtr_t smlString2Pcdata(const char* text) {
    if (text == nullptr)
        text = "";
    return smlBytes2Pcdata(SML_PCDATA_STRING, text, static_cast<long>(std::strlen(text)));
}

char* smlPcdata2String(const SmlPcdata_t* pcdata) {
    if (pcdata == nullptr)
        return nullptr;
    switch (pcdata->contentType) {
        case SML_PCDATA_STRING:
        case SML_PCDATA_OPAQUE:
        case SML_PCDATA_CDATA: {
            // A null content or a length of zero or less is read as empty, which still yields a
            // one-byte "" string and not null.
            const long length = pcdata->content != nullptr && pcdata->length > 0 ? pcdata->length : 0;
            auto* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
            if (text == nullptr)
                return nullptr;
            if (length > 0)
                std::memcpy(text, pcdata->content, static_cast<size_t>(length));
            text[length] = '\0';
            return text;
        }
        case SML_PCDATA_EXTENSION:
        case SML_PCDATA_UNDEFINED:
            break;
    }
    return nullptr;
}

SmlPcdataPtr_t smlPcdataDup(const SmlPcdata_t* pcdata) {
    if (pcdata == nullptr)
        return nullptr;
    if (pcdata->contentType != SML_PCDATA_EXTENSION) {
        // The same clamp as smlPcdata2String, so a byte PCDATA with null content duplicates to an
        // empty but allocated buffer.
        const long length = pcdata->content != nullptr && pcdata->length > 0 ? pcdata->length : 0;
        SmlPcdataPtr_t copy = smlBytes2Pcdata(pcdata->contentType, pcdata->content, length);
        if (copy != nullptr)
            copy->extension = pcdata->extension;
        return copy;
    }
    auto* copy = static_cast<SmlPcdataPtr_t>(std::calloc(1, sizeof(SmlPcdata_t)));
    if (copy == nullptr)
        return nullptr;
    copy->contentType = SML_PCDATA_EXTENSION;
    copy->extension = pcdata->extension;
    copy->length = pcdata->length;
    if (pcdata->content != nullptr) {
        // Extension content is a structure, not bytes, so a raw copy of length bytes would not do;
        // when its duplication fails the half-built copy is freed and null is returned.
        copy->content = smllib::dupExtension(pcdata->extension, pcdata->content);
        if (copy->content == nullptr) {
            std::free(copy);
            return nullptr;
        }
    }
    return copy;
}

void smlFreePcdata(SmlPcdataPtr_t pcdata) {
    if (pcdata == nullptr)
        return;
    // The branch must match how the content was built: extension structures go back through
    // freeExtension, byte buffers to free.
    if (pcdata->contentType == SML_PCDATA_EXTENSION) {
        smllib::freeExtension(pcdata->extension, pcdata->content);
    } else {
        std::free(pcdata->content);
    }
    std::free(pcdata);
}

SmlPcdataPtr_t smlInt2Pcdata(long value) {
    // 24 bytes hold the longest 64-bit long, "-9223372036854775808", 20 characters plus the
    // terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    return smlString2Pcdata(text);
}

void smlPcdataCopy(SmlPcdataPtr_t target, const SmlPcdata_t* source) {
    if (target == nullptr || source == nullptr || target == source) {
        return;
    }
    // The copy is made before the target is touched, so running out of memory here leaves the
    // target as it was.
    SmlPcdataPtr_t copy = smlPcdataDup(source);
    if (copy == nullptr) {
        return;  // out of memory: the target keeps its old content rather than a half copy
    }
    // Release the target's own content, then take over the copy's.
    SmlPcdata_t old = *target;
    // smlFreePcdata frees the struct it is given as well as its content, so the old fields are
    // moved into a heap struct of their own to free the old content without freeing the target.
    SmlPcdataPtr_t oldHolder = static_cast<SmlPcdataPtr_t>(smlLibMalloc(sizeof(SmlPcdata_t)));
    if (oldHolder != nullptr) {
        *oldHolder = old;
        smlFreePcdata(oldHolder);
    }
    *target = *copy;
    smlLibFree(copy);  // the struct only: its content now belongs to the target
}

// Shared pieces of the e-mail and folder object codecs: the bounded document writer and the
// value bookkeeping of the parsers. Internal to the objects library.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "mailstore/objects/dataobj.h"
#include "platform/common/xml_parser.h"

namespace quillon::objects {

// Writes one document into a fixed C-heap buffer of `capacity` bytes (the terminating zero
// byte included). Once anything does not fit, every later write fails too.
class DocumentBuffer {
public:
    // Null data() afterwards when memory runs out.
    explicit DocumentBuffer(size_t capacity);
    ~DocumentBuffer();
    DocumentBuffer(const DocumentBuffer&) = delete;
    DocumentBuffer& operator=(const DocumentBuffer&) = delete;

    bool allocated() const { return m_data != nullptr; }
    bool overflowed() const { return m_overflow; }

    void put(std::string_view text);
    // "<name>" value "</name>": text escaped, CDATA in a CDATA section.
    void putElement(std::string_view name, const dataobj_pcdata_s* value);
    void putValue(const dataobj_pcdata_s* value);
    // Each entry as <Ext><XNam>..</XNam><XVal>..</XVal></Ext>; XVal only after a present XNam.
    void putExtensions(const dataobj_ext_s* ext);

    // Zero-terminates and hands the buffer over (the caller frees it with std::free); size()
    // is the document's length without the zero byte. REQUIRES: allocated() && !overflowed().
    char* release();
    size_t size() const { return m_size; }

    // Hands a complete document over: DATAOBJ_ERR_BUFFER_TOO_SMALL when it did not fit, else
    // *document (the caller frees it with std::free) and *size, and DATAOBJ_OK.
    int finish(char** document, size_t* size);

private:
    char* m_data = nullptr;
    size_t m_capacity;
    size_t m_size = 0;
    bool m_overflow = false;
};

// The id of an element name in a parser's table (names compare exactly), else `unknown`.
template <typename Id, size_t N>
Id classifyName(std::string_view name, const std::pair<std::string_view, Id> (&names)[N], Id unknown) {
    for (const auto& [text, id] : names) {
        if (text == name) {
            return id;
        }
    }
    return unknown;
}

// Runs the event parser over one object document with `state` as the callback's user data.
// Returns 0, the parser's (or callback's) error, kDataobjParserUnavailable when no parser can
// be made, or XML_PARSER_ERR_ARGUMENT for a length the parser cannot take.
int parseDocument(const char* data, size_t length, void* state, XmlParserCallback_t callback);

// Appends a new empty extension entry after *last (or as *head when the list is empty) and
// makes it the last. False when memory runs out.
bool appendExtension(dataobj_ext_s** head, dataobj_ext_s** last);

// Stores a text or CDATA event as the value of the innermost open element, when `slot` (the
// value slot of that element, null for elements without a value) is given. Returns the
// parser callback's result: 0, or kDataobjParserUnavailable when memory runs out.
int storeValue(dataobj_pcdata_s** slot, XmlCallback_t kind, const char* data, int length);

// Replaces *slot with a copy of the bytes (the last piece wins). False when memory runs out.
bool setValue(dataobj_pcdata_s** slot, int32_t contentType, const char* data, int length);

}  // namespace quillon::objects

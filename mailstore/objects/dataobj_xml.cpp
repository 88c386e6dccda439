/*
 * Implements the writer and parser helpers that the e-mail and folder object codecs share.
 * DocumentBuffer appends pieces into one malloc'd buffer. The first piece that does not fit sets a
 * sticky overflow flag, and every later put does nothing. finish then either reports
 * DATAOBJ_ERR_BUFFER_TOO_SMALL or hands the zero-terminated buffer to the caller. On the parsing
 * side, parseDocument drives the event parser with a codec's state, while appendExtension,
 * storeValue and setValue grow that state's record from the events.
 */
#include "mailstore/objects/dataobj_xml.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/text/xml_escape.h"

namespace quillon::objects {

DocumentBuffer::DocumentBuffer(size_t capacity)
    : m_data(static_cast<char*>(std::malloc(capacity == 0 ? 1 : capacity))), m_capacity(capacity) {}

DocumentBuffer::~DocumentBuffer() {
    std::free(m_data);
}

void DocumentBuffer::put(std::string_view text) {
    if (m_overflow || m_data == nullptr) {
        return;
    }
    // One byte stays free for the terminating zero.
    if (text.size() >= m_capacity - m_size) {
        m_overflow = true;
        return;
    }
    std::memcpy(m_data + m_size, text.data(), text.size());
    m_size += text.size();
}

void DocumentBuffer::putValue(const dataobj_pcdata_s* value) {
    // Null and empty values write nothing, so putElement then gives an empty element such as
    // <read></read>.
    if (value == nullptr || value->content == nullptr || value->length <= 0) {
        return;
    }
    const std::string_view bytes(value->content, static_cast<size_t>(value->length));
    if (value->contentType == DATAOBJ_PCDATA_CDATA) {
        put("<![CDATA[");
        put(bytes);
        put("]]>");
        return;
    }
    // & < > as references, and CR too: a parser would read it back as LF.
    put(platform::text::XmlEscaped(bytes));
}

void DocumentBuffer::putElement(std::string_view name, const dataobj_pcdata_s* value) {
    put("<");
    put(name);
    put(">");
    putValue(value);
    put("</");
    put(name);
    put(">");
}

void DocumentBuffer::putExtensions(const dataobj_ext_s* ext) {
    for (; ext != nullptr; ext = ext->next) {
        put("<Ext>");
        if (ext->xnam != nullptr) {
            putElement("XNam", ext->xnam);
            if (ext->xval != nullptr) {
                putElement("XVal", ext->xval);
            }
        }
        put("</Ext>");
    }
}

char* DocumentBuffer::release() {
    // Index m_size is always in range because put keeps it below m_capacity. Ownership moves to
    // the caller, and the destructor then frees null.
    m_data[m_size] = '\0';
    char* out = m_data;
    m_data = nullptr;
    return out;
}

bool setValue(dataobj_pcdata_s** slot, int32_t contentType, const char* data, int length) {
    dataobj_pcdata_s* value = dataobjBytes2Pcdata(contentType, data, length);
    if (value == nullptr) {
        return false;
    }
    // The old value is freed only after the new one exists, so on failure *slot keeps its previous
    // value.
    dataobjFreePcdata(*slot);
    *slot = value;
    return true;
}

int DocumentBuffer::finish(char** document, size_t* size) {
    // On overflow the buffer stays owned here and is freed by the destructor; *document and *size
    // are left untouched.
    if (overflowed()) {
        return DATAOBJ_ERR_BUFFER_TOO_SMALL;
    }
    *size = m_size;
    *document = release();
    return DATAOBJ_OK;
}

int parseDocument(const char* data, size_t length, void* state, XmlParserCallback_t callback) {
    // The parser takes an int length, so longer input is refused up front. Null data is allowed
    // only for empty input, and "" is passed in its place below.
    if (length > static_cast<size_t>(INT_MAX) || (data == nullptr && length > 0)) {
        return XML_PARSER_ERR_ARGUMENT;
    }
    XmlParser* parser = XmlParser_Create();
    if (parser == nullptr) {
        return kDataobjParserUnavailable;
    }
    XmlParser_SetUserData(parser, state);
    XmlParser_SetCallback(parser, callback);
    const int result = XmlParser_Parse(parser, data != nullptr ? data : "", static_cast<int>(length));
    // Called whatever the parse returned, before the result goes back.
    XmlParser_Clear(parser);
    return result;
}

bool appendExtension(dataobj_ext_s** head, dataobj_ext_s** last) {
    // calloc leaves xnam, xval and next null, so the new entry is an empty end of the list.
    auto* entry = static_cast<dataobj_ext_s*>(std::calloc(1, sizeof(dataobj_ext_s)));
    if (entry == nullptr) {
        return false;
    }
    if (*last != nullptr) {
        (*last)->next = entry;
    } else {
        *head = entry;
    }
    *last = entry;
    return true;
}

int storeValue(dataobj_pcdata_s** slot, XmlCallback_t kind, const char* data, int length) {
    if (slot == nullptr) {
        // Events for elements without a value slot are accepted and dropped, so the parse goes on.
        return 0;
    }
    const int32_t type = kind == XML_CB_CDATA ? DATAOBJ_PCDATA_CDATA : DATAOBJ_PCDATA_TEXT;
    return setValue(slot, type, data, length) ? 0 : kDataobjParserUnavailable;
}

}  // namespace quillon::objects

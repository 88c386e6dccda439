/*
 * Turns one XML document into a flat stream of callback events over expat. Expat's handlers feed a
 * per-parser state: element and attribute events go straight to the callback, while character data
 * is buffered and flushed as one event before the next markup event or CDATA boundary. The first
 * nonzero callback result is stored, stops expat, and becomes XmlParser_Parse's return value. Each
 * parse resets expat and reinstalls the handlers, so one parser can be reused; XmlParser_Clear
 * frees it.
 */
#include "platform/common/xml_parser.h"

#include <expat.h>

#include <new>
#include <string>

struct XmlParser {
    XML_Parser expat = nullptr;
    void* userData = nullptr;
    XmlParserCallback_t callback = nullptr;
    std::string text;  // character data not delivered yet
    bool inCdata = false;
    // Reset to 0 at the start of each parse; once set, deliver passes no further events.
    int result = 0;  // first nonzero callback result stops the parse
};

namespace {

// Returns true only while the parse should go on; with no callback set, events are dropped and
// parsing continues.
bool deliver(XmlParser* p, XmlCallback_t kind, const char* data, int length) {
    if (p->result != 0 || p->callback == nullptr) {
        return p->result == 0;
    }
    p->result = p->callback(p->userData, kind, data, length);
    if (p->result != 0) {
        XML_StopParser(p->expat, XML_FALSE);
        return false;
    }
    return true;
}

// Character data comes from expat in pieces (around entities, buffer ends): it is joined and
// delivered as one event before the next markup event.
void flushText(XmlParser* p) {
    if (p->text.empty()) {
        return;
    }
    std::string text;
    // The buffer is emptied before the callback runs, so the same text is never delivered twice.
    text.swap(p->text);
    const XmlCallback_t kind = p->inCdata ? XML_CB_CDATA : XML_CB_CHARACTER_DATA;
    deliver(p, kind, text.data(), static_cast<int>(text.size()));
}

void XMLCALL onStart(void* ud, const XML_Char* name, const XML_Char** attributes) {
    auto* p = static_cast<XmlParser*>(ud);
    flushText(p);
    if (!deliver(p, XML_CB_ELEMENT_START, name, static_cast<int>(std::char_traits<char>::length(name)))) {
        return;
    }
    // Expat gives attributes as a null-terminated array of name/value pairs, hence the step of 2.
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (!deliver(p, XML_CB_ATTRIBUTE_NAME, attributes[i],
                     static_cast<int>(std::char_traits<char>::length(attributes[i]))) ||
            !deliver(p, XML_CB_ATTRIBUTE_VALUE, attributes[i + 1],
                     static_cast<int>(std::char_traits<char>::length(attributes[i + 1])))) {
            return;
        }
    }
}

void XMLCALL onEnd(void* ud, const XML_Char*) {
    auto* p = static_cast<XmlParser*>(ud);
    flushText(p);
    deliver(p, XML_CB_ELEMENT_END, nullptr, 0);
}

// Only appends; delivery waits for the next markup event or CDATA boundary.
void XMLCALL onText(void* ud, const XML_Char* s, int len) {
    static_cast<XmlParser*>(ud)->text.append(s, static_cast<size_t>(len));
}

void XMLCALL onCdataStart(void* ud) {
    auto* p = static_cast<XmlParser*>(ud);
    flushText(p);
    p->inCdata = true;
}

void XMLCALL onCdataEnd(void* ud) {
    auto* p = static_cast<XmlParser*>(ud);
    // An empty CDATA section is still a CDATA event (an empty value, not a missing one).
    if (p->text.empty()) {
        deliver(p, XML_CB_CDATA, "", 0);
    } else {
        flushText(p);
    }
    p->inCdata = false;
}

void setup(XmlParser* p) {
    XML_SetUserData(p->expat, p);
    XML_SetElementHandler(p->expat, onStart, onEnd);
    XML_SetCharacterDataHandler(p->expat, onText);
    XML_SetCdataSectionHandler(p->expat, onCdataStart, onCdataEnd);
    // Parameter entities are never parsed, so external DTD parts are not loaded.
    XML_SetParamEntityParsing(p->expat, XML_PARAM_ENTITY_PARSING_NEVER);
}

}  // namespace

XmlParser* XmlParser_Create() {
    auto* p = new (std::nothrow) XmlParser;
    if (p == nullptr) {
        return nullptr;
    }
    p->expat = XML_ParserCreate(nullptr);
    if (p->expat == nullptr) {
        delete p;
        return nullptr;
    }
    return p;
}

void XmlParser_SetUserData(XmlParser* parser, void* userData) {
    if (parser != nullptr) {
        parser->userData = userData;
    }
}

void XmlParser_SetCallback(XmlParser* parser, XmlParserCallback_t callback) {
    if (parser != nullptr) {
        parser->callback = callback;
    }
}

int XmlParser_Parse(XmlParser* parser, const char* bytes, int length) {
    if (parser == nullptr || length < 0 || (bytes == nullptr && length > 0)) {
        return XML_PARSER_ERR_ARGUMENT;
    }
    // Expat's reset drops the handlers and user data, so setup must run after it on every call.
    if (XML_ParserReset(parser->expat, nullptr) != XML_TRUE) {
        return XML_PARSER_ERR_NOMEM;
    }
    setup(parser);
    parser->text.clear();
    parser->inCdata = false;
    parser->result = 0;
    // A null buffer is allowed only with length 0; expat gets an empty string instead.
    const XML_Status status = XML_Parse(parser->expat, bytes == nullptr ? "" : bytes, length, XML_TRUE);
    // XML_StopParser makes the status non-OK, so a callback's result is checked first and reported
    // in place of a syntax error.
    if (parser->result != 0) {
        return parser->result;
    }
    if (status != XML_STATUS_OK) {
        return XML_GetErrorCode(parser->expat) == XML_ERROR_NO_MEMORY ? XML_PARSER_ERR_NOMEM : XML_PARSER_ERR_SYNTAX;
    }
    return 0;
}

void XmlParser_Clear(XmlParser* parser) {
    if (parser == nullptr) {
        return;
    }
    XML_ParserFree(parser->expat);
    delete parser;
}

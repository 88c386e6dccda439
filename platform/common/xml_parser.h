// The common library's event XML parser, over expat. One document per XmlParser_Parse call;
// events are delivered in document order to one callback:
//
//   kind 0  element start     data = element name (as written, prefix included)
//   kind 1  element end       data = null, length 0
//   kind 2  attribute name    (each attribute of the element just started, in order)
//   kind 3  attribute value   (entities resolved)
//   kind 4  CDATA section     data = the section's exact bytes
//   kind 5  character data    data = the text between markup, entities resolved; adjacent
//                             pieces are joined, so one run of text is one event
//
// An empty element gives a start and an end. Data is not zero-terminated and lives only for
// the duration of the callback. External entities are never loaded.
#pragma once

#include <cstddef>

typedef enum {
    XML_CB_ELEMENT_START = 0,
    XML_CB_ELEMENT_END = 1,
    XML_CB_ATTRIBUTE_NAME = 2,
    XML_CB_ATTRIBUTE_VALUE = 3,
    XML_CB_CDATA = 4,
    XML_CB_CHARACTER_DATA = 5,
} XmlCallback_t;

// Result codes of XmlParser_Parse besides 0 (success) and whatever a callback returns.
enum : int {
    XML_PARSER_ERR_SYNTAX = 0x2001,    // not well-formed XML (includes truncated documents)
    XML_PARSER_ERR_NOMEM = 0x2002,     // the parser could not allocate
    XML_PARSER_ERR_ARGUMENT = 0x2003,  // null parser or negative length
};

// Returns 0 to go on; any other value stops the parse, and XmlParser_Parse returns it.
typedef int (*XmlParserCallback_t)(void* userData, XmlCallback_t kind, const char* data, int length);

struct XmlParser;

// Null when the parser cannot be created. The caller frees it with XmlParser_Clear.
XmlParser* XmlParser_Create();
void XmlParser_SetUserData(XmlParser* parser, void* userData);
void XmlParser_SetCallback(XmlParser* parser, XmlParserCallback_t callback);
// Parses one whole document: 0 on success, else an XML_PARSER_ERR_* code or a callback's result.
int XmlParser_Parse(XmlParser* parser, const char* bytes, int length);
void XmlParser_Clear(XmlParser* parser);

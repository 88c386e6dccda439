// Any text XML can carry, escaped for element text and for an attribute value under each rule
// set, is read back by a real parser exactly as it went in.
#include <expat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/xml_escape.h"

namespace {

// text collects what the parser reports; attribute picks whether that is the root element's first
// attribute value or its character data.
struct State {
    std::string text;
    bool attribute;
};

bool readBack(const std::string& xml, bool attribute, std::string& text) {
    State state{{}, attribute};
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr)
        return false;
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char*, const XML_Char** attributes) {
            auto* s = static_cast<State*>(user);
            if (s->attribute && attributes[0] != nullptr)
                s->text = attributes[1];
        },
        nullptr);
    // Appends rather than assigns, since expat may report one run of text in several chunks.
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* chunk, int length) {
        auto* s = static_cast<State*>(user);
        if (!s->attribute)
            s->text.append(chunk, static_cast<size_t>(length));
    });
    // The whole document is parsed in one final call; text is copied out even when parsing fails,
    // replacing whatever the caller passed in.
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    text = state.text;
    return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform::text;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Only text IsXmlText accepts is tried, kept to 65536 bytes so the escaped document's size
    // fits the int that XML_Parse takes.
    if (size > 65536 || !IsXmlText(text))
        return 0;
    for (const bool everyGreaterThan : {true, false}) {
        std::string back;
        // The first option is false for element text and true for the attribute value; both are
        // tried with everyGreaterThan on and off.
        if (!readBack("<r>" + XmlEscaped(text, {false, everyGreaterThan}) + "</r>", false, back) || back != text)
            std::abort();
        if (!readBack("<r a=\"" + XmlEscaped(text, {true, everyGreaterThan}) + "\"/>", true, back) || back != text)
            std::abort();
    }
    return 0;
}

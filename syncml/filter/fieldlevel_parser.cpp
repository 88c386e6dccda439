/*
 * Turns field-level filter XML into property callbacks. OnXmlEvent keeps a stack of open elements
 * and a stack of open Property records, with a bottom record that gathers whatever stands outside
 * any Property. Each closing Property moves its record to a finished list. Only after the whole
 * text has parsed does ParseFilterText convert the size and count texts and hand each finished
 * record to the callback, stopping at the first nonzero result.
 */
#include "syncml/filter/fieldlevel_parser.h"

#include <array>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/xml_parser.h"
#include "platform/smllib/sml_pcdata.h"
#include "syncml/filter/filter_text.h"

namespace {

enum class FieldElement {
    kProperty = 1,
    kPropName = 2,
    kDisplayName = 3,
    kValEnum = 4,
    kMaxSize = 5,
    kNoTruncate = 6,
    kMaxOccur = 7,
};

// What one Property element said.
struct ParsedProperty {
    unsigned flags = 0;  // kFieldFilter* bits of the elements seen
    std::string propName;
    std::string displayName;  // read for completeness; the callback has no place for it
    std::string maxSize;
    std::string maxOccur;
    int noTruncate = 0;
};

struct ParseState {
    std::vector<FieldElement> open;  // element nesting, innermost last
    // The open Property elements, innermost last; the first entry gathers what stands outside
    // any Property.
    std::vector<ParsedProperty> properties = std::vector<ParsedProperty>(1);
    // Set when a non-Property element opened while only the bottom record was open; that record is
    // then delivered as well.
    bool outsideTouched = false;  // an element stood outside any Property
    std::vector<ParsedProperty> done;
};

// Aborts the XML parse on an element outside the table.
constexpr int kUnknownElement = 1;

bool LookupElement(std::string_view name, FieldElement& out) {
    static constexpr std::array<std::string_view, 7> kNames = {
        "Property", "PropName", "DisplayName", "ValEnum", "MaxSize", "NoTruncate", "MaxOccur",
    };
    for (size_t i = 0; i < kNames.size(); ++i) {
        if (kNames[i] == name) {
            // The enum starts at 1 in the table's order, so "MaxSize" at index 4 becomes 5,
            // kMaxSize; reordering either the table or the enum breaks this mapping.
            out = static_cast<FieldElement>(i + 1);
            return true;
        }
    }
    return false;
}

void StartElement(ParseState& s, FieldElement element) {
    s.open.push_back(element);
    if (element == FieldElement::kProperty) {
        // Each Property gets a fresh record, so a nested Property collects its own elements while
        // the outer one waits below it.
        s.properties.emplace_back();
        return;
    }
    if (s.properties.size() == 1) {
        s.outsideTouched = true;
    }
    ParsedProperty& p = s.properties.back();
    switch (element) {
        case FieldElement::kProperty:
            break;  // opened above
        case FieldElement::kPropName:
            // Opening an element clears its text, so a repeated PropName, MaxSize or MaxOccur
            // keeps only the last value; NoTruncate has no text and counts by its presence alone.
            p.flags |= kFieldFilterPropName;
            p.propName.clear();
            break;
        case FieldElement::kDisplayName:
            p.displayName.clear();
            break;
        case FieldElement::kMaxSize:
            p.flags |= kFieldFilterMaxSize;
            p.maxSize.clear();
            break;
        case FieldElement::kNoTruncate:
            p.flags |= kFieldFilterNoTruncate;
            p.noTruncate = 1;
            break;
        case FieldElement::kMaxOccur:
            p.flags |= kFieldFilterMaxOccur;
            p.maxOccur.clear();
            break;
        case FieldElement::kValEnum:
            break;  // allowed values are not a limit the storage applies
    }
}

// Text of the innermost element, kept where the element's value matters.
void AppendText(ParseState& s, std::string_view text) {
    if (s.open.empty()) {
        return;
    }
    // Text lands in the innermost open record, which is the bottom record when no Property is
    // open.
    ParsedProperty& p = s.properties.back();
    switch (s.open.back()) {
        case FieldElement::kPropName:
            p.propName.append(text);
            break;
        case FieldElement::kDisplayName:
            p.displayName.append(text);
            break;
        case FieldElement::kMaxSize:
            p.maxSize.append(text);
            break;
        case FieldElement::kMaxOccur:
            p.maxOccur.append(text);
            break;
        default:
            break;  // layout white space between elements, or values we do not keep
    }
}

void EndElement(ParseState& s) {
    if (s.open.empty()) {
        return;  // the event parser balances elements; nothing to close
    }
    const FieldElement element = s.open.back();
    s.open.pop_back();
    // The size check keeps the bottom record on the stack; inner Properties close first and so
    // reach the finished list first.
    if (element == FieldElement::kProperty && s.properties.size() > 1) {
        s.done.push_back(std::move(s.properties.back()));
        s.properties.pop_back();
    }
}

int OnXmlEvent(void* userData, XmlCallback_t kind, const char* data, int length) {
    auto& s = *static_cast<ParseState*>(userData);
    // A null or empty piece of data becomes an empty view; an empty element name then matches
    // nothing and aborts the parse.
    const std::string_view text = data == nullptr || length <= 0 ? std::string_view() : std::string_view(data, length);
    switch (kind) {
        case XML_CB_ELEMENT_START: {
            FieldElement element{};
            if (!LookupElement(text, element)) {
                // A nonzero result stops the XML parse, so XmlParser_Parse fails and no callback
                // is made.
                return kUnknownElement;
            }
            StartElement(s, element);
            return 0;
        }
        case XML_CB_ELEMENT_END:
            EndElement(s);
            return 0;
        case XML_CB_CDATA:
        case XML_CB_CHARACTER_DATA:
            AppendText(s, text);
            return 0;
        case XML_CB_ATTRIBUTE_NAME:
        case XML_CB_ATTRIBUTE_VALUE:
            return 0;  // attributes carry nothing a field filter uses
    }
    return 0;
}

}  // namespace

short CFieldlevelParser::ParseFilterText(std::string_view text) {
    // XmlParser_Parse takes the length as an int, so longer text is refused instead of being cut
    // by the cast.
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        return kFilterStatusUnsupported;
    }
    // XmlParser_Clear releases the parser on every return path below.
    const std::unique_ptr<XmlParser, decltype(&XmlParser_Clear)> parser(XmlParser_Create(), &XmlParser_Clear);
    if (parser == nullptr) {
        return kFilterStatusNoParser;
    }
    ParseState state;
    XmlParser_SetUserData(parser.get(), &state);
    XmlParser_SetCallback(parser.get(), &OnXmlEvent);
    if (XmlParser_Parse(parser.get(), text.data(), static_cast<int>(text.size())) != 0) {
        return kFilterStatusUnsupported;  // not well-formed, or an unknown element
    }
    // When text stood outside any Property (a root such as PropName) or no Property closed, the
    // bottom record is delivered last, so a successful parse always makes at least one callback.
    if (state.outsideTouched || state.done.empty()) {
        state.done.push_back(std::move(state.properties.front()));
    }
    if (m_callback == nullptr) {
        return 0;
    }
    for (const ParsedProperty& p : state.done) {
        // Numbers are read only when their element appeared, else 0: a MaxSize of "2048" gives
        // 2048, "-5" or "abc" gives 0, and anything past UINT32_MAX is clamped to UINT32_MAX.
        const uint32_t maxSize = (p.flags & kFieldFilterMaxSize) ? FilterParseUnsigned(p.maxSize) : 0;
        const uint32_t maxOccur = (p.flags & kFieldFilterMaxOccur) ? FilterParseUnsigned(p.maxOccur) : 0;
        if (const short rc = m_callback(m_userData, p.propName, p.flags, maxSize, p.noTruncate, p.propName, maxOccur);
            rc != 0) {
            return rc;
        }
    }
    return 0;
}

short CFieldlevelParser::ParseFilter(const SmlField_t* field) {
    if (field == nullptr || field->item == nullptr || field->item->data == nullptr) {
        return kFilterStatusUnsupported;
    }
    // The string from smlPcdata2String is freed with smlLibFree when this returns.
    const std::unique_ptr<char, decltype(&smlLibFree)> text(smlPcdata2String(field->item->data), &smlLibFree);
    if (text == nullptr) {
        return kFilterStatusUnsupported;
    }
    return ParseFilterText(text.get());
}

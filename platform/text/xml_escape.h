// Text into XML: the characters markup would take are written as references, so any parser
// reads back exactly the text that went in. "&" and "<" always; a carriage return always (a
// parser would turn it into a line feed); the rest as the place needs it.
//
// The text must be what XML can carry (well-formed UTF-8 without control characters other than
// TAB, LF and CR): check with IsXmlText first; escaping does not change characters.
//
// Threads: every function is reentrant and keeps no pointer to its arguments.
#pragma once

#include <string>
#include <string_view>

namespace platform::text {

struct XmlEscapeRules {
    // '"', LF and TAB as references: an attribute value in double quotes (a parser would turn
    // its line breaks and tabs into spaces).
    bool attribute = false;
    // '>' as "&gt;" everywhere; false writes it as a reference only where it would end "]]>".
    bool everyGreaterThan = true;
};

// Appends `text` with the references the rules ask for.
void AppendXmlEscaped(std::string& out, std::string_view text, const XmlEscapeRules& rules = {});
std::string XmlEscaped(std::string_view text, const XmlEscapeRules& rules = {});

// True when `text` is well-formed UTF-8 made only of characters XML 1.0 can carry: no control
// characters other than TAB, LF and CR, and not U+FFFE or U+FFFF.
bool IsXmlText(std::string_view text);

}  // namespace platform::text

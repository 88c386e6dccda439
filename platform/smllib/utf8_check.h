// UTF-8 validation for text that crosses the codec boundary (WBXML strings in, XML text out),
// on the outside-input text library (platform/text) with the toolkit's own rules on top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace smllib {

// True when bytes are well-formed UTF-8 (no overlongs, no surrogates, at most U+10FFFF) and
// hold no NUL byte.
bool isValidUtf8(std::string_view bytes);

// True when bytes are valid UTF-8 made only of characters XML 1.0 can carry (no control
// characters other than tab, line feed and carriage return; no U+FFFE or U+FFFF).
bool isXmlText(std::string_view bytes);

// Length (2..4) of the valid multi-byte UTF-8 character XML can carry at p, or 0 when the
// bytes there (at most `remaining`) are not one.
size_t xmlSequenceLength(const uint8_t* p, size_t remaining);

}  // namespace smllib

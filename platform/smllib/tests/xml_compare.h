// Canonical form of an XML document for comparing documents as parsed XML rather than as
// text: each element as {namespace}name, text with CDATA sections and references resolved,
// white space between elements and carriage returns dropped, one element per line so a failure reads as a diff.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace smllib::testing {

enum class SiblingOrder { kKept, kIgnored };

// Null when the text is not well-formed XML. With SiblingOrder::kIgnored the children of each
// element are compared as a set (real clients do not always keep the DTD's element order).
std::optional<std::string> canonicalXml(std::string_view xml, SiblingOrder order = SiblingOrder::kKept);

}  // namespace smllib::testing

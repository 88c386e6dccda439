// XmlReader: decodes a SyncML message or a DevInf document in XML into a DocTree.
//
// Accepts any namespace spelling or prefix (elements are recognised by their local name and
// their place: children of Meta are MetInf, DevInf and its children are DevInf). Elements
// other than DevInf inside a Data element (the field part of a Filter) are kept as XML text
// of that Data. Refuses DTD entity declarations, unknown elements, mixed content, nesting
// deeper than kMaxDocDepth, and input that is not well-formed.
#pragma once

#include <string_view>

#include "platform/smllib/doc_tree.h"
#include "platform/smllib/sml_error.h"

namespace smllib {

// Fills tree (which must be empty) from bytes. SML_ERR_OK, or SML_ERR_DECODE with the tree in
// an unspecified state.
[[nodiscard]] Ret_t readXml(std::string_view bytes, DocKind kind, DocTree& tree);

}  // namespace smllib

namespace smllib {

// True when text is well-formed XML content (elements, with text only inside them; no DTD), so
// it can be written into an XML document as it stands and read back the same.
bool isWellFormedXmlFragment(std::string_view text);

}  // namespace smllib

// WbxmlReader: decodes a SyncML message or a DevInf document in WBXML (1.1 to 1.3) into a
// DocTree.
//
// An explicit state machine over the bytes: header (version, public identifier, charset,
// string table), then tags, inline and table strings, entities and opaque data. SyncML uses
// code page 0 (SyncML) and 1 (MetInf); a DevInf document has DevInf as page 0. Attributes,
// literal tags, extensions and processing instructions are not part of these documents and are
// refused. Every declared length is checked against the bytes that remain before anything is
// allocated; text must be UTF-8.
#pragma once

#include <string_view>

#include "platform/smllib/doc_tree.h"
#include "platform/smllib/sml_error.h"
#include "platform/smllib/xml_reader.h"

namespace smllib {

// Fills tree (which must be empty) from bytes. SML_ERR_OK, or SML_ERR_DECODE.
[[nodiscard]] Ret_t readWbxml(std::string_view bytes, DocKind kind, DocTree& tree);

}  // namespace smllib

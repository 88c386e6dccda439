// ModelReader: turns a decoded DocTree into the element model (a SyncML message or a DevInf
// document), checking that each element sits where it belongs and that required children are
// present, so callers never meet a header without a MsgID or a Status without a CmdRef.
#pragma once

#include "platform/smllib/doc_tree.h"
#include "platform/smllib/sml_error.h"
#include "platform/smllib/sml_message.h"

namespace smllib {

// Fills message (cleared first) from a SyncML tree. SML_ERR_OK, SML_ERR_DECODE for a document
// out of shape, SML_ERR_NOT_ENOUGH_SPACE when memory runs out; on failure message is empty.
[[nodiscard]] Ret_t readMessageModel(const DocTree& tree, SmlMessage& message);

// New DevInf from a DevInf tree; on success *devinf is owned by the caller.
[[nodiscard]] Ret_t readDevInfModel(const DocTree& tree, SmlDevInfDevInfPtr_t* devinf);

}  // namespace smllib

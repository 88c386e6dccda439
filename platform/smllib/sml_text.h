// Reading the element model as text: the bytes of a PCDATA, the LocURI of a Target or Source,
// and the element name of a command. The engine, the phone simulator and zelsync read decoded
// messages through these, so every reader treats absent and extension content alike.
//
// Threads: reentrant; the results are owned by the caller (or static, for commandName).
#pragma once

#include <string>

#include "platform/smllib/sml_elements.h"

namespace smllib {

// The bytes of a STRING, CDATA or OPAQUE PCDATA; empty for null, empty or extension content
// (MetInf, DevInf) and for a PCDATA whose type was never set.
std::string pcdataText(const SmlPcdata_t* pcdata);

// The LocURI of a Target, Source, SourceParent or TargetParent; empty when absent.
std::string locUri(const SmlSource_t* sourceOrTarget);
std::string locUri(const SmlSourceParent_t* parent);

// The element name of a command kind ("Add", "Alert", ..., "Sync" for SML_PE_SYNC_START,
// "Atomic", "Sequence"), as the Cmd of the Status that answers it; "" for what no Status
// answers (Status itself, the header, end markers) and unknown kinds. The text is static.
const char* commandName(SmlProtoElement_t type);

}  // namespace smllib

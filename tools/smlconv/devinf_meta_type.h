// The Meta Type above device information follows the encoding it is written in. A DevInf in a
// Put or Results travels as XML inside an XML message and as WBXML inside a WBXML message, and
// its type ("application/vnd.syncml-devinf+xml" or "+wbxml") tells a reader which: a converted
// message whose type still names the old encoding cannot be read by a reader that trusts it.
#pragma once

#include "platform/smllib/sml_message.h"
#include "platform/smllib/sml_types.h"

// Rewrites the DevInf Meta Type of every Put and Results of `message` that carries a DevInf
// (as decoded device information) to name `encoding` (SML_XML or SML_WBXML): the command's
// Meta and its items' Meta alike. Other types, and items whose data is not a decoded DevInf
// (opaque bytes are written as they are), are left alone. Returns how many types changed.
int MatchDevInfMetaTypes(SmlMessage& message, SmlEncoding_t encoding);

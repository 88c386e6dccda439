// Small helpers over the toolkit's element model for the phone client: building elements that
// own their children, and reading texts out of decoded ones. Every builder returns a new element
// the caller owns (until it is handed to an SmlMessage); they throw std::bad_alloc when the
// toolkit's allocator fails, which the client turns into a failed session.
//
// Threads: reentrant.
#pragma once

#include <string>

#include "platform/smllib/sml_elements.h"
#include "platform/smllib/sml_text.h"

namespace phonesim::sml {

// The bytes of a STRING, OPAQUE or CDATA value; empty for null or extension content. The
// toolkit's readers (platform/smllib/sml_text.h) under the simulator's names.
inline std::string Text(const SmlPcdata_t* pcdata) {
    return smllib::pcdataText(pcdata);
}
// LocURI of a Target/Source/parent, or empty.
inline std::string LocUri(const SmlTarget_t* target) {
    return smllib::locUri(target);
}
inline std::string ParentUri(const SmlSourceParent_t* parent) {
    return smllib::locUri(parent);
}
// The MetInf inside a Meta value, or null. Borrowed from the value.
const SmlMetInfMetInf_t* Meta(const SmlPcdata_t* meta);

SmlPcdataPtr_t Str(const std::string& text);
SmlPcdataPtr_t Bytes(SmlPcdataType_t type, const std::string& bytes);
SmlTargetPtr_t Target(const std::string& uri);
SmlItemListPtr_t ItemList(SmlItemPtr_t item);
SmlPcdataPtr_t MetaPcdata(SmlMetInfMetInfPtr_t meta);  // takes meta
SmlMetInfMetInfPtr_t NewMeta();
SmlItemPtr_t NewItem();

// A Status for command `cmd` (CmdRef `cmdRef`) of the PC's message `msgRef`.
SmlStatusPtr_t NewStatus(const std::string& cmdId, const std::string& msgRef, const std::string& cmdRef,
                         const std::string& cmd, int code);
// Replaces the status code (Data) of a Status.
void SetCode(SmlStatus_t& status, int code);
void AddTargetRef(SmlStatus_t& status, const std::string& ref);
void AddSourceRef(SmlStatus_t& status, const std::string& ref);

}  // namespace phonesim::sml

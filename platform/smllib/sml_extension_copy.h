// Deep copy and release of extension PCDATA content (MetInf and DevInf structures), so that
// sml_pcdata.cpp can handle extension PCDATA without depending on every element type.
#pragma once

#include "platform/smllib/sml_pcdata.h"

namespace smllib {

// New deep copy of the MetInf or DevInf structure at content; null when memory runs out or the
// extension is unknown. The caller owns the copy.
void* dupExtension(SmlPcdataExtension_t extension, const void* content);
// Releases the MetInf or DevInf structure at content (null accepted).
void freeExtension(SmlPcdataExtension_t extension, void* content);

}  // namespace smllib

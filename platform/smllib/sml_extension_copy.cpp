/*
 * Routes the deep copy and release of extension PCDATA content by extension kind. MetInf goes to
 * the MetInf calls and DevInf to the DevInf calls, so the PCDATA code only ever needs this one
 * switch.
 */
#include "platform/smllib/sml_extension_copy.h"

#include <cstdlib>

#include "platform/smllib/sml_devinf.h"
#include "platform/smllib/sml_metinf.h"

namespace smllib {

void* dupExtension(SmlPcdataExtension_t extension, const void* content) {
    switch (extension) {
        case SML_EXT_METINF:
            return smlMetInfDup(static_cast<const SmlMetInfMetInf_t*>(content));
        case SML_EXT_DEVINF:
            return smlDevInfDup(static_cast<const SmlDevInfDevInf_t*>(content));
        case SML_EXT_UNDEFINED:
            break;
    }
    // An undefined extension gets no copy, so the caller sees the same null as when memory runs
    // out.
    return nullptr;
}

void freeExtension(SmlPcdataExtension_t extension, void* content) {
    switch (extension) {
        case SML_EXT_METINF:
            smlFreeMetinfMetinf(static_cast<SmlMetInfMetInfPtr_t>(content));
            return;
        case SML_EXT_DEVINF:
            smlFreeDevInfDevInf(static_cast<SmlDevInfDevInfPtr_t>(content));
            return;
        case SML_EXT_UNDEFINED:
            // Content of an unknown extension is not ours to interpret; a plain block at most.
            std::free(content);
            return;
    }
}

}  // namespace smllib

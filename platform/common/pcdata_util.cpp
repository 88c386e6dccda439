#include <cstdio>

#include "platform/common/utility.h"

SmlPcdataPtr_t CUtility::Int2Pcdata(long value) {
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    return smlString2Pcdata(text);
}

void CUtility::smlPcdataCopy(SmlPcdataPtr_t target, const SmlPcdata_t* source) {
    if (target == nullptr || source == nullptr || target == source) {
        return;
    }
    SmlPcdataPtr_t copy = smlPcdataDup(source);
    if (copy == nullptr) {
        return;  // out of memory: the target keeps its old content rather than a half copy
    }
    // Release the target's own content, then take over the copy's.
    SmlPcdata_t old = *target;
    SmlPcdataPtr_t oldHolder = static_cast<SmlPcdataPtr_t>(smlLibMalloc(sizeof(SmlPcdata_t)));
    if (oldHolder != nullptr) {
        *oldHolder = old;
        smlFreePcdata(oldHolder);
    }
    *target = *copy;
    smlLibFree(copy);  // the struct only: its content now belongs to the target
}

/*
 * Each builder wraps a toolkit allocation or conversion in need(), so it either returns a filled
 * element or throws std::bad_alloc. Builders fill child fields with new string values from Str,
 * and the Status helpers replace a code or append to a reference list.
 */
#include "tools/phonesim/sml_build.h"

#include <new>

namespace phonesim::sml {

namespace {

// Passes a non-null pointer through unchanged and turns a null result from any toolkit allocator
// into std::bad_alloc, so callers never test for null.
template <typename T>
T* need(T* p) {
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

}  // namespace

const SmlMetInfMetInf_t* Meta(const SmlPcdata_t* meta) {
    // A null Meta value yields null without calling the toolkit.
    return meta == nullptr ? nullptr : smlPcdata2MetInf(meta);
}

SmlPcdataPtr_t Str(const std::string& text) {
    return need(smlBytes2Pcdata(SML_PCDATA_STRING, text.data(), static_cast<long>(text.size())));
}

SmlPcdataPtr_t Bytes(SmlPcdataType_t type, const std::string& bytes) {
    return need(smlBytes2Pcdata(type, bytes.data(), static_cast<long>(bytes.size())));
}

SmlTargetPtr_t Target(const std::string& uri) {
    SmlTargetPtr_t t = need(smlAllocTarget());
    t->locURI = Str(uri);
    return t;
}

SmlItemListPtr_t ItemList(SmlItemPtr_t item) {
    SmlItemListPtr_t list = need(smlAllocItemList());
    list->item = item;
    return list;
}

SmlPcdataPtr_t MetaPcdata(SmlMetInfMetInfPtr_t meta) {
    return need(smlMetInf2Pcdata(meta));
}

SmlMetInfMetInfPtr_t NewMeta() {
    return need(smlAllocMetInfMetInf());
}

SmlItemPtr_t NewItem() {
    return need(smlAllocItem());
}

SmlStatusPtr_t NewStatus(const std::string& cmdId, const std::string& msgRef, const std::string& cmdRef,
                         const std::string& cmd, int code) {
    SmlStatusPtr_t status = need(smlAllocStatus());
    status->cmdID = Str(cmdId);
    status->msgRef = Str(msgRef);
    status->cmdRef = Str(cmdRef);
    status->cmd = Str(cmd);
    status->data = Str(std::to_string(code));
    return status;
}

void SetCode(SmlStatus_t& status, int code) {
    // The new value is built before the old one is freed, so if Str throws, the Status keeps its
    // previous code instead of a freed pointer.
    SmlPcdataPtr_t data = Str(std::to_string(code));
    smlFreePcdata(status.data);
    status.data = data;
}

void AddTargetRef(SmlStatus_t& status, const std::string& ref) {
    SmlTargetRefListPtr_t entry = need(smlAllocTargetRefList());
    entry->targetRef = Str(ref);
    // Walks a pointer-to-pointer from the list head to the final null next field, so empty and
    // non-empty lists are appended alike and earlier references keep their order.
    SmlTargetRefListPtr_t* tail = &status.targetRefList;
    while (*tail != nullptr) {
        tail = &(*tail)->next;
    }
    *tail = entry;
}

void AddSourceRef(SmlStatus_t& status, const std::string& ref) {
    SmlSourceRefListPtr_t entry = need(smlAllocSourceRefList());
    entry->sourceRef = Str(ref);
    // Same tail walk as AddTargetRef, over the source reference list.
    SmlSourceRefListPtr_t* tail = &status.sourceRefList;
    while (*tail != nullptr) {
        tail = &(*tail)->next;
    }
    *tail = entry;
}

}  // namespace phonesim::sml

// Small helpers over the toolkit's C structures: reading PCDATA as text or numbers, building the
// elements the engine writes, and owning pointers that free them. Internal to the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/smllib/sml_elements.h"
#include "platform/smllib/sml_text.h"

namespace keelson {

// Text of PCDATA and LocURIs: the toolkit's readers (platform/smllib/sml_text.h).
using smllib::locUri;
using smllib::pcdataText;

// The decimal value of a PCDATA's text; nullopt when absent or not a whole decimal number that
// fits an int.
std::optional<int> pcdataInt(const SmlPcdata_t* pcdata);
// The MetInf of a Meta PCDATA, or null (borrowed).
const SmlMetInfMetInf_t* metInf(const SmlPcdata_t* meta);

// New STRING PCDATA holding `text` (never null: memory exhaustion aborts like `new`).
SmlPcdataPtr_t newPcdata(std::string_view text);
SmlPcdataPtr_t newPcdataInt(long value);
// New CDATA PCDATA holding `length` bytes.
SmlPcdataPtr_t newCdata(const uint8_t* bytes, size_t length);
SmlTargetPtr_t newTarget(std::string_view locUri);
SmlSourcePtr_t newSource(std::string_view locUri);
// New Meta (MetInf extension) with the fields given (empty text leaves a field out).
SmlPcdataPtr_t newMeta(std::string_view type, std::string_view format = {});

// Appends an item to a list (the list takes the item).
void appendItem(SmlItemListPtr_t* list, SmlItemPtr_t item);

// Owning pointers for the elements the engine builds.
struct SmlStatusDeleter {
    void operator()(SmlStatusPtr_t p) const { smlFreeStatus(p); }
};
struct SmlElementDeleter {
    void operator()(void* p) const { smlFreeProtoElement(p); }
};
using StatusPtr = std::unique_ptr<SmlStatus_t, SmlStatusDeleter>;
template <typename T>
using ElementPtr = std::unique_ptr<T, SmlElementDeleter>;

// Takes ownership of an element handed to a callback, so every return path frees it.
template <typename T>
ElementPtr<T> adopt(T* element) {
    return ElementPtr<T>(element);
}

}  // namespace keelson

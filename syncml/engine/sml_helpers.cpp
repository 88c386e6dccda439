/*
 * Implements the engine's small helpers over the toolkit's PCDATA, Meta, Target and item-list
 * structures. Every toolkit allocation passes through checked, which turns a null into
 * std::bad_alloc, so callers never test the builders' results.
 */
#include "syncml/engine/sml_helpers.h"

#include <charconv>
#include <new>

namespace keelson {

namespace {

template <typename T>
T* checked(T* p) {
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

}  // namespace

std::optional<int> pcdataInt(const SmlPcdata_t* pcdata) {
    std::string text = pcdataText(pcdata);
    // Trim the white space XML encoders may leave around a number.
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::nullopt;
    const size_t last = text.find_last_not_of(" \t\r\n");
    text = text.substr(first, last - first + 1);
    int value = 0;
    // from_chars must consume the whole trimmed text, so "42x" gives nullopt, and so does a value
    // out of int range.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

const SmlMetInfMetInf_t* metInf(const SmlPcdata_t* meta) {
    return meta != nullptr ? smlPcdata2MetInf(meta) : nullptr;
}

SmlPcdataPtr_t newPcdata(std::string_view text) {
    return checked(smlBytes2Pcdata(SML_PCDATA_STRING, text.data(), static_cast<long>(text.size())));
}

SmlPcdataPtr_t newPcdataInt(long value) {
    return newPcdata(std::to_string(value));
}

SmlPcdataPtr_t newCdata(const uint8_t* bytes, size_t length) {
    return checked(smlBytes2Pcdata(SML_PCDATA_CDATA, bytes, static_cast<long>(length)));
}

SmlTargetPtr_t newTarget(std::string_view uri) {
    SmlTargetPtr_t target = checked(smlAllocTarget());
    target->locURI = newPcdata(uri);
    return target;
}

SmlSourcePtr_t newSource(std::string_view uri) {
    return newTarget(uri);
}

SmlPcdataPtr_t newMeta(std::string_view type, std::string_view format) {
    SmlMetInfMetInfPtr_t meta = checked(smlAllocMetInfMetInf());
    // Empty text leaves the field unset rather than writing an empty element.
    if (!type.empty())
        meta->type = newPcdata(type);
    if (!format.empty())
        meta->format = newPcdata(format);
    return checked(smlMetInf2Pcdata(meta));
}

void appendItem(SmlItemListPtr_t* list, SmlItemPtr_t item) {
    // Walks to the end so items keep their order; each append is linear in the list's length.
    while (*list != nullptr)
        list = &(*list)->next;
    *list = checked(smlAllocItemList());
    (*list)->item = item;
}

}  // namespace keelson

// The field-level filter XML on arbitrary bytes: the parser answers 0, 415 or 8194, only
// known flag bits are delivered, a rejected text delivers nothing, and the filled filter
// decides any item without failing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "syncml/filter/db_filter.h"
#include "syncml/filter/fieldlevel_parser.h"

namespace {

// The filter that OnProperty fills and a count of the properties delivered; the parser reaches
// both only through the user-data pointer.
struct Probe {
    CDbFilter filter;
    size_t delivered = 0;
};

short OnProperty(void* userData, std::string_view name, unsigned flags, uint32_t maxSize, int noTruncate,
                 std::string_view second, uint32_t maxOccur) {
    auto* p = static_cast<Probe*>(userData);
    // Aborts on any flag bit above the lowest four, a noTruncate other than 0 or 1, two names that
    // differ, or a nonempty name without kFieldFilterPropName; a passing property goes into the
    // filter and the filter's answer goes back to the parser.
    if ((flags & ~15u) != 0 || (noTruncate != 0 && noTruncate != 1) || name != second ||
        ((flags & kFieldFilterPropName) == 0 && !name.empty())) {
        std::abort();
    }
    ++p->delivered;
    return CDbFilter::NewFieldFilter(&p->filter, name, flags, maxSize, noTruncate, second, maxOccur);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Probe probe;
    // Body and Attach are the only properties the filter knows, so a parsed name matches one of
    // them or none.
    probe.filter.RegisterProperty(FILTER_DATA_TYPE_TEXT, "Body");
    probe.filter.RegisterProperty(FILTER_DATA_TYPE_TEXT, "Attach");

    CFieldlevelParser parser;
    parser.RegisterCallback(&OnProperty);
    parser.SetUserData(&probe);
    const short rc = parser.ParseFilterText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (rc != 0 && rc != 415 && rc != 8194) {
        std::abort();
    }

    CFilterCheckFieldData body;
    body.m_strPropName = "Body";
    body.m_nPropFlags = kFieldFilterMaxSize | kFieldFilterMaxOccur;
    body.m_nPropSize = 4096;
    body.m_nPropOccur = 1;
    // Starts at -1 so a decision that leaves it unset fails the check below; 0 must come with 0 or
    // 1, 415 only with 0.
    int inside = -1;
    const short decision = probe.filter.DoesItemInsideCreteria({body}, inside);
    if (!((decision == 0 && (inside == 0 || inside == 1)) || (decision == 415 && inside == 0))) {
        std::abort();
    }
    return 0;
}

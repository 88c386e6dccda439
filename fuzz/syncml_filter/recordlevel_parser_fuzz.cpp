// The record-level filter text on arbitrary bytes: the parser answers 0, 415 or 422, every
// condition it delivers is a slice of the input, a rejected text delivers nothing, and the
// filled filter decides any item without failing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "syncml/filter/db_filter.h"
#include "syncml/filter/recordlevel_parser.h"

namespace {

// input is the whole fuzz input, kept so OnCondition can check where the delivered views point.
struct Probe {
    std::string_view input;
    CDbFilter filter;
    size_t delivered = 0;
};

// True when part is empty or its bytes lie wholly inside input's buffer, by pointer comparison;
// equal content held elsewhere in memory fails, so a condition must be a view into the input
// itself.
bool Inside(std::string_view input, std::string_view part) {
    return part.empty() || (part.data() >= input.data() && part.data() + part.size() <= input.data() + input.size());
}

short OnCondition(void* userData, std::string_view keyword, FILTER_OPERATOR_TYPE op, std::string_view value,
                  FILTER_LOGICAL_OPERATOR logical) {
    auto* p = static_cast<Probe*>(userData);
    // Aborts on an empty keyword or value, a view outside the input, or an operator or logical
    // link outside the ranges EQ..INCON and NONE..OR.
    if (keyword.empty() || value.empty() || !Inside(p->input, keyword) || !Inside(p->input, value) ||
        op < FILTER_OPERATOR_EQ || op > FILTER_OPERATOR_INCON || logical < FILTER_LOGICAL_NONE ||
        logical > FILTER_LOGICAL_OR) {
        std::abort();
    }
    ++p->delivered;
    return CDbFilter::NewRecordFilter(&p->filter, keyword, op, value, logical);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Probe probe;
    probe.input = std::string_view(reinterpret_cast<const char*>(data), size);
    probe.filter.RegisterKeyword(FILTER_DATA_TYPE_TEXT, "Subject");
    probe.filter.RegisterKeyword(FILTER_DATA_TYPE_NUMBER, "Size");
    probe.filter.RegisterKeyword(FILTER_DATA_TYPE_INTEGER, "Read");
    probe.filter.RegisterKeyword(FILTER_DATA_TYPE_DATETIME, "Received");

    CRecordlevelParser parser;
    parser.RegisterCallback(&OnCondition);
    parser.SetUserData(&probe);
    const short rc = parser.ParseFilterText(probe.input);
    // A 422 answer must come with no condition delivered, while a 415 is accepted after some
    // conditions were already delivered.
    if ((rc != 0 && rc != 415 && rc != 422) || (rc == 422 && probe.delivered != 0)) {
        std::abort();
    }

    // The item carries Subject, Size and Received with the data types their keywords were
    // registered with, but no Read field, so a condition on Read meets an item that lacks it.
    CFilterCheckFieldData subject;
    subject.m_strKeyword = "Subject";
    subject.m_strValue = "Monthly Report \xC3\x89t\xC3\xA9";
    CFilterCheckFieldData itemSize;
    itemSize.m_strKeyword = "Size";
    itemSize.m_nDataType = FILTER_DATA_TYPE_NUMBER;
    itemSize.m_nNumberValue = 1000;
    CFilterCheckFieldData received;
    received.m_strKeyword = "Received";
    received.m_nDataType = FILTER_DATA_TYPE_DATETIME;
    received.m_dtValue = FilterDateTime::Parse("20080101T120000");
    // -1 shows whether the decision set it at all; 0 must come with 0 or 1, and 415 only with 0.
    int inside = -1;
    const short decision = probe.filter.DoesItemInsideCreteria({subject, itemSize, received}, inside);
    if (!((decision == 0 && (inside == 0 || inside == 1)) || (decision == 415 && inside == 0))) {
        std::abort();
    }
    return 0;
}

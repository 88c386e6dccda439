#include "syncml/filter/recordlevel_parser.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/smllib/sml_pcdata.h"

namespace {

struct Condition {
    std::string_view keyword;
    FILTER_OPERATOR_TYPE op = FILTER_OPERATOR_NONE;
    std::string_view value;
    FILTER_LOGICAL_OPERATOR logical = FILTER_LOGICAL_NONE;
};

// "&EQ" → FILTER_OPERATOR_EQ, ...; FILTER_OPERATOR_NONE when the text is no operator.
FILTER_OPERATOR_TYPE LookupOperator(std::string_view text) {
    if (text.empty() || text.front() != '&') {
        return FILTER_OPERATOR_NONE;
    }
    text.remove_prefix(1);
    for (int op = FILTER_OPERATOR_EQ; op <= FILTER_OPERATOR_INCON; ++op) {
        if (FilterOperatorText(static_cast<FILTER_OPERATOR_TYPE>(op)) == text) {
            return static_cast<FILTER_OPERATOR_TYPE>(op);
        }
    }
    return FILTER_OPERATOR_NONE;
}

// Splits the whole text into conditions; false when it breaks the grammar. Each search starts
// where the previous one stopped, so the text is read once.
bool SplitConditions(std::string_view text, std::vector<Condition>& out) {
    if (text.empty()) {
        return false;  // a Record without a condition
    }
    while (!text.empty()) {
        Condition c;
        // Keyword: up to the first "&" after its first character.
        const size_t amp = text.find('&', 1);
        if (amp == std::string_view::npos) {
            return false;
        }
        c.keyword = text.substr(0, amp);
        // Operator: from that "&" up to the next ";".
        const size_t semi = text.find(';', amp);
        if (semi == std::string_view::npos) {
            return false;
        }
        c.op = LookupOperator(text.substr(amp, semi - amp));
        if (c.op == FILTER_OPERATOR_NONE) {
            return false;
        }
        text.remove_prefix(semi + 1);
        // Value: up to the next "&" after its first character, or the end.
        if (text.empty()) {
            return false;
        }
        const size_t valueEnd = std::min(text.find('&', 1), text.size());
        c.value = text.substr(0, valueEnd);
        text.remove_prefix(valueEnd);
        // Connector: what remains starts with "&"; it must be "&AND;" or "&OR;".
        if (!text.empty()) {
            const size_t connectorEnd = text.find(';');
            const std::string_view connector = text.substr(0, connectorEnd);
            if (connectorEnd == std::string_view::npos) {
                return false;
            }
            if (connector == "&AND") {
                c.logical = FILTER_LOGICAL_AND;
            } else if (connector == "&OR") {
                c.logical = FILTER_LOGICAL_OR;
            } else {
                return false;
            }
            text.remove_prefix(connectorEnd + 1);
            if (text.empty()) {
                return false;  // a connector with nothing to join
            }
        }
        out.push_back(c);
    }
    return true;
}

}  // namespace

short CRecordlevelParser::ParseFilterText(std::string_view text) {
    std::vector<Condition> conditions;
    if (!SplitConditions(text, conditions)) {
        return kFilterStatusBadScript;
    }
    if (m_callback == nullptr) {
        return 0;
    }
    for (const Condition& c : conditions) {
        if (const short rc = m_callback(m_userData, c.keyword, c.op, c.value, c.logical); rc != 0) {
            return rc;
        }
    }
    return 0;
}

short CRecordlevelParser::ParseFilter(const SmlRecord_t* record) {
    if (record == nullptr || record->item == nullptr || record->item->data == nullptr) {
        return kFilterStatusBadScript;
    }
    const std::unique_ptr<char, decltype(&smlLibFree)> text(smlPcdata2String(record->item->data), &smlLibFree);
    if (text == nullptr) {
        return kFilterStatusBadScript;  // an extension where text belongs
    }
    return ParseFilterText(text.get());
}

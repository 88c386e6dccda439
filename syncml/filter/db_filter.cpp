/*
 * Evaluates filters for a store. Keywords and properties are registered with a data type,
 * NewRecordFilter and NewFieldFilter append entries parsed from a filter, and
 * DoesItemInsideCreteria tests one item's checked values against those entries. Field entries come
 * first: a property that breaks a size or occurrence bound puts the item outside. Only after that
 * are record entries evaluated, as OR-separated groups of AND-joined conditions. An unregistered
 * keyword or property, a mismatched data type or an operator its type cannot take yields
 * kFilterStatusUnsupported instead of a verdict.
 */
#include "syncml/filter/db_filter.h"

#include <algorithm>

#include "syncml/filter/filter_text.h"

namespace {

// Linear search by exact, case-sensitive name. When a name is registered twice, the first entry
// wins.
const CDbFilteringKey* FindKey(const std::vector<CDbFilteringKey>& keys, std::string_view name) {
    const auto it =
        std::find_if(keys.begin(), keys.end(), [&](const CDbFilteringKey& k) { return k.m_strName == name; });
    return it == keys.end() ? nullptr : &*it;
}

// Whether `op` can be evaluated on values of `type`.
bool OperatorSupported(FILTER_DATA_TYPE type, FILTER_OPERATOR_TYPE op) {
    // ConditionHolds depends on this gate. Its integer branch reads every operator other than EQ
    // as NE, and its text and date branches only handle what is listed here.
    switch (type) {
        case FILTER_DATA_TYPE_INTEGER:
            return op == FILTER_OPERATOR_EQ || op == FILTER_OPERATOR_NE;
        case FILTER_DATA_TYPE_NUMBER:
        case FILTER_DATA_TYPE_DATETIME:
            return op == FILTER_OPERATOR_EQ || op == FILTER_OPERATOR_NE || op == FILTER_OPERATOR_GT ||
                   op == FILTER_OPERATOR_GE || op == FILTER_OPERATOR_LT || op == FILTER_OPERATOR_LE;
        case FILTER_DATA_TYPE_TEXT:
            return op == FILTER_OPERATOR_EQ || op == FILTER_OPERATOR_NE || op == FILTER_OPERATOR_CON ||
                   op == FILTER_OPERATOR_ICON || op == FILTER_OPERATOR_NCON || op == FILTER_OPERATOR_INCON;
    }
    return false;
}

// Ordered comparison result (<0, 0, >0) read through a supported operator.
bool OrderHolds(FILTER_OPERATOR_TYPE op, int order) {
    // For example, order -1 holds for LT, LE and NE, but not for GT. Contains operators always
    // give false here.
    switch (op) {
        case FILTER_OPERATOR_EQ:
            return order == 0;
        case FILTER_OPERATOR_NE:
            return order != 0;
        case FILTER_OPERATOR_GT:
            return order > 0;
        case FILTER_OPERATOR_GE:
            return order >= 0;
        case FILTER_OPERATOR_LT:
            return order < 0;
        case FILTER_OPERATOR_LE:
            return order <= 0;
        default:
            return false;
    }
}

bool Contains(std::string_view text, std::string_view part) {
    // An empty part is found at position 0, so CON with an empty value holds for every text and
    // NCON holds for none.
    return text.find(part) != std::string_view::npos;
}

// The condition (check's value, entry's operator, entry's value).
// REQUIRES: same data type, OperatorSupported(type, op).
bool ConditionHolds(const CFilterCheckFieldData& check, const RecordFilterEntry& entry) {
    const FILTER_OPERATOR_TYPE op = entry.op;
    switch (entry.dataType) {
        case FILTER_DATA_TYPE_INTEGER:
            // Only EQ and NE get here. For example, 5 against 5 with NE gives true == false, which
            // is false.
            return (check.m_nIntValue == entry.intValue) == (op == FILTER_OPERATOR_EQ);
        case FILTER_DATA_TYPE_NUMBER: {
            // Three-way comparison: -1 when less, otherwise the bool of greater, which is 1 or 0.
            const int order =
                check.m_nNumberValue < entry.numberValue ? -1 : (check.m_nNumberValue > entry.numberValue);
            return OrderHolds(op, order);
        }
        case FILTER_DATA_TYPE_TEXT:
            switch (op) {
                case FILTER_OPERATOR_EQ:
                    return check.m_strValue == entry.textValue;
                case FILTER_OPERATOR_NE:
                    return check.m_strValue != entry.textValue;
                case FILTER_OPERATOR_CON:
                    return Contains(check.m_strValue, entry.textValue);
                case FILTER_OPERATOR_NCON:
                    return !Contains(check.m_strValue, entry.textValue);
                case FILTER_OPERATOR_ICON:
                    // Both sides are lowercased through FilterLowerCase before the search, so ICON
                    // and INCON ignore case in the same way.
                    return Contains(FilterLowerCase(check.m_strValue), FilterLowerCase(entry.textValue));
                case FILTER_OPERATOR_INCON:
                    return !Contains(FilterLowerCase(check.m_strValue), FilterLowerCase(entry.textValue));
                default:
                    return false;
            }
        case FILTER_DATA_TYPE_DATETIME:
            if (op == FILTER_OPERATOR_EQ || op == FILTER_OPERATOR_NE) {
                // Equality is decided by SameAs even when a value is invalid; only the orderings
                // below need both values to be valid.
                return check.m_dtValue.SameAs(entry.dateTimeValue) == (op == FILTER_OPERATOR_EQ);
            }
            // An invalid value has no place in time: every ordering test on it fails.
            if (!check.m_dtValue.valid || !entry.dateTimeValue.valid) {
                return false;
            }
            return OrderHolds(op, FilterDateTime::CompareValid(check.m_dtValue, entry.dateTimeValue));
    }
    return false;
}

}  // namespace

void CDbFilter::RegisterKeyword(FILTER_DATA_TYPE type, const std::string& name) {
    // No duplicate check is made; FindKey then always resolves a name to its first registration.
    m_keywords.push_back(CDbFilteringKey{type, name});
}

void CDbFilter::RegisterProperty(FILTER_DATA_TYPE type, const std::string& name) {
    m_properties.push_back(CDbFilteringKey{type, name});
}

// filter is the CDbFilter as an untyped handle. A null handle or an unregistered keyword returns
// unsupported and adds nothing. The value is parsed by the keyword's registered type. The operator
// is stored unchecked, and CheckRecords validates it later.
short CDbFilter::NewRecordFilter(void* filter, std::string_view keyword, FILTER_OPERATOR_TYPE op,
                                 std::string_view value, FILTER_LOGICAL_OPERATOR logical) {
    auto* self = static_cast<CDbFilter*>(filter);
    if (self == nullptr) {
        return kFilterStatusUnsupported;
    }
    const CDbFilteringKey* key = FindKey(self->m_keywords, keyword);
    if (key == nullptr) {
        return kFilterStatusUnsupported;
    }
    RecordFilterEntry entry;
    entry.keyword = std::string(keyword);
    entry.op = op;
    entry.logical = logical;
    entry.dataType = key->m_nDataType;
    switch (key->m_nDataType) {
        case FILTER_DATA_TYPE_INTEGER:
            entry.intValue = FilterParseDecimal(value);
            break;
        case FILTER_DATA_TYPE_NUMBER:
            entry.numberValue = FilterParseDecimal(value);
            break;
        case FILTER_DATA_TYPE_TEXT:
            entry.textValue = std::string(value);
            break;
        case FILTER_DATA_TYPE_DATETIME:
            entry.dateTimeValue = FilterDateTime::Parse(value);
            // utc is set when a 'Z' appears anywhere in the value text.
            entry.utc = value.find('Z') != std::string_view::npos;
            break;
    }
    self->m_recordFilters.push_back(std::move(entry));
    return 0;
}

// Only the property name is checked against registration; flags, bounds and the second name are
// stored as given.
short CDbFilter::NewFieldFilter(void* filter, std::string_view propName, unsigned flags, uint32_t maxSize,
                                int noTruncate, std::string_view secondName, uint32_t maxOccur) {
    auto* self = static_cast<CDbFilter*>(filter);
    if (self == nullptr || FindKey(self->m_properties, propName) == nullptr) {
        return kFilterStatusUnsupported;
    }
    self->m_fieldFilters.push_back(
        FieldFilterEntry{std::string(propName), flags, maxSize, noTruncate ? 1 : 0, std::string(secondName), maxOccur});
    return 0;
}

// Checks without a property name are skipped, so an empty list returns 0 with outside false. A
// checked property that no field entry names returns unsupported. A later check can still return
// unsupported after earlier ones passed.
short CDbFilter::CheckFields(const std::vector<CFilterCheckFieldData>& checks, bool& outside) const {
    outside = false;
    for (const CFilterCheckFieldData& check : checks) {
        if (check.m_strPropName.empty()) {
            continue;
        }
        bool named = false;
        for (const FieldFilterEntry& entry : m_fieldFilters) {
            if (entry.propName != check.m_strPropName) {
                continue;
            }
            named = true;
            // A bound applies only when both the entry and the checked value set its flag.
            const unsigned both = entry.flags & check.m_nPropFlags;
            // Too large is only fatal when the phone forbade truncating; otherwise the
            // property goes out cut to MaxSize.
            if ((both & kFieldFilterMaxSize) && entry.maxSize < check.m_nPropSize && entry.noTruncate) {
                outside = true;
                return 0;
            }
            // For example, maxOccur 2 with 3 occurrences puts the item outside.
            if ((both & kFieldFilterMaxOccur) && entry.maxOccur < check.m_nPropOccur) {
                outside = true;
                return 0;
            }
        }
        if (!named) {
            return kFilterStatusUnsupported;
        }
    }
    return 0;
}

short CDbFilter::CheckRecords(const std::vector<CFilterCheckFieldData>& checks, bool& holds) const {
    // The first pass only validates, so an unsupported keyword returns before any condition is
    // evaluated and leaves holds true.
    holds = true;
    bool anyKeyword = false;
    // Every checked keyword must be answerable: an entry names it, with its data type and an
    // operator that type supports.
    for (const CFilterCheckFieldData& check : checks) {
        if (check.m_strKeyword.empty()) {
            continue;
        }
        anyKeyword = true;
        bool named = false;
        for (const RecordFilterEntry& entry : m_recordFilters) {
            if (entry.keyword != check.m_strKeyword) {
                continue;
            }
            named = true;
            if (entry.dataType != check.m_nDataType || !OperatorSupported(entry.dataType, entry.op)) {
                return kFilterStatusUnsupported;
            }
        }
        if (!named) {
            return kFilterStatusUnsupported;
        }
    }
    // With no keyword checked the item counts as inside. Past this point some check named an
    // entry, so m_recordFilters is not empty when back() reads it below.
    if (!anyKeyword) {
        return 0;
    }

    // The chain: groups of AND-joined entries, separated by OR (or by a missing connector);
    // the item is inside when one group holds entirely.
    bool group = true;
    // Entries are walked in the order they were added. An entry with no matching check leaves
    // group unchanged and so counts as holding, and once group is false the rest of that group is
    // not evaluated.
    for (const RecordFilterEntry& entry : m_recordFilters) {
        for (const CFilterCheckFieldData& check : checks) {
            if (group && check.m_strKeyword == entry.keyword) {
                group = ConditionHolds(check, entry);
            }
        }
        if (entry.logical == FILTER_LOGICAL_AND) {
            continue;
        }
        // A group closed by OR or by a missing connector that held ends the evaluation with holds
        // true.
        if (group) {
            return 0;
        }
        group = true;
    }
    // A trailing "&AND" leaves the last group open: it decides. A trailing "&OR" offers an empty
    // alternative, which holds. A last entry without connector closed a group that failed.
    const FILTER_LOGICAL_OPERATOR last = m_recordFilters.back().logical;
    // For example, entries A AND, B AND with B failing leave group false, so holds is false. A
    // single entry A with no connector that fails gives neither AND nor OR, so holds is false.
    holds = last == FILTER_LOGICAL_AND ? group : last == FILTER_LOGICAL_OR;
    return 0;
}

// Fields are checked before records. A field violation returns 0 with inside 0 and skips the
// records, and any unsupported code also leaves inside 0.
short CDbFilter::DoesItemInsideCreteria(const std::vector<CFilterCheckFieldData>& checks, int& inside) const {
    inside = 0;
    bool outside = false;
    if (const short rc = CheckFields(checks, outside); rc != 0 || outside) {
        return rc;
    }
    bool holds = false;
    if (const short rc = CheckRecords(checks, holds); rc != 0) {
        return rc;
    }
    inside = holds ? 1 : 0;
    return 0;
}

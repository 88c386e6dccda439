// The storage's filter: what the storage can test (registered keywords and properties), the
// conditions the phone sent with its Alert (record-level and field-level entries, filled by
// CRecordlevelParser / CFieldlevelParser through the static callbacks below), and the decision
// whether one item lies inside them.
//
// Ownership and threads: the storage owns one CDbFilter for a session and uses it on the
// session's thread only. Nothing here keeps a pointer to its arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syncml/filter/filter_check_field_data.h"
#include "syncml/filter/filter_date_time.h"
#include "syncml/filter/filter_types.h"

// A keyword or property the storage can test, with the type of its values.
class CDbFilteringKey {
public:
    FILTER_DATA_TYPE m_nDataType = FILTER_DATA_TYPE_TEXT;
    std::string m_strName;  // UTF-8, compared exactly
};

// One record-level condition, as stored from the phone's text. Only the value field of
// m_nDataType is meaningful; the others keep their defaults.
struct RecordFilterEntry {
    std::string keyword;
    FILTER_OPERATOR_TYPE op = FILTER_OPERATOR_NONE;
    FILTER_LOGICAL_OPERATOR logical = FILTER_LOGICAL_NONE;  // joins this entry to the next
    FILTER_DATA_TYPE dataType = FILTER_DATA_TYPE_TEXT;      // the registered keyword's type
    int64_t intValue = 0;                                   // FILTER_DATA_TYPE_INTEGER
    int64_t numberValue = 0;                                // FILTER_DATA_TYPE_NUMBER
    std::string textValue;                                  // FILTER_DATA_TYPE_TEXT
    FilterDateTime dateTimeValue;                           // FILTER_DATA_TYPE_DATETIME
    bool utc = false;                                       // the value text contained "Z"
};

// One field-level property limit.
struct FieldFilterEntry {
    std::string propName;
    unsigned flags = 0;  // kFieldFilter* bits: which of the parts below were given
    uint32_t maxSize = 0;
    int noTruncate = 0;  // 1: the property may not be truncated to MaxSize
    std::string secondName;
    uint32_t maxOccur = 0;
};

class CDbFilter {
public:
    // Append to the registries (a name registered twice keeps its first type).
    void RegisterKeyword(FILTER_DATA_TYPE type, const std::string& name);
    void RegisterProperty(FILTER_DATA_TYPE type, const std::string& name);

    // The RecordFilterCallback of CRecordlevelParser; `filter` is the CDbFilter (the parser's
    // user data). An unregistered keyword gives 415 and stores nothing. Otherwise the entry
    // takes the keyword's data type and the value converted to it — integer and number as
    // decimal integers, text as it stands, date-time from "yyyymmddThhmmss" (invalid when the
    // parts do not form a date) with the UTC flag set when the text contains "Z" — and the
    // result is 0. A null `filter` gives 415.
    static short NewRecordFilter(void* filter, std::string_view keyword, FILTER_OPERATOR_TYPE op,
                                 std::string_view value, FILTER_LOGICAL_OPERATOR logical);

    // The FieldFilterCallback of CFieldlevelParser; `filter` is the CDbFilter. Stores the entry
    // and gives 0 when the property name is registered, else 415 (also for a null `filter`).
    static short NewFieldFilter(void* filter, std::string_view propName, unsigned flags, uint32_t maxSize,
                                int noTruncate, std::string_view secondName, uint32_t maxOccur);

    // Decides whether the item described by `checks` lies inside the stored conditions.
    // Returns 0 with `inside` 1 or 0, or 415 with `inside` 0 when the filter cannot be
    // evaluated: a checked property without a field-level entry of that name, a checked
    // keyword without a record-level entry, a keyword whose entry has another data type, or
    // an operator the data type does not support. With no checks at all the item is inside.
    //
    // Field level: an item whose property is larger than an entry's MaxSize is outside only
    // when that entry also has NoTruncate (otherwise the property is sent truncated); an item
    // whose property occurs more often than MaxOccur is outside.
    //
    // Record level: each entry is tested against every check with its keyword (an entry with
    // no such check constrains nothing); the entries then read left to right as a chain of
    // "&AND" and "&OR" where AND binds tighter ("a&AND;b&OR;c" is (a AND b) OR c), and the item
    // is inside when the chain holds.
    [[nodiscard]] short DoesItemInsideCreteria(const std::vector<CFilterCheckFieldData>& checks, int& inside) const;

    // The registries and entries, in insertion order.
    const std::vector<CDbFilteringKey>& Keywords() const { return m_keywords; }
    const std::vector<CDbFilteringKey>& Properties() const { return m_properties; }
    const std::vector<RecordFilterEntry>& RecordFilters() const { return m_recordFilters; }
    const std::vector<FieldFilterEntry>& FieldFilters() const { return m_fieldFilters; }

private:
    // Field pass: 0 with `outside` set when a limit excludes the item, 415 when a checked
    // property has no entry.
    short CheckFields(const std::vector<CFilterCheckFieldData>& checks, bool& outside) const;
    // Record pass: 0 with `holds`, or 415.
    short CheckRecords(const std::vector<CFilterCheckFieldData>& checks, bool& holds) const;

    std::vector<CDbFilteringKey> m_keywords;
    std::vector<CDbFilteringKey> m_properties;
    std::vector<RecordFilterEntry> m_recordFilters;
    std::vector<FieldFilterEntry> m_fieldFilters;
};

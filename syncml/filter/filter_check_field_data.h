// What an item offers to the filter: one CFilterCheckFieldData per checked keyword or property,
// filled by the storage (IDbAction::GetFilteringValue) and read by
// CDbFilter::DoesItemInsideCreteria. A plain value type; the storage owns the array.
#pragma once

#include <cstdint>
#include <string>

#include "include/sync_types.h"
#include "syncml/filter/filter_date_time.h"
#include "syncml/filter/filter_types.h"

class CFilterCheckFieldData {
public:
    // Record-level part: the keyword this record answers for (empty: no record-level value)
    // and its value in the field that matches m_nDataType.
    std::string m_strKeyword;
    FILTER_DATA_TYPE m_nDataType = FILTER_DATA_TYPE_TEXT;
    std::string m_strValue;      // FILTER_DATA_TYPE_TEXT, UTF-8
    int64_t m_nNumberValue = 0;  // FILTER_DATA_TYPE_NUMBER
    FilterDateTime m_dtValue;    // FILTER_DATA_TYPE_DATETIME
    int64_t m_nIntValue = 0;     // FILTER_DATA_TYPE_INTEGER

    // Field-level part: the property this record describes (empty: none), which of its
    // measures are known (kFieldFilterMaxSize, kFieldFilterMaxOccur), its size in bytes and
    // how often it occurs in the item.
    std::string m_strPropName;
    unsigned m_nPropFlags = 0;
    uint32_t m_nPropSize = 0;
    uint32_t m_nPropOccur = 0;
};

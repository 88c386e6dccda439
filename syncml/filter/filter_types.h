// Enumerations and result codes of the SyncML DS 1.2 filters: the operators and logical
// connectors of the record-level filter text ("Subject&iCON;report&AND;Size&LT;1000") and the
// status codes the parsers and the inside-criteria decision answer with. FILTER_DATA_TYPE, which
// the storages use too, lives in include/sync_types.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "include/sync_types.h"
#include "platform/smllib/sml_codes.h"

// A record-level comparison. The "i" variants compare text case-insensitively. The numeric
// values are part of the exported interface: never renumber them.
enum FILTER_OPERATOR_TYPE : int {
    FILTER_OPERATOR_NONE = 0,  // not an operator (parse failure)
    FILTER_OPERATOR_EQ = 1,
    FILTER_OPERATOR_IEQ = 2,
    FILTER_OPERATOR_NE = 3,
    FILTER_OPERATOR_INE = 4,
    FILTER_OPERATOR_GT = 5,
    FILTER_OPERATOR_IGT = 6,
    FILTER_OPERATOR_GE = 7,
    FILTER_OPERATOR_IGE = 8,
    FILTER_OPERATOR_LT = 9,
    FILTER_OPERATOR_ILT = 10,
    FILTER_OPERATOR_LE = 11,
    FILTER_OPERATOR_ILE = 12,
    FILTER_OPERATOR_CON = 13,
    FILTER_OPERATOR_ICON = 14,
    FILTER_OPERATOR_NCON = 15,
    FILTER_OPERATOR_INCON = 16,
};

// How a record-level condition joins the one after it.
enum FILTER_LOGICAL_OPERATOR : int {
    FILTER_LOGICAL_NONE = 0,  // last condition
    FILTER_LOGICAL_AND = 1,   // "&AND"
    FILTER_LOGICAL_OR = 2,    // "&OR"
};

// Bits of a field-filter entry's flags and of CFilterCheckFieldData::m_nPropFlags.
enum : unsigned {
    kFieldFilterMaxSize = 1,     // MaxSize given / the property size is known
    kFieldFilterNoTruncate = 2,  // NoTruncate given
    kFieldFilterPropName = 4,    // PropName given
    kFieldFilterMaxOccur = 8,    // MaxOccur given / the occurrence count is known
};

// SyncML status codes the filter code answers with (0 means accepted / evaluated).
// An unknown keyword or property, bad field XML, a filter that cannot be evaluated.
inline constexpr short kFilterStatusUnsupported = kStatusUnsupportedMediaType;
inline constexpr short kFilterStatusBadScript = kStatusBadCgiScript;  // record-level text breaks the grammar
inline constexpr short kFilterStatusNoParser = 8194;    // the event XML parser could not be created

// The wire text of an operator without its leading "&" ("EQ", "iCON", ...); empty for
// FILTER_OPERATOR_NONE or a value outside the enumeration.
std::string_view FilterOperatorText(FILTER_OPERATOR_TYPE op);

// Receives one parsed record-level condition: its keyword, operator, value text (as sent, not
// converted) and how it joins the next condition. The views live only for the call. Returns 0
// to go on; any other value stops the parse and becomes its result.
using RecordFilterCallback = short (*)(void* userData, std::string_view keyword, FILTER_OPERATOR_TYPE op,
                                       std::string_view value, FILTER_LOGICAL_OPERATOR logical);

// Receives one parsed field-level property: its name, which parts were given (kFieldFilter*
// bits), MaxSize, NoTruncate (0/1), the name again (the second
// name of the exported callback shape) and MaxOccur. The views live only for the call. Returns
// 0 to go on; any other value stops the parse and becomes its result.
using FieldFilterCallback = short (*)(void* userData, std::string_view propName, unsigned flags, uint32_t maxSize,
                                      int noTruncate, std::string_view secondName, uint32_t maxOccur);

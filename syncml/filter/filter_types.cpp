#include "syncml/filter/filter_types.h"

#include <array>

std::string_view FilterOperatorText(FILTER_OPERATOR_TYPE op) {
    // Index = FILTER_OPERATOR_TYPE value; the table order is also the parser's match order.
    static constexpr std::array<std::string_view, 17> kTexts = {
        "",   "EQ",  "iEQ", "NE",  "iNE", "GT",   "iGT",  "GE",    "iGE",
        "LT", "iLT", "LE",  "iLE", "CON", "iCON", "NCON", "iNCON",
    };
    static_assert(kTexts.size() == FILTER_OPERATOR_INCON + 1);
    const int index = static_cast<int>(op);
    return index >= 0 && index < static_cast<int>(kTexts.size()) ? kTexts[index] : std::string_view();
}

/*
 * Applies the number edits' rule to their text and turns a filter's stored text values into the
 * session's limits. afterKey does the checking; committed runs it with an empty edit read as "0".
 */
#include "mailsync/core/filter_edit_rule.h"

#include "platform/win/string_table.h"

namespace saltmarsh {
namespace {

// The value of an edit's digits, saturating: a long run of digits is simply "above any maximum".
int64_t valueOf(std::string_view text) {
    int64_t value = 0;
    for (char c : text) {
        // Any non-digit makes the whole value 0, which afterKey shows as "1" and
        // LimitsFromFilterValues uses as a 0 limit.
        if (c < '0' || c > '9') {
            return 0;
        }
        value = value * 10 + (c - '0');
        // Stopping above 2^40 keeps the multiply from overflowing; any such value is already above
        // both maximums (500 and 30).
        if (value > (int64_t{1} << 40)) {
            return value;
        }
    }
    return value;
}

}  // namespace

FilterEditRule::Outcome FilterEditRule::afterKey(std::string_view text) const {
    if (text.empty()) {
        return {};
    }
    const int64_t value = valueOf(text);
    // The text itself is returned, not the value: "0042" stays "0042", "00" becomes "1", and for
    // Size "501" becomes "500" with warn set.
    if (value == 0) {
        return {"1", false};
    }
    if (value > maximum) {
        return {std::to_string(maximum), true};
    }
    return {std::string(text), false};
}

std::string FilterEditRule::committed(std::string_view text) const {
    Outcome outcome = afterKey(text.empty() ? std::string_view("0") : text);
    return outcome.text;
}

std::string FilterEditRule::warning() const {
    return platform::LoadResourceString(160) + std::to_string(maximum) + " " + platform::LoadResourceString(unitText);
}

FilterLimits LimitsFromFilterValues(std::string_view first, std::string_view days, std::string_view second) {
    // Example: "500" kilobytes becomes 512000 bytes; the days are not scaled.
    return {valueOf(first) * 1024, valueOf(days), valueOf(second) * 1024};
}

}  // namespace saltmarsh

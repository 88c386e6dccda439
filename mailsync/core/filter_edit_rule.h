// The rule of the filter settings' number edits: two size limits in kilobytes (at most 500) and
// a day limit (at most 30). Only the digits and backspace are keys; after each key a value of 0
// becomes "1" and a value above the maximum is replaced by the maximum, with a warning.
//
// Plain values; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace saltmarsh {

struct FilterEditRule {
    int maximum;
    uint32_t unitText;  // resource text of the unit (163 kilobytes, 161 days)

    static FilterEditRule Size() { return {500, 163}; }
    static FilterEditRule Days() { return {30, 161}; }

    // Whether a typed character reaches the edit: '0'..'9' and backspace.
    static bool AcceptsKey(char32_t key) { return (key >= U'0' && key <= U'9') || key == U'\b'; }

    struct Outcome {
        std::string text;   // what the edit shows now
        bool warn = false;  // the value was above the maximum: the warning is shown
    };
    // The edit's text after a key. An empty edit stays empty while the user types (a value is
    // required only when the dialog's OK takes it: see Committed).
    Outcome afterKey(std::string_view text) const;
    // The value the dialog's OK stores: an empty edit counts as 0 and becomes "1".
    std::string committed(std::string_view text) const;
    // The warning's text: resource text 160, the maximum, a blank and the unit text.
    std::string warning() const;
};

// The three limits of a filter as the session uses them: the size limits' kilobytes times 1024,
// the days as they are. A value that is not a decimal number counts as 0.
struct FilterLimits {
    int64_t firstSizeBytes = 0;
    int64_t days = 0;
    int64_t secondSizeBytes = 0;
};
FilterLimits LimitsFromFilterValues(std::string_view first, std::string_view days, std::string_view second);

}  // namespace saltmarsh

// The suite's settings Murmur reads, from the two registry hives (platform/win/registry.h). A
// value that is missing reads as an empty text or 0.
//
//   local machine "Software\Orvane\Zelwork": "PackageVersion", "install", the form addresses
//   current user  "Software\Orvane\Zelwork\Setting": "Country", "Locale"
//
// "Locale" is the user's setting, as everywhere in the suite; a machine-wide "Locale" under the
// same key of the machine counts only when the user has none.
//
// Threads: any (the hives are shared safely).
#pragma once

#include <cstdint>
#include <string>

#include "feedback/core/feedback_description.h"
#include "feedback/core/feedback_form.h"

namespace murmur {

SuiteFacts ReadSuiteFacts();
uint32_t ReadCountry();
// The form's address from its machine setting; the built-in one when missing or empty.
std::string ReadFormAddress(const FeedbackForm& form);

}  // namespace murmur

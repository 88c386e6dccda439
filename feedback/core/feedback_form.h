// The feedback form for the user's country: the "Country" setting chooses one of five forms,
// each a form address (a setting of the machine, with a built-in default) and the query that
// names the site and the product to the form.
//
//   "Country"  form      query                   machine setting   built-in address
//   1042       Korean    SITE_ID=2&PROD_ID=35     FeedbackForm1042  https://www.orvane.co.kr/support/feedback.aspx
//   2052       Chinese   SITE_ID=92&PROD_ID=79    FeedbackForm2052  https://www.orvane.com.cn/support/feedback.aspx
//   1031       German    SITE_ID=94&PROD_ID=79    FeedbackForm1031  https://www.orvane.de/support/feedback.aspx
//   1040       Italian   SITE_ID=97&PROD_ID=79    FeedbackForm1040  https://www.orvane.it/support/feedback.aspx
//   any other  common    SITE_ID=112&PROD_ID=79   FeedbackForm      https://www.orvane.com/support/feedback.aspx
//
// Threads: reentrant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace murmur {

struct FeedbackForm {
    const char* name;             // "German"
    const char* query;            // "SITE_ID=94&PROD_ID=79"
    const char* setting;          // the machine value under "Software\Orvane\Zelwork" that overrides...
    const char* defaultAddress;   // ...this address
};

// The form for the "Country" value `country`.
const FeedbackForm& FormForCountry(uint32_t country);

// The address the form is posted to: `address` with the form's query ("?query", or "&query"
// when the address has a query already).
std::string FormUrl(std::string_view address, const FeedbackForm& form);

}  // namespace murmur

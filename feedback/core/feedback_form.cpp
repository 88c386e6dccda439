/*
 * Looks up the feedback form for a country code in a fixed table of four countries, falling back
 * to a common form, and builds the address a form is posted to by appending that form's query.
 */
#include "feedback/core/feedback_form.h"

namespace murmur {
namespace {

struct CountryForm {
    uint32_t country;
    FeedbackForm form;
};

constexpr CountryForm kForms[] = {
    {1042, {"Korean", "SITE_ID=2&PROD_ID=35", "FeedbackForm1042", "https://www.orvane.co.kr/support/feedback.aspx"}},
    {2052, {"Chinese", "SITE_ID=92&PROD_ID=79", "FeedbackForm2052", "https://www.orvane.com.cn/support/feedback.aspx"}},
    {1031, {"German", "SITE_ID=94&PROD_ID=79", "FeedbackForm1031", "https://www.orvane.de/support/feedback.aspx"}},
    {1040, {"Italian", "SITE_ID=97&PROD_ID=79", "FeedbackForm1040", "https://www.orvane.it/support/feedback.aspx"}},
};
constexpr FeedbackForm kCommonForm = {"common", "SITE_ID=112&PROD_ID=79", "FeedbackForm",
                                      "https://www.orvane.com/support/feedback.aspx"};

}  // namespace

// A linear search where the first matching country wins; any code not in the table, 0 included,
// gets the common form. The returned reference points into static tables, so it stays valid for
// the whole program.
const FeedbackForm& FormForCountry(uint32_t country) {
    for (const CountryForm& f : kForms) {
        if (f.country == country)
            return f.form;
    }
    return kCommonForm;
}

std::string FormUrl(std::string_view address, const FeedbackForm& form) {
    // Any '?' anywhere in the address counts as an existing query: "form.aspx" becomes
    // "form.aspx?SITE_ID=...", while "form.aspx?x=1" becomes "form.aspx?x=1&SITE_ID=...".
    return std::string(address) + (address.find('?') == std::string_view::npos ? "?" : "&") + form.query;
}

}  // namespace murmur

/*
 * Decides whether a message goes to the phone from its size and delivery date, and whether an
 * attachment of a given size is admitted. FilterApply fixes today's local date and defers to
 * FilterApplyOn.
 */
#include "mailstore/folders/email_filter.h"

namespace {

// Day numbers of the OLE date range: 1 January 100 and 31 December 9999.
constexpr long kOleFirstDay = -657434;
constexpr long kOleLastDay = 2958465;
// The largest day span a date difference may hold.
constexpr long kMaxDaySpan = 3615897;

}  // namespace

int CEMailFilter::FilterApply(const DB_ITEM_INFO_* /*item*/, const EMailFilterRecord* record) {
    if (record == nullptr) {
        return 1;
    }
    return FilterApplyOn(OleDateToday(), *record);
}

int CEMailFilter::FilterApplyOn(long today, const EMailFilterRecord& record) const {
    if (m_nSizeRuleOn != 0 && record.messageSize > m_nSizeLimit) {
        return 0;
    }
    if (m_nDateRuleOn != 0) {
        const long days = m_nDays;
        const bool spanValid = days >= -kMaxDaySpan && days <= kMaxDaySpan;
        // Example: today 39086 and m_nDays 7 give cutoff 39079; a message delivered on day 39078
        // is dropped, one on 39079 is kept.
        const long cutoff = today - days;
        long messageDay = 0;
        if (spanValid && cutoff >= kOleFirstDay && cutoff <= kOleLastDay &&
            record.deliveryTimeStatus == kOleDateValid && OleDateDay(record.deliveryTime, &messageDay) &&
            messageDay < cutoff) {
            return 0;
        }
    }
    return 1;
}

int CEMailFilter::FilterAttach(long size) const {
    // With a limit of 1048576, a 1048576-byte attachment gives 1 and one byte more gives 0.
    return m_nAttachRuleOn != 0 && size <= m_nAttachLimit ? 1 : 0;
}

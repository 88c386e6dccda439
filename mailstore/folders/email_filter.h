// The user's three limits on what goes to the phone: message size, age in days and attachment
// size. Configured by the host before the session, then only read on the session's thread.
#pragma once

#include <cstdint>

#include "mailstore/folders/filter_interface.h"

class CEMailFilter : public CFilterInterface {
public:
    // The host sets the limits from its filter values: size and attachment limits in kilobytes
    // times 1024, days as they stand. A fresh filter has every rule on and every limit 0.
    int m_nSizeRuleOn = 1;
    int m_nDateRuleOn = 1;
    int m_nAttachRuleOn = 1;
    int32_t m_nSizeLimit = 0;    // bytes
    int32_t m_nDays = 0;         // messages older than today minus this many days are dropped
    int32_t m_nAttachLimit = 0;  // bytes

    CEMailFilter() = default;
    CEMailFilter(const CEMailFilter&) = default;
    CEMailFilter& operator=(const CEMailFilter&) = default;

    // 0 when the size rule is on and the message is larger than the size limit, or when the
    // date rule is on and the message's local delivery date lies before today (local) minus
    // m_nDays days; else 1. An invalid date or day span never drops a message. `item` is not
    // looked at; a null record keeps the item.
    int FilterApply(const DB_ITEM_INFO_* item, const EMailFilterRecord* record) override;
    // 1 when the attachment rule is on and size <= the attachment limit.
    int FilterAttach(long size) const;
    // Kept for the callers' shape; the limits need no checking.
    void VerifyFilter() {}

    // The date rule against a given "today" (an OLE day number); FilterApply passes the local
    // date of now.
    int FilterApplyOn(long today, const EMailFilterRecord& record) const;
};

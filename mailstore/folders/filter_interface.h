// The filter a data source asks, item by item, whether an item goes to the phone. The host
// owns the filter and sets it on the data source before the session; the data source only
// borrows it for the session.
#pragma once

#include "mailstore/folders/email_filter_record.h"

struct DB_ITEM_INFO_;

class CFilterInterface {
public:
    virtual ~CFilterInterface() = default;
    // 1 keeps the item, 0 drops it. `item` may be null; `record` describes the item.
    virtual int FilterApply(const DB_ITEM_INFO_* item, const EMailFilterRecord* record) = 0;
};

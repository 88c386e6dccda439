// What one CMailManager holds of the store between calls: the session, the open store, where
// the synchronisation root is, the recipients of the message being written and the user's
// filter. Owned by its CMailManager; one thread at a time.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "mailstore/mail/cmapi_msg_store.h"
#include "mailstore/mail/cmapi_session.h"
#include "mailstore/mime/mime_address.h"

class CEMailFilter;

struct MailStoreContext {
    explicit MailStoreContext(CEMailFilter* filter) : m_pFilter(filter) {}

    std::string m_rootEntryId;  // bytes; empty until LogOn finds the root path
    CMAPIMsgStore m_store;
    CMAPISession m_session;
    std::string m_storeEntryId;  // bytes of the store the root was found in
    std::vector<MIMEAddress> m_to;
    std::vector<MIMEAddress> m_cc;
    std::vector<MIMEAddress> m_bcc;
    CEMailFilter* m_pFilter;  // borrowed from the host for the session; may be null
    std::string m_rootPath;   // "Inbox\Work": the location without its first segment
};

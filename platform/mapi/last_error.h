// LastError: why the Maildir store's last failed listing or look-up failed, in words (the path
// and the system's reason), for MaildirStore::lastError(). Every part of the store reports its
// failures here.
//
// Ownership: owned by the store, borrowed by its parts. Threads: one at a time, the store's.
#pragma once

#include <string>

#include "platform/mapi/mapi_codes.h"
#include "platform/win/status.h"

namespace mapi::detail {

class LastError {
public:
    // Keeps the reason of a failed Status (and tells the debugger output); returns the store's
    // result code for it (statusResult).
    HRESULT fail(const platform::Status& status);
    // Empty while nothing failed.
    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace mapi::detail

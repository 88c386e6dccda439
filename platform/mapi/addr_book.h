// The address book of a session. There is no directory behind it: every address is an SMTP
// one-off entry, made from the name and address the caller gives.
//
// Ownership: the caller owns the AddrBook (unique_ptr). One thread at a time.
#pragma once

#include <string>

#include "platform/mapi/mapi_message.h"

namespace mapi {

class AddrBook {
public:
    // A one-off entry identifier for (name, type, address). S_OK;
    // MAPI_E_INVALID_PARAMETER when the address is empty.
    HRESULT CreateOneOff(const std::string& name, const std::string& addrType, const std::string& address,
                         uint32_t flags, std::string& entryId);
    // Resolves each entry without a PR_ENTRYID: the address is PR_EMAIL_ADDRESS, else a display
    // name holding "@". A resolved entry gets PR_DISPLAY_NAME, PR_EMAIL_ADDRESS, PR_ADDRTYPE
    // "SMTP" and PR_ENTRYID (its other values, such as PR_RECIPIENT_TYPE, stay).
    // MAPI_E_NOT_FOUND when some entry has no address (the others are still resolved).
    HRESULT ResolveName(uintptr_t uiParam, uint32_t flags, const std::string& title, AdrList& list);
};

}  // namespace mapi

/*
 * Builds one-off SMTP entry identifiers and fills in address lists from the names and addresses
 * callers pass, with no directory to look anything up in. ResolveName finds an address for each
 * entry that lacks an identifier, makes one through CreateOneOff, and rewrites the entry's name,
 * address and type values.
 */
#include "platform/mapi/addr_book.h"

namespace mapi {

HRESULT AddrBook::CreateOneOff(const std::string& name, const std::string& addrType, const std::string& address,
                               uint32_t, std::string& entryId) {
    if (address.empty()) {
        return MAPI_E_INVALID_PARAMETER;
    }
    // The identifier is "ZLO", the name, a zero byte, the type (SMTP when empty), a zero byte,
    // then the address. For example, ("Ann", "", "a@b") gives "ZLOAnn\0SMTP\0a@b". The flags
    // argument is ignored.
    entryId = "ZLO";
    entryId += name;
    entryId += '\0';
    entryId += addrType.empty() ? std::string("SMTP") : addrType;
    entryId += '\0';
    entryId += address;
    return S_OK;
}

HRESULT AddrBook::ResolveName(uintptr_t, uint32_t, const std::string&, AdrList& list) {
    bool unresolved = false;
    for (PropValues& entry : list) {
        // Entries that already carry an identifier are left exactly as they are.
        if (FindProp(entry, PR_ENTRYID)) {
            continue;
        }
        const PropValue* name = FindProp(entry, PR_DISPLAY_NAME);
        const PropValue* mail = FindProp(entry, PR_EMAIL_ADDRESS);
        std::string address = mail ? mail->asString() : std::string();
        if (address.empty() && name && name->asString().find('@') != std::string::npos) {
            address = name->asString();
        }
        if (address.empty()) {
            // Later entries are still resolved; only the final result reports the miss.
            unresolved = true;
            continue;
        }
        const std::string display = (name && !name->asString().empty()) ? name->asString() : address;
        std::string entryId;
        (void)CreateOneOff(display, "SMTP", address, 0, entryId);  // cannot fail: address is set
        PropValues resolved;
        // Keeps every value except the three rewritten below, so no stale name, address or type
        // remains beside the new ones.
        for (const PropValue& v : entry) {
            const uint16_t id = PROP_ID(v.tag());
            if (id != PROP_ID(PR_DISPLAY_NAME) && id != PROP_ID(PR_EMAIL_ADDRESS) && id != PROP_ID(PR_ADDRTYPE)) {
                resolved.push_back(v);
            }
        }
        resolved.push_back(PropValue::String(PR_DISPLAY_NAME, display));
        resolved.push_back(PropValue::String(PR_EMAIL_ADDRESS, address));
        resolved.push_back(PropValue::String(PR_ADDRTYPE, "SMTP"));
        resolved.push_back(PropValue::Binary(PR_ENTRYID, entryId));
        entry = std::move(resolved);
    }
    return unresolved ? MAPI_E_NOT_FOUND : S_OK;
}

}  // namespace mapi

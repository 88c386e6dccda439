/*
 * Turns one poll of the connection manager into the view's phone list. UpdatePhoneList keeps only
 * the connections IsEmailSyncPhone accepts, in poll order, and compares them position by position
 * with the current list. Only when they differ does it carry each known phone's check state over
 * by model name and IMEI and replace the list.
 */
#include "mailsync/core/connected_phone.h"

namespace saltmarsh {
namespace {

// A property the connection lacks reads as the empty string, so a connection without
// "Application.EmailSync" is never listed.
std::string propertyOf(const PolledConnection& connection, const std::string& name) {
    auto it = connection.properties.find(name);
    return it == connection.properties.end() ? std::string() : it->second;
}

}  // namespace

bool IsEmailSyncPhone(const PolledConnection& connection) {
    return propertyOf(connection, "Application.EmailSync") == "true" &&
           propertyOf(connection, "Application.EmailSyncType") == connection.identity;
}

bool UpdatePhoneList(std::vector<ConnectedPhoneInfo>& phones, const std::vector<PolledConnection>& polled) {
    std::vector<ConnectedPhoneInfo> listed;
    for (const PolledConnection& connection : polled) {
        if (!IsEmailSyncPhone(connection)) {
            continue;
        }
        ConnectedPhoneInfo phone;
        phone.modelName = propertyOf(connection, "Model Name");
        phone.imei = propertyOf(connection, "IMEI");
        phone.identity = connection.identity;
        phone.connectionId = connection.connectionId;
        listed.push_back(std::move(phone));
    }
    // The comparison is by position, so the same phones in another order count as a change;
    // identity and check state are not compared.
    bool same = listed.size() == phones.size();
    for (size_t i = 0; same && i < listed.size(); ++i) {
        same = listed[i].modelName == phones[i].modelName && listed[i].imei == phones[i].imei &&
               listed[i].connectionId == phones[i].connectionId;
    }
    if (same) {
        return false;
    }
    // A phone not found here keeps the default checked = true; when two known phones share model
    // name and IMEI, the first one's state is taken.
    for (ConnectedPhoneInfo& phone : listed) {
        for (const ConnectedPhoneInfo& known : phones) {
            if (known.modelName == phone.modelName && known.imei == phone.imei) {
                phone.checked = known.checked;
                break;
            }
        }
    }
    phones = std::move(listed);
    return true;
}

}  // namespace saltmarsh

/*
 * Registers every suite message name at once.
 */
#include "platform/win/suite_messages.h"

#include "platform/win/registered_message.h"

namespace platform {

bool RegisterSuiteMessages() {
    bool all = true;
    for (std::string_view name : kSuiteMessageNames) {
        // The call comes first, so the remaining names are still registered after a failure.
        all = RegisterWindowMessage(name) != 0 && all;
    }
    return all;
}

}  // namespace platform

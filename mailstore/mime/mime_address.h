// One sender or recipient of a message: a display name and an address, either may be empty.
#pragma once

#include <string>

struct MIMEAddress {
    std::string name;     // UTF-8 display name
    std::string address;  // the mailbox address, without angle brackets

    bool operator==(const MIMEAddress&) const = default;
};

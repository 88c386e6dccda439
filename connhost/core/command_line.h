// Linkwell's command line, one string as the connection component writes it: "CID:" with the
// connection number, a blank, then "CLSID:" with the class identifier, which must come last
// ("CID:5 CLSID:{6F1C2A53-94D7-4E0B-8A35-C2D41E7B9F08}").
//
// Threads: every function is reentrant.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/suite/class_id.h"

namespace linkwell {

// The connection number when "CID:" is absent or unreadable: all bits set.
inline constexpr uint32_t kNoConnectionNumber = 0xFFFFFFFFu;

struct LinkwellCommandLine {
    uint32_t connection = kNoConnectionNumber;
    // The class to create; nullopt when there is none: no "CLSID:", or the text after it is not
    // a class identifier in registry form and nothing else.
    std::optional<platform::suite::ClassId> classId;
};

// Reads `line`. The connection number is "CID:%u" from the first "CID:" on: decimal digits
// after optional blanks and an optional "+"; a number that does not fit 32 bits, a sign "-" or
// no digit leaves it unreadable. The class identifier is everything after the first "CLSID:".
LinkwellCommandLine ParseLinkwellCommandLine(std::string_view line);

// The command line of argv[1..argc-1]: its words joined with blanks, as the one string the
// component passes.
std::string JoinCommandLine(int argc, const char* const* argv);

}  // namespace linkwell

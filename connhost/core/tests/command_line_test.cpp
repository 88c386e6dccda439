// Linkwell's command line: the connection number and the class to create, as the connection
// component writes them, and what is left of them when the line is not that.
#include "connhost/core/command_line.h"

#include <gtest/gtest.h>

#include "platform/suite/handed_over_object.h"

namespace linkwell {
namespace {

using platform::suite::ClassIdFromString;
using platform::suite::kConnectionProbeClassId;

TEST(LinkwellCommandLine, ConnectionAndClassAsTheComponentWritesThem) {
    const std::string probe = kConnectionProbeClassId;
    struct Case {
        std::string line;
        uint32_t connection;
        bool hasClass;
    };
    const Case cases[] = {
        {"CID:5 CLSID:" + probe, 5, true},
        {"CLSID:" + probe, 4294967295u, true},          // no "CID:": all bits set
        {"CID:5 CLSID:" + probe + " x", 5, false},      // text after the class: nothing to create
        {"CID:5 CLSID:" + probe + " ", 5, false},       // a blank is text too
        {"CID:5", 5, false},                            // no "CLSID:"
        {"CID:5 CLSID:", 5, false},                     // nothing after it
        {"", 4294967295u, false},
        {"CID:x CLSID:" + probe, 4294967295u, true},    // unreadable number
        {"CID:4294967295 CLSID:" + probe, 4294967295u, true},
        {"CID:4294967296 CLSID:" + probe, 4294967295u, true},  // beyond 32 bits: unreadable
        {"CID:-3 CLSID:" + probe, 4294967295u, true},          // no wrap-around to 4294967293
        {"CID: +7 CLSID:" + probe, 7, true},                   // what %u skips and takes
        {"CID:12ab CLSID:" + probe, 12, true},                 // digits up to the first other
        {"x CID:9 CLSID:" + probe, 9, true},                   // from the first "CID:" on
        {"CLSID:" + probe + " CID:3", 3, false},               // "CLSID:" must come last
    };
    for (const Case& c : cases) {
        const LinkwellCommandLine read = ParseLinkwellCommandLine(c.line);
        EXPECT_EQ(read.connection, c.connection) << '"' << c.line << '"';
        EXPECT_EQ(read.classId.has_value(), c.hasClass) << '"' << c.line << '"';
        if (c.hasClass && read.classId) {
            EXPECT_EQ(*read.classId, *ClassIdFromString(probe)) << '"' << c.line << '"';
        }
    }
}

TEST(LinkwellCommandLine, ArgumentsJoinIntoTheOneLine) {
    const char* argv[] = {"/usr/bin/linkwell", "CID:5", "CLSID:{X}"};
    EXPECT_EQ(JoinCommandLine(3, argv), "CID:5 CLSID:{X}");
    EXPECT_EQ(JoinCommandLine(1, argv), "");
}

}  // namespace
}  // namespace linkwell

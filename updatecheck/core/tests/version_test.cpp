// Which package version is newer, and how a version is shown in the panels.
#include <gtest/gtest.h>

#include "clientcommon/display_version.h"
#include "platform/win/debug_out.h"
#include "updatecheck/core/compare_version.h"

namespace watchtower {
namespace {

TEST(CompareVersion, FourNumericPartsDecideAndAnEmptySideGivesMinus99) {
    struct Case {
        const char* offered;
        const char* installed;
        int result;
    };
    const Case cases[] = {
        {"4.0.1.10815", "4.0.1.10815", 0},
        {"4.0.1.10816", "4.0.1.10815", 1},
        {"4.0.2.0", "4.0.10.0", -1},  // numbers, not text
        {"4,0,1,2", "4.0.1.2", 0},    // commas split like dots
        {"4.0.1.2", "4,0,1,1", 1},
        {" 4.0.1.2\t", "4.0.1.2", 0},   // trimmed
        {"4.0.1", "4.0.1.0", 0},        // missing parts are 0
        {"4.0.1.0.9", "4.0.1.0.1", 0},  // only four parts count
        {"4.a.1.0", "4.0.1.0", 0},      // no digits: 0
        {"4.1b.0.0", "4.1.0.0", 0},     // leading digits only
        {"4.-1.0.0", "4.5.0.0", 1},     // a sign reads like _wtoi; compared unsigned
        {"5", "4.99.99.99", 1},
        {"", "4.0.1.2", kVersionMissing},
        {"4.0.1.2", "", kVersionMissing},  // "PackageVersion" missing: never an update
        {"  ", "4.0.1.2", kVersionMissing},
        {"4.0.1.99999999999999999999999999999999999999999999", "4.0.1.2147483647", 0},  // saturates
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.offered) + " vs " + c.installed);
        EXPECT_EQ(CompareVersion(c.offered, c.installed), c.result);
    }
}

TEST(CompareVersion, EachComparisonIsTraced) {
    platform::DebugCapture capture;
    EXPECT_EQ(CompareVersion("4.0.2.0", "4.0.10.0"), -1);
    EXPECT_TRUE(capture.contains("CompareVersion 2: 2 - 10")) << capture.text();
}

TEST(CompareVersion, ALongVersionKeepsItsFirst255Parts) {
    std::string version;
    for (int i = 0; i < 300; ++i) {
        version += "1.";
    }
    EXPECT_EQ(VersionParts(version).size(), kMaxParts);
    EXPECT_EQ(CompareVersion(version, "1.1.1.1"), 0);
}

TEST(DisplayVersion, TheBuildPartBecomesAThreeCharacterCode) {
    struct Case {
        const char* version;
        const char* shown;
    };
    const Case cases[] = {
        {"4.0.1.10815", "4.0.1 AHF"},  // 1+64 A, 08+64 H, 15 hex F
        {"4.0.2.20216", "4.0.2 BBG"},  // 16 and above: 16+55 G
        {"4.0.1.10901", "4.0.1 AI1"},
        {"4.0", "4 @@0"},  // a short tail reads as zeros
        {"4", "4"},        // no dot: as it is
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(clientcommon::DisplayVersion(c.version), c.shown);
    }
}

}  // namespace
}  // namespace watchtower

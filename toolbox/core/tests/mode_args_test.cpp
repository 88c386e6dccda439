// The toolbox installer's command line: the mode tokens in their order, the GUID read from its
// own token, the main program's window, and each mode's names.
#include "toolbox/core/mode_args.h"

#include <gtest/gtest.h>

#include "clientcommon/command_line.h"

namespace cobble {
namespace {

// Exactly kGuidLength characters long, so the "EXTRA" row shows the cut at 36 characters.
constexpr const char* kGuid = "8d5c4b8e-2f1a-4c3e-9b7d-0a6e5f4d3c2b";

TEST(ModeArgs, ModesGuidAndWindowByTable) {
    struct Case {
        std::string line;
        CobbleMode mode;
        std::string guid;
        platform::HWND window;
    };
    const std::string guid = kGuid;
    // Each line goes through the real SplitCommandLine, so tabs and runs of spaces separate
    // tokens, as in the WND:77 row. A GUID is still read when no mode matches, as the lowercase
    // row shows. A rejected value leaves guid empty and never reaches a widget lookup. A malformed
    // "WND:x12" gives window 0.
    const Case cases[] = {
        {"-SEARCHMODE WND:1234", CobbleMode::kSearch, "", 1234},
        {"-INSTALLMODE GUID=" + guid + " WND:1234", CobbleMode::kInstall, guid, 1234},
        {"WND:77\t-REMOVEMODE   GUID=" + guid, CobbleMode::kRemove, guid, 77},
        {"-REMOVEMODE -INSTALLMODE -SEARCHMODE", CobbleMode::kSearch, "", 0},  // tested in that order
        {"-REMOVEMODE -INSTALLMODE", CobbleMode::kInstall, "", 0},
        {"-installmode GUID=" + guid, CobbleMode::kNone, guid, 0},  // the tokens are exact
        {"", CobbleMode::kNone, "", 0},
        {"-INSTALLMODE X=1 GUID=" + guid, CobbleMode::kInstall, guid, 0},  // another "=" first
        {"-INSTALLMODE GUID=" + guid + "EXTRA", CobbleMode::kInstall, guid, 0},
        {"-INSTALLMODE GUID=short", CobbleMode::kInstall, "short", 0},
        {"-REMOVEMODE GUID=..", CobbleMode::kRemove, "", 0},  // not a plain name: matches nothing
        {"-REMOVEMODE GUID=a/b", CobbleMode::kRemove, "", 0},
        {"-REMOVEMODE GUID=", CobbleMode::kRemove, "", 0},
        {"-SEARCHMODE WND:x12", CobbleMode::kSearch, "", 0},
    };
    for (const Case& c : cases) {
        // The line is streamed into each failure message, so the failing row is named.
        const CobbleArgs args = ParseCobbleArgs(clientcommon::SplitCommandLine(c.line));
        EXPECT_EQ(args.mode, c.mode) << c.line;
        EXPECT_EQ(args.guid, c.guid) << c.line;
        EXPECT_EQ(args.mainWindow, c.window) << c.line;
    }
}

// kNone is left out because IdentityOf is specified for real modes only.
TEST(ModeArgs, EachModeHasItsCrashNameAndMutex) {
    struct Case {
        CobbleMode mode;
        std::string crash;
        std::string mutex;
    };
    const Case cases[] = {
        {CobbleMode::kSearch, "TOOLBOX_INSTALLER_SEARCHMODE", "ZEL_WIDGET_SEARCHMODE"},
        {CobbleMode::kInstall, "TOOLBOX_INSTALLER_INSTALLMODE", "ZEL_WIDGET_INSTALLMODE"},
        {CobbleMode::kRemove, "TOOLBOX_INSTALLER_REMOVEMODE", "ZEL_WIDGET_REMOVEMODE"},
    };
    for (const Case& c : cases) {
        // The const char* results are compared as std::string values, so the check is on the text,
        // not on pointer identity.
        EXPECT_EQ(IdentityOf(c.mode).crashName, c.crash);
        EXPECT_EQ(IdentityOf(c.mode).mutexName, c.mutex);
    }
}

}  // namespace
}  // namespace cobble

/*
 * Turns command-line tokens into a CobbleArgs and maps each mode to its crash-handler name and
 * mutex name. The mode tokens must match exactly, are case-sensitive, and are tried in a fixed
 * order. The GUID comes from the first "GUID=" token alone.
 */
#include "toolbox/core/mode_args.h"

#include <algorithm>

#include "clientcommon/command_line.h"
#include "clientcommon/folder_path.h"

namespace cobble {

CobbleArgs ParseCobbleArgs(const std::vector<std::string>& tokens) {
    CobbleArgs args;
    // A token counts only as a whole, exact, case-sensitive match: "-installmode" matches nothing.
    const auto has = [&](std::string_view token) {
        return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
    };
    // Presence, not position, decides. For "-REMOVEMODE -INSTALLMODE -SEARCHMODE" the result is
    // kSearch, because that token is tested first.
    args.mode = has("-SEARCHMODE")    ? CobbleMode::kSearch
                : has("-INSTALLMODE") ? CobbleMode::kInstall
                : has("-REMOVEMODE")  ? CobbleMode::kRemove
                                      : CobbleMode::kNone;
    // The GUID is read from its own token: another token's "=" never shifts it.
    for (const std::string& token : tokens) {
        // A prefix test at offset 0. The loop stops at the first "GUID=" token even when its value
        // is rejected, so any later GUID token is ignored.
        if (token.rfind("GUID=", 0) == 0) {
            // Takes at most kGuidLength characters after the five-character prefix, so "GUID=<36
            // chars>EXTRA" yields just the 36 characters, and a shorter value is kept whole.
            std::string guid = token.substr(5, kGuidLength);
            if (clientcommon::IsSafeFileName(guid)) {
                args.guid = std::move(guid);
            }
            break;
        }
    }
    args.mainWindow = clientcommon::MainProgramWindow(tokens);
    return args;
}

ModeIdentity IdentityOf(CobbleMode mode) {
    switch (mode) {
        case CobbleMode::kSearch:
            return {"TOOLBOX_INSTALLER_SEARCHMODE", "ZEL_WIDGET_SEARCHMODE"};
        case CobbleMode::kInstall:
            return {"TOOLBOX_INSTALLER_INSTALLMODE", "ZEL_WIDGET_INSTALLMODE"};
        case CobbleMode::kRemove:
        // kNone falls through with kRemove and gets the remove-mode names.
        case CobbleMode::kNone:
            break;
    }
    return {"TOOLBOX_INSTALLER_REMOVEMODE", "ZEL_WIDGET_REMOVEMODE"};
}

}  // namespace cobble

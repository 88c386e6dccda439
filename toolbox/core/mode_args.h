// The toolbox installer's command line: one mode ("-SEARCHMODE", "-INSTALLMODE", "-REMOVEMODE",
// tested in this order), the widget's GUID for install and remove ("GUID=" followed by its 36
// characters) and the main program's window ("WND:<decimal>"). Each mode has its own names for
// the crash handler and its own single-instance mutex.
//
// Threads: any (pure).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/win_types.h"

namespace cobble {

enum class CobbleMode { kNone, kSearch, kInstall, kRemove };

struct CobbleArgs {
    CobbleMode mode = CobbleMode::kNone;  // kNone: "Invalid Mode param"
    // The value of the first "GUID=" token, at most 36 characters; empty when there is none or
    // it is not a plain name (it never matches a widget then).
    std::string guid;
    platform::HWND mainWindow = 0;
};

CobbleArgs ParseCobbleArgs(const std::vector<std::string>& tokens);

struct ModeIdentity {
    const char* crashName;  // the crash handler's program name (product "ZEL")
    const char* mutexName;
};
// The names of `mode` (not kNone).
ModeIdentity IdentityOf(CobbleMode mode);

inline constexpr size_t kGuidLength = 36;

}  // namespace cobble

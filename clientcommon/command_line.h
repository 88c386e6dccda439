// The command line the main program hands its children: blank- or tab-separated tokens, one of
// them "WND:" followed by the main program's window handle in decimal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/win_types.h"

namespace clientcommon {

// The non-empty tokens of `text`, split at blanks and tabs, in order.
std::vector<std::string> SplitCommandLine(std::string_view text);

// The handle of the first token that contains "WND:", read with the pattern "WND:%u": the
// token must begin with "WND:" and go on with decimal digits; 0 when there is no such token,
// it does not match, or the number does not fit 32 bits (no main program).
platform::HWND MainProgramWindow(const std::vector<std::string>& tokens);

// Joins argv[1..argc-1] with blanks: the command line as the programs parse it.
std::string JoinArguments(int argc, const char* const* argv);

}  // namespace clientcommon

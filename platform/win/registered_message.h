// Registered window messages: RegisterWindowMessage(name) gives this process a number in
// 0xC000..0xFFFF for the name, the same number for every later call with that name (compared
// case-insensitively, as Windows does). Numbers need not agree between processes: between them
// the *name* travels, and the receiving side registers it to find its own number.
#pragma once

#include <string>
#include <string_view>

#include "platform/win/win_types.h"

namespace platform {

// The number for `name`; 0 when `name` is empty or all 0x4000 numbers are taken. Any thread.
UINT RegisterWindowMessage(std::string_view name);

// The name a registered number was given first; empty for any other number. Any thread.
std::string RegisteredMessageName(UINT message);

}  // namespace platform

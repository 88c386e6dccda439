// The mail manager's debugger line for a failing store call: "\tMAPIERR: <name>\r\n" for the
// error and warning codes that have a name; other codes print nothing.
#pragma once

#include "platform/mapi/mapi_codes.h"

// Writes the line for `hr` (nothing for S_OK or unnamed codes) and returns `hr` unchanged.
mapi::HRESULT LogMapiError(mapi::HRESULT hr);

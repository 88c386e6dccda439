/*
 * Logs named store codes to the debugger and returns each code unchanged, so any call can be
 * wrapped.
 */
#include "mailstore/mail/mapi_error_log.h"

#include <string>

#include "platform/win/debug_out.h"

mapi::HRESULT LogMapiError(mapi::HRESULT hr) {
    const std::string_view name = mapi::ErrorName(hr);
    if (!name.empty())
        platform::DebugOut("\tMAPIERR: " + std::string(name) + "\r\n");
    return hr;
}

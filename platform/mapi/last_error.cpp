/*
 * Records a failed status's reason for text(), echoes it to debug output, and maps it to the
 * store's result code.
 */
#include "platform/mapi/last_error.h"

#include "platform/mapi/maildir_fs.h"
#include "platform/win/debug_out.h"

namespace mapi::detail {

HRESULT LastError::fail(const platform::Status& status) {
    m_text = status.reason();
    platform::DebugOutF("mapi: %s\n", m_text.c_str());
    return statusResult(status);
}

}  // namespace mapi::detail

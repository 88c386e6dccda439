// `zelsync email --host`: the e-mail session run through the main program's stand-in host
// (zelwork) on the session bus, as the e-mail program runs it: the host's connection manager,
// one connection's port, CmAdaptor and OBEX (host_phone_link.h).
#pragma once

#include <cstdint>

#include "tools/zelsync/email_session.h"

namespace zelsync {

// Runs the session with `options` (phoneDir unused) over connection `connectionId` of the
// host, or the first e-mail phone it lists when that is negative. A host that cannot be reached
// or has no such phone is report.error.
EmailSessionReport RunEmailSessionThroughHost(EmailSessionOptions options, int32_t connectionId);

}  // namespace zelsync

// The build without Qt has no session bus, hence no host to reach.
#include "tools/zelsync/host_email.h"

namespace zelsync {

EmailSessionReport RunEmailSessionThroughHost(EmailSessionOptions, int32_t) {
    EmailSessionReport report;
    report.error = "this zelsync was built without the session bus (Qt 6): no host to reach";
    return report;
}

}  // namespace zelsync

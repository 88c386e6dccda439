/*
 * Runs the e-mail session over the host's phone link: creates a Qt application object only when
 * none exists, opens a HostPhoneLink and gives the session its transport.
 */
#include "tools/zelsync/host_email.h"

#include <QCoreApplication>
#include <memory>

#include "tools/zelsync/host_phone_link.h"

namespace zelsync {

EmailSessionReport RunEmailSessionThroughHost(EmailSessionOptions options, int32_t connectionId) {
    // The session bus needs an application object; a program that has one keeps it.
    static int argc = 1;
    static char name[] = "zelsync";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (QCoreApplication::instance() == nullptr)
        app = std::make_unique<QCoreApplication>(argc, argv);

    EmailSessionReport report;
    std::unique_ptr<HostPhoneLink> link;
    if (platform::Status s = HostPhoneLink::Open(connectionId, &link); !s) {
        report.error = s.reason();
        return report;
    }
    options.reach = PhoneReach::kTransport;
    options.transport = &link->transport();
    return RunEmailSession(options);
}

}  // namespace zelsync

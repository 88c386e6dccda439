/*
 * A hosted object that answers its one member, Describe, with a success status, then the
 * connection number, the serving process id and the class identifier as text, all copied from the
 * context it was created with.
 */
#include "connhost/core/connection_probe.h"

#include "platform/suite/suite_bus.h"
#include "platform/suite/suite_types.h"

namespace linkwell {

using platform::suite::SuiteBus;

std::unique_ptr<HostedObject> ConnectionProbe::Create(const HostedObjectContext& context) {
    return std::unique_ptr<HostedObject>(new ConnectionProbe(context));
}

const char* ConnectionProbe::interfaceName() const {
    return SuiteBus::kProbeInterface;
}

QVariantList ConnectionProbe::call(const QString& member, const QVariantList&) {
    if (member != QLatin1String("Describe"))
        return {platform::suite::kSuiteRefused};  // unreachable: Describe is the one member declared
    // The values must follow Describe's declared out signature in type and order, or the object
    // server withholds the answer and replies Failed.
    return {platform::suite::kSuiteOk, m_context.connection, m_context.pid,
            QString::fromStdString(platform::suite::ClassIdText(m_context.classId))};
}

}  // namespace linkwell

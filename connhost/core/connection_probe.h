// ConnectionProbe: the class {6F1C2A53-94D7-4E0B-8A35-C2D41E7B9F08}
// (platform::suite::kConnectionProbeClassId), the connection object the suite hosts out of
// process to check the road: it answers Describe (org.orvane.Zelwork.ConnectionProbe1) with the
// connection it was made for, the process that serves it and its class.
//
// Threads: the host's thread.
#pragma once

#include <memory>

#include "connhost/core/hosted_object.h"

namespace linkwell {

class ConnectionProbe final : public HostedObject {
public:
    static std::unique_ptr<HostedObject> Create(const HostedObjectContext& context);

    const char* interfaceName() const override;
    QVariantList call(const QString& member, const QVariantList& args) override;

private:
    explicit ConnectionProbe(const HostedObjectContext& context) : m_context(context) {}

    HostedObjectContext m_context;
};

}  // namespace linkwell

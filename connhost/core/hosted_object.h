// An object of a class compiled into the connection object host, as the host serves it to the
// connection component: the bus interface of its class (declared in
// platform/suite/org.orvane.Zelwork.ConnectionObject1.xml) and the answers to its members.
//
// Threads: made, called and destroyed on the host's one thread.
#pragma once

#include <QString>
#include <QVariantList>
#include <cstdint>

#include "platform/suite/class_id.h"

namespace linkwell {

// What an object is created for.
struct HostedObjectContext {
    uint32_t connection = 0;  // the connection number it stands in for
    uint32_t pid = 0;         // the process that serves it
    platform::suite::ClassId classId{};
};

class HostedObject {
public:
    virtual ~HostedObject() = default;
    // The bus interface its class serves.
    virtual const char* interfaceName() const = 0;
    // Answers `member` of that interface, called with `args`; both are what the description
    // declares (the server checked them). The answer's arguments, the result first, must have
    // the member's declared out signature.
    virtual QVariantList call(const QString& member, const QVariantList& args) = 0;
};

}  // namespace linkwell

/*
 * Holds the built-in table of creatable classes and creates an object by finding its class
 * identifier in a table.
 */
#include "connhost/core/class_registry.h"

#include "connhost/core/connection_probe.h"
#include "platform/suite/handed_over_object.h"

namespace linkwell {

const ClassRegistry& ClassRegistry::Builtin() {
    // Built once on first use, from the probe's identifier text parsed into a class identifier.
    static const ClassRegistry builtin({
        {*platform::suite::ClassIdFromString(platform::suite::kConnectionProbeClassId), &ConnectionProbe::Create},
    });
    return builtin;
}

std::unique_ptr<HostedObject> ClassRegistry::create(const HostedObjectContext& context) const {
    for (const HostedClass& c : m_classes) {
        // The first entry with a matching identifier is the one that creates the object.
        if (c.classId == context.classId)
            return c.create(context);
    }
    return nullptr;
}

}  // namespace linkwell

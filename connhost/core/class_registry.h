// ClassRegistry: the classes the connection object host can create, by class identifier. What
// COM's registry of in-process servers is for the host, compiled into the program: a class is
// a factory in this table, never a library found by a name from outside.
//
// Threads: the table never changes after construction; create() on the host's thread.
#pragma once

#include <memory>
#include <vector>

#include "connhost/core/hosted_object.h"
#include "platform/suite/class_id.h"

namespace linkwell {

using HostedObjectFactory = std::unique_ptr<HostedObject> (*)(const HostedObjectContext& context);

struct HostedClass {
    platform::suite::ClassId classId{};
    HostedObjectFactory create = nullptr;
};

class ClassRegistry {
public:
    explicit ClassRegistry(std::vector<HostedClass> classes) : m_classes(std::move(classes)) {}

    // The classes compiled into linkwell: the connection probe.
    static const ClassRegistry& Builtin();

    // CoCreateInstance: a new object of `context.classId`, owned by the caller; null when no
    // class is registered under that identifier or its factory made nothing.
    std::unique_ptr<HostedObject> create(const HostedObjectContext& context) const;

private:
    std::vector<HostedClass> m_classes;
};

}  // namespace linkwell

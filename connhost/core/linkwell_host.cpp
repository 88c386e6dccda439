/*
 * Runs the host's start-up sequence: read the command line, create the named object, reach the
 * connection component and its connection object, publish the object on the bus, then hand its
 * path over. Each step can end the sequence with its own outcome. The object is kept in m_object
 * only after a successful hand-over, which is also the only case the destructor withdraws.
 */
#include "connhost/core/linkwell_host.h"

#include "connhost/core/command_line.h"
#include "platform/suite/suite_bus.h"

namespace linkwell {

using namespace platform::suite;

const char* OutcomeName(LinkwellOutcome outcome) {
    switch (outcome) {
        case LinkwellOutcome::kNoClass:
            return "no class";
        case LinkwellOutcome::kNotCreated:
            return "class not created";
        case LinkwellOutcome::kNoComponent:
            return "no connection component";
        case LinkwellOutcome::kNoConnection:
            return "no connection";
        case LinkwellOutcome::kNotServed:
            return "object not served";
        case LinkwellOutcome::kRefused:
            return "hand-over refused";
        case LinkwellOutcome::kServing:
            return "serving";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to
    // LinkwellOutcome.
    return "?";
}

LinkwellHost::~LinkwellHost() {
    // m_object is set only when Start reaches kServing, so a failed Start leaves nothing to
    // withdraw.
    if (m_object != nullptr)
        m_parts.publisher->withdraw();
}

LinkwellOutcome LinkwellHost::Start(std::string_view commandLine) {
    const LinkwellCommandLine line = ParseLinkwellCommandLine(commandLine);
    if (!line.classId)
        return LinkwellOutcome::kNoClass;
    // The object is created before any bus work, so an unknown class ends the road without
    // contacting the component.
    std::unique_ptr<HostedObject> object = m_parts.classes->create({line.connection, m_parts.pid, *line.classId});
    if (object == nullptr)
        return LinkwellOutcome::kNotCreated;

    std::unique_ptr<IConnectionComponent> component = m_parts.connectComponent();
    if (component == nullptr)
        return LinkwellOutcome::kNoComponent;
    (void)component->Announce(m_parts.pid);  // the announcement's status is not the host's business
    std::unique_ptr<IConnectionObject> connection;
    (void)component->GetConnection(line.connection, m_parts.pid, &connection);  // the object tells
    if (connection == nullptr)
        return LinkwellOutcome::kNoConnection;

    // Served before it is handed over: the component may call it as soon as it has it.
    const std::string path = SuiteBus::ConnectionObjectPath(line.connection).toStdString();
    if (!m_parts.publisher->publish(path, *object).ok())
        return LinkwellOutcome::kNotServed;
    const SuiteResult handedOver = connection->HandOver(*line.classId, path);
    // The connection and component clients are released right after the hand-over whatever its
    // result, so the host holds neither while it serves.
    connection.reset();
    component.reset();
    if (handedOver != kSuiteOk) {
        // The publisher only borrows the object, so serving must stop here before the local
        // unique_ptr destroys the object on return.
        m_parts.publisher->withdraw();
        return LinkwellOutcome::kRefused;
    }
    // Ownership moves to the host, keeping the borrowed object the publisher serves alive until
    // the destructor withdraws it.
    m_object = std::move(object);
    return LinkwellOutcome::kServing;
}

}  // namespace linkwell

// SuiteDispatch: the one place where the host's calls meet the suite's description
// (platform/suite/org.orvane.Zelwork.Suite1.xml). Each interface the description declares has a
// table mapping each of its methods to a handler. A call reaches its method's handler only when
// its arguments are the declared ones; any other call is refused with the bus's own errors
// (UnknownInterface, UnknownMethod, InvalidArgs), never answered by another method. The tables
// are checked against the description when they are built: a declared method without a handler,
// or a handler for a method the description lacks, stops the host before it serves anything.
//
// Threads: built once on the host's thread, then only read there. SuiteCall::answer may be
// called from any thread (the phones' workers answer transfers).
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantList>
#include <functional>
#include <map>
#include <string>

#include "platform/suite/suite_bus.h"
#include "platform/suite/suite_types.h"
#include "platform/win/status.h"

namespace zelwork {

struct SuiteObject;

// One call as its handler gets it.
struct SuiteCall {
    QDBusConnection conn;  // the connection it came on; answers go back there
    QDBusMessage msg;
    QString out;  // the method's declared out signature
    // The handed-out object called, owned by the caller; null at a root object. Borrowed from
    // the host's objects: valid until the handler returns.
    SuiteObject* object = nullptr;

    // Answers `result` and `values` after it; declared out arguments `values` leave out get an
    // empty value of their type, so every answer has the declared signature. A method declared
    // without out arguments is answered empty. Nothing is sent when the caller wants no answer.
    void answer(platform::suite::SuiteResult result, QVariantList values = {}) const;
    // Answers kSuiteOk and the object path `path` (an object just handed out).
    void answerObject(const QString& path) const;
};

// A line for the host's log ("client 1 for pid 42"); the server never hands out an empty one.
using SuiteLog = std::function<void(const std::string&)>;

using SuiteHandler = std::function<void(const SuiteCall&)>;
// A handler that runs `method` of `service`, which must outlive it.
template <typename Service>
SuiteHandler HandlerOf(Service* service, void (Service::*method)(const SuiteCall&)) {
    return [service, method](const SuiteCall& call) { (service->*method)(call); };
}
// One interface's handlers by member name.
using SuiteHandlers = std::map<QString, SuiteHandler>;
// Handlers by interface name.
using SuiteHandlerTables = std::map<QString, SuiteHandlers>;

class SuiteDispatch {
public:
    struct Method {
        platform::suite::SuiteBus::Signature signature;
        SuiteHandler handler;
    };
    struct Refusal {
        QString error;  // a D-Bus error name
        std::string reason;
    };

    // Pairs every method `description` declares with its handler in `handlers`. Fails, naming
    // the first mismatch, when a declared interface or method has no handler, or a handler's
    // interface or method is not declared.
    static platform::Status Build(const platform::suite::SuiteBus::Description& description,
                                  SuiteHandlerTables handlers, SuiteDispatch* out);

    // The method a call of `member` on `interface` with arguments of `signature` reaches. Null,
    // with *refusal saying why, when the interface or the member is not in the tables or the
    // arguments are not the declared ones. The method lives as long as this dispatch.
    const Method* find(const QString& interface, const QString& member, const QString& signature,
                       Refusal* refusal) const;

private:
    std::map<QString, std::map<QString, Method>> m_tables;  // by interface, then member
};

}  // namespace zelwork

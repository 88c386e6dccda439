// The connection object host's road against a scripted connection component and publisher:
// which calls the component gets, what is served, and that every failure leaves nothing held
// or served. Also its debugger lines.
#include "connhost/core/linkwell_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connhost/core/connection_probe.h"
#include "platform/suite/handed_over_object.h"
#include "platform/win/debug_out.h"

namespace linkwell {
namespace {

using namespace platform::suite;

// Passed to the host as parts.pid; it shows up as 4242 in every expected Announce and
// GetConnection line.
constexpr uint32_t kPid = 4242;

// What the scripted component saw and how it answers.
struct Script {
    // When false, the test's component factory returns nullptr, so the host never gets a component
    // to call.
    bool componentRuns = true;
    // When false, GetConnection answers kSuiteNoConnection and leaves the caller's object pointer
    // untouched.
    bool givesConnection = true;
    // Returned by HandOver on every connection made from this script.
    SuiteResult handOverResult = kSuiteOk;
    // Each call the fakes receive, in order, including their destructors' "Release" lines, so a
    // test can check both the calls and the order of releases.
    std::vector<std::string> calls;
};

// Its defaults equal those of a default-constructed Script, so answering(true) and {} script the
// same success.
Script answering(bool componentRuns, bool givesConnection = true, SuiteResult handOverResult = kSuiteOk) {
    Script script;
    script.componentRuns = componentRuns;
    script.givesConnection = givesConnection;
    script.handOverResult = handOverResult;
    return script;
}

// Records each HandOver as "HandOver <class id text> <path>" and returns the scripted result; its
// destruction is logged as "Release connection", which shows when the host lets the connection go.
class ScriptedConnection final : public IConnectionObject {
public:
    explicit ScriptedConnection(Script& script) : m_script(script) {}
    ~ScriptedConnection() override { m_script.calls.push_back("Release connection"); }
    SuiteResult HandOver(const ClassId& classId, const std::string& path) override {
        m_script.calls.push_back("HandOver " + ClassIdText(classId) + " " + path);
        return m_script.handOverResult;
    }

private:
    // Held by reference, so the Script must outlive this fake; in the test loop it does, because
    // script is declared before the host's scope.
    Script& m_script;
};

// Announce always succeeds and records the pid. GetConnection records the connection and pid, then
// either fails or hands out a ScriptedConnection that writes to the same Script.
class ScriptedComponent final : public IConnectionComponent {
public:
    explicit ScriptedComponent(Script& script) : m_script(script) {}
    ~ScriptedComponent() override { m_script.calls.push_back("Release component"); }
    SuiteResult Announce(uint32_t pid) override {
        m_script.calls.push_back("Announce " + std::to_string(pid));
        return kSuiteOk;
    }
    SuiteResult GetConnection(uint32_t connection, uint32_t pid, std::unique_ptr<IConnectionObject>* object) override {
        m_script.calls.push_back("GetConnection " + std::to_string(connection) + " " + std::to_string(pid));
        if (!m_script.givesConnection)
            return kSuiteNoConnection;
        *object = std::make_unique<ScriptedConnection>(m_script);
        return kSuiteOk;
    }

private:
    Script& m_script;
};

// Logs each publish with the object's interface name and path and remembers the object until
// withdraw clears it; publish always returns Ok.
class RecordingPublisher final : public IObjectPublisher {
public:
    explicit RecordingPublisher(Script& script) : m_script(script) {}
    platform::Status publish(const std::string& path, HostedObject& object) override {
        m_script.calls.push_back(std::string("publish ") + object.interfaceName() + " at " + path);
        m_served = &object;
        return platform::Status::Ok();
    }
    void withdraw() override {
        m_script.calls.push_back("withdraw");
        m_served = nullptr;
    }
    HostedObject* served() const { return m_served; }

private:
    Script& m_script;
    // Not owned; nullptr means nothing is being served.
    HostedObject* m_served = nullptr;
};

TEST(LinkwellHost, EachRoadEndsWithTheCallsItNeedsAndNothingLeftOnFailure) {
    const std::string probe = kConnectionProbeClassId;
    const std::string path5 = "/org/orvane/Zelwork/ConnectionObject/Connection_5";
    struct Case {
        const char* label;
        std::string line;
        Script script;
        LinkwellOutcome outcome;
        std::vector<std::string> calls;
    };
    const std::string handOver5 = "HandOver " + probe + " " + path5;
    const std::string publish5 = "publish org.orvane.Zelwork.ConnectionProbe1 at " + path5;
    // Without a CID the connection is 4294967295 (all 32 bits set), both in GetConnection and in
    // the path. Publish comes before HandOver, and the host releases connection and component
    // before Start returns. The class cases fail before any call, a missing component leaves
    // nothing to release, and a refusal ends with withdraw.
    const Case cases[] = {
        {"handed over",
         "CID:5 CLSID:" + probe,
         {},
         LinkwellOutcome::kServing,
         {"Announce 4242", "GetConnection 5 4242", publish5, handOver5, "Release connection", "Release component"}},
        {"no CID: all bits set",
         "CLSID:" + probe,
         {},
         LinkwellOutcome::kServing,
         {"Announce 4242", "GetConnection 4294967295 4242",
          "publish org.orvane.Zelwork.ConnectionProbe1 at /org/orvane/Zelwork/ConnectionObject/Connection_4294967295",
          "HandOver " + probe + " /org/orvane/Zelwork/ConnectionObject/Connection_4294967295", "Release connection",
          "Release component"}},
        {"text after the class", "CID:5 CLSID:" + probe + " x", {}, LinkwellOutcome::kNoClass, {}},
        {"unknown class", "CID:5 CLSID:{00000000-0000-0000-0000-000000000001}", {}, LinkwellOutcome::kNotCreated, {}},
        {"no component", "CID:5 CLSID:" + probe, answering(false), LinkwellOutcome::kNoComponent, {}},
        {"no connection",
         "CID:5 CLSID:" + probe,
         answering(true, false),
         LinkwellOutcome::kNoConnection,
         {"Announce 4242", "GetConnection 5 4242", "Release component"}},
        {"hand-over refused",
         "CID:5 CLSID:" + probe,
         answering(true, true, kSuiteRefused),
         LinkwellOutcome::kRefused,
         {"Announce 4242", "GetConnection 5 4242", publish5, handOver5, "Release connection", "Release component",
          "withdraw"}},
    };
    // Each case copies its script, so calls never pile up from one case to the next.
    for (const Case& c : cases) {
        Script script = c.script;
        // Declared outside the host's scope, so the publisher outlives the host and can still be
        // told to withdraw when the host is destroyed.
        RecordingPublisher publisher(script);
        LinkwellOutcome outcome;
        {
            LinkwellParts parts;
            // Captures script by reference, so the component it makes writes to the same call list
            // as the publisher.
            parts.connectComponent = [&script]() -> std::unique_ptr<IConnectionComponent> {
                return script.componentRuns ? std::make_unique<ScriptedComponent>(script) : nullptr;
            };
            parts.publisher = &publisher;
            parts.pid = kPid;
            LinkwellHost host(std::move(parts));
            outcome = host.Start(c.line);
            // Compared by OutcomeName, so a failure prints readable names instead of enum values.
            EXPECT_EQ(OutcomeName(outcome), std::string(OutcomeName(c.outcome))) << c.label;
            EXPECT_EQ(script.calls, c.calls) << c.label;
            // Something must be served exactly when the expected outcome is kServing, and for no
            // failure.
            EXPECT_EQ(publisher.served() != nullptr, c.outcome == LinkwellOutcome::kServing) << c.label;
        }
        // By now the host has been destroyed; a serving host must have withdrawn its object, so
        // "withdraw" is the last call.
        if (outcome == LinkwellOutcome::kServing) {
            EXPECT_EQ(script.calls.back(), "withdraw") << c.label << ": withdrawn when the host goes";
        }
    }
}

TEST(ConnectionProbe, DescribesWhereItLives) {
    const ClassId id = *ClassIdFromString(kConnectionProbeClassId);
    // Created for connection 5 with pid kPid and the probe's class id; Describe must report these
    // back.
    const std::unique_ptr<HostedObject> probe = ConnectionProbe::Create({5, kPid, id});
    // Describe takes no arguments and answers four values: the status, the connection, the pid and
    // the class id text.
    const QVariantList answer = probe->call(QStringLiteral("Describe"), {});
    ASSERT_EQ(answer.size(), 4);
    EXPECT_EQ(answer[0].toInt(), kSuiteOk);
    EXPECT_EQ(answer[1].toUInt(), 5u);
    EXPECT_EQ(answer[2].toUInt(), kPid);
    EXPECT_EQ(answer[3].toString().toStdString(), kConnectionProbeClassId);
    // For the same creation data, the built-in registry must make an object with the same
    // interface as ConnectionProbe::Create.
    EXPECT_EQ(ClassRegistry::Builtin().create({5, kPid, id})->interfaceName(), std::string(probe->interfaceName()));
}

TEST(LinkwellLog, TaggedLinesEndWithOneLineFeedAndAreCutAtTheBound) {
    // Collects everything DebugOutTagged writes from here on.
    platform::DebugCapture capture;
    // Each line gets the "[Linkwell]" prefix and exactly one line feed; the next format already
    // ends in "\n" and still gets no second one.
    platform::DebugOutTagged("Linkwell", "Linkwell(+) : %s", "CID:5 CLSID:{X}");
    platform::DebugOutTagged("Linkwell", "Linkwell(-)\n");
    // A 3000-character message is cut to kTaggedMessageMax characters before its line feed.
    platform::DebugOutTagged("Linkwell", "%s", std::string(3000, 'x').c_str());
    const wchar_t notACharacter[] = {static_cast<wchar_t>(-1), 0};
    platform::DebugOutTagged("Linkwell", "bad %ls", notACharacter);  // no multibyte form: formatting fails
    // When formatting fails, the line holds "LOGERROR::" followed by the format string,
    // unformatted.
    EXPECT_EQ(capture.text(), "[Linkwell]Linkwell(+) : CID:5 CLSID:{X}\n"
                              "[Linkwell]Linkwell(-)\n"
                              "[Linkwell]" +
                                  std::string(platform::kTaggedMessageMax, 'x') +
                                  "\n"
                                  "[Linkwell]LOGERROR::bad %ls\n");
}

}  // namespace
}  // namespace linkwell

// The host's method tables against an interface description: built only when they cover it
// exactly, and a call reaches a handler only with the declared member and arguments.
#include "tools/zelwork/suite_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace zelwork;
using platform::suite::SuiteBus;

// Phone1.Dial takes "su" and returns "i", and Release takes and returns nothing. Book1.Count has
// two out arguments, so its declared out signature is "iu".
constexpr const char* kDescription = R"(<node>
  <interface name="org.example.Phone1">
    <method name="Dial"><arg type="s" direction="in"/><arg type="u" direction="in"/>
      <arg type="i" direction="out"/></method>
    <method name="Release"/>
  </interface>
  <interface name="org.example.Book1">
    <method name="Count"><arg type="i" direction="out"/><arg type="u" direction="out"/></method>
  </interface>
</node>)";

// Handlers that note which method ran.
SuiteHandlerTables handlersFor(std::vector<std::string>* ran) {
    // Each handler appends its method name to *ran, so a case can see which handler, if any, a
    // lookup reached.
    const auto noting = [ran](const char* name) { return [ran, name](const SuiteCall&) { ran->push_back(name); }; };
    // These tables cover kDescription exactly and are the starting point each Build case changes.
    return {{"org.example.Phone1", {{"Dial", noting("Dial")}, {"Release", noting("Release")}}},
            {"org.example.Book1", {{"Count", noting("Count")}}}};
}

TEST(SuiteDispatch, BuildsOnlyTablesThatCoverTheDescriptionExactly) {
    struct Case {
        const char* label;
        std::function<void(SuiteHandlerTables&)> change;
        // The exact reason Build should give; the first case expects an empty reason because Build
        // succeeds.
        const char* failure;  // empty: builds
    };
    const Case cases[] = {
        {"every method has its handler", [](SuiteHandlerTables&) {}, ""},
        {"a declared method without a handler", [](SuiteHandlerTables& t) { t["org.example.Phone1"].erase("Release"); },
         "org.example.Phone1.Release is declared but has no handler"},
        {"a handler for an undeclared method",
         [](SuiteHandlerTables& t) { t["org.example.Phone1"]["Hangup"] = [](const SuiteCall&) {}; },
         "a handler for org.example.Phone1.Hangup, which the description lacks"},
        {"a declared interface without handlers", [](SuiteHandlerTables& t) { t.erase("org.example.Book1"); },
         "org.example.Book1.Count is declared but has no handler"},
        {"handlers for an undeclared interface",
         [](SuiteHandlerTables& t) { t["org.example.Fax1"]["Send"] = [](const SuiteCall&) {}; },
         "handlers for org.example.Fax1, which the description lacks"},
    };
    const SuiteBus::Description description = SuiteBus::Parse(kDescription);
    for (const Case& c : cases) {
        std::vector<std::string> ran;
        // Fresh tables for each case keep one case's change from carrying into the next.
        SuiteHandlerTables handlers = handlersFor(&ran);
        c.change(handlers);
        SuiteDispatch dispatch;
        const platform::Status s = SuiteDispatch::Build(description, std::move(handlers), &dispatch);
        // Comparing reason() pins the exact wording. The removed-interface case shows that a
        // missing interface is reported as its first declared method lacking a handler.
        EXPECT_EQ(s.reason(), c.failure) << c.label;
    }
}

TEST(SuiteDispatch, ACallReachesItsOwnHandlerOrIsRefusedWithTheBussError) {
    std::vector<std::string> ran;
    SuiteDispatch dispatch;
    ASSERT_TRUE(SuiteDispatch::Build(SuiteBus::Parse(kDescription), handlersFor(&ran), &dispatch).ok());
    struct Case {
        const char* interface;
        const char* member;
        const char* signature;
        const char* runs;   // the handler that runs, or empty
        const char* error;  // the refusal, or empty
    };
    // The in signature must match exactly: "s" lacks an argument, "us" swaps the order, and "u"
    // adds one to Release, so all three give InvalidArgs. Count asked of Phone1 is UnknownMethod
    // even though Book1 declares it, and an undeclared interface is UnknownInterface.
    const Case cases[] = {
        {"org.example.Phone1", "Dial", "su", "Dial", ""},
        {"org.example.Phone1", "Release", "", "Release", ""},
        {"org.example.Book1", "Count", "", "Count", ""},
        {"org.example.Phone1", "Dial", "s", "", "org.freedesktop.DBus.Error.InvalidArgs"},
        {"org.example.Phone1", "Dial", "us", "", "org.freedesktop.DBus.Error.InvalidArgs"},
        {"org.example.Phone1", "Release", "u", "", "org.freedesktop.DBus.Error.InvalidArgs"},
        {"org.example.Phone1", "Count", "", "", "org.freedesktop.DBus.Error.UnknownMethod"},
        {"org.example.Phone1", "Hangup", "", "", "org.freedesktop.DBus.Error.UnknownMethod"},
        {"org.example.Fax1", "Send", "", "", "org.freedesktop.DBus.Error.UnknownInterface"},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.interface) + "." + c.member + "(" + c.signature + ")";
        // ran is cleared so each case sees only its own handler.
        ran.clear();
        SuiteDispatch::Refusal refusal;
        const SuiteDispatch::Method* method =
            dispatch.find(QLatin1String(c.interface), QLatin1String(c.member), QLatin1String(c.signature), &refusal);
        if (method != nullptr)
            method->handler(SuiteCall{QDBusConnection(QString()), QDBusMessage(), method->signature.out});
        EXPECT_EQ(ran, *c.runs ? std::vector<std::string>{c.runs} : std::vector<std::string>{}) << label;
        // The refusal is read only when find returned null, so a successful lookup expects an
        // empty error.
        EXPECT_EQ(method == nullptr ? refusal.error.toStdString() : "", c.error) << label;
    }
    SuiteDispatch::Refusal none;
    const SuiteDispatch::Method* count =
        dispatch.find(QStringLiteral("org.example.Book1"), QStringLiteral("Count"), QString(), &none);
    ASSERT_NE(count, nullptr);
    // Both of Count's out arguments appear, in their declared order.
    EXPECT_EQ(count->signature.out, "iu") << "answers go out with the declared signature";
}

}  // namespace

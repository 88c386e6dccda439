// The suite's description as both sides read it: interfaces, members and signatures from the
// XML, and the signature a call's arguments travel with.
#include "platform/suite/suite_bus.h"

#include <gtest/gtest.h>

#include <QDBusObjectPath>
#include <QUrl>

namespace {

using namespace platform::suite;

TEST(SuiteBus, ReadsEachInterfacesMethodsAndSignatures) {
    // A method without arguments, an argument without a direction (in, as D-Bus has it), two
    // interfaces with a member of the same name.
    const char* xml = R"(<node>
      <interface name="org.example.A1">
        <method name="Get"><arg type="s"/><arg name="n" type="u" direction="in"/>
          <arg type="i" direction="out"/><arg type="ay" direction="out"/></method>
        <method name="Release"/>
      </interface>
      <interface name="org.example.B1">
        <method name="Get"><arg type="i" direction="out"/></method>
      </interface>
    </node>)";
    const SuiteBus::Description description = SuiteBus::Parse(xml);
    ASSERT_EQ(description.size(), 2u);
    const SuiteBus::Members& a = description.at("org.example.A1");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a.at("Get").in, "su");
    EXPECT_EQ(a.at("Get").out, "iay");
    EXPECT_EQ(a.at("Release").in, "");
    EXPECT_EQ(a.at("Release").out, "");
    EXPECT_EQ(description.at("org.example.B1").at("Get").in, "");
    EXPECT_EQ(description.at("org.example.B1").at("Get").out, "i");

    // The compiled-in description is read the same way.
    EXPECT_EQ(SuiteBus::Interfaces().at(SuiteBus::kPortInterface).at("Read").in, "uu");
    EXPECT_EQ(SuiteBus::Interfaces().at(SuiteBus::kPortInterface).at("Read").out, "iay");
}

TEST(SuiteBus, ArgumentsTravelWithTheirDbusSignature) {
    struct Case {
        const char* label;
        QVariantList args;
        const char* signature;
    };
    const Case cases[] = {
        {"none", {}, ""},
        {"unsigned and signed", {QVariant(7u), QVariant(-7)}, "ui"},
        {"bytes and text", {QByteArray("x"), QStringLiteral("x")}, "ays"},
        {"object path", {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/a")))}, "o"},
        {"list of int", {QVariant::fromValue(QList<int>{1, 2})}, "ai"},
        {"what the bus cannot carry", {QVariant(QUrl(QStringLiteral("file:///a"))), QVariant(1u)}, "?u"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SuiteBus::SignatureOf(c.args).toStdString(), c.signature) << c.label;
}

}  // namespace

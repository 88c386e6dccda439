// The host against the suite's description, method by method, over a private session bus:
// every declared method of every interface is callable and answers with its declared out
// signature; other arguments, and members the description lacks, are refused with the bus's
// errors and change nothing.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <map>
#include <string>

#include "platform/suite/suite_bus.h"
#include "tools/zelwork/tests/suite_host_fixture.h"

namespace {

using platform::suite::SuiteBus;
using zelwork::testing::SocketPhone;
using SuiteContractTest = zelwork::testing::SuiteHostFixture;

constexpr int kCallTimeoutMs = 5000;

// One value of each type the description uses for "in" arguments; "?" for any other, so the
// test fails when the description grows a type nobody taught it.
QVariant sampleOf(const QString& type) {
    if (type == QLatin1String("u"))
        return QVariant(0u);
    if (type == QLatin1String("i"))
        return QVariant(0);
    if (type == QLatin1String("s"))
        return QString();
    if (type == QLatin1String("ay"))
        return QByteArray();
    if (type == QLatin1String("o"))
        return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    return QStringLiteral("?");
}

// Arguments of the signature `in` (basic types and arrays of one basic type).
QVariantList argumentsOf(const QString& in) {
    QVariantList args;
    for (qsizetype i = 0; i < in.size(); ++i) {
        const qsizetype length = in[i] == QLatin1Char('a') ? 2 : 1;
        args << sampleOf(in.mid(i, length));
        i += length - 1;
    }
    return args;
}

QDBusMessage call(const QString& path, const QString& interface, const QString& member, const QVariantList& args) {
    QDBusMessage msg = QDBusMessage::createMethodCall(QLatin1String(SuiteBus::kService), path, interface, member);
    msg.setArguments(args);
    return QDBusConnection::sessionBus().call(msg, QDBus::Block, kCallTimeoutMs);
}

// The object path a successful call answers after its result.
QString pathFrom(const QDBusMessage& answer) {
    return answer.arguments().size() == 2 ? qvariant_cast<QDBusObjectPath>(answer.arguments()[1]).path() : QString();
}

TEST_F(SuiteContractTest, EveryDeclaredMethodAnswersItsSignatureAndEverythingElseIsRefused) {
    SocketPhone phone;
    const uint32_t id = static_cast<uint32_t>(attach(phone));
    const QVariant connection = QVariant(static_cast<int>(id));
    const QString manager = QLatin1String(SuiteBus::kManagerPath);
    const QString devices = QLatin1String(SuiteBus::kDeviceListPath);
    const QString catalogue = QLatin1String(SuiteBus::kCataloguePath);
    const QString component = QLatin1String(SuiteBus::kComponentPath);

    // Where each interface is served: the roots, and an object of each kind handed out to us.
    m_host->OpenConnection(id);
    const QString client =
        pathFrom(call(manager, SuiteBus::kManagerInterface, QStringLiteral("CreateClient"), {QVariant(1u)}));
    std::map<QString, QString> paths = {
        {SuiteBus::kManagerInterface, manager},
        {SuiteBus::kDeviceListInterface, devices},
        {SuiteBus::kCatalogueInterface, catalogue},
        {SuiteBus::kComponentInterface, component},
        {SuiteBus::kClientInterface, client},
        {SuiteBus::kPortInterface,
         pathFrom(call(client, SuiteBus::kClientInterface, QStringLiteral("GetPort"), {connection, QVariant(1u)}))},
        {SuiteBus::kDeviceInterface, pathFrom(call(devices, SuiteBus::kDeviceListInterface,
                                                   QStringLiteral("GetDevice"), {connection, QVariant(1u)}))},
        {SuiteBus::kModelInterface, pathFrom(call(catalogue, SuiteBus::kCatalogueInterface,
                                                  QStringLiteral("LookupModel"), {QStringLiteral("ZX-1")}))},
        {SuiteBus::kConnectionInterface, pathFrom(call(component, SuiteBus::kComponentInterface,
                                                       QStringLiteral("GetConnection"), {QVariant(id), QVariant(1u)}))},
    };
    ASSERT_EQ(paths.size(), SuiteBus::Interfaces().size()) << "every declared interface has a place here";

    for (const auto& [interface, members] : SuiteBus::Interfaces()) {
        const std::string name = interface.toStdString();
        ASSERT_EQ(paths.count(interface), 1u) << name << " is not reached by this test";
        const QString path = paths.at(interface);
        ASSERT_TRUE(path.startsWith(QLatin1String(SuiteBus::kRootPath))) << name;

        const QDBusMessage unknown = call(path, interface, QStringLiteral("Explode"), {});
        EXPECT_EQ(unknown.errorName().toStdString(), "org.freedesktop.DBus.Error.UnknownMethod") << name;

        // Release last: it frees the object the other methods are called on.
        std::vector<QString> order;
        for (const auto& entry : members) {
            if (entry.first != QLatin1String("Release"))
                order.push_back(entry.first);
        }
        if (members.count(QStringLiteral("Release")) == 1)
            order.push_back(QStringLiteral("Release"));
        for (const QString& member : order) {
            const SuiteBus::Signature& signature = members.at(member);
            const std::string label = name + "." + member.toStdString();
            const QVariantList args = argumentsOf(signature.in);

            QVariantList extra = args;
            extra << QVariant(1.5);
            const QDBusMessage tooMany = call(path, interface, member, extra);
            EXPECT_EQ(tooMany.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs") << label;
            if (!args.isEmpty()) {
                QVariantList other = args;
                other[0] = QVariant(1.5);
                const QDBusMessage wrongType = call(path, interface, member, other);
                EXPECT_EQ(wrongType.errorName().toStdString(), "org.freedesktop.DBus.Error.InvalidArgs") << label;
            }

            const QDBusMessage answer = call(path, interface, member, args);
            ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << label << ": " << answer.errorMessage().toStdString();
            EXPECT_EQ(answer.signature().toStdString(), signature.out.toStdString()) << label;
        }
    }

    // The host took none of the refused calls for something else: the phone is still there and
    // free, and a client made now sees it.
    const std::vector<zelwork::PhoneSummary> phones = m_host->Phones();
    ASSERT_EQ(phones.size(), 1u);
    EXPECT_FALSE(phones[0].held);
    const QDBusMessage ids = call(
        pathFrom(call(manager, SuiteBus::kManagerInterface, QStringLiteral("CreateClient"), {QVariant(1u)})),
        SuiteBus::kClientInterface, QStringLiteral("GetConnectionIds"), {});
    ASSERT_EQ(ids.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(ids.arguments().value(0).toInt(), 0);
}

}  // namespace

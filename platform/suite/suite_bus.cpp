/*
 * Turns the compiled-in introspection XML into nested maps from interface to member to in and out
 * signature strings, and checks calls against them. Parse streams through the XML, keeping
 * pointers to the current interface and method entries so that each arg appends its type to that
 * method's signature. Interfaces and ConnectionObjectInterfaces each parse their document once
 * into a function-local static. CheckCall looks up the interface, then the member, and then
 * compares SignatureOf(args) with the declared in-signature, so the order and D-Bus types of the
 * arguments must match exactly. InterfaceXml cuts one interface's element out of the raw text for
 * introspection answers.
 */
#include "platform/suite/suite_bus.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QXmlStreamReader>

#include "platform/suite/suite_bus_xml.h"

namespace platform::suite {

SuiteBus::Description SuiteBus::Parse(const char* xml) {
    Description out;
    QXmlStreamReader reader(xml);
    Members* interface = nullptr;
    Signature* method = nullptr;
    while (!reader.atEnd()) {
        reader.readNext();
        const auto name = [&reader] { return reader.attributes().value(QLatin1String("name")).toString(); };
        if (reader.isStartElement() && reader.name() == QLatin1String("interface")) {
            // operator[] inserts an empty entry on first sight, and pointers to std::map elements
            // stay valid as later entries are inserted.
            interface = &out[name()];
        } else if (reader.isStartElement() && reader.name() == QLatin1String("method") && interface != nullptr) {
            // A method element outside any interface is skipped, because interface is null there.
            method = &(*interface)[name()];
        } else if (reader.isStartElement() && reader.name() == QLatin1String("arg") && method != nullptr) {
            const auto a = reader.attributes();
            // An arg without a direction counts as in, as D-Bus method args do; for example, args
            // u, u and an out i give in "uu" and out "i".
            const bool in = a.value(QLatin1String("direction")) != QLatin1String("out");
            (in ? method->in : method->out) += a.value(QLatin1String("type")).toString();
        } else if (reader.isEndElement() && reader.name() == QLatin1String("method")) {
            // Clearing the method here keeps later arg elements, such as those of signals, from
            // attaching to the last method.
            method = nullptr;
        } else if (reader.isEndElement() && reader.name() == QLatin1String("interface")) {
            interface = nullptr;
        }
    }
    return out;
}

const SuiteBus::Description& SuiteBus::Interfaces() {
    // A function-local static is initialised once, in a thread-safe way, on the first call.
    static const Description interfaces = Parse(kSuiteInterfaceXml);
    return interfaces;
}

const SuiteBus::Description& SuiteBus::ConnectionObjectInterfaces() {
    static const Description interfaces = Parse(kConnectionObjectInterfaceXml);
    return interfaces;
}

QString SuiteBus::ConnectionObjectPath(uint32_t connection) {
    // For example, connection 7 gives kConnectionObjectRoot followed by "/Connection_7".
    return QLatin1String(kConnectionObjectRoot) + QStringLiteral("/Connection_") + QString::number(connection);
}

QString SuiteBus::InterfaceXml(const QString& interface) {
    // The Suite1 text is searched first, so an interface named in both documents comes from
    // Suite1.
    for (const char* xml : {kSuiteInterfaceXml, kConnectionObjectInterfaceXml}) {
        const QString all = QString::fromUtf8(xml);
        // The closing quote in the search text stops a name from matching a longer name that
        // starts with it, for example Foo1 inside Foo12.
        const qsizetype from = all.indexOf(QLatin1String("<interface name=\"") + interface + QLatin1Char('"'));
        if (from < 0)
            continue;
        const QLatin1String end("</interface>");
        const qsizetype to = all.indexOf(end, from);
        // The cut runs from the opening tag through "</interface>". With no closing tag it returns
        // empty, and the other document is not tried.
        return to < 0 ? QString() : all.mid(from, to + end.size() - from);
    }
    return {};
}

QString SuiteBus::SignatureOf(const QVariantList& args) {
    QString signature;
    for (const QVariant& arg : args) {
        // An already-marshalled QDBusArgument reports its own signature; other values use Qt's
        // type mapping, so {QByteArray, uint} gives "ayu".
        if (arg.metaType() == QMetaType::fromType<QDBusArgument>()) {
            signature += qvariant_cast<QDBusArgument>(arg).currentSignature();
        } else if (const char* type = QDBusMetaType::typeToSignature(arg.metaType())) {
            signature += QLatin1String(type);
        } else {
            // '?' occurs in no declared signature, so a call carrying such a value fails
            // CheckCall.
            signature += QLatin1Char('?');
        }
    }
    return signature;
}

platform::Status SuiteBus::CheckCall(const Description& description, const QString& interface, const QString& member,
                                     const QVariantList& args) {
    // The checks run in the order interface, member, signature, and the first one that fails gives
    // the message.
    const auto declared = description.find(interface);
    if (declared == description.end())
        return platform::Status::Error("no interface " + interface.toStdString() + " in the suite's description");
    const auto method = declared->second.find(member);
    if (method == declared->second.end())
        return platform::Status::Error(interface.toStdString() + " has no method " + member.toStdString());
    const QString signature = SignatureOf(args);
    // Only the in-signature is compared; the answer's out-arguments are not checked here.
    if (signature != method->second.in)
        return platform::Status::Error(interface.toStdString() + "." + member.toStdString() + " takes \"" +
                                       method->second.in.toStdString() + "\", not \"" + signature.toStdString() +
                                       "\"");
    return platform::Status::Ok();
}

}  // namespace platform::suite

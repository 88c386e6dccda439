/*
 * Pairs the methods the suite's description declares with their handlers and routes calls through
 * the resulting tables. Build checks both directions (every handler has a declaration, every
 * declaration has a handler) before filling any table, so *out never receives a half-built
 * dispatch. find then resolves the interface, the member and the exact argument signature.
 * SuiteCall::answer shapes every reply to the declared out signature and pads any values a handler
 * left out.
 */
#include "tools/zelwork/suite_dispatch.h"

#include <QDBusObjectPath>

namespace zelwork {

using platform::Status;
using platform::suite::SuiteBus;
using platform::suite::SuiteResult;

namespace {

// An empty value for each out argument after the result, so a failure still answers the
// declared signature.
QVariantList defaultsFor(const QString& outSignature) {
    QVariantList out;
    // For example, the out signature "iaysu" yields an empty QByteArray for "ay", an empty
    // QString, then 0u. An 'a' at the very end is read as "ay", and any type not named here gets
    // int 0.
    for (qsizetype i = 1; i < outSignature.size(); ++i) {  // [0] is the result
        const QChar c = outSignature[i];
        if (c == QLatin1Char('a')) {
            const QChar element = i + 1 < outSignature.size() ? outSignature[++i] : QLatin1Char('y');
            out << (element == QLatin1Char('y') ? QVariant(QByteArray()) : QVariant::fromValue(QList<int>()));
        } else if (c == QLatin1Char('o')) {
            out << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
        } else if (c == QLatin1Char('s')) {
            out << QString();
        } else if (c == QLatin1Char('u')) {
            out << 0u;
        } else {
            out << 0;
        }
    }
    return out;
}

std::string nameOf(const QString& interface, const QString& member) {
    return (interface + QLatin1Char('.') + member).toStdString();
}

}  // namespace

void SuiteCall::answer(SuiteResult result, QVariantList values) const {
    if (!msg.isReplyRequired())
        return;
    // With no declared out signature, the reply carries no arguments at all, not even the result.
    if (out.isEmpty()) {
        conn.send(msg.createReply());
        return;
    }
    QVariantList args = defaultsFor(out);
    // Values overwrite the defaults in order, and any beyond the declared count are dropped. For
    // example, out "iso" with values {name} sends the result, then name, then the path "/".
    for (qsizetype i = 0; i < values.size() && i < args.size(); ++i)
        args[i] = values[i];
    args.prepend(result);
    conn.send(msg.createReply(args));
}

void SuiteCall::answerObject(const QString& path) const {
    answer(platform::suite::kSuiteOk, {QVariant::fromValue(QDBusObjectPath(path))});
}

Status SuiteDispatch::Build(const SuiteBus::Description& description, SuiteHandlerTables handlers,
                            SuiteDispatch* out) {
    for (const auto& [interface, members] : handlers) {
        const auto declared = description.find(interface);
        if (declared == description.end())
            return Status::Error("handlers for " + interface.toStdString() + ", which the description lacks");
        for (const auto& entry : members) {
            if (declared->second.count(entry.first) == 0)
                return Status::Error("a handler for " + nameOf(interface, entry.first) +
                                     ", which the description lacks");
        }
    }
    // The tables are filled only after both checks pass. An interface the description declares
    // with no methods gets no table, so calls to it are refused as an unknown interface.
    std::map<QString, std::map<QString, Method>> tables;
    for (const auto& [interface, members] : description) {
        auto own = handlers.find(interface);
        for (const auto& [member, signature] : members) {
            if (own == handlers.end() || own->second.count(member) == 0)
                return Status::Error(nameOf(interface, member) + " is declared but has no handler");
            tables[interface][member] = Method{signature, std::move(own->second[member])};
        }
    }
    out->m_tables = std::move(tables);
    return Status::Ok();
}

const SuiteDispatch::Method* SuiteDispatch::find(const QString& interface, const QString& member,
                                                 const QString& signature, Refusal* refusal) const {
    const auto table = m_tables.find(interface);
    if (table == m_tables.end()) {
        *refusal = {QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"), "unknown interface"};
        return nullptr;
    }
    const auto method = table->second.find(member);
    if (method == table->second.end()) {
        *refusal = {QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), "unknown method"};
        return nullptr;
    }
    // The argument signature must match exactly. A call to the right member with other arguments
    // is refused, never passed on.
    if (signature != method->second.signature.in) {
        *refusal = {QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                    "arguments \"" + signature.toStdString() + "\" instead of \"" +
                        method->second.signature.in.toStdString() + "\""};
        return nullptr;
    }
    return &method->second;
}

}  // namespace zelwork

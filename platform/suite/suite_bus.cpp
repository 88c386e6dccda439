#include "platform/suite/suite_bus.h"

#include <QXmlStreamReader>

#include "platform/suite/suite_bus_xml.h"

namespace platform::suite {

const std::map<QString, SuiteBus::Signature>& SuiteBus::Methods() {
    static const std::map<QString, Signature> methods = [] {
        std::map<QString, Signature> out;
        QXmlStreamReader xml(kSuiteInterfaceXml);
        QString interface;
        QString method;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("interface")) {
                interface = xml.attributes().value(QLatin1String("name")).toString();
            } else if (xml.isStartElement() && xml.name() == QLatin1String("method")) {
                method = interface + QLatin1Char('.') + xml.attributes().value(QLatin1String("name")).toString();
                out[method];
            } else if (xml.isStartElement() && xml.name() == QLatin1String("arg") && !method.isEmpty()) {
                const auto a = xml.attributes();
                const bool in = a.value(QLatin1String("direction")) != QLatin1String("out");
                (in ? out[method].in : out[method].out) += a.value(QLatin1String("type")).toString();
            } else if (xml.isEndElement() && xml.name() == QLatin1String("method")) {
                method.clear();
            }
        }
        return out;
    }();
    return methods;
}

QString SuiteBus::InterfaceXml(const QString& interface) {
    const QString all = QString::fromUtf8(kSuiteInterfaceXml);
    const qsizetype from = all.indexOf(QLatin1String("<interface name=\"") + interface + QLatin1Char('"'));
    if (from < 0)
        return {};
    const QLatin1String end("</interface>");
    const qsizetype to = all.indexOf(end, from);
    return to < 0 ? QString() : all.mid(from, to + end.size() - from);
}

}  // namespace platform::suite

/*
 * Keeps one process-wide style sheet that is loaded from a file and handed to windows.
 * InitZELSkinManager replaces the stored sheet only after the whole file decodes as UTF-8 with no
 * NUL byte, so a failed load keeps any earlier sheet. ZELSkinApplyWindow and ZELSkinStyleSheet
 * both read that same sheet, which stays empty until a load succeeds.
 */
#include "platform/ui/skin_manager.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringDecoder>
#include <QWidget>

#include "platform/win/debug_out.h"

namespace platform::ui {
namespace {

// A function-local static, built on first use and shared by every function in this file.
QString& skin() {
    static QString sheet;
    return sheet;
}

}  // namespace

bool InitZELSkinManager(const std::string& skinFile) {
    QFile file(QString::fromStdString(skinFile));
    if (!file.open(QIODevice::ReadOnly)) {
        DebugOutF("[skin] cannot read %s: default look\n", skinFile.c_str());
        return false;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString sheet = utf8(bytes);
    if (utf8.hasError() || bytes.contains('\0')) {
        DebugOutF("[skin] %s is not a style sheet: default look\n", skinFile.c_str());
        return false;
    }
    skin() = std::move(sheet);
    return true;
}

bool ZELSkinApplyWindow(QWidget* window) {
    if (window == nullptr || skin().isEmpty()) {
        return false;
    }
    window->setStyleSheet(skin());
    return true;
}

QString ZELSkinStyleSheet() {
    return skin();
}

std::string DefaultSkinFile() {
    return (QCoreApplication::applicationDirPath() + QStringLiteral("/ZEL.dat")).toStdString();
}

}  // namespace platform::ui

/*
 * Installs a downloaded package for one widget. A zip package goes to the extractor, which unpacks
 * it into the widget's folder and reports back through finish. Any other file is taken as
 * installed as it stands. finish then either removes the file or rewrites both lists, and reports
 * the outcome through the done callback exactly once.
 */
#include "toolbox/core/widget_install_run.h"

#include "clientcommon/widget_list_file.h"
#include "clientcommon/widget_list_rules.h"
#include "toolbox/core/toolbox_steps.h"

namespace cobble {

WidgetInstallRun::WidgetInstallRun(CCobbleInstallerApp& app, const clientcommon::CZELWidgetInfo& widget, Done done,
                                   platform::HWND progress, platform::FileSystem& fs)
    : m_app(app), m_widget(widget), m_done(std::move(done)), m_fs(fs), m_extractor(fs) {
    m_extractor.SetProgressWindow(progress);
}

void WidgetInstallRun::PackageArrived(const std::string& localFile) {
    m_localFile = localFile;
    if (!IsZipPackage(localFile)) {
        widgetinstall::PackageExtractor::Result plain;
        // The file stays where it was downloaded and is treated as the installed widget. done runs
        // before PackageArrived returns.
        plain.outcome = widgetinstall::PackageExtractor::Outcome::kExtracted;  // nothing to unpack
        finish(plain);
        return;
    }
    // The callback holds `this`, so the run must outlive the extraction.
    m_extractor.Enqueue({localFile, clientcommon::WidgetFolder(m_app.m_strWidgetsFolder, m_widget)},
                        [this](const widgetinstall::PackageExtractor::Result& r) { finish(r); });
}

void WidgetInstallRun::finish(const widgetinstall::PackageExtractor::Result& result) {
    using Extracted = widgetinstall::PackageExtractor::Outcome;
    if (result.outcome != Extracted::kExtracted) {
        (void)m_fs.remove(m_localFile);  // the widget's folder is left as it was before the download
        // Any outcome other than extracted or refused is reported as failed, with the extractor's
        // reason.
        m_done(result.outcome == Extracted::kRefused ? Outcome::kRefused : Outcome::kFailed, result.reason);
        return;
    }
    // The local file is passed along with the widget, so the lists record where the package
    // landed.
    if (!clientcommon::WriteListsAfterInstall(m_app.m_strWidgetsFolder, m_app.m_installedWidgets, m_app.m_newWidgets,
                                              m_widget, m_localFile)) {
        m_done(Outcome::kFailed, "the widget lists could not be written");
        return;
    }
    m_done(Outcome::kInstalled, {});
}

}  // namespace cobble

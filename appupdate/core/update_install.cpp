/*
 * Runs the install step in two phases. Run copies each chosen widget's package in list order
 * through the file installer and collects the zipped ones, then queues their archives on the
 * extractor. installOne and extracted overwrite the single result kept for each chosen widget.
 * m_copying and m_extracting hold finishWhenDone back until every copy and every archive callback
 * is done, so the list is rewritten and finished is called once.
 */
#include "appupdate/core/update_install.h"

#include "clientcommon/folder_path.h"
#include "clientcommon/widget_list_file.h"
#include "clientcommon/widget_list_rules.h"
#include "platform/win/debug_out.h"
#include "platform/win/window_messages.h"
#include "widgetinstall/install_location.h"
#include "widgetinstall/package_check.h"
#include "widgetinstall/package_download.h"

namespace tidewater {

using F = clientcommon::CZELWidgetInfo::Field;
using Kind = WidgetResult::Kind;

// The installer is built from m_hooks, not from the moved-from hooks argument. This relies on
// m_hooks being declared before m_installer.
UpdateInstall::UpdateInstall(CTidewaterApp& app, platform::FileSystem& fs, Hooks hooks,
                             platform::HWND extractionProgress)
    : m_app(app),
      m_fs(fs),
      m_hooks(std::move(hooks)),
      m_installer(fs, widgetinstall::RebootingInfPath(app.m_strInstallLocation),
                  {m_hooks.installing, m_hooks.progress}),
      m_extractor(fs) {
    m_extractor.SetProgressWindow(extractionProgress);
}

UpdateInstall::~UpdateInstall() = default;

bool UpdateInstall::RebootNeeded() const {
    return m_installer.RebootNeeded();
}

void UpdateInstall::Run() {
    // Every result starts as the default. A widget whose copy simply succeeds keeps it, and it
    // counts as updated.
    m_results.assign(m_app.m_chosenWidgets.size(), WidgetResult{});
    m_copying = true;
    for (size_t i = 0; i < m_app.m_chosenWidgets.size(); ++i) {
        installOne(i);
    }
    m_copying = false;
    // Unpacked once every copy is done: the progress bar shows the copies' bytes, then each
    // archive's percent, never both at once.
    if (!m_archives.empty() && m_hooks.unpacking) {
        m_hooks.unpacking();
    }
    for (auto& [index, job] : m_archives) {
        // The index is copied into the callback so each archive's result reaches its own entry
        // through extracted.
        m_extractor.Enqueue(std::move(job), [this, index = index](const widgetinstall::PackageExtractor::Result& r) {
            extracted(index, r);
        });
    }
    m_archives.clear();
    finishWhenDone();
}

void UpdateInstall::installOne(size_t index) {
    const clientcommon::CZELWidgetInfo& widget = *m_app.m_chosenWidgets[index];
    WidgetResult& result = m_results[index];
    // For example, a FILE_URL ending in "/pkg/clock_1.2.zip" gives "clock_1.2.zip", copied from
    // the update folder to the widget's folder under the same name.
    const std::optional<std::string> package = widgetinstall::PackageFileName(widget.Get(F::FILE_URL));
    const bool zipped = widget.Get(F::IS_ZIPPED) == "YES";
    const std::string archiveName = clientcommon::LastPathPart(widget.Get(F::EXE_FILENAME));
    // An unusable name ends the widget before any copy, so the installing hook never hears of it.
    if (!package || (zipped && !clientcommon::IsSafeFileName(archiveName))) {
        result.kind = Kind::kUnusableName;
        return;
    }
    const std::string folder = clientcommon::WidgetFolder(m_app.m_strWidgetsFolder, widget);
    const std::string source = m_app.m_strUpdateFolder + *package;
    const std::string destination = folder + *package;
    // The check can run here only when the download itself is the archive. An archive with another
    // name is already in the folder, and the extractor can still refuse it.
    const bool packageIsArchive = zipped && archiveName == *package;
    if (packageIsArchive) {
        // Checked before it is copied: a refused package leaves the widget's folder as it was.
        const widgetinstall::PackageVerdict verdict = widgetinstall::CheckPackage(source);
        if (!verdict.accepted) {
            result = {Kind::kRefused, verdict.Describe()};
            (void)m_fs.remove(source);  // hostile: nothing to keep it for
            return;
        }
    }
    // A deferred copy carries on so a zipped widget is still unpacked. A failed copy stops, and
    // nothing is unpacked.
    switch (m_installer.CopyFile(source, destination)) {
        case widgetinstall::CFileInstaller::Outcome::kInstalled:
            break;
        case widgetinstall::CFileInstaller::Outcome::kDeferred:
            result.kind = Kind::kDeferred;
            break;
        case widgetinstall::CFileInstaller::Outcome::kFailed:
            result = {Kind::kFailed, m_installer.ErrorText()};
            return;
    }
    if (!zipped) {
        return;
    }
    // A deferred archive is not in the widget's folder yet: its download is the same archive.
    const std::string archive = result.kind == Kind::kDeferred && packageIsArchive ? source : folder + archiveName;
    // The archive is counted now, before any job is queued, so finishWhenDone waits for one
    // callback per archive.
    ++m_extracting;
    m_archives.emplace_back(index, widgetinstall::PackageExtractor::Job{archive, folder});
}

void UpdateInstall::extracted(size_t index, const widgetinstall::PackageExtractor::Result& result) {
    --m_extracting;
    WidgetResult& mine = m_results[index];
    // A successful unpack leaves whatever the copy set, updated or deferred.
    if (result.outcome == widgetinstall::PackageExtractor::Outcome::kRefused) {
        mine = {Kind::kRefused, result.reason};
    } else if (result.outcome == widgetinstall::PackageExtractor::Outcome::kFailed) {
        mine = {Kind::kFailed, result.reason};
    }
    finishWhenDone();
}

void UpdateInstall::finishWhenDone() {
    if (m_copying || m_extracting > 0 || m_finished) {
        return;
    }
    m_finished = true;
    clientcommon::CZELWidgetList updated;
    for (size_t i = 0; i < m_app.m_chosenWidgets.size(); ++i) {
        // Refused, failed and unusable widgets are left out, so their old entries stay in the
        // list.
        if (m_results[i].kind == Kind::kUpdated || m_results[i].kind == Kind::kDeferred) {
            updated.push_back(std::make_unique<clientcommon::CZELWidgetInfo>(*m_app.m_chosenWidgets[i]));
        }
    }
    // A write failure is only logged, and the finished hook is still called.
    if (!clientcommon::WriteInstalledListAfterUpdate(m_app.m_strWidgetsFolder, m_app.m_installedWidgets, updated)) {
        platform::DebugOut("Tidewater: the installed list could not be written\r\n");  // the old one stays
    }
    if (m_hooks.finished) {
        m_hooks.finished();
    }
}

}  // namespace tidewater

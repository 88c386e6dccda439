/*
 * Installs one downloaded file per CopyFile call. CopyOver does the copy while its block callback
 * adds to the run's byte total and reports it. A successful copy then removes the download, and a
 * failed one is deferred to Rebooting.inf unless the download itself has vanished.
 */
#include "widgetinstall/file_installer.h"

#include "clientcommon/folder_path.h"
#include "platform/win/debug_out.h"
#include "widgetinstall/copy_over.h"
#include "widgetinstall/rebooting_inf.h"

namespace widgetinstall {

CFileInstaller::CFileInstaller(platform::FileSystem& fs, std::string rebootingInfPath, Hooks hooks)
    : m_fs(fs), m_infPath(std::move(rebootingInfPath)), m_hooks(std::move(hooks)) {}

CFileInstaller::Outcome CFileInstaller::CopyFile(const std::string& source, const std::string& destination) {
    if (m_hooks.installing) {
        m_hooks.installing(clientcommon::PathFileName(destination));
    }
    const platform::Status copied = CopyOver(m_fs, source, destination, [this](size_t bytes) {
        // m_copied is never reset within a run: for files of 3000 and 500 bytes the hook sees
        // 1024, 2048, 3000, then 3500.
        m_copied += bytes;
        if (m_hooks.progress) {
            m_hooks.progress(m_copied);
        }
    });
    if (copied) {
        // A download that cannot be removed is only logged and the file still counts as installed;
        // one already gone is not worth a line.
        if (platform::Status s = m_fs.remove(source); !s && !s.notFound()) {
            platform::DebugOutF("file installer: %s stays behind: %s\r\n", source.c_str(), s.reason().c_str());
        }
        return Outcome::kInstalled;
    }
    platform::FileInfo info;
    // Tells a vanished download from a destination that refused the copy; only the latter can wait
    // for the next start.
    if (m_fs.stat(source, info).notFound()) {
        m_errorText = "the downloaded file " + source + " is missing";
        return Outcome::kFailed;
    }
    return defer(source, destination, copied.reason());
}

CFileInstaller::Outcome CFileInstaller::defer(const std::string& source, const std::string& destination,
                                              const std::string& why) {
    m_errorText = why;
    // m_errorText keeps the copy's reason, extended only when deferring fails too.
    if (clientcommon::PathFolder(source).empty()) {
        return Outcome::kFailed;  // a source without its folder could never be found again
    }
    if (m_infPath.empty()) {
        m_errorText = why + "; no installation folder to defer it to";
        return Outcome::kFailed;
    }
    if (platform::Status s = RecordDeferredReplacement(m_fs, m_infPath, source, destination); !s) {
        m_errorText = why + "; not deferred: " + s.reason();
        return Outcome::kFailed;
    }
    m_rebootNeeded = true;
    return Outcome::kDeferred;
}

}  // namespace widgetinstall

// CFileInstaller: puts downloaded files into the widgets' folders, one install run at a time
// (one object per run). Each file is copied over the widget's old one in 1024-byte blocks (see
// copy_over.h: written beside it, renamed over it, so a failed copy leaves the old file whole);
// after every block the running byte count of the run is reported, so the caller can move its
// progress bar and let its window's messages run. On success the downloaded file is removed.
//
// When the new file cannot be put in place, the replacement is deferred to the main program's
// next start: a section of "Rebooting.inf" (rebooting_inf.h) names the downloaded file, which
// stays where it is, and the reboot-needed flag is set. It cannot be deferred when the
// downloaded file is missing, when the suite's installation folder is unknown, or when the
// file's name cannot name a section; the error text then says why.
//
// Ownership: borrows the file system, which must outlive the installer. Threads: the caller's
// (the user-interface thread in the programs); the hooks run on it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/win/file_system.h"

namespace widgetinstall {

class CFileInstaller {
public:
    enum class Outcome {
        kInstalled,  // the new file is in place
        kDeferred,   // recorded in "Rebooting.inf"; the downloaded file waits for the next start
        kFailed,     // neither: ErrorText() says why
    };
    struct Hooks {
        // Before a file is copied, with its name (the updater's message 1274).
        std::function<void(const std::string& fileName)> installing;
        // After every block, with the bytes copied in this run so far.
        std::function<void(uint64_t copied)> progress;
    };

    // `rebootingInfPath` is where deferred replacements go (empty: none can be deferred).
    CFileInstaller(platform::FileSystem& fs, std::string rebootingInfPath, Hooks hooks);

    // Copies `source` (a downloaded file) over `destination`.
    Outcome CopyFile(const std::string& source, const std::string& destination);

    bool RebootNeeded() const { return m_rebootNeeded; }
    // The last failure's reason (a deferred copy's too); empty when none.
    const std::string& ErrorText() const { return m_errorText; }
    uint64_t BytesCopied() const { return m_copied; }

private:
    Outcome defer(const std::string& source, const std::string& destination, const std::string& why);

    platform::FileSystem& m_fs;  // borrowed
    std::string m_infPath;
    Hooks m_hooks;
    bool m_rebootNeeded = false;
    std::string m_errorText;
    uint64_t m_copied = 0;
};

}  // namespace widgetinstall

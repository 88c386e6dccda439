// PackageExtractor: unpacks widget packages (zip archives) into widgets' folders, one archive
// at a time in the order they were queued, on the zip extractor's worker (CUnzipper), so the
// window that queued them stays live.
//
// Each package is first checked whole (package_check.h); a refused one writes nothing. An
// accepted one is unpacked into a staging folder beside the widget's folder (".<name>.unpack-
// <random>" in the widgets folder), and only when every entry came out whole are its files
// moved into the widget's folder, replacing files of the same name (each move a rename, so a
// file is never half there). When an entry fails (damaged data, a full disk), the staging
// folder is removed and the widget's folder is as it was.
//
// The extractor's progress messages (range 0..100, step, position in percent) go to the
// progress window when one is set.
//
// Ownership: owns its worker and a hidden message window that hears the worker's completion;
// borrows the file system, which must outlive it. Destroying it stops a running extraction
// (its staging folder is removed) and drops the queue without calling back.
// Threads: the user-interface thread (the callbacks run there, never inside Enqueue).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/win/file_system.h"
#include "platform/win/win_types.h"
#include "widgetinstall/package_check.h"

namespace clientcommon {
class CUnzipper;
}

namespace widgetinstall {

class PackageExtractor {
public:
    enum class Outcome {
        kExtracted,  // every entry is in the widget's folder
        kRefused,    // the package was refused whole (reason: package_check.h); nothing written
        kFailed,     // an entry did not come out, or the files could not be moved in
    };
    struct Job {
        std::string archive;
        std::string widgetFolder;  // a trailing "/" is optional
    };
    struct Result {
        Job job;
        Outcome outcome = Outcome::kFailed;
        std::string reason;  // empty when extracted
    };
    using Done = std::function<void(const Result&)>;

    explicit PackageExtractor(platform::FileSystem& fs = platform::DefaultFileSystem());
    ~PackageExtractor();
    PackageExtractor(const PackageExtractor&) = delete;
    PackageExtractor& operator=(const PackageExtractor&) = delete;

    void SetProgressWindow(platform::HWND window) { m_progressWindow = window; }

    // Queues a package; `done` is called once it is extracted, refused or failed.
    void Enqueue(Job job, Done done);
    // True when nothing is queued or running.
    bool Idle() const { return !m_running && m_queue.empty(); }

private:
    class Receiver;
    struct Queued {
        Job job;
        Done done;
    };

    void next();
    void startOne(Queued item);
    void finishRunning();
    Result commit(const Queued& item);
    std::string makeStaging(const std::string& widgetFolder);
    void discardStaging();

    platform::FileSystem& m_fs;  // borrowed
    platform::HWND m_progressWindow = 0;
    std::unique_ptr<Receiver> m_receiver;
    std::deque<Queued> m_queue;
    bool m_running = false;
    bool m_scheduled = false;
    Queued m_current;
    std::string m_staging;
    std::unique_ptr<clientcommon::CUnzipper> m_unzipper;
};

}  // namespace widgetinstall

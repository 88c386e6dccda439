/*
 * Runs queued package jobs one at a time. Each step is posted to a hidden window: it checks the
 * archive, makes a fresh staging folder beside the widget's folder and starts the unzip worker
 * into it. The worker's completion, heard by that window, posts the step that closes out the run.
 * When the worker reported no problems, the staged tree is moved into the widget's folder; then
 * staging is removed and the job's callback runs. m_running, m_scheduled and m_current carry the
 * one job in flight between steps, and callbacks run only from posted steps.
 */
#include "widgetinstall/package_extractor.h"

#include <cerrno>
#include <random>

#include "clientcommon/unzipper.h"
#include "platform/win/debug_out.h"
#include "platform/win/window.h"
#include "platform/win/window_messages.h"

namespace widgetinstall {

namespace fs = std::filesystem;

namespace {

// The extractor's next step, posted to itself: after a completion, and after Enqueue.
constexpr platform::UINT kMsgNext = platform::WM_USER + 1;

// Strips trailing slashes but keeps a lone "/": "w/Clock//" gives "w/Clock". Without this,
// parent_path and filename below would see an empty last part.
std::string withoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

}  // namespace

// The hidden window the worker reports to.
class PackageExtractor::Receiver : public platform::Window {
public:
    explicit Receiver(PackageExtractor& owner) : platform::Window("WidgetPackageExtractor", {}, Kind::kChild) {
        OnMessage(clientcommon::CUnzipper::kMsgDone, [this](platform::WPARAM, platform::LPARAM) {
            // The worker waits for this answer, so it cannot be stopped here: the next step runs
            // once the message is answered.
            (void)platform::PostMessage(handle(), kMsgNext);
            return platform::LRESULT{0};
        });
        // The owner reference stays valid because the owner's destructor destroys this window
        // before anything else.
        OnMessage(kMsgNext, [&owner](platform::WPARAM, platform::LPARAM) {
            owner.next();
            return platform::LRESULT{0};
        });
    }
    ~Receiver() override { DestroyWindow(); }
};

PackageExtractor::PackageExtractor(platform::FileSystem& fs)
    : m_fs(fs), m_receiver(std::make_unique<Receiver>(*this)) {}

// The window goes first so no posted step can reach a half-destroyed extractor. Stop(true) then
// waits for the worker before its staging folder is removed, and queued callbacks are never
// called.
PackageExtractor::~PackageExtractor() {
    m_receiver.reset();  // no further step runs
    if (m_unzipper) {
        m_unzipper->Stop(true);
        m_unzipper.reset();
    }
    discardStaging();
}

void PackageExtractor::Enqueue(Job job, Done done) {
    m_queue.push_back({std::move(job), std::move(done)});
    // m_scheduled keeps repeated Enqueue calls to one posted step; while a run is going, its
    // completion posts the step instead.
    if (!m_running && !m_scheduled) {
        m_scheduled = true;
        (void)platform::PostMessage(m_receiver->handle(), kMsgNext);
    }
}

void PackageExtractor::next() {
    m_scheduled = false;
    // A step that finds a run going closes it out, reporting it, before the next queued job may
    // start.
    if (m_running) {
        finishRunning();
    }
    if (!m_running && !m_queue.empty()) {
        Queued item = std::move(m_queue.front());
        m_queue.pop_front();
        startOne(std::move(item));
    }
}

void PackageExtractor::startOne(Queued item) {
    // The result starts as kRefused, so the check's refusal needs only a reason; the later
    // failures switch it to kFailed.
    Result result{item.job, Outcome::kRefused, {}};
    const PackageVerdict verdict = CheckPackage(item.job.archive);
    if (!verdict.accepted) {
        result.reason = verdict.Describe();
        platform::DebugOutF("package %s refused: %s\r\n", item.job.archive.c_str(), result.reason.c_str());
    } else {
        // Staging is made only after the check accepts, so a refused package creates nothing on
        // disk.
        m_staging = makeStaging(item.job.widgetFolder);
        if (m_staging.empty()) {
            result.outcome = Outcome::kFailed;
            result.reason = "no staging folder can be made beside " + item.job.widgetFolder;
        } else {
            m_unzipper = std::make_unique<clientcommon::CUnzipper>();
            m_unzipper->SetArchive(item.job.archive);
            m_unzipper->SetDestination(m_staging);
            m_unzipper->SetProgressWindow(m_progressWindow);
            // The worker's completion goes to the hidden window, which turns it into the next
            // step.
            m_unzipper->SetOwnerWindow(m_receiver->handle());
            try {
                m_unzipper->Start();
                // item is moved only once Start succeeded; on the throwing path below it still
                // holds the job and callback.
                m_current = std::move(item);
                m_running = true;
                return;
            } catch (const clientcommon::CThreadException& e) {
                m_unzipper.reset();
                discardStaging();
                result.outcome = Outcome::kFailed;
                result.reason = e.GetErrorMsg();
            }
        }
    }
    // Told from a step of its own, as every result, so a callback never runs inside another.
    m_scheduled = true;
    (void)platform::PostMessage(m_receiver->handle(), kMsgNext);
    // The post comes before the callback, so a callback that enqueues finds m_scheduled set and
    // adds no second post.
    if (item.done) {
        item.done(result);
    }
}

void PackageExtractor::finishRunning() {
    m_unzipper->Stop(true);  // it has sent its completion: this only waits for its thread's end
    Result result{m_current.job, Outcome::kFailed, {}};
    const auto& problems = m_unzipper->Problems();
    // Any worker problem fails the whole job with the first problem as its reason, and commit is
    // skipped.
    if (!problems.empty()) {
        result.reason = problems.front().entry.empty() ? problems.front().reason
                                                       : problems.front().entry + ": " + problems.front().reason;
    } else {
        result = commit(m_current);
    }
    m_unzipper.reset();
    // Staging is removed whether or not commit ran.
    discardStaging();
    m_running = false;
    // m_current is emptied and m_running cleared before the callback runs.
    Queued done = std::move(m_current);
    m_current = {};
    if (done.done) {
        done.done(result);
    }
}

PackageExtractor::Result PackageExtractor::commit(const Queued& item) {
    Result result{item.job, Outcome::kFailed, {}};
    const fs::path target = withoutSlash(item.job.widgetFolder);
    platform::FileInfo info;
    if (platform::Status s = m_fs.makeFolders(target, 0755); !s) {
        result.reason = s.reason();
        return result;
    }
    // Checked without following links, so a link standing where the widget's folder should be is
    // refused.
    if (!m_fs.stat(target, info, platform::FollowLinks::kNo).ok() || info.type != platform::FileType::kDirectory) {
        result.reason = target.string() + " is not a folder";  // never unpack through a link
        return result;
    }
    // Folders before what they hold: a breadth-first walk of the staging tree.
    std::deque<fs::path> folders{fs::path()};
    while (!folders.empty()) {
        const fs::path relative = folders.front();
        folders.pop_front();
        std::vector<platform::FolderEntry> entries;
        if (platform::Status s = m_fs.listFolderEntries(fs::path(m_staging) / relative, entries); !s) {
            result.reason = s.reason();
            return result;
        }
        for (const platform::FolderEntry& entry : entries) {
            // For staging S, relative "img" and entry "a.png": S/img/a.png goes to
            // target/img/a.png.
            const fs::path from = fs::path(m_staging) / relative / entry.name;
            const fs::path to = target / relative / entry.name;
            if (entry.type == platform::FileType::kDirectory) {
                const platform::Status made = m_fs.makeFolder(to, 0755);
                // An existing folder is accepted, but only when it is a real folder when not
                // followed, so a link at that name is never descended into.
                if ((!made && made.sysError() != EEXIST) || !m_fs.stat(to, info, platform::FollowLinks::kNo).ok() ||
                    info.type != platform::FileType::kDirectory) {
                    result.reason = to.string() + ": a folder cannot be made there";
                    return result;
                }
                folders.push_back(relative / entry.name);
            } else if (platform::Status s = m_fs.rename(from, to); !s) {
                result.reason = s.reason();
                return result;
            }
        }
    }
    result.outcome = Outcome::kExtracted;
    return result;
}

// For "W/Clock/" this makes "W/.Clock.unpack-<random>" with mode 0700. It tries up to 16 random
// names while the name is taken, and returns empty on any other error or when all tries collide.
std::string PackageExtractor::makeStaging(const std::string& widgetFolder) {
    const fs::path folder = withoutSlash(widgetFolder);
    (void)m_fs.makeFolders(folder.parent_path(), 0755);  // a failure shows when the staging folder is made
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path staging =
            folder.parent_path() / ("." + folder.filename().string() + ".unpack-" + std::to_string(random()));
        const platform::Status made = m_fs.makeFolder(staging, 0700);
        if (made) {
            return staging.string();
        }
        if (made.sysError() != EEXIST) {
            platform::DebugOutF("package extractor: %s\r\n", made.reason().c_str());
            return {};
        }
    }
    return {};
}

void PackageExtractor::discardStaging() {
    if (!m_staging.empty()) {
        // A failed removal is only logged. m_staging is cleared anyway, so the next job makes a
        // staging folder of its own.
        if (platform::Status s = m_fs.removeTree(m_staging); !s) {
            platform::DebugOutF("package extractor: %s stays behind: %s\r\n", m_staging.c_str(), s.reason().c_str());
        }
        m_staging.clear();
    }
}

}  // namespace widgetinstall

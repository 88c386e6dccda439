/*
 * Assembles and runs one e-mail synchronisation between a phone and a Maildir. RunEmailSession
 * first checks the options and stops at the first problem, with report.error set, before anything
 * runs. It then picks how the PC reaches the phone: the in-process client, an OBEX link started or
 * connected here, or the caller's transport. Optionally it wraps that transport so every message
 * is dumped to a folder. For each pairing it registers a filter, a CEmailInterface and a
 * CDbCoupler with a CKeelson12 engine, and SyncProcess does the work. CountingResult tallies the
 * engine's per-item reports into report.pairings, using the store index as the vector index.
 */
#include "tools/zelsync/email_session.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "include/isync_result.h"
#include "mailstore/coupler/db_coupler.h"
#include "mailstore/email/email_interface.h"
#include "mailstore/folders/email_filter.h"
#include "mailstore/mail/mail_manager.h"
#include "platform/win/atomic_file.h"
#include "syncml/engine/device_profile.h"
#include "syncml/engine/keelson12.h"
#include "tools/phonesim/in_process_transport.h"
#include "tools/phonesim/phone_client.h"
#include "tools/phonesim/phone_store.h"
#include "tools/zelsync/obex_phone_link.h"

namespace zelsync {
namespace {

// The store name that PcPathOf puts in front of a PC folder path and that PcFolderExists strips
// off again before searching.
constexpr const char* kDefaultStoreName = "Mailbox";

// The engine's per-item reports, counted per store and direction.
class CountingResult : public ISyncResult {
public:
    // Keeps a reference into the report, so the vector must already have its final size;
    // RunEmailSession resizes it before building this counter and never afterwards.
    explicit CountingResult(std::vector<PairingReport>& reports) : m_reports(reports) {}

    // A store index outside the vector is dropped. A failure or device-full result counts only as
    // failed, whatever the change type. Any other result counts by change type, and unknown types
    // are dropped. For example, a REPLACE to the phone with a non-failure result adds one to
    // toPhone.done.replaced.
    void ReportItem(int storeIndex, int direction, int changeType, std::string, int result) override {
        if (storeIndex < 0 || static_cast<size_t>(storeIndex) >= m_reports.size())
            return;
        PairingReport& report = m_reports[static_cast<size_t>(storeIndex)];
        // Any direction other than kSyncDirectionPcToPhone is counted as toward the PC.
        DirectionCounters& counters = direction == kSyncDirectionPcToPhone ? report.toPhone : report.toPc;
        if (result == kSyncResultFailure || result == kSyncResultDeviceFull) {
            ++counters.failed;
            return;
        }
        switch (changeType) {
            case SYNC_CHANGELOG_ADD:
                ++counters.done.added;
                break;
            case SYNC_CHANGELOG_REPLACE:
                ++counters.done.replaced;
                break;
            case SYNC_CHANGELOG_DELETE:
                ++counters.done.deleted;
                break;
            case SYNC_CHANGELOG_MOVE:
                ++counters.done.moved;
                break;
            default:
                break;
        }
    }

private:
    std::vector<PairingReport>& m_reports;  // owned by the caller; one entry per registered store
};

// Forwards to the in-process transport and keeps a copy of every message in a folder.
class TracingTransport : public ISyncTransport {
public:
    // The directory is made up front and errors are ignored. keep also discards its write status,
    // so tracing never changes the session's result.
    TracingTransport(ISyncTransport& inner, std::filesystem::path dir) : m_inner(inner), m_dir(std::move(dir)) {
        std::error_code ec;
        std::filesystem::create_directories(m_dir, ec);
    }
    int Open() override { return m_inner.Open(); }
    int Send(const uint8_t* data, uint32_t length) override {
        keep("pc", data, length);
        return m_inner.Send(data, length);
    }
    int Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) override {
        // Only a nonzero return is recorded, using the length the inner transport filled in.
        const int ok = m_inner.Receive(buffer, bufferSize, length);
        if (ok != 0)
            keep("phone", buffer, *length);
        return ok;
    }
    void Abort() override { m_inner.Abort(); }
    void Close() override { m_inner.Close(); }

private:
    // Files are numbered in one sequence across both directions. For example, the PC's first
    // message starting with '<' becomes "001-pc.xml", and a third message from the phone not
    // starting with '<' becomes "003-phone.wbxml". Past 999 the number simply takes more digits.
    void keep(const char* who, const uint8_t* data, uint32_t length) {
        const bool xml = length > 0 && data[0] == '<';
        char name[64];
        std::snprintf(name, sizeof name, "%03d-%s.%s", ++m_count, who, xml ? "xml" : "wbxml");
        (void)platform::WriteFileAtomically(m_dir / name, std::string(reinterpret_cast<const char*>(data), length),
                                            platform::Durability::kVisible);  // a diagnostic copy
    }

    ISyncTransport& m_inner;  // borrowed; outlives this
    std::filesystem::path m_dir;
    int m_count = 0;
};

// strtol reads leading decimal digits, so "100" gives 102400. An empty or non-numeric text gives
// 0.
int32_t kilobytes(const std::string& text) {
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)) * 1024;
}

// ZEL_MAILDIR for the length of one session; the previous value comes back afterwards.
class ScopedMaildir {
public:
    // The earlier value, if there was one, is copied before setenv overwrites it.
    explicit ScopedMaildir(const std::filesystem::path& maildir) {
        if (const char* old = std::getenv("ZEL_MAILDIR"))
            m_previous = old;
        ::setenv("ZEL_MAILDIR", maildir.c_str(), 1);
    }
    // Puts back the earlier value, or removes the variable if there was none. Copying is deleted
    // so this happens exactly once.
    ~ScopedMaildir() {
        if (m_previous)
            ::setenv("ZEL_MAILDIR", m_previous->c_str(), 1);
        else
            ::unsetenv("ZEL_MAILDIR");
    }
    ScopedMaildir(const ScopedMaildir&) = delete;
    ScopedMaildir& operator=(const ScopedMaildir&) = delete;

private:
    std::optional<std::string> m_previous;
};

// "//Inbox" gives "Inbox"; "", "/" and "///" all give "".
std::string withoutLeadingSlashes(const std::string& path) {
    const size_t start = path.find_first_not_of('/');
    return start == std::string::npos ? std::string() : path.substr(start);
}

}  // namespace

// "/Inbox/Work" gives "Mailbox/Inbox/Work", while "Mailbox" and "Mailbox/Sent" are kept. The
// prefix test needs the slash, so "MailboxOld" becomes "Mailbox/MailboxOld", and "" becomes
// "Mailbox".
std::string PcPathOf(const std::string& pcFolder) {
    const std::string path = withoutLeadingSlashes(pcFolder);
    const std::string store = kDefaultStoreName;
    if (path == store || path.rfind(store + "/", 0) == 0)
        return path;
    return path.empty() ? store : store + "/" + path;
}

// "Inbox/Work" and "//Inbox/Work" both give "/Inbox/Work"; "" gives "/".
std::string PhonePathOf(const std::string& phoneFolder) {
    return "/" + withoutLeadingSlashes(phoneFolder);
}

bool PcFolderExists(const std::string& pcPath, std::string* whyNot) {
    // The mail store's own search, as the session makes it: the path without the store's name,
    // its elements separated by "\\".
    const size_t slash = pcPath.find('/');
    // "Mailbox/Inbox/Work" gives "Inbox\\Work". A bare "Mailbox" has no slash and gives "", the
    // store's root.
    std::string rootPath = slash == std::string::npos ? std::string() : pcPath.substr(slash + 1);
    std::replace(rootPath.begin(), rootPath.end(), '/', '\\');
    CMailManager probe(nullptr);
    DB_ITEM_INFO_ root;
    // The folder counts as found only when LogOn succeeds and fills in a non-empty id.
    const bool found = probe.LogOn(&root, rootPath) != 0 && !root.id.empty();
    *whyNot = found ? std::string() : probe.LastError();  // empty when the folder simply is not there
    return found;
}

// Validation runs in a fixed order: the transport, the phone store, the Maildir and its
// cur/new/tmp folders, then each pairing on both sides. Every failure returns before the engine is
// built, so nothing is changed.
EmailSessionReport RunEmailSession(const EmailSessionOptions& options) {
    EmailSessionReport report;
    if (options.pairings.empty()) {
        report.error = "no folder pairing given";
        return report;
    }
    // A mistyped path or folder is an error that names it: never a new, empty store that then
    // receives mail (making one is `phonesim init`, or mkdir of cur/, new/ and tmp/).
    std::error_code ec;
    // Else served by another process.
    const bool phoneHere = options.reach != PhoneReach::kObexLine && options.reach != PhoneReach::kTransport;
    if (options.reach == PhoneReach::kTransport && options.transport == nullptr) {
        report.error = "no transport to the phone";
        return report;
    }
    // The .phonesim marker is checked only when the phone is simulated in this process. Remote
    // phones have no local store.
    if (phoneHere && !std::filesystem::is_directory(options.phoneDir / ".phonesim", ec)) {
        report.error = "no phone store in " + options.phoneDir.string() + " (make one with: phonesim init " +
                       options.phoneDir.string() + " FOLDER...)";
        return report;
    }
    if (!std::filesystem::is_directory(options.maildir, ec)) {
        report.error = "the Maildir " + options.maildir.string() + " does not exist";
        return report;
    }
    for (const char* sub : {"cur", "new", "tmp"}) {
        if (!std::filesystem::is_directory(options.maildir / sub, ec)) {
            report.error = options.maildir.string() + " is not a Maildir (it has no " + sub + "/ folder)";
            return report;
        }
    }
    std::unique_ptr<phonesim::PhoneStore> phoneStore;
    // For a remote phone, phoneStore stays null, which makes the per-pairing loop skip the
    // phone-side folder check.
    if (platform::Status opened = phoneHere ? phonesim::PhoneStore::Open(options.phoneDir, &phoneStore)
                                            : platform::Status::Ok();
        !opened) {
        report.error = "the phone's store " + options.phoneDir.string() + " cannot be opened: " + opened.reason();
        return report;
    }
    // Set before PcFolderExists, since the mail store finds the Maildir through ZEL_MAILDIR. It
    // stays set until the function returns, covering SyncProcess.
    const ScopedMaildir maildir(options.maildir);
    for (const FolderPairing& pairing : options.pairings) {
        const std::string phoneFolder = withoutLeadingSlashes(pairing.phoneFolder);
        if (phoneStore && phoneStore->FindFolder(phoneFolder) == nullptr) {
            report.error = "the phone has no folder \"" + phoneFolder + "\" (make it with: phonesim mkdir " +
                           options.phoneDir.string() + " " + phoneFolder + ")";
            return report;
        }
        // An empty reason means the folder is missing; any other reason means the Maildir could
        // not be read.
        if (std::string why; !PcFolderExists(PcPathOf(pairing.pcFolder), &why)) {
            report.error = why.empty() ? "the Maildir " + options.maildir.string() + " has no folder \"" +
                                             pairing.pcFolder + "\""
                                       : "the Maildir " + options.maildir.string() + " cannot be read: " + why;
            return report;
        }
    }

    // These are built only for a local phone. The transport wraps the client, which in turn
    // borrows phoneStore, so all three must live until the function returns.
    std::optional<phonesim::PhoneClient> phone;
    std::optional<phonesim::InProcessTransport> inProcess;
    if (phoneHere) {
        phone.emplace(*phoneStore, options.phone);
        inProcess.emplace(*phone);
        inProcess->beforeDelivery = options.beforeDelivery;
    }
    std::unique_ptr<ObexPhoneLink> obexLink;
    // kTransport uses the caller's transport. kObexLine connects to a remote line. The two OBEX
    // socket modes start a server front on the local phone. kInProcess needs no link.
    if (options.reach == PhoneReach::kTransport) {
        // The caller's transport, used as it is.
    } else if (!phoneHere) {
        if (platform::Status s = ObexPhoneLink::Connect(options.obexLine, options.obexPacketSize, &obexLink); !s) {
            report.error = "the phone's line cannot be opened: " + s.reason();
            return report;
        }
    } else if (options.reach != PhoneReach::kInProcess) {
        const ObexLine line = options.reach == PhoneReach::kObexUnixSocket ? ObexLine::kUnixSocket : ObexLine::kSocketPair;
        if (platform::Status s = ObexPhoneLink::Start(line, *phone, *phoneStore, options.obexPacketSize, &obexLink); !s) {
            report.error = "the OBEX line to the phone cannot be set up: " + s.reason();
            return report;
        }
    }
    if (obexLink)
        obexLink->beforeDelivery = options.beforeDelivery;
    // Exactly one of the three is valid here: the caller's transport, the OBEX link's transport,
    // or the in-process transport, which was emplaced whenever no link exists.
    ISyncTransport& reachPhone = options.reach == PhoneReach::kTransport ? *options.transport
                                 : obexLink                                ? obexLink->transport()
                                                                           : static_cast<ISyncTransport&>(*inProcess);
    // Tracing wraps whichever transport was chosen, so the dumps show the bytes exactly as the
    // engine sends and receives them.
    std::optional<TracingTransport> tracing;
    if (!options.traceDir.empty())
        tracing.emplace(reachPhone, options.traceDir);
    ISyncTransport& transport = tracing ? static_cast<ISyncTransport&>(*tracing) : reachPhone;

    CDeviceProfile profile;
    (void)profile.LoadSyncSetting();    // defaults when the file is missing or short
    (void)profile.LoadOwnCredential();  // none set: the PC presents no credential
    profile.m_bWBXML = options.wbxml ? 1 : 0;
    profile.m_strRemoteLocURI = options.phone.deviceId;

    const size_t count = options.pairings.size();
    // Filters are sized up front so each source's pointer to filters[i] stays valid. Sources and
    // couplers are kept in vectors so they outlive SyncProcess.
    std::vector<CEMailFilter> filters(count);
    std::vector<std::unique_ptr<CEmailInterface>> sources;
    std::vector<std::unique_ptr<CDbCoupler>> couplers;
    report.pairings.resize(count);
    CountingResult counting(report.pairings);

    CKeelson12 engine;
    engine.SetDeviceProfile(&profile);
    engine.RegisterCommunicaton(&transport);
    engine.RegisterSyncResult(&counting);
    engine.SetSyncType(options.syncType);
    for (size_t i = 0; i < count; ++i) {
        PairingReport& pairing = report.pairings[i];
        pairing.pairing.phoneFolder = options.pairings[i].phoneFolder;
        pairing.pairing.pcFolder = PcPathOf(options.pairings[i].pcFolder);
        pairing.remoteUri = PhonePathOf(options.pairings[i].phoneFolder);

        CEMailFilter& filter = filters[i];
        // Size and attachment limits come from the profile in kilobytes and are converted to
        // bytes; the day limit is taken as a plain number.
        filter.m_nSizeLimit = kilobytes(profile.m_strFilterValue1);
        filter.m_nDays = static_cast<int32_t>(std::strtol(profile.m_strFilterValue2.c_str(), nullptr, 10));
        filter.m_nAttachLimit = kilobytes(profile.m_strFilterValue3);

        auto source = std::make_unique<CEmailInterface>();
        source->m_pFilterInterface = &filter;
        source->SetLocURI(pairing.pairing.pcFolder, 1);
        source->SetFileSystem(options.fileSystem);
        auto coupler = std::make_unique<CDbCoupler>();
        coupler->SetFileSystem(options.fileSystem);
        coupler->SetDeviceProfile(&profile, pairing.pairing.pcFolder);
        coupler->SetDbAction(source.get());
        // On a refused registration the function returns at once, and the sources and couplers
        // made so far are destroyed with their vectors.
        if (engine.RegisterSyncItem(coupler.get(), nullptr, pairing.pairing.pcFolder, pairing.remoteUri) == 0) {
            report.error = "the engine refused the pairing " + pairing.pairing.phoneFolder + " = " +
                           pairing.pairing.pcFolder + " (at most 15 stores)";
            return report;
        }
        sources.push_back(std::move(source));
        couplers.push_back(std::move(coupler));
    }

    // report.syncResult holds SyncProcess's return value, where 1 means success.
    report.syncResult = engine.SyncProcess();
    if (obexLink)
        obexLink->Finish();  // the phone's side has ended: its result is final
    if (phone)
        report.phone = phone->result();
    for (size_t i = 0; i < count; ++i)
        report.pairings[i].storeError = sources[i]->LastError();
    // Pairings are matched to the phone's datastore results by PC URI. If several match, the last
    // one wins; if none does, alert stays 0.
    for (PairingReport& pairing : report.pairings) {
        for (const phonesim::DatastoreResult& ds : report.phone.datastores) {
            if (ds.pcUri == pairing.pairing.pcFolder)
                pairing.alert = ds.alert;
        }
    }
    return report;
}

}  // namespace zelsync

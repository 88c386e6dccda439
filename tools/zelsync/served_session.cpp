#include "tools/zelsync/served_session.h"

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "include/isync_result.h"
#include "syncml/engine/device_profile.h"
#include "syncml/engine/keelson12.h"
#include "tools/zelsync/file_folder_action.h"
#include "tools/zelsync/served_coupler.h"

namespace {

// The engine, with the sync type the client's Alert settled on made readable for the report.
class ServedEngine : public CKeelson12 {
public:
    int SessionSyncType() const { return sessionState != SessionState::kAwaitingAcceptance ? syncType : 0; }
};

// Counts the engine's per-item results into a report.
class ReportingResult : public ISyncResult {
public:
    explicit ReportingResult(SessionReport* report) : m_report(report) {}
    void ReportItem(int /*storeIndex*/, int direction, int changeType, std::string itemId, int result) override {
        if (result == kSyncResultFailure || result == kSyncResultDeviceFull) {
            ++m_report->failed;
            if (m_report->failedItems.size() < kListedFailures)
                m_report->failedItems.push_back(itemId);
            return;
        }
        if ((direction == kSyncDirectionPcToPhone || direction == kSyncDirectionPhoneToPc) && changeType >= 0 &&
            changeType < 4)
            ++m_report->done[static_cast<size_t>(direction)][static_cast<size_t>(changeType)];
    }

private:
    static constexpr size_t kListedFailures = 5;
    SessionReport* m_report;  // borrowed for the session
};

// Passes every call on and measures the engine: messages in, and the time from a message's
// arrival to the engine's answer (its work on the message, storage included). Before an answer
// leaves, `commit` makes the cards its Statuses speak of durable; when it cannot, the answer
// is not sent (the session fails and the client sends its changes again).
class TimedTransport : public ISyncTransport {
public:
    TimedTransport(ISyncTransport& inner, std::function<bool()> commit) : m_inner(inner), m_commit(std::move(commit)) {}
    int Open() override { return m_inner.Open(); }
    int Send(const uint8_t* data, uint32_t length) override {
        if (m_commit && !m_commit())
            return 0;
        if (m_received)
            m_engineTime += std::chrono::steady_clock::now() - m_receivedAt;
        m_received = false;
        return m_inner.Send(data, length);
    }
    int Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) override {
        const int ok = m_inner.Receive(buffer, bufferSize, length);
        if (ok != 0) {
            ++m_messages;
            m_received = true;
            m_receivedAt = std::chrono::steady_clock::now();
        }
        return ok;
    }
    void Abort() override { m_inner.Abort(); }
    void Close() override { m_inner.Close(); }

    int messages() const { return m_messages; }
    std::chrono::steady_clock::duration engineTime() const { return m_engineTime; }

private:
    ISyncTransport& m_inner;  // the session's transport, outlives this wrapper
    std::function<bool()> m_commit;
    int m_messages = 0;
    bool m_received = false;
    std::chrono::steady_clock::time_point m_receivedAt;
    std::chrono::steady_clock::duration m_engineTime{};
};

// Text from a client (its device id, its item ids) as it may go into one log line.
std::string printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            c = '?';
    }
    return out;
}

const char* syncTypeName(int type) {
    switch (type) {
        case SYNC_TWO_WAY:
            return "Normal";
        case SYNC_SLOW:
            return "Slow";
        case SYNC_ONE_WAY_FROM_CLIENT:
            return "One Client";
        case SYNC_REFRESH_FROM_CLIENT:
            return "Refresh Client";
        case SYNC_ONE_WAY_FROM_SERVER:
            return "One Server";
        case SYNC_REFRESH_FROM_SERVER:
            return "Refresh Server";
        default:
            return "no sync";
    }
}

}  // namespace

ServedDevInf DescribeServedStore(const ServeConfig& config, const std::string& serverUri) {
    ServedDataStore store;
    store.sourceRef = config.uri;
    store.displayName = config.uri;
    store.receives = config.contentTypes;
    store.sends = config.contentTypes;
    store.syncTypes = {SYNC_TWO_WAY,
                       SYNC_SLOW,
                       SYNC_ONE_WAY_FROM_CLIENT,
                       SYNC_REFRESH_FROM_CLIENT,
                       SYNC_ONE_WAY_FROM_SERVER,
                       SYNC_REFRESH_FROM_SERVER};
    ServedDevInf served;
    served.devId = serverUri.empty() ? std::string("zelsync") : serverUri;
    served.devType = "server";
    served.largeObjects = true;
    served.stores.push_back(std::move(store));
    return served;
}

int RunServedSession(const ServeConfig& config, const SessionStart& start, ISyncTransport& transport,
                     SessionReport* report) {
    *report = SessionReport{};
    report->client = start.clientUri;
    report->remoteAddr = start.remoteAddr;

    CDeviceProfile profile;
    (void)profile.LoadOwnCredential();  // only presented if a client ever challenges us
    profile.m_bServerAlertFirst = 0;    // over HTTP the client opens the session
    profile.m_bWBXML = start.wbxml ? 1 : 0;
    if (!start.serverUri.empty())
        profile.m_strServerLocURI = start.serverUri;
    profile.m_strRemoteLocURI = start.clientUri;
    profile.m_strClientCredential = config.clientCredential;
    profile.m_cAuthType = config.authType;
    // The router accepted the first message's credentials already; the engine checks them
    // again against the same nonce and announces the next one with its 212.
    profile.m_strNonce = start.nonce;
    profile.m_strNextNonce = start.nextNonce;
    profile.m_strServerRespURI = start.respUri;
    // A desktop client takes whole messages: the message budget alone decides how many changes
    // go in one, which keeps a refresh from costing a round trip per ten cards.
    profile.m_nMaxChangesPerMessage = 0;
    profile.m_pServedDevInf =
        std::make_shared<const ServedDevInf>(DescribeServedStore(config, profile.m_strServerLocURI));

    CFileFolderAction folder(config.folder, config.mimeType);
    std::vector<std::string> accepted;
    for (const ServedContentType& type : config.contentTypes)
        accepted.push_back(type.type);
    folder.SetAcceptedTypes(std::move(accepted));
    // One durable barrier per message: the cards of a message are flushed together before its
    // answer tells the client they are stored.
    folder.SetGroupCommit(true);
    ServedCoupler coupler;
    coupler.SetDeviceProfile(&profile, config.uri);
    coupler.SetDbAction(&folder);

    // The client's own name for the database, from its Alert; the URI itself when it named none.
    std::string remoteUri = config.uri;
    if (auto it = start.alertedDatabases.find(config.uri); it != start.alertedDatabases.end() && !it->second.empty())
        remoteUri = it->second;

    ServedEngine engine;
    ReportingResult results(report);
    TimedTransport timed(transport, [&folder] { return folder.CommitWrites(); });
    engine.RegisterCommunicaton(&timed);
    engine.SetDeviceProfile(&profile);
    engine.RegisterSyncResult(&results);
    engine.SetSyncType(SYNC_TWO_WAY);
    (void)engine.RegisterSyncItem(&coupler, nullptr, config.uri, remoteUri);  // the first store always fits
    report->result = engine.SyncProcess();
    report->syncType = engine.SessionSyncType();
    report->messages = timed.messages();
    report->engineMicroseconds = std::chrono::duration_cast<std::chrono::microseconds>(timed.engineTime()).count();
    return report->result;
}

std::string FormatSessionReport(const SessionReport& report) {
    const auto counts = [](const std::array<int, 4>& done) {
        return "add " + std::to_string(done[0]) + " replace " + std::to_string(done[1]) + " delete " +
               std::to_string(done[2]);
    };
    std::string line = "client " + printable(report.client);
    if (!report.remoteAddr.empty())
        line += " (" + report.remoteAddr + ")";
    line += ": ";
    line += syncTypeName(report.syncType);
    line += ", received " + counts(report.done[kSyncDirectionPhoneToPc]);
    line += ", sent " + counts(report.done[kSyncDirectionPcToPhone]);
    line += ", failed " + std::to_string(report.failed);
    if (!report.failedItems.empty()) {
        line += " (";
        for (size_t i = 0; i < report.failedItems.size(); ++i)
            line += (i == 0 ? "" : ", ") + printable(report.failedItems[i]);
        line += report.failed > static_cast<int>(report.failedItems.size()) ? ", ...)" : ")";
    }
    line += ", " + std::to_string(report.messages) + " messages, engine " +
            std::to_string(report.engineMicroseconds / 1000) + " ms";
    line += report.result != 0 ? ": ok" : ": failed";
    return line;
}

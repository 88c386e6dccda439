/*
 * Runs one SyncML session of the phone, one PC message per Handle call. Handle wraps each message
 * in a store batch, so the index is saved once per message. handle then answers the SyncHdr,
 * adding a basic-auth challenge when the credentials fail, and answers each command, placing the
 * Results of a Get after all Statuses. m_state then decides what the reply carries: the phone's
 * sync Alerts and DevInf after the server alert, its own changes until all are sent, then Maps,
 * with Alert 222 while the PC's package is not final. PC Statuses are matched by (MsgRef, CmdRef)
 * against the Alerts and changes the phone sent. A failure ends the session through fail, and
 * every later Handle returns kError.
 */
#include "tools/phonesim/phone_session.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "platform/common/utility.h"
#include "platform/smllib/sml_codec.h"
#include "platform/smllib/sml_codes.h"
#include "platform/win/debug_out.h"
#include "tools/phonesim/email_objects.h"
#include "tools/phonesim/sml_build.h"

namespace phonesim {

namespace {

using Key = std::pair<int, int>;

constexpr const char* kDevInfUri = "./devinf12";

// Accepts only 1 to 9 decimal digits, so atoi cannot overflow an int. "0123" gives 123; "-5", ""
// and "1234567890" give the fallback.
int toInt(const std::string& text, int fallback = -1) {
    if (text.empty() || text.size() > 9) {
        return fallback;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return fallback;
        }
    }
    return std::atoi(text.c_str());
}

// The client Alert code that answers a server-alerted code (206..210).
int clientCodeFor(int serverAlerted) {
    // Each server-alerted code maps to the client code of the same direction. 206, or any unknown
    // code, gives two-way.
    switch (serverAlerted) {
        case kAlertOneWayFromClientByServer:
            return kAlertOneWayFromClient;
        case kAlertRefreshFromClientByServer:
            return kAlertRefreshFromClient;
        case kAlertOneWayFromServerByServer:
            return kAlertOneWayFromServer;
        case kAlertRefreshFromServerByServer:
            return kAlertRefreshFromServer;
        default:
            return kAlertTwoWay;
    }
}

int alertCodeOf(SYNC_SYNC_TYPE type) {
    // The type's offset from SYNC_TWO_WAY is added to kAlertTwoWay. A type outside the range
    // SYNC_TWO_WAY..SYNC_REFRESH_FROM_SERVER gives two-way.
    return type >= SYNC_TWO_WAY && type <= SYNC_REFRESH_FROM_SERVER ? kAlertTwoWay + (type - SYNC_TWO_WAY)
                                                                    : kAlertTwoWay;
}

// Alert codes whose Last anchor must match for the session to go on as asked.
bool needsAnchors(int code) {
    // Slow sync and the refresh codes start from nothing, so only these three codes depend on the
    // stored anchors.
    return code == kAlertTwoWay || code == kAlertOneWayFromClient || code == kAlertOneWayFromServer;
}

// CmdID, NoResp and the item list of the commands that carry them.
struct CommandView {
    std::string cmdId;
    bool noResp = false;
    const SmlItemList_t* items = nullptr;
};

// Results and Map have no NoResp flag, so it is false for them. Map, Exec, Search, Atomic,
// Sequence and Sync expose no items here. An unlisted type gives an empty CmdID.
CommandView viewOf(const SmlCommand& command) {
    CommandView v;
    switch (command.type) {
        case SML_PE_ADD:
        case SML_PE_REPLACE:
        case SML_PE_DELETE:
        case SML_PE_MOVE:
        case SML_PE_COPY: {
            const auto* c = command.as<SmlGenericCmd_t>();
            v = {sml::Text(c->cmdID), (c->flags & SmlNoResp_f) != 0, c->itemList};
            break;
        }
        case SML_PE_ALERT: {
            const auto* c = command.as<SmlAlert_t>();
            v = {sml::Text(c->cmdID), (c->flags & SmlNoResp_f) != 0, c->itemList};
            break;
        }
        case SML_PE_GET:
        case SML_PE_PUT: {
            const auto* c = command.as<SmlGetPut_t>();
            v = {sml::Text(c->cmdID), (c->flags & SmlNoResp_f) != 0, c->itemList};
            break;
        }
        case SML_PE_RESULTS: {
            const auto* c = command.as<SmlResults_t>();
            v = {sml::Text(c->cmdID), false, c->itemList};
            break;
        }
        case SML_PE_MAP: {
            const auto* c = command.as<SmlMap_t>();
            v = {sml::Text(c->cmdID), false, nullptr};
            break;
        }
        case SML_PE_EXEC: {
            const auto* c = command.as<SmlExec_t>();
            v = {sml::Text(c->cmdID), (c->flags & SmlNoResp_f) != 0, nullptr};
            break;
        }
        case SML_PE_SEARCH: {
            const auto* c = command.as<SmlSearch_t>();
            v = {sml::Text(c->cmdID), (c->flags & SmlNoResp_f) != 0, nullptr};
            break;
        }
        case SML_PE_ATOMIC_START:
        case SML_PE_SEQUENCE_START: {
            const auto* c = command.as<SmlAtomic_t>();
            v = {sml::Text(c->cmdID), (c->flags & SmlNoResp_f) != 0, nullptr};
            break;
        }
        case SML_PE_SYNC_START: {
            const auto* c = command.as<SmlSync_t>();
            v = {sml::Text(c->cmdID), (c->flags & SmlNoResp_f) != 0, nullptr};
            break;
        }
        default:
            break;
    }
    return v;
}

// Walks every byte of a without stopping at the first difference. A length mismatch is recorded up
// front, and bytes past the end of b compare against zero.
bool secretEquals(const std::string& a, const std::string& b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    }
    return diff == 0;
}

std::string base64Decode(const std::string& text) {
    // Decoded base64 is never longer than its text, so a buffer of the input's size is enough. It
    // is then cut to the length the decoder returns.
    std::string out(text.size(), '\0');
    size_t length = text.size();
    out.resize(CUtility::Base64Decode(reinterpret_cast<uint8_t*>(out.data()), out.size(), text.data(), &length));
    return out;
}

void addCommand(std::vector<std::pair<SmlProtoElement_t, void*>>& list, SmlProtoElement_t type, void* element) {
    // If the list cannot grow, the element is freed before the exception goes on, so it is not
    // lost. Once added, the list owns it.
    try {
        list.emplace_back(type, element);
    } catch (...) {
        smlFreeProtoElement(element);
        throw;
    }
}

}  // namespace

PhoneSession::PhoneSession(PhoneStore& store, const PhoneClientOptions& options, PhoneSessionResult& result)
    : m_store(store), m_options(options), m_result(result) {}

ProcessOutcome PhoneSession::fail(const std::string& why) {
    platform::DebugOutF("phonesim: session failed: %s\n", why.c_str());
    m_result.outcome = SessionOutcome::kFailed;
    m_result.error = why;
    m_state = State::kEnded;
    return ProcessOutcome::kError;
}

// The PC names a phone folder by its path below the phone's root folder "/", as the folder
// description shows it ("/Inbox/Work"); "./Inbox/Work" and "Inbox/Work" name the same one.
std::string PhoneSession::datastorePathOf(const std::string& uri) {
    // Only one prefix is stripped: "./Inbox" and "/Inbox" both give "Inbox", but "//Inbox" gives
    // "/Inbox".
    if (uri.rfind("./", 0) == 0) {
        return uri.substr(2);
    }
    if (uri.rfind('/', 0) == 0) {
        return uri.substr(1);
    }
    return uri;
}

PhoneSession::Datastore* PhoneSession::storeByPath(const std::string& uri) {
    const std::string path = datastorePathOf(uri);
    for (Datastore& ds : m_stores) {
        if (ds.path == path) {
            return &ds;
        }
    }
    return nullptr;
}

// An item belongs to a datastore when its parent chain reaches the datastore's root folder. The
// root itself, an unknown LUID, a chain ending at an empty parent, or a chain deeper than 128
// steps all count as outside.
bool PhoneSession::inStore(const Datastore& ds, const std::string& luid) const {
    if (luid.empty() || luid == ds.rootLuid) {
        return false;
    }
    std::string at = luid;
    for (int guard = 0; guard < 128; ++guard) {
        const StoreItem* item = m_store.Find(at);
        if (item == nullptr) {
            return false;
        }
        if (item->parentLuid == ds.rootLuid) {
            return true;
        }
        if (item->parentLuid.empty()) {
            return false;
        }
        at = item->parentLuid;
    }
    return false;
}

void PhoneSession::startReply(Reply& reply) {
    SmlSyncHdrPtr_t hdr = smlAllocSyncHdr();
    // Allocation failure is thrown as bad_alloc, which handle turns into a failed session.
    if (hdr == nullptr) {
        throw std::bad_alloc();
    }
    reply.message.header = hdr;
    hdr->version = sml::Str("1.2");
    hdr->proto = sml::Str("SyncML/1.2");
    hdr->sessionID = sml::Str(m_sessionId.empty() ? "1" : m_sessionId);
    // m_msgId rises before use, so the phone's first message is MsgID 1. An empty PC session ID is
    // answered as "1".
    hdr->msgID = sml::Str(std::to_string(++m_msgId));
    hdr->target = sml::Target(m_pcUri);
    hdr->source = sml::Target(m_options.deviceId);
    SmlMetInfMetInfPtr_t meta = sml::NewMeta();
    // The phone's own limits go in each header's Meta, so the PC learns them from the phone's
    // first message.
    meta->maxmsgsize = sml::Str(std::to_string(m_options.maxMsgSize));
    meta->maxobjsize = sml::Str(std::to_string(m_options.maxObjSize));
    hdr->meta = sml::MetaPcdata(meta);
}

void PhoneSession::queueStatus(Reply& reply, SmlStatusPtr_t status, bool noResp) {
    // Whether dropped for NoResp or because adding it throws, the status is freed here; otherwise
    // the message owns it.
    if (noResp) {
        smlFreeStatus(status);
        return;
    }
    try {
        reply.message.add(SML_PE_STATUS, status);
    } catch (...) {
        smlFreeStatus(status);
        throw;
    }
}

int PhoneSession::headerStatus(const SmlSyncHdr_t& header) {
    // Once a message has been accepted, later headers get plain OK instead of the
    // authentication-accepted code.
    if (m_authenticated) {
        return kStatusOk;
    }
    // An empty configured credential accepts any PC and authenticates it on its first message.
    if (!m_options.pcCredential.empty()) {
        if (header.cred == nullptr) {
            return kStatusMissingCredentials;
        }
        const SmlMetInfMetInf_t* meta = sml::Meta(header.cred->meta);
        const std::string type = meta != nullptr ? sml::Text(meta->type) : std::string();
        const std::string format = meta != nullptr ? sml::Text(meta->format) : std::string();
        // A missing Cred type is tolerated, but the format must be "b64".
        if ((!type.empty() && type != "syncml:auth-basic") || format != "b64") {
            return kStatusInvalidCredentials;
        }
        if (!secretEquals(base64Decode(sml::Text(header.cred->data)), m_options.pcCredential)) {
            return kStatusInvalidCredentials;
        }
    }
    m_authenticated = true;
    return kStatusAuthenticationAccepted;
}

// Runs the message inside a store batch, so the index is written once per message rather than once
// per item.
ProcessOutcome PhoneSession::Handle(const SmlMessage& in, SmlEncoding_t encoding, std::string* reply) {
    if (m_state == State::kEnded) {
        return ProcessOutcome::kError;
    }
    // The store's index is written once per message, not once per item.
    m_store.BeginBatch();
    ProcessOutcome outcome = handle(in, encoding, reply);
    // A failed index save turns any outcome, a built reply included, into a failed session.
    if (platform::Status saved = m_store.EndBatch(); !saved) {
        return fail("cannot save the store's index: " + saved.reason());
    }
    return outcome;
}

ProcessOutcome PhoneSession::handle(const SmlMessage& in, SmlEncoding_t encoding, std::string* reply) {
    try {
        ++m_result.messagesIn;
        const SmlSyncHdr_t& hdr = *in.header;
        if (sml::Text(hdr.version) != "1.2") {
            return fail("the PC speaks SyncML " + sml::Text(hdr.version) + ", not 1.2");
        }
        m_pcMsgId = sml::Text(hdr.msgID);
        m_sessionId = sml::Text(hdr.sessionID);
        // The PC's RespURI, when present, becomes the target of the phone's replies in place of
        // its Source.
        m_pcUri = hdr.respURI != nullptr ? sml::Text(hdr.respURI) : sml::LocUri(hdr.source);
        if (const SmlMetInfMetInf_t* meta = sml::Meta(hdr.meta); meta != nullptr && meta->maxmsgsize != nullptr) {
            // A missing, non-numeric or zero MaxMsgSize from the PC leaves the earlier value in
            // place.
            const int size = toInt(sml::Text(meta->maxmsgsize), 0);
            if (size > 0) {
                m_pcMaxMsgSize = static_cast<uint32_t>(size);
            }
        }
        const bool noRespAll = (hdr.flags & SmlNoResp_f) != 0;
        m_replyEncoding = encoding;

        Reply out;
        startReply(out);
        const int headerCode = headerStatus(hdr);
        {
            // The header Status refers to CmdRef "0", the SyncHdr, and echoes the PC's Target and
            // Source as references.
            SmlStatusPtr_t status = sml::NewStatus(out.cmdId(), m_pcMsgId, "0", "SyncHdr", headerCode);
            sml::AddTargetRef(*status, sml::LocUri(hdr.target));
            sml::AddSourceRef(*status, sml::LocUri(hdr.source));
            if (headerCode == kStatusInvalidCredentials || headerCode == kStatusMissingCredentials) {
                status->chal = smlAllocChal();
                if (status->chal == nullptr) {
                    smlFreeStatus(status);
                    throw std::bad_alloc();
                }
                SmlMetInfMetInfPtr_t meta = sml::NewMeta();
                meta->type = sml::Str("syncml:auth-basic");
                meta->format = sml::Str("b64");
                status->chal->meta = sml::MetaPcdata(meta);
            }
            queueStatus(out, status, false);
        }
        // fail ends the session, yet the Status and challenge are still encoded and sent as a
        // final message, so the PC can see why.
        if (headerCode >= kStatusFirstOriginatorError) {
            // The PC did not prove who it is: answer the challenge and end the session.
            fail("the PC's credentials were refused");
            out.message.final = true;
            if (smlEncodeMessage(out.message, encoding, *reply) != SML_ERR_OK) {
                return ProcessOutcome::kError;
            }
            ++m_result.messagesOut;
            return ProcessOutcome::kReply;
        }

        // Reset per message, because the closing and one-way checks below ask whether this message
        // held a Sync.
        m_sawSync = false;
        // Results built for a Get wait here until every Status is queued. The guard frees any that
        // are still listed if an exception leaves the loop.
        std::vector<std::pair<SmlProtoElement_t, void*>> after;
        struct AfterGuard {
            std::vector<std::pair<SmlProtoElement_t, void*>>& list;
            ~AfterGuard() {
                for (auto& [type, element] : list) {
                    smlFreeProtoElement(element);
                }
            }
        } guard{after};

        for (const SmlCommand& command : in.body) {
            const CommandView view = viewOf(command);
            const bool noResp = noRespAll || view.noResp;
            const auto answer = [&](int code) {
                queueStatus(out,
                            sml::NewStatus(out.cmdId(), m_pcMsgId, view.cmdId, smllib::commandName(command.type), code),
                            noResp);
            };
            switch (command.type) {
                case SML_PE_ALERT: {
                    const auto& alert = *command.as<SmlAlert_t>();
                    const int code = toInt(sml::Text(alert.data));
                    // The server alert is honoured only as the session's first message. Any later
                    // Alert, including a repeat 206, is answered as an ordinary Alert.
                    if (m_state == State::kServerAlert && isServerAlertedSync(code)) {
                        onServerAlert(alert, out);
                    } else {
                        onAlert(alert, noResp, out);
                    }
                    break;
                }
                case SML_PE_STATUS:
                    onStatus(*command.as<SmlStatus_t>());
                    break;
                case SML_PE_SYNC_START:
                    m_sawSync = true;
                    onSync(command, out);
                    break;
                case SML_PE_GET:
                    onGet(*command.as<SmlGetPut_t>(), out, after);
                    break;
                case SML_PE_PUT:
                case SML_PE_RESULTS:
                    answer(kStatusOk);
                    break;
                case SML_PE_ADD:
                case SML_PE_REPLACE:
                case SML_PE_DELETE:
                case SML_PE_MOVE:
                    answer(kStatusBadRequest);  // data commands belong inside a Sync
                    break;
                default:
                    // Types with no command name get no Status at all.
                    if (*smllib::commandName(command.type) != '\0') {
                        answer(kStatusOptionalFeatureNotSupported);
                    }
                    break;
            }
        }
        for (auto& [type, element] : after) {
            out.message.add(type, element);
            // Ownership has moved to the message. Clearing the list afterwards leaves the guard
            // nothing to free.
            element = nullptr;
        }
        after.clear();

        switch (m_state) {
            case State::kServerAlert:
                // None of the PC's datastores could be served: the session fails, and the header
                // and Alert Statuses still go back as a final message.
                if (m_stores.empty()) {
                    fail("the PC alerted no datastore the phone can serve");
                    out.message.final = true;
                    if (smlEncodeMessage(out.message, encoding, *reply) != SML_ERR_OK) {
                        return ProcessOutcome::kError;
                    }
                    ++m_result.messagesOut;
                    return ProcessOutcome::kReply;
                }
                addAlerts(out);
                addDevInfPut(out);
                m_state = State::kPcAlerts;
                return finish(out, encoding, true, reply);
            case State::kPcAlerts:
                // The PC's package is not complete: Alert 222 asks for its next message before the
                // phone sends its own changes.
                if (!in.final) {
                    addAlert222(out);
                    return finish(out, encoding, false, reply);
                }
                prepareOwnChanges();
                m_state = State::kSendingOwn;
                [[fallthrough]];
            case State::kSendingOwn: {
                // Changes that do not fit in one message stay pending. The reply is final only
                // once the last of them is in it, and the state moves on only then.
                const bool allSent = addOwnChanges(out, encoding);
                if (allSent) {
                    m_state = State::kPcChanges;
                }
                return finish(out, encoding, allSent, reply);
            }
            case State::kPcChanges:
            case State::kClosing: {
                // A final message from the PC with no Sync in the closing state ends the session:
                // commit decides whether it completed, and no reply is sent.
                if (m_state == State::kClosing && !m_sawSync && in.final) {
                    commit();
                    return m_result.outcome == SessionOutcome::kCompleted ? ProcessOutcome::kNoReply
                                                                          : ProcessOutcome::kError;
                }
                // A datastore whose Alert the PC refused counts here too, since no changes come
                // from the PC for it.
                const bool onlyFromPhone = std::all_of(m_stores.begin(), m_stores.end(), [](const Datastore& ds) {
                    return ds.statusRefused || ds.alert == kAlertOneWayFromClient ||
                           ds.alert == kAlertRefreshFromClient;
                });
                if (m_state == State::kPcChanges && in.final && !m_sawSync && onlyFromPhone) {
                    // One-way from the phone: the PC has answered every change of the phone and
                    // sends nothing of its own. The PC takes one more message (its last read)
                    // but answers it no more, so the session is complete here.
                    commit();
                    if (m_result.outcome != SessionOutcome::kCompleted) {
                        return ProcessOutcome::kError;
                    }
                    return finish(out, encoding, true, reply);
                }
                // Maps of the LUIDs assigned to the PC's Adds ride in every reply of this phase.
                // After the PC's final message the phone closes with a final reply and waits for
                // the PC's last one.
                addMaps(out);
                if (!in.final) {
                    addAlert222(out);
                    return finish(out, encoding, false, reply);
                }
                m_state = State::kClosing;
                return finish(out, encoding, true, reply);
            }
            case State::kEnded:
                break;
        }
        return ProcessOutcome::kError;
    } catch (const std::bad_alloc&) {
        // Every allocation failure thrown while building the reply ends here as a failed session,
        // with no partial reply returned.
        return fail("out of memory");
    }
}

ProcessOutcome PhoneSession::finish(Reply& reply, SmlEncoding_t encoding, bool final, std::string* out) {
    reply.message.final = final;
    // The reply string is cleared first, so an encoding failure leaves no stale bytes behind it.
    out->clear();
    if (smlEncodeMessage(reply.message, encoding, *out) != SML_ERR_OK) {
        return fail("cannot encode the phone's message");
    }
    ++m_result.messagesOut;
    return ProcessOutcome::kReply;
}

void PhoneSession::onServerAlert(const SmlAlert_t& alert, Reply& reply) {
    const int code = toInt(sml::Text(alert.data));
    m_result.outcome = SessionOutcome::kRunning;
    // A failed rescan is only logged; the session goes on with what the store already holds.
    if (platform::Status scanned = m_store.Rescan(); !scanned) {
        platform::DebugOutF("phonesim: rescan failed: %s\n", scanned.reason().c_str());
    }
    int accepted = 0;
    for (const SmlItemList_t* it = alert.itemList; it != nullptr; it = it->next) {
        if (it->item == nullptr) {
            continue;
        }
        const std::string path = datastorePathOf(sml::LocUri(it->item->target));
        const std::string pcUri = sml::LocUri(it->item->source);
        // At most 15 datastores are taken. An invalid path, a name already taken, or any item past
        // the fifteenth is skipped without its own Status.
        if (!PhoneStore::IsValidFolderPath(path) || storeByPath(path) != nullptr || m_stores.size() >= 15) {
            continue;  // not a folder path the phone can hold, or named twice
        }
        Datastore ds;
        ds.path = path;
        ds.pcUri = pcUri;
        // The folder is created when missing. If that fails, the datastore is logged and left out.
        if (platform::Status made = m_store.EnsureFolderPath(path, &ds.rootLuid); !made) {
            platform::DebugOutF("phonesim: datastore %s: %s\n", path.c_str(), made.reason().c_str());
            continue;
        }
        auto wanted = m_options.syncTypes.find(path);
        ds.requestedAlert = wanted != m_options.syncTypes.end() ? alertCodeOf(wanted->second) : clientCodeFor(code);
        ds.stored = m_store.Anchors(path);
        ds.alert = ds.requestedAlert;
        // With no stored phone anchor, the phone has never synced this folder with the PC, so
        // two-way or one-way turns into slow sync.
        if (needsAnchors(ds.alert) && ds.stored.phoneLast.empty()) {
            ds.alert = kAlertSlowSync;  // never synchronised with this PC: nothing to build on
        }
        // The buffer is zeroed so that the anchor text ends within its 25 bytes.
        char next[25] = {};
        CUtility::MakeNextAnchor(next);
        ds.phoneNext = next;
        DatastoreResult result;
        result.datastore = path;
        result.pcUri = pcUri;
        result.requestedAlert = ds.requestedAlert;
        result.alert = ds.alert;
        // The index is taken before push_back, so it points at the entry appended next, which
        // resultOf uses later.
        ds.resultIndex = m_result.datastores.size();
        m_result.datastores.push_back(result);
        m_stores.push_back(std::move(ds));
        ++accepted;
    }
    SmlStatusPtr_t status = sml::NewStatus(reply.cmdId(), m_pcMsgId, sml::Text(alert.cmdID), "Alert",
                                           accepted > 0 ? kStatusOk : kStatusNotFound);
    queueStatus(reply, status, (alert.flags & SmlNoResp_f) != 0);
}

void PhoneSession::onAlert(const SmlAlert_t& alert, bool noResp, Reply& reply) {
    const int code = toInt(sml::Text(alert.data));
    SmlStatusPtr_t status = sml::NewStatus(reply.cmdId(), m_pcMsgId, sml::Text(alert.cmdID), "Alert", kStatusOk);
    const SmlItem_t* item = alert.itemList != nullptr ? alert.itemList->item : nullptr;
    // Only a client sync Alert with an item is checked against a datastore. Any other Alert, such
    // as 222, just gets OK.
    if (isClientSyncAlert(code) && item != nullptr) {
        const std::string path = sml::LocUri(item->target);
        sml::AddTargetRef(*status, path);
        sml::AddSourceRef(*status, sml::LocUri(item->source));
        Datastore* ds = storeByPath(path);
        const SmlMetInfMetInf_t* meta = sml::Meta(item->meta);
        const SmlMetInfAnchor_t* anchor = meta != nullptr ? meta->anchor : nullptr;
        if (ds == nullptr) {
            sml::SetCode(*status, kStatusNotFound);
        } else if (anchor == nullptr || anchor->next == nullptr) {
            sml::SetCode(*status, kStatusBadRequest);
        } else {
            const std::string last = sml::Text(anchor->last);
            ds->pcNext = sml::Text(anchor->next);
            ds->pcAlertSeen = true;
            int agreed = code;
            // Example: the phone stored pcLast "A" but the PC sends Last "B" with two-way. The
            // session agrees on slow sync and answers Refresh Required.
            if (needsAnchors(code) && last != ds->stored.pcLast) {
                // The PC's memory of the last session is not the phone's: start over.
                agreed = kAlertSlowSync;
                sml::SetCode(*status, kStatusRefreshRequired);
            }
            // The agreed code takes effect only while the PC's Alerts are being read. Later, the
            // Status is answered but the datastore's code is left alone.
            if (m_state == State::kPcAlerts) {
                ds->alert = agreed;
                resultOf(*ds).alert = agreed;
            }
            // Echo the PC's Next anchor back (the Status of a sync Alert carries it).
            SmlMetInfMetInfPtr_t echo = sml::NewMeta();
            echo->anchor = smlAllocMetInfAnchor();
            // On allocation failure the half-built meta and the status are freed here before
            // throwing, since nothing else owns them yet.
            if (echo->anchor == nullptr) {
                smlFreeMetinfMetinf(echo);
                smlFreeStatus(status);
                throw std::bad_alloc();
            }
            echo->anchor->next = sml::Str(ds->pcNext);
            SmlItemPtr_t statusItem = sml::NewItem();
            statusItem->data = sml::MetaPcdata(echo);
            status->itemList = sml::ItemList(statusItem);
        }
    }
    queueStatus(reply, status, noResp);
}

void PhoneSession::onStatus(const SmlStatus_t& status) {
    // Unreadable references become -1 and match no key below.
    const int msgRef = toInt(sml::Text(status.msgRef));
    const int cmdRef = toInt(sml::Text(status.cmdRef));
    const int code = toInt(sml::Text(status.data));
    if (cmdRef == 0) {
        return;  // about the phone's SyncHdr: the phone presents no credentials
    }
    const Key key{msgRef, cmdRef};
    // A Status for one of the phone's sync Alerts: Refresh Required moves that datastore to slow
    // sync, and any code from 300 up marks the Alert as refused.
    if (auto a = m_alertStore.find(key); a != m_alertStore.end()) {
        Datastore& ds = m_stores[a->second];
        if (code == kStatusRefreshRequired) {
            ds.alert = kAlertSlowSync;
            resultOf(ds).alert = kAlertSlowSync;
        } else if (code >= kStatusFirstRedirection) {
            ds.statusRefused = true;
        }
        return;
    }
    auto sent = m_sent.find(key);
    if (sent == m_sent.end()) {
        return;  // a Sync, Map or Put: nothing rides on it
    }
    // The entry is erased once answered, so a repeated Status for the same command changes
    // nothing.
    const SentCommand command = sent->second;
    m_sent.erase(sent);
    Datastore& ds = m_stores[command.store];
    DatastoreResult& result = resultOf(ds);
    if (code == kStatusChunkAccepted) {
        return;  // a chunk arrived; the rest follows
    }
    // Already Exists counts as accepted. Only the Status of an object's last chunk is counted, so
    // a chunked object is counted once.
    if (isSuccessStatus(code) || code == kStatusAlreadyExists) {
        if (command.lastChunk) {
            switch (command.type) {
                case ChangeType::kAdd:
                    ++result.toPc.added;
                    break;
                case ChangeType::kReplace:
                    ++result.toPc.replaced;
                    break;
                case ChangeType::kDelete:
                    ++result.toPc.deleted;
                    break;
                case ChangeType::kMove:
                    ++result.toPc.moved;
                    break;
            }
        }
        return;
    }
    if (command.type == ChangeType::kDelete && (code == kStatusNotFound || code == kStatusItemNotDeleted)) {
        return;  // already gone on the PC: nothing left to do
    }
    // A refused change is counted, and its LUID is kept among those still unsent.
    ++result.failedToPc;
    ds.keepUnsent.insert(command.luid);
    // The PC refused an object whose chunks are still going out: send no more of it.
    if (!command.lastChunk && !ds.pending.empty() && ds.pending.front().luid == command.luid &&
        ds.pending.front().sent > 0) {
        ds.pending.pop_front();
        m_chunkInFlight = false;
    }
}

void PhoneSession::onGet(const SmlGetPut_t& get, Reply& reply,
                         std::vector<std::pair<SmlProtoElement_t, void*>>& after) {
    const SmlItem_t* item = get.itemList != nullptr ? get.itemList->item : nullptr;
    const std::string target = item != nullptr ? sml::LocUri(item->target) : std::string();
    // Both DevInf URIs are served; the Results always name ./devinf12 as their source.
    const bool devinf = target == kDevInfUri || target == "./devinf11";
    SmlStatusPtr_t status =
        sml::NewStatus(reply.cmdId(), m_pcMsgId, sml::Text(get.cmdID), "Get", devinf ? kStatusOk : kStatusNotFound);
    if (!target.empty()) {
        sml::AddTargetRef(*status, target);
    }
    // The Get's Status is queued even when the PC asked for no response.
    queueStatus(reply, status, false);
    if (!devinf) {
        return;
    }
    SmlResultsPtr_t results = smlAllocResults();
    if (results == nullptr) {
        throw std::bad_alloc();
    }
    // Listed before its fields are filled, so if a later allocation throws, the guard frees it.
    addCommand(after, SML_PE_RESULTS, results);
    results->cmdID = sml::Str(reply.cmdId());
    results->msgRef = sml::Str(m_pcMsgId);
    results->cmdRef = sml::Str(sml::Text(get.cmdID));
    SmlMetInfMetInfPtr_t meta = sml::NewMeta();
    // The DevInf type follows the encoding of the reply, which is the encoding of the PC's
    // message.
    meta->type = sml::Str(m_replyEncoding == SML_WBXML ? "application/vnd.syncml-devinf+wbxml"
                                                       : "application/vnd.syncml-devinf+xml");
    results->meta = sml::MetaPcdata(meta);
    SmlItemPtr_t out = sml::NewItem();
    results->itemList = sml::ItemList(out);
    out->source = sml::Target(kDevInfUri);
    out->data = buildDevInf();
}

}  // namespace phonesim

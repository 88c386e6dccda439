#include "tools/zelsync/session_router.h"

#include <utility>

#include "platform/smllib/sml_codec.h"

using platform::http::HttpRequest;
using platform::http::HttpResponse;

namespace {

std::string pcdataText(const SmlPcdata_t* pcdata) {
    if (pcdata == nullptr || pcdata->content == nullptr || pcdata->length <= 0)
        return std::string();
    if (pcdata->contentType != SML_PCDATA_STRING && pcdata->contentType != SML_PCDATA_OPAQUE &&
        pcdata->contentType != SML_PCDATA_CDATA)
        return std::string();
    return std::string(static_cast<const char*>(pcdata->content), static_cast<size_t>(pcdata->length));
}

HttpResponse plain(int status, std::string text) {
    return HttpResponse{status, "text/plain", std::move(text) + "\n"};
}

}  // namespace

SessionRouter::SessionRouter(SessionRunner runner, SessionEnded ended, SessionRouterOptions options)
    : m_runner(std::move(runner)), m_ended(std::move(ended)), m_options(options) {}

SessionRouter::~SessionRouter() {
    Shutdown();
}

HttpResponse SessionRouter::Handle(const HttpRequest& request) {
    reap();
    SmlMessage message;
    if (smlDecodeMessage(request.body, message) != SML_ERR_OK || message.header == nullptr)
        return plain(400, "not a SyncML message");
    SessionStart start;
    start.sessionId = pcdataText(message.header->sessionID);
    if (message.header->source != nullptr)
        start.clientUri = pcdataText(message.header->source->locURI);
    if (message.header->target != nullptr)
        start.serverUri = pcdataText(message.header->target->locURI);
    start.remoteAddr = request.remoteAddr;
    start.wbxml = smlDetectEncoding(request.body) == SML_WBXML;
    for (const SmlCommand& command : message.body) {
        if (command.type != SML_PE_ALERT || command.element == nullptr)
            continue;
        const auto* alert = static_cast<const SmlAlert_t*>(command.element);
        for (const SmlItemList_t* list = alert->itemList; list != nullptr; list = list->next) {
            const SmlItem_t* item = list->item;
            if (item != nullptr && item->target != nullptr && item->source != nullptr)
                start.alertedDatabases[pcdataText(item->target->locURI)] = pcdataText(item->source->locURI);
        }
    }
    message.clear();
    if (start.clientUri.empty())
        return plain(400, "SyncHdr without Source LocURI");
    const std::string key = start.sessionId + '\n' + start.clientUri;

    // Twice at most: a session may end between being found and being handed the message.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HttpResponse refusal;
        std::shared_ptr<Session> session = sessionFor(start, key, &refusal);
        if (session == nullptr)
            return refusal;
        HttpSyncTransport::ExchangeResult result = session->transport.Exchange(request.body);
        switch (result.outcome) {
            case HttpSyncTransport::ExchangeOutcome::kReply: {
                const char* type = smlDetectEncoding(result.reply) == SML_WBXML ? kSyncMLWbxmlType : kSyncMLXmlType;
                return HttpResponse{200, type, std::move(result.reply)};
            }
            case HttpSyncTransport::ExchangeOutcome::kBusy:
                return plain(409, "the session is still working on an earlier message");
            case HttpSyncTransport::ExchangeOutcome::kClosed:
                continue;
            case HttpSyncTransport::ExchangeOutcome::kNoReply:
                return plain(500, "the session ended");
            case HttpSyncTransport::ExchangeOutcome::kTimeout:
                return plain(504, "the session did not answer in time");
        }
    }
    return plain(503, "no session could take the message");
}

std::shared_ptr<SessionRouter::Session> SessionRouter::sessionFor(const SessionStart& start, const std::string& key,
                                                                  HttpResponse* response) {
    std::unique_lock lock(m_mutex);
    if (m_shutdown) {
        *response = plain(503, "shutting down");
        return nullptr;
    }
    if (auto it = m_byKey.find(key); it != m_byKey.end() && !it->second->transport.IsShut())
        return it->second;

    // Whatever else of this client still runs is given up: end it before a new session touches
    // the same client state.
    std::vector<std::shared_ptr<Session>> previous;
    for (const std::shared_ptr<Session>& session : m_all) {
        if (!session->done && session->start.clientUri == start.clientUri)
            previous.push_back(session);
    }
    for (const std::shared_ptr<Session>& session : previous) {
        session->endReason = SessionEndReason::kSuperseded;
        session->transport.Shut();
        if (!m_sessionEnded.wait_for(lock, m_options.idleTimeout, [&] { return session->done || m_shutdown; }) ||
            m_shutdown) {
            *response = plain(503, "an earlier session of this client does not end");
            return nullptr;
        }
    }
    // Another POST may have started the session while the lock was released.
    if (auto it = m_byKey.find(key); it != m_byKey.end() && !it->second->transport.IsShut())
        return it->second;

    size_t running = 0;
    for (const std::shared_ptr<Session>& session : m_all)
        running += session->done ? 0 : 1;
    if (running >= m_options.maxSessions) {
        *response = plain(503, "too many sessions");
        return nullptr;
    }
    auto session = std::make_shared<Session>(start, key, m_options.idleTimeout);
    m_byKey[key] = session;
    m_all.push_back(session);
    session->thread = std::thread([this, session] { runSession(session); });
    return session;
}

void SessionRouter::runSession(const std::shared_ptr<Session>& session) {
    int result = 0;
    try {
        result = m_runner(session->start, session->transport);
    } catch (...) {
        result = 0;  // a runner that throws has failed its session; the router goes on
    }
    session->transport.Shut();
    if (m_ended)
        m_ended(session->start, result, session->endReason.load());
    std::lock_guard lock(m_mutex);
    session->done = true;
    if (auto it = m_byKey.find(session->key); it != m_byKey.end() && it->second == session)
        m_byKey.erase(it);
    m_sessionEnded.notify_all();
}

void SessionRouter::reap() {
    std::vector<std::shared_ptr<Session>> ended;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutdown)
            return;  // Shutdown joins them all
        for (auto it = m_all.begin(); it != m_all.end();) {
            if ((*it)->done) {
                ended.push_back(std::move(*it));
                it = m_all.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::shared_ptr<Session>& session : ended) {
        if (session->thread.joinable())
            session->thread.join();
    }
}

void SessionRouter::Shutdown() {
    std::vector<std::shared_ptr<Session>> all;
    {
        std::lock_guard lock(m_mutex);
        if (m_shutdown && m_all.empty())
            return;
        m_shutdown = true;
        all.swap(m_all);
        m_byKey.clear();
        m_sessionEnded.notify_all();
    }
    for (const std::shared_ptr<Session>& session : all) {
        session->endReason = SessionEndReason::kShutdown;
        session->transport.Shut();
    }
    for (const std::shared_ptr<Session>& session : all) {
        if (session->thread.joinable())
            session->thread.join();
    }
}

size_t SessionRouter::RunningSessions() const {
    std::lock_guard lock(m_mutex);
    size_t running = 0;
    for (const std::shared_ptr<Session>& session : m_all)
        running += session->done ? 0 : 1;
    return running;
}

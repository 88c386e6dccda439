// Test fixture piece: one SyncML client session against `zelsync serve` over loopback, built
// from the toolkit (PhoneMessage) and httplib's client: messages posted to the server's address
// and, once the server names one, to its RespURI; the answers decoded. Every loop is bounded.
//
// Ownership: plain values. Threads: one thread at a time per client.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/smllib/sml_codec.h"
#include "syncml/engine/session_auth.h"
#include "syncml/testing/phone_message.h"
#include "tools/zelsync/session_router.h"

namespace zelsync::testing {

// One HTTP answer, decoded when it is a SyncML message.
struct Answer {
    int status = 0;  // 0: no answer at all
    std::string bytes;
    SmlMessage message;  // empty unless the answer decodes
    int headerCode() const {
        const auto statuses = keelson::testing::statusesOf(message, "SyncHdr");
        return statuses.empty() ? 0 : std::stoi(keelson::testing::text(statuses[0]->data));
    }
    std::string nextNonce() const {
        const auto statuses = keelson::testing::statusesOf(message, "SyncHdr");
        if (statuses.empty() || statuses[0]->chal == nullptr)
            return std::string();
        const SmlMetInfMetInf_t* meta = smlPcdata2MetInf(statuses[0]->chal->meta);
        return meta != nullptr ? keelson::testing::text(meta->nextnonce) : std::string();
    }
};

class SyncClient {
public:
    SyncClient(uint16_t port, std::string device, std::string sessionId, SmlEncoding_t encoding = SML_WBXML)
        : m_port(port), m_encoding(encoding) {
        m_identity.deviceUri = std::move(device);
        m_identity.serverUri = "http://127.0.0.1:" + std::to_string(port) + "/sync";
        m_identity.sessionID = std::move(sessionId);
    }

    // A message of this client; the cards it adds are vCards 2.1.
    keelson::testing::PhoneMessage next() {
        keelson::testing::PhoneMessage m(m_identity, ++m_msgId);
        m.itemType("text/x-vcard");
        return m;
    }
    void resetMsgId() { m_msgId = 0; }

    std::string encode(keelson::testing::PhoneMessage& message) const {
        SmlMessage m = message.take();
        std::string bytes;
        EXPECT_EQ(smlEncodeMessage(m, m_encoding, bytes), SML_ERR_OK);
        return bytes;
    }
    Answer postBytes(const std::string& bytes) {
        httplib::Client http("127.0.0.1", m_port);
        http.set_read_timeout(60, 0);
        std::string target = "/sync";
        if (const size_t at = m_respUri.find("/sync"); at != std::string::npos)
            target = m_respUri.substr(at);
        auto result = http.Post(target, bytes, m_encoding == SML_WBXML ? kSyncMLWbxmlType : kSyncMLXmlType);
        Answer answer;
        if (!result)
            return answer;
        answer.status = result->status;
        answer.bytes = result->body;
        if (smlDecodeMessage(answer.bytes, answer.message) == SML_ERR_OK && answer.message.header != nullptr &&
            answer.message.header->respURI != nullptr)
            m_respUri = keelson::testing::text(answer.message.header->respURI);
        return answer;
    }
    Answer post(keelson::testing::PhoneMessage& message) { return postBytes(encode(message)); }

    // The first message of a slow sync of the database "Contacts".
    keelson::testing::PhoneMessage slowAlert(const keelson::testing::AuthSpec* cred) {
        keelson::testing::PhoneMessage m = next();
        if (cred != nullptr)
            m.cred(*cred);
        m.alert(201, "Contacts", "addressbook", "00000000T000000Z", "20260101T000000Z").final();
        return m;
    }
    // Sends the client's Sync (Adds of `cards`, LUID -> content) in answer to `first`, then
    // acknowledges and maps until the server's last message. Returns the server's Adds (LUID
    // of the client's map -> content).
    std::map<std::string, std::string> syncAfter(const Answer& first, const std::map<std::string, std::string>& cards) {
        keelson::testing::PhoneMessage m = next();
        keelson::testing::acknowledgeAll(first.message, m);
        m.sync("Contacts", "addressbook");
        for (const auto& [luid, content] : cards)
            m.add(luid, content);
        m.endSync().final();
        return finish(post(m));
    }
    std::map<std::string, std::string> finish(Answer answer) {
        std::map<std::string, std::string> received;
        for (int exchange = 0; exchange < 20 && answer.status == 200; ++exchange) {
            for (const auto* add : keelson::testing::commandsOf(answer.message, SML_PE_ADD)) {
                const SmlItem_t* item = keelson::testing::firstItem(*add);
                received[keelson::testing::text(item->source->locURI)] = keelson::testing::text(item->data);
            }
            keelson::testing::PhoneMessage m = next();
            const std::vector<std::string> guids = keelson::testing::acknowledgeAll(answer.message, m);
            if (!guids.empty()) {
                std::vector<std::pair<std::string, std::string>> pairs;
                for (const std::string& guid : guids)
                    pairs.emplace_back("L-" + guid, guid);
                m.map("Contacts", "addressbook", pairs);
            }
            if (answer.message.final) {
                m.final();
                m_last = post(m);
                break;
            }
            m.alertCode(222);
            answer = post(m);
        }
        return received;
    }
    // The answer to the last message finish() sent (the server's acknowledgement of the maps).
    const Answer& lastAnswer() const { return m_last; }

private:
    uint16_t m_port;
    SmlEncoding_t m_encoding;
    keelson::testing::PhoneIdentity m_identity;
    int m_msgId = 0;
    std::string m_respUri;
    Answer m_last;
};

// A plain (basic) credential "user:password" as a SyncML Cred.
inline keelson::testing::AuthSpec BasicAuth(const std::string& credential) {
    return keelson::testing::AuthSpec{"syncml:auth-basic", "b64", authBase64(credential)};
}

// A small vCard 2.1 with this name.
inline std::string VCard(const std::string& name) {
    return "BEGIN:VCARD\r\nVERSION:2.1\r\nN:" + name + ";;;;\r\nFN:" + name + "\r\nEND:VCARD\r\n";
}

}  // namespace zelsync::testing

/*
 * Passes each whole PC message to the current PhoneSession and keeps the result of the last
 * session. Process decodes the bytes, starts a new session and a cleared result on a
 * server-alerted Alert, hands later messages to the running session, and picks the reply encoding.
 * Abort marks a running session as broken off and drops it. The session writes into m_result
 * through the reference it is given, so the result stays readable after the session is gone.
 */
#include "tools/phonesim/phone_client.h"

#include <utility>

#include "platform/smllib/sml_codec.h"
#include "platform/smllib/sml_codes.h"
#include "tools/phonesim/phone_session.h"
#include "tools/phonesim/sml_build.h"

namespace phonesim {

namespace {

// A server-alerted message opens a session: an Alert with a code of 206..210.
bool isServerAlert(const SmlMessage& message) {
    for (const SmlCommand& command : message.body) {
        if (command.type != SML_PE_ALERT) {
            continue;
        }
        const std::string code = sml::Text(command.as<SmlAlert_t>()->data);
        for (int serverAlerted = kAlertTwoWayByServer; serverAlerted <= kAlertRefreshFromServerByServer;
             ++serverAlerted) {
            // The Alert data must equal the decimal text exactly: "206" starts a session, but "
            // 206" or "0206" does not.
            if (code == std::to_string(serverAlerted)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

PhoneClient::PhoneClient(PhoneStore& store, PhoneClientOptions options)
    : m_store(store), m_options(std::move(options)) {}

PhoneClient::~PhoneClient() = default;

ProcessOutcome PhoneClient::Process(std::string_view bytes, std::string* reply) {
    SmlMessage message;
    if (smlDecodeMessage(bytes, message) != SML_ERR_OK || message.header == nullptr) {
        // A running session ends as failed. A session that has already ended keeps its result.
        if (m_session && !m_session->Ended()) {
            m_result.outcome = SessionOutcome::kFailed;
            m_result.error = "the PC's message could not be decoded";
            m_session.reset();
        }
        return ProcessOutcome::kError;
    }
    // Resetting m_result before the new session is built gives the new session a cleared result to
    // write into.
    if (isServerAlert(message)) {
        // An unfinished session is dropped uncommitted; its result gives way to the new one.
        m_result = PhoneSessionResult{};
        m_session = std::make_unique<PhoneSession>(m_store, m_options, m_result);
    } else if (!m_session || m_session->Ended()) {
        return ProcessOutcome::kError;  // no session to take it
    }
    // A fixed encoding in the options overrides the encoding detected from the PC's bytes.
    SmlEncoding_t encoding = smlDetectEncoding(bytes);
    if (m_options.encoding == PhoneEncoding::kXml) {
        encoding = SML_XML;
    } else if (m_options.encoding == PhoneEncoding::kWbxml) {
        encoding = SML_WBXML;
    }
    return m_session->Handle(message, encoding, reply);
}

void PhoneClient::Abort() {
    // Only a session still under way becomes kAborted. The session is released in every case.
    if (m_session && !m_session->Ended()) {
        m_result.outcome = SessionOutcome::kAborted;
        m_result.error = "the connection broke off";
    }
    m_session.reset();
}

const PhoneSessionResult& PhoneClient::result() const {
    return m_result;
}

const PhoneClientOptions& PhoneClient::options() const {
    return m_options;
}

}  // namespace phonesim

/*
 * Implements the scripted phone as a transport that logs each call's name in m_events before doing
 * anything else. Send decodes the engine's bytes and keeps both forms. Receive runs the next
 * script step and copies the reply's bytes into the engine's buffer. When a process-wide
 * MessageTrace exists, both directions are also handed to it. Fault flags and hooks are checked
 * inside Open and Send only after the event has been logged, so a failing call still shows in
 * events().
 */
#include "syncml/testing/scripted_phone.h"

#include <algorithm>
#include <cstring>

#include "platform/smllib/sml_codec.h"
#include "platform/smllib/sml_trace.h"

namespace keelson::testing {

ScriptedPhone::ScriptedPhone(PhoneIdentity identity, SmlEncoding_t encoding)
    : m_identity(std::move(identity)), m_encoding(encoding) {}

ScriptedPhone& ScriptedPhone::then(Step step) {
    m_steps.push_back(std::move(step));
    return *this;
}

// Each call uses up a MsgID, even if the message is never sent. The first message gets 1.
PhoneMessage ScriptedPhone::message() {
    return PhoneMessage(m_identity, m_nextMsgID++);
}

int ScriptedPhone::count(const std::string& event) const {
    return static_cast<int>(std::count(m_events.begin(), m_events.end(), event));
}

// The event is logged and onOpen runs before failOpen is checked, so a failed Open still appears
// in events() and its hook still fires. The result is 1 for success and 0 for failure.
int ScriptedPhone::Open() {
    m_events.push_back("Open");
    if (onOpen)
        onOpen();
    return failOpen ? 0 : 1;
}

int ScriptedPhone::Send(const uint8_t* data, uint32_t length) {
    m_events.push_back("Send");
    // The index is taken before decoding, so every Send gets a number, including an undecodable
    // one.
    const int index = m_sendIndex++;
    std::string bytes(reinterpret_cast<const char*>(data), length);
    if (smllib::MessageTrace* trace = smllib::MessageTrace::ofProcess())
        trace->keep(smllib::TraceDirection::kFromPc, bytes);
    SmlMessage decoded;
    // A message that fails to decode is still stored, so sent() and sentBytes() stay aligned index
    // for index.
    if (smlDecodeMessage(bytes, decoded) != SML_ERR_OK)
        ++m_undecodable;
    m_sent.push_back(std::move(decoded));
    m_sentBytes.push_back(std::move(bytes));
    // Both vectors drop their oldest entry together. With historyLimit 2, the third Send leaves
    // the second and third messages. m_sendIndex keeps counting, so failSendAt and onSend still
    // see the absolute Send number.
    if (historyLimit > 0 && m_sent.size() > historyLimit) {
        m_sent.erase(m_sent.begin());
        m_sentBytes.erase(m_sentBytes.begin());
    }
    if (onSend)
        onSend(index);
    // A Send picked to fail has already been kept and passed to onSend. The default of -1 never
    // matches an index.
    return index == failSendAt ? 0 : 1;
}

int ScriptedPhone::Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) {
    m_events.push_back("Receive");
    // Once the script is used up, Receive returns 0, which ends a session that would otherwise
    // keep asking.
    if (m_nextStep >= m_steps.size())
        return 0;
    // The step gets the phone itself, so it can read sent() and build with message(). The step is
    // used up even if it answers kFail.
    PhoneReply reply = m_steps[m_nextStep++](*this);
    std::string bytes;
    switch (reply.kind) {
        case PhoneReply::Kind::kFail:
            return 0;
        case PhoneReply::Kind::kBytes:
            bytes = std::move(reply.bytes);
            break;
        case PhoneReply::Kind::kMessage:
            if (smlEncodeMessage(reply.message, m_encoding, bytes) != SML_ERR_OK)
                return 0;
            break;
    }
    // An oversized reply fails outright: nothing is truncated, traced or copied, and *length is
    // left unset.
    if (bytes.size() > bufferSize)
        return 0;
    if (smllib::MessageTrace* trace = smllib::MessageTrace::ofProcess())
        trace->keep(smllib::TraceDirection::kFromPhone, bytes);
    std::memcpy(buffer, bytes.data(), bytes.size());
    *length = static_cast<uint32_t>(bytes.size());
    return 1;
}

// Abort and Close only record themselves; the phone keeps its script and history.
void ScriptedPhone::Abort() {
    m_events.push_back("Abort");
}

void ScriptedPhone::Close() {
    m_events.push_back("Close");
}

}  // namespace keelson::testing

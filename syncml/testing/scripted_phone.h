// ScriptedPhone: an ISyncTransport that plays the phone for engine tests. Every message the
// engine sends is decoded with the toolkit's codec and kept (sent()); every Receive runs the
// next step of the script, which looks at what the PC sent so far and answers with a message
// built through PhoneMessage (encoded here) or with raw bytes. A Receive with no step left
// fails, so a runaway session ends instead of hanging.
//
// Fault injection: failOpen, failSendAt, and hooks run inside Open/Send (for example to call
// the engine's StopCommunication at an exact point).
//
// With ZEL_SML_TRACE_DIR set, every message both ways is also kept there (smllib::MessageTrace).
//
// Threads: the engine's thread only. Not owned by the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/smllib/sml_message.h"
#include "platform/smllib/sml_types.h"
#include "platform/transport/isync_transport.h"
#include "syncml/testing/phone_message.h"

namespace keelson::testing {

// What the phone answers to one Receive.
struct PhoneReply {
    enum class Kind { kMessage, kBytes, kFail };
    Kind kind = Kind::kFail;
    SmlMessage message;
    std::string bytes;

    static PhoneReply of(PhoneMessage& message) {
        PhoneReply r;
        r.kind = Kind::kMessage;
        r.message = message.take();
        return r;
    }
    static PhoneReply raw(std::string bytes) {
        PhoneReply r;
        r.kind = Kind::kBytes;
        r.bytes = std::move(bytes);
        return r;
    }
    static PhoneReply fail() { return PhoneReply{}; }
};

class ScriptedPhone : public ISyncTransport {
public:
    using Step = std::function<PhoneReply(ScriptedPhone& phone)>;

    explicit ScriptedPhone(PhoneIdentity identity = {}, SmlEncoding_t encoding = SML_WBXML);

    // Appends a step: it runs at the next Receive that finds no earlier step left.
    ScriptedPhone& then(Step step);

    // A new message of the phone with the next MsgID.
    PhoneMessage message();
    const PhoneIdentity& identity() const { return m_identity; }

    // Messages the engine sent, decoded, in order.
    const std::vector<SmlMessage>& sent() const { return m_sent; }
    const SmlMessage& lastSent() const { return m_sent.back(); }
    // Raw bytes of every message the engine sent.
    const std::vector<std::string>& sentBytes() const { return m_sentBytes; }
    // Sends whose bytes the codec could not decode (always 0 for a sound engine).
    int undecodable() const { return m_undecodable; }
    // "Open", "Send", "Receive", "Abort", "Close" in call order.
    const std::vector<std::string>& events() const { return m_events; }
    int count(const std::string& event) const;
    // Steps not run when the session ended.
    size_t stepsLeft() const { return m_steps.size() - m_nextStep; }

    // Fault injection.
    bool failOpen = false;
    int failSendAt = -1;              // 0-based index of the Send that fails
    std::function<void()> onOpen;     // runs inside Open
    std::function<void(int)> onSend;  // runs inside Send with its 0-based index
    // Keep only the last `historyLimit` sent messages (0 keeps all); for long sessions.
    size_t historyLimit = 0;

    // ISyncTransport.
    int Open() override;
    int Send(const uint8_t* data, uint32_t length) override;
    int Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) override;
    void Abort() override;
    void Close() override;

private:
    PhoneIdentity m_identity;
    SmlEncoding_t m_encoding;
    int m_nextMsgID = 1;
    std::vector<Step> m_steps;
    size_t m_nextStep = 0;
    std::vector<SmlMessage> m_sent;
    std::vector<std::string> m_sentBytes;
    int m_undecodable = 0;
    int m_sendIndex = 0;
    std::vector<std::string> m_events;
};

}  // namespace keelson::testing

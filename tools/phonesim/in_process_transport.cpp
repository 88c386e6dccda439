/*
 * Runs the PC's messages through a PhoneClient synchronously. Each Send clears the previous
 * answer, counts and traces the message, lets the test hook drop it, and then calls the client,
 * which may leave a reply. Receive hands that reply over once. Close and Abort both end the
 * client's unfinished session.
 */
#include "tools/phonesim/in_process_transport.h"

#include <cstring>
#include <string_view>

#include "platform/smllib/sml_trace.h"

namespace phonesim {

InProcessTransport::InProcessTransport(PhoneClient& client) : m_client(client) {}

int InProcessTransport::Open() {
    m_answer.clear();
    m_hasAnswer = false;
    return 1;
}

int InProcessTransport::Send(const uint8_t* data, uint32_t length) {
    m_answer.clear();
    m_hasAnswer = false;
    // Counted before the hook runs, so a dropped message still counts, and the hook sees 1 for the
    // first one.
    ++m_delivered;
    const std::string_view message(reinterpret_cast<const char*>(data), length);
    if (smllib::MessageTrace* trace = smllib::MessageTrace::ofProcess())
        trace->keep(smllib::TraceDirection::kFromPc, message);
    if (beforeDelivery && !beforeDelivery(m_delivered)) {
        return 0;
    }
    switch (m_client.Process(message, &m_answer)) {
        // Only kReply leaves an answer for Receive; kNoReply succeeds with nothing to receive.
        case ProcessOutcome::kReply:
            m_hasAnswer = true;
            return 1;
        case ProcessOutcome::kNoReply:
            return 1;
        case ProcessOutcome::kError:
            return 0;  // the phone could not take it: its session has failed
    }
    // Reached only for an outcome value outside the three cases above.
    return 0;
}

int InProcessTransport::Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) {
    // An answer too large for the buffer is kept rather than cut short, so a later call with a
    // bigger buffer can still take it.
    if (!m_hasAnswer || m_answer.size() > bufferSize) {
        *length = 0;
        return 0;
    }
    if (smllib::MessageTrace* trace = smllib::MessageTrace::ofProcess())
        trace->keep(smllib::TraceDirection::kFromPhone, m_answer);
    std::memcpy(buffer, m_answer.data(), m_answer.size());
    *length = static_cast<uint32_t>(m_answer.size());
    // Each answer is delivered once; a second Receive returns 0.
    m_hasAnswer = false;
    return 1;
}

void InProcessTransport::Abort() {
    m_client.Abort();
}

void InProcessTransport::Close() {
    m_answer.clear();
    m_hasAnswer = false;
    m_client.Abort();  // ends only an unfinished session; a completed one keeps its result
}

}  // namespace phonesim

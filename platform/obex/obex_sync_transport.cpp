#include "platform/obex/obex_sync_transport.h"

#include <cstring>
#include <string_view>

#include "platform/win/debug_out.h"

namespace platform::obex {

int ObexSyncTransport::fail(const platform::Status& status) {
    m_lastError = status.reason();
    platform::DebugOut("OBEX sync transport: " + m_lastError + "\n");
    return 0;
}

int ObexSyncTransport::Open() {
    m_lastError.clear();
    if (platform::Status s = m_session.Connect(kSyncMLTarget); !s)
        return fail(s);
    return 1;
}

int ObexSyncTransport::Send(const uint8_t* data, uint32_t length) {
    const std::string_view message(reinterpret_cast<const char*>(data), length);
    // An XML message starts with its declaration or root element; WBXML with its version byte.
    m_type = !message.empty() && message.front() == '<' ? kSyncMLXmlType : kSyncMLWbxmlType;
    if (platform::Status s = m_session.Put("", m_type, message); !s)
        return fail(s);
    return 1;
}

int ObexSyncTransport::Receive(uint8_t* buffer, uint32_t bufferSize, uint32_t* length) {
    *length = 0;
    std::string message;
    if (platform::Status s = m_session.Get("", m_type, bufferSize, &message); !s)
        return fail(s);
    if (message.empty())
        return fail(platform::Status::Error("the phone answered with an empty message"));
    std::memcpy(buffer, message.data(), message.size());
    *length = static_cast<uint32_t>(message.size());
    return 1;
}

void ObexSyncTransport::Abort() {
    m_session.RequestAbort();
    if (platform::Status s = m_session.Disconnect(); !s)
        (void)fail(s);  // the link may already be gone; the session is over either way
}

void ObexSyncTransport::Close() {
    if (platform::Status s = m_session.Disconnect(); !s)
        (void)fail(s);  // nothing more to do: the session has ended
}

}  // namespace platform::obex

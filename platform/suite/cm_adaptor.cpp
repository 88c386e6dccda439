#include "platform/suite/cm_adaptor.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/suite/suite_client.h"
#include "platform/win/debug_out.h"

namespace platform::suite {
namespace {

uint32_t currentPid() {
    return static_cast<uint32_t>(::getpid());
}

// Holds the phone for one Write or Read; gives it back however the call ends.
class Acquired {
public:
    Acquired(ICmPort& port, uint32_t timeoutMs) : m_port(port), m_held(port.Acquire(timeoutMs) == kSuiteOk) {}
    ~Acquired() {
        if (m_held)
            (void)m_port.Unacquire();  // a failed give-back is the host's to clean up (the port goes with us)
    }
    Acquired(const Acquired&) = delete;
    Acquired& operator=(const Acquired&) = delete;
    bool held() const { return m_held; }

private:
    ICmPort& m_port;
    bool m_held;
};

}  // namespace

CmAdaptor::CmAdaptor(CmAdaptorOptions options) : m_options(options) {
    std::unique_ptr<IConnectionManager> manager = ConnectConnectionManager();
    makeClient(manager.get());
    // The manager is released here: the client is all the adaptor keeps.
}

CmAdaptor::CmAdaptor(IConnectionManager* manager, CmAdaptorOptions options) : m_options(options) {
    makeClient(manager);
}

void CmAdaptor::makeClient(IConnectionManager* manager) {
    if (manager == nullptr) {
        DebugOut("[CmAdaptor] no connection manager\n");
        return;
    }
    if (manager->CreateClient(currentPid(), &m_client) != kSuiteOk)
        m_client.reset();
}

CmAdaptor::~CmAdaptor() {
    m_port.reset();
    m_client.reset();
}

int CmAdaptor::Bind(int32_t connectionId) {
    m_port.reset();
    if (!m_client)
        return 0;
    if (m_client->GetPort(connectionId, currentPid(), &m_port) != kSuiteOk)
        m_port.reset();
    return m_port ? 1 : 0;
}

int CmAdaptor::Write(const uint8_t* data, uint32_t length) {
    if (!m_port)
        return 0;
    Acquired acquired(*m_port, m_options.acquireTimeoutMs);
    if (!acquired.held())
        return 0;
    return m_port->Write(data, length, m_options.transferTimeoutMs) == kSuiteOk ? 1 : 0;
}

int CmAdaptor::Read(uint8_t* buffer, uint32_t length) {
    if (!m_port)
        return 0;
    Acquired acquired(*m_port, m_options.acquireTimeoutMs);
    if (!acquired.held())
        return 0;
    if (length == 0)
        return 1;
    uint32_t total = 0;
    std::vector<uint8_t> chunk;
    // Asks for what is still missing, never more, so no byte of what follows is taken from the
    // line and lost; a port that answers with more than asked still fails the read.
    while (m_port->Read(&chunk, length - total, m_options.transferTimeoutMs) == kSuiteOk) {
        if (chunk.size() > length - total)
            return 0;
        if (!chunk.empty())
            std::memcpy(buffer + total, chunk.data(), chunk.size());
        total += static_cast<uint32_t>(chunk.size());
        if (total == length)
            return 1;
    }
    return 0;
}

int CmAdaptor::GetProperty(const std::string& name, std::string* value) {
    value->clear();
    return m_port && m_port->GetProperty(name, value) == kSuiteOk ? 1 : 0;
}

int CmAdaptor::GetConnectionIds(std::vector<int32_t>* ids) {
    ids->clear();
    return m_client && m_client->GetConnectionIds(ids) == kSuiteOk ? 1 : 0;
}

int CmAdaptor::GetIdentity(int32_t connectionId, std::string* identity) {
    identity->clear();
    return m_client && m_client->GetIdentity(connectionId, identity) == kSuiteOk ? 1 : 0;
}

uint16_t PacketSizeOf(const std::string& txmtu) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(txmtu.c_str(), &end, 10);
    if (txmtu.empty() || end == txmtu.c_str())
        return 255;
    // A transmit unit beyond 16 bits is clamped, never cut to its low bits.
    return static_cast<uint16_t>(value < 255 ? 255 : value > 65535 ? 65535 : value);
}

}  // namespace platform::suite

// Our OBEX client reading a phone's answers: Connect, a Put in packets, a SyncML Get, the
// folder description by name, Disconnect, each fed from the input.
#include <cstdint>
#include <string>

#include "fuzz/obex/replay_transport.h"
#include "platform/obex/obex_session.h"
#include "platform/obex/obex_sync_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplayTransport link(data, size);
    platform::obex::ObexSession session;
    session.SetTransport(&link);
    session.SetMaxPacketSize(1024);
    platform::obex::ObexSyncTransport sync(session);
    if (sync.Open() == 0)
        return 0;
    const std::string message(3000, 'm');
    (void)sync.Send(reinterpret_cast<const uint8_t*>(message.data()), static_cast<uint32_t>(message.size()));
    uint8_t buffer[4096];
    uint32_t length = 0;
    (void)sync.Receive(buffer, sizeof buffer, &length);
    std::string info;
    (void)platform::obex::GetFolderInfo(session, &info);
    sync.Close();
    return 0;
}

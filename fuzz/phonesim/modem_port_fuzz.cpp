// The phone's modem port reading whatever a PC sends: AT command lines between OBEX packets,
// answered by the AT front, the packets passed on to the OBEX server front.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/obex/replay_transport.h"
#include "tools/phonesim/at_command_front.h"
#include "tools/phonesim/obex_server.h"

namespace {

class EchoBackend : public phonesim::IObexServerBackend {
public:
    phonesim::ProcessOutcome ProcessSyncMessage(std::string_view message, std::string* reply) override {
        *reply = std::string(message.substr(0, 2000));
        return message.empty() ? phonesim::ProcessOutcome::kError : phonesim::ProcessOutcome::kReply;
    }
    void EndSync() override {}
    bool GetNamedObject(std::string_view, std::string*) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplayTransport line(data, size);
    phonesim::AtCommandFront front(line, {});
    EchoBackend backend;
    phonesim::ObexServer server(backend, phonesim::ObexServerOptions{1024, 64 * 1024});
    (void)server.Serve(front);
    return 0;
}

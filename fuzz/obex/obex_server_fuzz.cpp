// The phone's OBEX server front reading whatever a PC sends, with a backend that echoes
// SyncML messages and has the folder description.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/obex/replay_transport.h"
#include "platform/obex/obex_protocol.h"
#include "tools/phonesim/obex_server.h"

namespace {

class EchoBackend : public phonesim::IObexServerBackend {
public:
    phonesim::ProcessOutcome ProcessSyncMessage(std::string_view message, std::string* reply) override {
        *reply = std::string(message.substr(0, 5000));
        return message.empty() ? phonesim::ProcessOutcome::kError : phonesim::ProcessOutcome::kReply;
    }
    void EndSync() override {}
    bool GetNamedObject(std::string_view name, std::string* body) override {
        if (name != platform::obex::kFolderInfoName)
            return false;
        *body = std::string(3000, 'f');
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReplayTransport link(data, size);
    EchoBackend backend;
    phonesim::ObexServer server(backend, phonesim::ObexServerOptions{1024, 64 * 1024});
    (void)server.Serve(link);
    return 0;
}

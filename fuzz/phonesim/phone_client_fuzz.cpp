// Feeds arbitrary bytes to the phone client as the PC's messages, over a fresh store for every
// input. The input is one or more messages separated by kSeparator; its first byte chooses how
// many canned messages of a real session go first (0: none, 1: the server alert, 2: the server
// alert and the PC's Alert), so that the fuzzed bytes also reach the later states of a session.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "tools/phonesim/phone_client.h"
#include "tools/phonesim/phone_store.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSeparator = "--phonesim-next--";
constexpr int kMaxMessages = 8;

constexpr const char* kHeader =
    "<SyncHdr><VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto><SessionID>1</SessionID><MsgID>%d</MsgID>"
    "<Target><LocURI>IMEI:1</LocURI></Target><Source><LocURI>http://pc/Sync</LocURI></Source></SyncHdr>";

std::string canned(int msgId, const std::string& body) {
    char header[512];
    std::snprintf(header, sizeof header, kHeader, msgId);
    return std::string("<SyncML xmlns=\"SYNCML:SYNCML1.2\">") + header + "<SyncBody>" + body +
           "<Final/></SyncBody></SyncML>";
}

const std::string& serverAlert() {
    static const std::string m = canned(1,
                                        "<Alert><CmdID>1</CmdID><Data>206</Data><Item><Target><LocURI>Inbox</LocURI>"
                                        "</Target><Source><LocURI>./Email</LocURI></Source></Item></Alert>");
    return m;
}

const std::string& pcAlert() {
    static const std::string m = canned(2,
                                        "<Alert><CmdID>2</CmdID><Data>201</Data><Item><Target><LocURI>Inbox</LocURI>"
                                        "</Target><Source><LocURI>./Email</LocURI></Source><Meta><Anchor "
                                        "xmlns=\"syncml:metinf\"><Next>A1</Next></Anchor></Meta></Item></Alert>");
    return m;
}

struct Workspace {
    Workspace() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("phonesim-fuzz-" + std::to_string(rd()) + std::to_string(rd()));
    }
    ~Workspace() {
        std::error_code ec;
        fs::remove_all(dir, ec);  // best effort
    }
    fs::path dir;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Workspace workspace;
    std::error_code ec;
    fs::remove_all(workspace.dir, ec);
    std::unique_ptr<phonesim::PhoneStore> store;
    if (!phonesim::PhoneStore::Open(workspace.dir, &store).ok() || !store->EnsureFolderPath("Inbox", nullptr).ok()) {
        return 0;
    }
    phonesim::PhoneClientOptions options;
    options.maxMsgSize = 16 * 1024;
    options.maxObjSize = 64 * 1024;
    phonesim::PhoneClient client(*store, options);
    std::string reply;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    int prefix = 0;
    if (!input.empty()) {
        prefix = static_cast<uint8_t>(input[0]) % 3;
        input.remove_prefix(1);
    }
    if (prefix >= 1) {
        (void)client.Process(serverAlert(), &reply);
    }
    if (prefix >= 2) {
        (void)client.Process(pcAlert(), &reply);
    }
    for (int i = 0; i < kMaxMessages && !input.empty(); ++i) {
        const size_t cut = input.find(kSeparator);
        (void)client.Process(input.substr(0, cut), &reply);  // any outcome will do; no crash
        if (cut == std::string_view::npos) {
            break;
        }
        input.remove_prefix(cut + kSeparator.size());
    }
    client.Abort();
    return 0;
}

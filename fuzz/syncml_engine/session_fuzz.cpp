// A phone that answers with arbitrary bytes never crashes the engine: the session completes or
// fails cleanly, and a failed session leaves every store's anchors reset.
//
// Input: the first byte chooses when the bytes arrive (even: as the phone's first message;
// odd: after a well-formed first package, so the exchange phase is reached); the rest is the
// phone's message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "syncml/engine/keelson12.h"
#include "syncml/testing/memory_storage.h"
#include "syncml/testing/scripted_phone.h"

using namespace keelson::testing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool afterInit = (data[0] & 1) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    CDeviceProfile profile;
    profile.m_nMaxMsgSize = 64 * 1024;
    profile.m_nMaxIncomingObjectSize = 1 << 20;
    ScriptedPhone phone;
    MemoryStorage store;
    store.changes.push_back(MemoryStorage::change(SYNC_CHANGELOG_ADD, "G1", 3000));
    store.luidOfGuid["G2"] = "L2";
    CKeelson12 engine;
    engine.SetDeviceProfile(&profile);
    engine.RegisterCommunicaton(&phone);
    engine.RegisterSyncItem(&store, nullptr, "./Email", "Email");
    if (afterInit) {
        phone.then([](ScriptedPhone& p) {
            PhoneMessage m = p.message();
            acknowledgeAll(p.lastSent(), m);
            m.alert(200, "./Email", "Email", "00000000T000000Z", "N1").final();
            return PhoneReply::of(m);
        });
    }
    // The same bytes answer every later Receive too, so a message that is accepted keeps the
    // session going with more of the same.
    for (int i = 0; i < 4; ++i)
        phone.then([&bytes](ScriptedPhone&) { return PhoneReply::raw(bytes); });

    const int result = engine.SyncProcess();
    if (phone.count("Close") != 1)
        std::abort();
    if (result == 0) {
        if (store.savedAnchors.empty())
            std::abort();
        const auto& last = store.savedAnchors.back();
        if (last.first != "00000000T000000Z" || last.second != "00000000T000000Z")
            std::abort();
    }
    return 0;
}

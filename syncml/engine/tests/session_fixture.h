// The fixture of the engine's session tests: one engine, one scripted phone, one or more
// in-memory stores and a result recorder, with the phone's usual packages as steps.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/win/testing/scoped_root.h"
#include "syncml/engine/keelson12.h"
#include "syncml/testing/memory_storage.h"
#include "syncml/testing/recording_result.h"
#include "syncml/testing/scripted_phone.h"

namespace keelson::testing {

inline constexpr const char* kLocalUri = "./Email";
inline constexpr const char* kRemoteUri = "Email";
inline constexpr const char* kReset = "00000000T000000Z";

// The engine with the conflict policy reachable (no part of the system sets it).
class TestableKeelson : public CKeelson12 {
public:
    using CPackageProcessor::conflictPolicy;
};

// The commands of `type` the PC sent in all its messages.
inline std::vector<const SmlCommand*> allSent(const ScriptedPhone& phone, SmlProtoElement_t type) {
    std::vector<const SmlCommand*> out;
    for (const SmlMessage& m : phone.sent()) {
        for (const SmlCommand* c : commandsOf(m, type))
            out.push_back(c);
    }
    return out;
}

// The Data code of the first Status with Cmd `cmd` the PC sent in message `index`; -1 if none.
inline int statusCode(const ScriptedPhone& phone, size_t index, const std::string& cmd) {
    if (index >= phone.sent().size())
        return -1;
    const auto statuses = statusesOf(phone.sent()[index], cmd);
    return statuses.empty() ? -1 : std::stoi(text(statuses.front()->data));
}

// A fresh engine wired as the fixture's own, for cases that each need a session of their own.
inline void wireSession(CKeelson12& engine, CDeviceProfile& profile, ScriptedPhone& phone, ISyncResult& results,
                        ISyncStorage& store) {
    engine.SetDeviceProfile(&profile);
    engine.RegisterCommunicaton(&phone);
    engine.RegisterSyncResult(&results);
    engine.RegisterSyncItem(&store, nullptr, kLocalUri, kRemoteUri);
}

class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        profile.m_strOwnCredential = "pc:secret";
        engine.SetDeviceProfile(&profile);
        engine.RegisterCommunicaton(&phone);
        engine.RegisterSyncResult(&results);
        engine.RegisterSyncItem(&store, nullptr, kLocalUri, kRemoteUri);
        engine.SetSyncType(SYNC_TWO_WAY);
    }

    // The phone's first package after the server alert: header status 212, status of the
    // server Alert, its Alert `code` with anchors, Final.
    ScriptedPhone::Step init(int code = 200, std::string last = kReset, std::string next = "20260101T000000Z") {
        return [=](ScriptedPhone& p) {
            PhoneMessage m = p.message();
            if (!p.sent().empty())
                acknowledgeAll(p.lastSent(), m);
            m.alert(code, kLocalUri, kRemoteUri, last, next).final();
            return PhoneReply::of(m);
        };
    }

    // The phone's Sync package: statuses of the PC's reply, a Sync built by `fill`, Final.
    ScriptedPhone::Step phoneSync(std::function<void(PhoneMessage&)> fill = {}, bool final = true) {
        return [=](ScriptedPhone& p) {
            PhoneMessage m = p.message();
            acknowledgeAll(p.lastSent(), m);
            m.sync(kLocalUri, kRemoteUri);
            if (fill)
                fill(m);
            m.endSync().final(final);
            return PhoneReply::of(m);
        };
    }

    // Acknowledges the PC's last message (Map of its Adds when `map`), Final when `final`.
    ScriptedPhone::Step ack(bool final = true, int code = 200, bool map = true) {
        return [=](ScriptedPhone& p) {
            PhoneMessage m = p.message();
            const std::vector<std::string> guids = acknowledgeAll(p.lastSent(), m, 212, code);
            if (map && !guids.empty()) {
                std::vector<std::pair<std::string, std::string>> pairs;
                for (const std::string& guid : guids)
                    pairs.emplace_back("L" + guid, guid);
                m.map(kLocalUri, kRemoteUri, pairs);
            }
            if (!final)
                m.alertCode(222);
            m.final(final);
            return PhoneReply::of(m);
        };
    }

    // The usual two-way session around a phone Sync filled by `fill`.
    void scriptTwoWay(std::function<void(PhoneMessage&)> fill = {}) {
        phone.then(init()).then(phoneSync(std::move(fill))).then(ack());
    }

    platform::testing::ScopedZelRoot root;
    CDeviceProfile profile;
    ScriptedPhone phone;
    MemoryStorage store;
    RecordingResult results;
    TestableKeelson engine;
};

}  // namespace keelson::testing

// PhoneObexBackend: the phone behind its OBEX server front: SyncML messages go to the phone's
// SyncML client, and the folder description "Email-Folder Info for Sync" comes from its store.
//
// Ownership: borrows the client and the store, which must outlive the backend.
// Threads: the serving thread only.
#pragma once

#include <string>
#include <string_view>

#include "tools/phonesim/obex_server.h"
#include "tools/phonesim/phone_client.h"
#include "tools/phonesim/phone_store.h"

namespace phonesim {

class PhoneObexBackend : public IObexServerBackend {
public:
    PhoneObexBackend(PhoneClient& client, const PhoneStore& store) : m_client(client), m_store(store) {}

    ProcessOutcome ProcessSyncMessage(std::string_view message, std::string* reply) override {
        return m_client.Process(message, reply);
    }
    // Ends only an unfinished session; a completed one keeps its result.
    void EndSync() override { m_client.Abort(); }
    bool GetNamedObject(std::string_view name, std::string* body) override;

private:
    PhoneClient& m_client;      // borrowed; outlives the backend
    const PhoneStore& m_store;  // borrowed; outlives the backend
};

}  // namespace phonesim

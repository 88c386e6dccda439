// A phone's SyncML side for the OBEX server fuzz targets: it echoes (the start of) every SyncML
// message and, when asked to, has the folder description.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/obex/obex_protocol.h"
#include "tools/phonesim/obex_server.h"

class EchoBackend : public phonesim::IObexServerBackend {
public:
    // Echoes at most `echoBytes` of each message; `folderInfoBytes` 0: no folder description.
    EchoBackend(size_t echoBytes, size_t folderInfoBytes)
        : m_echoBytes(echoBytes), m_folderInfoBytes(folderInfoBytes) {}

    phonesim::ProcessOutcome ProcessSyncMessage(std::string_view message, std::string* reply) override {
        *reply = std::string(message.substr(0, m_echoBytes));
        return message.empty() ? phonesim::ProcessOutcome::kError : phonesim::ProcessOutcome::kReply;
    }
    void EndSync() override {}
    bool GetNamedObject(std::string_view name, std::string* body) override {
        if (m_folderInfoBytes == 0 || name != platform::obex::kFolderInfoName)
            return false;
        *body = std::string(m_folderInfoBytes, 'f');
        return true;
    }

private:
    size_t m_echoBytes;
    size_t m_folderInfoBytes;
};

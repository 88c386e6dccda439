// SmlInstance: one toolkit instance - its callbacks and user data, the outgoing message being
// built in its workspace, and the incoming bytes with the decoded message being processed.
// The C calls of sml_toolkit.h look instances up and forward to them.
//
// Not thread-safe: one thread at a time per instance.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/smllib/doc_writer.h"
#include "platform/smllib/model_writer.h"
#include "platform/smllib/sml_message.h"
#include "platform/smllib/sml_toolkit.h"

namespace smllib {

class SmlInstance {
public:
    SmlInstance(InstanceID_t id, const SmlCallbacks_t& callbacks, const SmlInstanceOptions_t& options,
                VoidPtr_t userData);

    void setCallbacks(const SmlCallbacks_t& callbacks) { m_callbacks = callbacks; }
    void setUserData(VoidPtr_t userData) { m_userData = userData; }
    VoidPtr_t userData() const { return m_userData; }
    void setEncoding(SmlEncoding_t encoding) { m_encoding = encoding; }
    MemSize_t workspaceSize() const { return m_workspaceSize; }

    [[nodiscard]] Ret_t startMessage(const SmlSyncHdr_t* hdr, SmlVersion_t version);
    [[nodiscard]] Ret_t endMessage(bool final);
    [[nodiscard]] Ret_t command(SmlProtoElement_t type, const void* element);
    [[nodiscard]] Ret_t startGroup(SmlProtoElement_t type, const void* element);
    [[nodiscard]] Ret_t endGroup(SmlProtoElement_t startType);
    MemSize_t outgoingSize() const;

    [[nodiscard]] Ret_t lockReadBuffer(MemPtr_t* position, MemSize_t* usedSize);
    [[nodiscard]] Ret_t unlockReadBuffer(MemSize_t processedBytes);
    [[nodiscard]] Ret_t lockWriteBuffer(MemPtr_t* position, MemSize_t* freeSize);
    [[nodiscard]] Ret_t unlockWriteBuffer(MemSize_t writtenBytes);
    [[nodiscard]] Ret_t processData(SmlProcessMode_t mode);

private:
    enum class OutState { kIdle, kBuilding, kReadable };
    enum class EventKind { kStartMessage, kCommand, kGroupEnd, kEndMessage };
    struct Event {
        EventKind kind;
        SmlProtoElement_t type;
        SmlCommand* command;  // borrowed from m_incoming; null for message start/end
    };

    // Bytes kept free for what closes the message (open groups, Final, SyncBody, SyncML).
    MemSize_t closingReserve() const;
    [[nodiscard]] Ret_t appendChecked(const std::function<Ret_t()>& write);
    [[nodiscard]] Ret_t decodeIncoming();
    void flatten(std::vector<SmlCommand>& commands);
    [[nodiscard]] Ret_t runEvent(Event& event);
    void dropIncoming();

    InstanceID_t m_id;
    SmlCallbacks_t m_callbacks;
    VoidPtr_t m_userData;
    SmlEncoding_t m_encoding;
    MemSize_t m_workspaceSize;

    // Outgoing.
    OutState m_outState = OutState::kIdle;
    std::unique_ptr<DocWriter> m_writer;
    std::unique_ptr<ModelWriter> m_modelWriter;
    std::vector<SmlProtoElement_t> m_openGroups;
    size_t m_readOffset = 0;  // bytes of the finished message already consumed
    bool m_readLocked = false;

    // Incoming.
    std::vector<unsigned char> m_in;  // workspace for incoming bytes
    size_t m_inUsed = 0;
    bool m_writeLocked = false;
    SmlMessage m_incoming;
    std::vector<Event> m_events;
    size_t m_nextEvent = 0;
};

}  // namespace smllib

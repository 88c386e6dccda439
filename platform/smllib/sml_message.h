// SmlMessage: one whole SyncML message as the element model - the SyncHdr, the commands of
// the SyncBody in message order, and the Final flag. The plain codec (sml_codec.h) decodes
// bytes into it and encodes it back; the toolkit's smlProcessData walks it to run the
// callbacks.
//
// Ownership: the message owns its header and every command element (and, through them, all
// their children); the destructor releases them. Move-only. Not thread-safe.
#pragma once

#include <vector>

#include "platform/smllib/sml_elements.h"

// One command of a SyncBody. Sync, Atomic and Sequence hold their inner commands in
// `children`; every other command has none.
struct SmlCommand {
    SmlProtoElement_t type = SML_PE_UNDEF;  // SML_PE_ADD, ..., SML_PE_SYNC_START for a Sync
    void* element = nullptr;                // owned by the message; e.g. SmlAddPtr_t
    std::vector<SmlCommand> children;
};

class SmlMessage {
public:
    SmlMessage() = default;
    ~SmlMessage();
    SmlMessage(SmlMessage&& other) noexcept;
    SmlMessage& operator=(SmlMessage&& other) noexcept;
    SmlMessage(const SmlMessage&) = delete;
    SmlMessage& operator=(const SmlMessage&) = delete;

    // Releases the header and every command, leaving an empty message.
    void clear();
    // Appends a command to the body (or to `into`, a Sync/Atomic/Sequence of this message),
    // taking ownership of element. Returns the stored command.
    SmlCommand& add(SmlProtoElement_t type, void* element, SmlCommand* into = nullptr);

    SmlSyncHdrPtr_t header = nullptr;  // owned
    std::vector<SmlCommand> body;
    bool final = false;
};

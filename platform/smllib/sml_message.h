// SmlMessage: one whole SyncML message as the element model - the SyncHdr, the commands of
// the SyncBody in message order, and the Final flag. The plain codec (sml_codec.h) decodes
// bytes into it and encodes it back; the toolkit's smlProcessData walks it to run the
// callbacks.
//
// Ownership: the message owns its header and every command element (and, through them, all
// their children); the destructor releases them. Move-only. Not thread-safe.
#pragma once

#include <type_traits>
#include <vector>

#include "platform/smllib/sml_elements.h"

namespace smllib {

// Whether an element of kind `type` is a T: the one place that ties each element structure to
// the kinds that carry it (Add, Copy, Delete, Replace and Move share SmlGenericCmd_t; Get and
// Put SmlGetPut_t; Atomic and Sequence SmlAtomic_t).
template <typename T>
constexpr bool elementIs(SmlProtoElement_t type) {
    using E = std::remove_const_t<T>;
    if constexpr (std::is_same_v<E, SmlGenericCmd_t>) {
        return type == SML_PE_ADD || type == SML_PE_COPY || type == SML_PE_DELETE || type == SML_PE_REPLACE ||
               type == SML_PE_MOVE;
    } else if constexpr (std::is_same_v<E, SmlAlert_t>) {
        return type == SML_PE_ALERT;
    } else if constexpr (std::is_same_v<E, SmlStatus_t>) {
        return type == SML_PE_STATUS;
    } else if constexpr (std::is_same_v<E, SmlResults_t>) {
        return type == SML_PE_RESULTS;
    } else if constexpr (std::is_same_v<E, SmlGetPut_t>) {
        return type == SML_PE_GET || type == SML_PE_PUT;
    } else if constexpr (std::is_same_v<E, SmlMap_t>) {
        return type == SML_PE_MAP;
    } else if constexpr (std::is_same_v<E, SmlExec_t>) {
        return type == SML_PE_EXEC;
    } else if constexpr (std::is_same_v<E, SmlSearch_t>) {
        return type == SML_PE_SEARCH;
    } else if constexpr (std::is_same_v<E, SmlSync_t>) {
        return type == SML_PE_SYNC_START;
    } else if constexpr (std::is_same_v<E, SmlAtomic_t>) {
        return type == SML_PE_ATOMIC_START || type == SML_PE_SEQUENCE_START;
    } else if constexpr (std::is_same_v<E, SmlSyncHdr_t>) {
        return type == SML_PE_HEADER;
    } else {
        static_assert(!sizeof(E), "not an element structure of a command");
        return false;
    }
}

}  // namespace smllib

// One command of a SyncBody. Sync, Atomic and Sequence hold their inner commands in
// `children`; every other command has none.
struct SmlCommand {
    SmlProtoElement_t type = SML_PE_UNDEF;  // SML_PE_ADD, ..., SML_PE_SYNC_START for a Sync
    void* element = nullptr;                // owned by the message; read it through as<T>()
    std::vector<SmlCommand> children;

    // The element as a T when `type` carries a T (smllib::elementIs), else null: a mismatch
    // between the kind and the structure asked for reads as "not this command", never as a
    // wrong cast. Borrowed: lives as long as the command.
    template <typename T>
    T* as() {
        return smllib::elementIs<T>(type) ? static_cast<T*>(element) : nullptr;
    }
    template <typename T>
    const T* as() const {
        return smllib::elementIs<T>(type) ? static_cast<const T*>(element) : nullptr;
    }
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

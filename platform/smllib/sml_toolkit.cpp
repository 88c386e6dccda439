/*
 * Provides the C entry points of the toolkit on top of SmlInstance objects kept in one
 * process-wide, mutex-guarded table. smlInit must come first and adds to a workspace budget;
 * smlInitInstance takes an instance's workspace out of that budget and places it in a free slot
 * whose index becomes its id, and smlTerminateInstance puts it back. Every per-instance call
 * resolves the id through withInstance, which returns an error code for a missing toolkit or
 * instance and otherwise forwards to the instance. The last smlTerminate is refused while any
 * instance is still alive.
 */
#include "platform/smllib/sml_toolkit.h"

#include <array>
#include <memory>
#include <mutex>

#include "platform/smllib/sml_instance.h"

using smllib::SmlInstance;

namespace {

// Instance ids are slot indexes, so valid ids are 0 to 15.
constexpr size_t kMaxInstances = 16;

// The toolkit's global state: nesting count of smlInit, the workspace budget and the instance
// slots. Guarded by mutex; an instance itself is used by one thread at a time.
struct Toolkit {
    std::mutex mutex;
    // Counts nested smlInit calls; the toolkit counts as initialized while it is above zero.
    int initCount = 0;
    // Each smlInit adds its amount, so two inits of 1000 bytes allow 2000 bytes of instance
    // workspace in all.
    MemSize_t budget = 0;  // workspace bytes still available to new instances
    std::array<std::unique_ptr<SmlInstance>, kMaxInstances> instances;
};

Toolkit& toolkit() {
    // A function-local static, so the state is built on first use.
    static Toolkit instance;
    return instance;
}

// The live instance with this id, or null.
SmlInstance* find(InstanceID_t id) {
    Toolkit& tk = toolkit();
    std::lock_guard lock(tk.mutex);
    // With the toolkit down, every id misses, even one whose slot is still filled.
    if (tk.initCount == 0 || id >= kMaxInstances)
        return nullptr;
    // A free slot yields null here, the same as an out-of-range id.
    return tk.instances[id].get();
}

template <typename Call>
Ret_t withInstance(InstanceID_t id, Call call) {
    // The table lock is held only inside find, so the call below runs without it.
    SmlInstance* instance = find(id);
    if (instance == nullptr) {
        // Splits the miss into two codes: no smlInit at all, or an id that names no live instance.
        return toolkit().initCount == 0 ? SML_ERR_NOT_INITIALIZED : SML_ERR_WRONG_USAGE;
    }
    return call(*instance);
}

}  // namespace

Ret_t smlInit(SmlOptionsPtr_t options) {
    // A null options struct or a budget of zero or less is rejected before any state changes.
    if (options == nullptr || options->maxWorkspaceAvailMem <= 0)
        return SML_ERR_WRONG_PARAM;
    Toolkit& tk = toolkit();
    std::lock_guard lock(tk.mutex);
    ++tk.initCount;
    tk.budget += options->maxWorkspaceAvailMem;
    return SML_ERR_OK;
}

Ret_t smlTerminate() {
    Toolkit& tk = toolkit();
    std::lock_guard lock(tk.mutex);
    if (tk.initCount == 0)
        return SML_ERR_NOT_INITIALIZED;
    // Only the last terminate resets the state, and only when no instance is left; otherwise it
    // fails without lowering the count.
    if (tk.initCount == 1) {
        for (const auto& instance : tk.instances) {
            if (instance != nullptr)
                return SML_ERR_WRONG_USAGE;
        }
        // The budget returns to zero with the last terminate, so a later smlInit starts from its
        // own amount alone.
        tk.budget = 0;
    }
    --tk.initCount;
    return SML_ERR_OK;
}

Ret_t smlInitInstance(SmlCallbacksPtr_t callbacks, SmlInstanceOptionsPtr_t options, VoidPtr_t userData,
                      InstanceID_t* id) {
    // Every later failure leaves *id at kSmlNoInstance, so a caller can tell there is no instance
    // to end.
    if (id == nullptr)
        return SML_ERR_WRONG_PARAM;
    *id = kSmlNoInstance;
    // Checks that need no shared state run before the lock is taken.
    if (callbacks == nullptr || options == nullptr || options->workspaceSize <= 0) {
        return SML_ERR_WRONG_PARAM;
    }
    if (options->encoding != SML_WBXML && options->encoding != SML_XML) {
        return SML_ERR_UNSUPPORTED;
    }
    Toolkit& tk = toolkit();
    std::lock_guard lock(tk.mutex);
    if (tk.initCount == 0)
        return SML_ERR_NOT_INITIALIZED;
    // The whole workspace must fit in the remaining budget; no partial grant is made.
    if (options->workspaceSize > tk.budget)
        return SML_ERR_NOT_ENOUGH_SPACE;
    // Takes the lowest free slot, so ids freed by smlTerminateInstance are handed out again.
    for (size_t slot = 0; slot < kMaxInstances; ++slot) {
        if (tk.instances[slot] != nullptr)
            continue;
        const auto newId = static_cast<InstanceID_t>(slot);
        try {
            // A bad_alloc here leaves the slot empty and the budget untouched.
            tk.instances[slot] = std::make_unique<SmlInstance>(newId, *callbacks, *options, userData);
        } catch (const std::bad_alloc&) {
            return SML_ERR_NOT_ENOUGH_SPACE;
        }
        // The budget is lowered only after the instance exists.
        tk.budget -= options->workspaceSize;
        *id = newId;
        return SML_ERR_OK;
    }
    return SML_ERR_TOO_MANY_INSTANCES;
}

Ret_t smlTerminateInstance(InstanceID_t id) {
    Toolkit& tk = toolkit();
    std::lock_guard lock(tk.mutex);
    if (tk.initCount == 0)
        return SML_ERR_NOT_INITIALIZED;
    if (id >= kMaxInstances || tk.instances[id] == nullptr)
        return SML_ERR_WRONG_USAGE;
    // The instance's workspace size is added back before it is destroyed, since it cannot be read
    // afterwards.
    tk.budget += tk.instances[id]->workspaceSize();
    tk.instances[id].reset();
    return SML_ERR_OK;
}

Ret_t smlSetCallbacks(InstanceID_t id, SmlCallbacksPtr_t callbacks) {
    if (callbacks == nullptr)
        return SML_ERR_WRONG_PARAM;
    return withInstance(id, [&](SmlInstance& i) {
        i.setCallbacks(*callbacks);
        return SML_ERR_OK;
    });
}

Ret_t smlSetUserData(InstanceID_t id, VoidPtr_t userData) {
    return withInstance(id, [&](SmlInstance& i) {
        i.setUserData(userData);
        return SML_ERR_OK;
    });
}

Ret_t smlGetUserData(InstanceID_t id, VoidPtr_t* userData) {
    if (userData == nullptr)
        return SML_ERR_WRONG_PARAM;
    return withInstance(id, [&](SmlInstance& i) {
        *userData = i.userData();
        return SML_ERR_OK;
    });
}

Ret_t smlSetEncoding(InstanceID_t id, SmlEncoding_t encoding) {
    if (encoding != SML_WBXML && encoding != SML_XML)
        return SML_ERR_UNSUPPORTED;
    return withInstance(id, [&](SmlInstance& i) {
        i.setEncoding(encoding);
        return SML_ERR_OK;
    });
}

Ret_t smlStartMessageExt(InstanceID_t id, SmlSyncHdrPtr_t hdr, SmlVersion_t version) {
    return withInstance(id, [&](SmlInstance& i) { return i.startMessage(hdr, version); });
}

Ret_t smlStartMessage(InstanceID_t id, SmlSyncHdrPtr_t hdr) {
    if (hdr == nullptr)
        return SML_ERR_WRONG_PARAM;
    // A header whose version text is "1.1" selects SyncML 1.1; anything else, a missing version
    // included, selects 1.2.
    const bool v11 =
        hdr->version != nullptr && smlLibStrcmp(static_cast<const char*>(hdr->version->content), "1.1") == 0;
    return smlStartMessageExt(id, hdr, v11 ? SML_VERS_1_1 : SML_VERS_1_2);
}

Ret_t smlEndMessage(InstanceID_t id, Boolean_t final) {
    return withInstance(id, [&](SmlInstance& i) { return i.endMessage(final != 0); });
}

Ret_t smlStartSync(InstanceID_t id, SmlSyncPtr_t sync) {
    // Start and end of a group share one element kind, so each end call names the kind of group it
    // closes.
    return withInstance(id, [&](SmlInstance& i) { return i.startGroup(SML_PE_SYNC_START, sync); });
}
Ret_t smlEndSync(InstanceID_t id) {
    return withInstance(id, [&](SmlInstance& i) { return i.endGroup(SML_PE_SYNC_START); });
}
Ret_t smlStartAtomic(InstanceID_t id, SmlAtomicPtr_t atomic) {
    return withInstance(id, [&](SmlInstance& i) { return i.startGroup(SML_PE_ATOMIC_START, atomic); });
}
Ret_t smlEndAtomic(InstanceID_t id) {
    return withInstance(id, [&](SmlInstance& i) { return i.endGroup(SML_PE_ATOMIC_START); });
}
Ret_t smlStartSequence(InstanceID_t id, SmlSequencePtr_t sequence) {
    return withInstance(id, [&](SmlInstance& i) { return i.startGroup(SML_PE_SEQUENCE_START, sequence); });
}
Ret_t smlEndSequence(InstanceID_t id) {
    return withInstance(id, [&](SmlInstance& i) { return i.endGroup(SML_PE_SEQUENCE_START); });
}

namespace {
// Each command entry point below forwards here with its element kind and element, untouched.
Ret_t commandCall(InstanceID_t id, SmlProtoElement_t type, const void* element) {
    return withInstance(id, [&](SmlInstance& i) { return i.command(type, element); });
}
}  // namespace

Ret_t smlAddCmd(InstanceID_t id, SmlAddPtr_t add) {
    return commandCall(id, SML_PE_ADD, add);
}
Ret_t smlAlertCmd(InstanceID_t id, SmlAlertPtr_t alert) {
    return commandCall(id, SML_PE_ALERT, alert);
}
Ret_t smlDeleteCmd(InstanceID_t id, SmlDeletePtr_t del) {
    return commandCall(id, SML_PE_DELETE, del);
}
Ret_t smlGetCmd(InstanceID_t id, SmlGetPtr_t get) {
    return commandCall(id, SML_PE_GET, get);
}
Ret_t smlPutCmd(InstanceID_t id, SmlPutPtr_t put) {
    return commandCall(id, SML_PE_PUT, put);
}
Ret_t smlMapCmd(InstanceID_t id, SmlMapPtr_t map) {
    return commandCall(id, SML_PE_MAP, map);
}
Ret_t smlResultsCmd(InstanceID_t id, SmlResultsPtr_t results) {
    return commandCall(id, SML_PE_RESULTS, results);
}
Ret_t smlStatusCmd(InstanceID_t id, SmlStatusPtr_t status) {
    return commandCall(id, SML_PE_STATUS, status);
}
Ret_t smlReplaceCmd(InstanceID_t id, SmlReplacePtr_t replace) {
    return commandCall(id, SML_PE_REPLACE, replace);
}
Ret_t smlCopyCmd(InstanceID_t id, SmlCopyPtr_t copy) {
    return commandCall(id, SML_PE_COPY, copy);
}
Ret_t smlMoveCmd(InstanceID_t id, SmlMovePtr_t move) {
    return commandCall(id, SML_PE_MOVE, move);
}
Ret_t smlExecCmd(InstanceID_t id, SmlExecPtr_t exec) {
    return commandCall(id, SML_PE_EXEC, exec);
}

Ret_t smlGetOutgoingMessageSize(InstanceID_t id, MemSize_t* size) {
    if (size == nullptr)
        return SML_ERR_WRONG_PARAM;
    return withInstance(id, [&](SmlInstance& i) {
        *size = i.outgoingSize();
        return SML_ERR_OK;
    });
}

// The buffer calls only forward; how locks must pair is decided by the instance.
Ret_t smlLockReadBuffer(InstanceID_t id, MemPtr_t* position, MemSize_t* usedSize) {
    return withInstance(id, [&](SmlInstance& i) { return i.lockReadBuffer(position, usedSize); });
}
Ret_t smlUnlockReadBuffer(InstanceID_t id, MemSize_t processedBytes) {
    return withInstance(id, [&](SmlInstance& i) { return i.unlockReadBuffer(processedBytes); });
}
Ret_t smlLockWriteBuffer(InstanceID_t id, MemPtr_t* position, MemSize_t* freeSize) {
    return withInstance(id, [&](SmlInstance& i) { return i.lockWriteBuffer(position, freeSize); });
}
Ret_t smlUnlockWriteBuffer(InstanceID_t id, MemSize_t writtenBytes) {
    return withInstance(id, [&](SmlInstance& i) { return i.unlockWriteBuffer(writtenBytes); });
}
Ret_t smlProcessData(InstanceID_t id, SmlProcessMode_t mode) {
    return withInstance(id, [&](SmlInstance& i) { return i.processData(mode); });
}

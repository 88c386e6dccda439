/*
 * Implements one toolkit instance as an outgoing half and an incoming half that share only the
 * callbacks, user data and workspace size. Outgoing, startMessage creates an XML or WBXML writer
 * with a ModelWriter over it. command, startGroup and endGroup then append through appendChecked,
 * endMessage makes the bytes readable, and the lock/unlock read calls drain them until the
 * instance is idle again. Incoming, the lock/unlock write calls fill m_in. processData then
 * decodes m_in into m_incoming, flattens its command tree into m_events and runs each event
 * against the callbacks, handing each element's ownership to the callback.
 */
#include "platform/smllib/sml_instance.h"

#include <cstring>

#include "platform/smllib/wbxml_writer.h"
#include "platform/smllib/xml_writer.h"

namespace smllib {

// The incoming workspace is allocated at its full size here, but the outgoing writers exist only
// between startMessage and the final read.
SmlInstance::SmlInstance(InstanceID_t id, const SmlCallbacks_t& callbacks, const SmlInstanceOptions_t& options,
                         VoidPtr_t userData)
    : m_id(id),
      m_callbacks(callbacks),
      m_userData(userData),
      m_encoding(options.encoding),
      m_workspaceSize(options.workspaceSize),
      m_in(static_cast<size_t>(options.workspaceSize)) {}

// ---------------------------------------------------------------- outgoing

MemSize_t SmlInstance::closingReserve() const {
    // XML needs the most: "<Final/></SyncBody></SyncML>" and one "</Sequence>" per open group.
    return 32 + 12 * static_cast<MemSize_t>(m_openGroups.size());
}

// While a message is still being built, this counts the partial message too, so it grows with
// every accepted command.
MemSize_t SmlInstance::outgoingSize() const {
    if (m_writer == nullptr || m_outState == OutState::kIdle)
        return 0;
    return static_cast<MemSize_t>(m_writer->bytes().size() - m_readOffset);
}

Ret_t SmlInstance::startMessage(const SmlSyncHdr_t* hdr, SmlVersion_t version) {
    if (hdr == nullptr)
        return SML_ERR_WRONG_PARAM;
    // A new message is refused while incoming bytes wait in m_in or either buffer is locked.
    if (m_outState != OutState::kIdle || m_inUsed != 0 || m_readLocked || m_writeLocked) {
        return SML_ERR_INVALID_STATE;
    }
    if (version != SML_VERS_1_1 && version != SML_VERS_1_2)
        return SML_ERR_UNSUPPORTED;
    if (m_encoding == SML_XML) {
        m_writer = std::make_unique<XmlWriter>();
    } else if (m_encoding == SML_WBXML) {
        m_writer = std::make_unique<WbxmlWriter>();
    } else {
        return SML_ERR_UNSUPPORTED;
    }
    // With capacity for the whole workspace, a message that stays within it is built without the
    // vector reallocating.
    m_writer->bytes().reserve(static_cast<size_t>(m_workspaceSize));
    m_modelWriter = std::make_unique<ModelWriter>(*m_writer, m_encoding);
    m_openGroups.clear();
    m_readOffset = 0;
    const Ret_t result = m_modelWriter->beginMessage(*hdr, version == SML_VERS_1_1);
    // The header must leave the closing reserve free: with a 4000-byte workspace and no open
    // groups it may take at most 3968 bytes. On failure both writers are dropped, so the instance
    // stays idle.
    if (result != SML_ERR_OK || static_cast<MemSize_t>(m_writer->bytes().size()) > m_workspaceSize - closingReserve()) {
        m_writer.reset();
        m_modelWriter.reset();
        return result != SML_ERR_OK ? result : SML_ERR_WORKSPACE_FULL;
    }
    m_outState = OutState::kBuilding;
    return SML_ERR_OK;
}

// Runs one write and keeps it only if it succeeded and the closing reserve is still free.
// Otherwise it rewinds the bytes to the mark taken before the write.
Ret_t SmlInstance::appendChecked(const std::function<Ret_t()>& write) {
    if (m_outState != OutState::kBuilding)
        return SML_ERR_INVALID_STATE;
    const DocWriter::Mark mark = m_writer->mark();
    Ret_t result = write();
    if (result == SML_ERR_OK && static_cast<MemSize_t>(m_writer->bytes().size()) > m_workspaceSize - closingReserve()) {
        result = SML_ERR_WORKSPACE_FULL;
    }
    if (result != SML_ERR_OK) {
        // A command the encoding cannot carry (or that does not fit) leaves the message as it
        // was, so the caller may go on with the next one.
        m_writer->rollback(mark);
        m_modelWriter->forgetFailure();
    }
    return result;
}

Ret_t SmlInstance::command(SmlProtoElement_t type, const void* element) {
    if (element == nullptr)
        return SML_ERR_WRONG_PARAM;
    return appendChecked([&] { return m_modelWriter->command(type, element); });
}

Ret_t SmlInstance::startGroup(SmlProtoElement_t type, const void* element) {
    if (element == nullptr)
        return SML_ERR_WRONG_PARAM;
    // A Sync holds no Sync; the reserve below already counts the group being opened.
    if (type == SML_PE_SYNC_START) {
        // Only one Sync may be open at any depth, so a Sync inside an Atomic inside a Sync is
        // refused as well.
        for (SmlProtoElement_t open : m_openGroups) {
            if (open == SML_PE_SYNC_START)
                return SML_ERR_INVALID_STATE;
        }
    }
    // The group is pushed before writing so that closingReserve counts it: with one group already
    // open, the reserve becomes 32 + 2 * 12 = 56 bytes.
    m_openGroups.push_back(type);
    const Ret_t result = appendChecked([&] { return m_modelWriter->beginGroup(type, element); });
    // The pop keeps m_openGroups in step with the bytes after appendChecked has rolled them back.
    if (result != SML_ERR_OK)
        m_openGroups.pop_back();
    return result;
}

Ret_t SmlInstance::endGroup(SmlProtoElement_t startType) {
    if (m_outState != OutState::kBuilding)
        return SML_ERR_INVALID_STATE;
    // Groups close innermost first, and startType must name the group opened last.
    if (m_openGroups.empty() || m_openGroups.back() != startType)
        return SML_ERR_INVALID_STATE;
    // The closing bytes were reserved when the group was opened.
    const Ret_t result = m_modelWriter->endGroup();
    // A close that fails leaves the group counted as open, so endMessage still refuses.
    if (result == SML_ERR_OK)
        m_openGroups.pop_back();
    return result;
}

Ret_t SmlInstance::endMessage(bool final) {
    if (m_outState != OutState::kBuilding)
        return SML_ERR_INVALID_STATE;
    // Every group must be closed before the message ends; endMessage does not close them itself.
    if (!m_openGroups.empty())
        return SML_ERR_INVALID_STATE;
    const Ret_t result = m_modelWriter->endMessage(final);
    if (result != SML_ERR_OK)
        return result;
    if (static_cast<MemSize_t>(m_writer->bytes().size()) > m_workspaceSize) {
        return SML_ERR_WORKSPACE_FULL;  // cannot happen: the reserve covers the closing bytes
    }
    // Once readable, appendChecked and endGroup refuse, and only the read calls move the message
    // on.
    m_outState = OutState::kReadable;
    return SML_ERR_OK;
}

Ret_t SmlInstance::lockReadBuffer(MemPtr_t* position, MemSize_t* usedSize) {
    if (position == nullptr || usedSize == nullptr)
        return SML_ERR_WRONG_PARAM;
    if (m_readLocked)
        return SML_ERR_BUFFER_LOCKED;
    // Locking with no message yields null and zero rather than an error. While building, the
    // partial message is exposed from the read offset.
    if (m_writer == nullptr || m_outState == OutState::kIdle) {
        *position = nullptr;
        *usedSize = 0;
    } else {
        *position = reinterpret_cast<MemPtr_t>(m_writer->bytes().data()) + m_readOffset;
        *usedSize = outgoingSize();
    }
    m_readLocked = true;
    return SML_ERR_OK;
}

Ret_t SmlInstance::unlockReadBuffer(MemSize_t processedBytes) {
    if (!m_readLocked)
        return SML_ERR_INVALID_STATE;
    // The lock is released even when the count below is refused.
    m_readLocked = false;
    if (processedBytes < 0 || processedBytes > outgoingSize())
        return SML_ERR_WRONG_PARAM;
    m_readOffset += static_cast<size_t>(processedBytes);
    // Only a finished message that is fully read returns the instance to idle. For example, a
    // 500-byte message read as 300 then 200 bytes frees the writers on the second unlock. Bytes
    // consumed while building only advance the offset.
    if (m_outState == OutState::kReadable && outgoingSize() == 0) {
        m_outState = OutState::kIdle;
        m_writer.reset();
        m_modelWriter.reset();
        m_readOffset = 0;
    }
    return SML_ERR_OK;
}

// ---------------------------------------------------------------- incoming

Ret_t SmlInstance::lockWriteBuffer(MemPtr_t* position, MemSize_t* freeSize) {
    // The free tail after the bytes already written is handed out, so several lock/unlock rounds
    // append to one incoming message.
    if (position == nullptr || freeSize == nullptr)
        return SML_ERR_WRONG_PARAM;
    if (m_writeLocked)
        return SML_ERR_BUFFER_LOCKED;
    *position = m_in.data() + m_inUsed;
    *freeSize = static_cast<MemSize_t>(m_in.size() - m_inUsed);
    m_writeLocked = true;
    return SML_ERR_OK;
}

Ret_t SmlInstance::unlockWriteBuffer(MemSize_t writtenBytes) {
    if (!m_writeLocked)
        return SML_ERR_INVALID_STATE;
    m_writeLocked = false;
    // A refused count still releases the lock; zero is accepted and adds nothing.
    if (writtenBytes < 0 || static_cast<size_t>(writtenBytes) > m_in.size() - m_inUsed) {
        return SML_ERR_WRONG_PARAM;
    }
    m_inUsed += static_cast<size_t>(writtenBytes);
    return SML_ERR_OK;
}

// Turns the command tree into the order the callbacks see: each command, and for Sync, Atomic and
// Sequence their children and then a group-end event carrying the opening type. For example,
// Sync{Add, Delete} gives Sync, Add, Delete, end of Sync.
void SmlInstance::flatten(std::vector<SmlCommand>& commands) {
    for (SmlCommand& command : commands) {
        // The pointer points into m_incoming's vectors, which are not resized after decoding, so
        // it stays valid until dropIncoming.
        m_events.push_back(Event{EventKind::kCommand, command.type, &command});
        const bool group = command.type == SML_PE_SYNC_START || command.type == SML_PE_ATOMIC_START ||
                           command.type == SML_PE_SEQUENCE_START;
        if (group) {
            flatten(command.children);
            m_events.push_back(Event{EventKind::kGroupEnd, command.type, nullptr});
        }
    }
}

// The decoded message and the events are dropped together because the events point into it. This
// also releases any elements that no callback took.
void SmlInstance::dropIncoming() {
    m_incoming.clear();
    m_events.clear();
    m_nextEvent = 0;
}

Ret_t SmlInstance::decodeIncoming() {
    dropIncoming();
    const std::string_view bytes(reinterpret_cast<const char*>(m_in.data()), m_inUsed);
    const Ret_t result = smlDecodeMessage(bytes, m_incoming);
    m_inUsed = 0;  // the bytes are consumed whether or not they made a message
    if (result != SML_ERR_OK) {
        if (m_callbacks.handleErrorFunc != nullptr) {
            // The decode error is what the caller gets; the handler only learns of it.
            (void)m_callbacks.handleErrorFunc(m_id, m_userData);
        }
        return result;
    }
    // The header sits outside the body, so the start and end events are added around the flattened
    // commands.
    m_events.push_back(Event{EventKind::kStartMessage, SML_PE_HEADER, nullptr});
    flatten(m_incoming.body);
    m_events.push_back(Event{EventKind::kEndMessage, SML_PE_FINAL, nullptr});
    return SML_ERR_OK;
}

namespace {

// Hands the element to a callback: the callback owns it from now on. With no callback the
// element is released here.
template <typename Fn, typename T>
Ret_t deliver(Fn fn, InstanceID_t id, VoidPtr_t user, SmlCommand& command) {
    // The kind is checked through as<>, so an element whose structure does not match its kind is
    // released like one with no callback.
    T typed = fn != nullptr ? command.as<std::remove_pointer_t<T>>() : nullptr;
    void* element = command.element;
    // The command gives up the element before the callback runs, so dropIncoming never frees what
    // the callback now owns.
    command.element = nullptr;
    if (typed == nullptr) {
        smlFreeProtoElement(element);
        return SML_ERR_OK;
    }
    return fn(id, user, typed);
}

}  // namespace

Ret_t SmlInstance::runEvent(Event& event) {
    const SmlCallbacks_t& cb = m_callbacks;
    switch (event.kind) {
        case EventKind::kStartMessage: {
            SmlSyncHdrPtr_t hdr = m_incoming.header;
            // The header is cleared in m_incoming before it is handed over or freed, so clear()
            // does not free it a second time.
            m_incoming.header = nullptr;
            if (cb.startMessageFunc == nullptr) {
                smlFreeSyncHdr(hdr);
                return SML_ERR_OK;
            }
            return cb.startMessageFunc(m_id, m_userData, hdr);
        }
        case EventKind::kEndMessage:
            if (cb.endMessageFunc == nullptr)
                return SML_ERR_OK;
            // endMessageFunc receives the Final flag as 1 or 0.
            return cb.endMessageFunc(m_id, m_userData, m_incoming.final ? 1 : 0);
        case EventKind::kGroupEnd:
            switch (event.type) {
                case SML_PE_SYNC_START:
                    return cb.endSyncFunc != nullptr ? cb.endSyncFunc(m_id, m_userData) : SML_ERR_OK;
                case SML_PE_ATOMIC_START:
                    return cb.endAtomicFunc != nullptr ? cb.endAtomicFunc(m_id, m_userData) : SML_ERR_OK;
                // Only Sequence can reach this case, because flatten emits group ends only for
                // Sync, Atomic and Sequence.
                default:
                    return cb.endSequenceFunc != nullptr ? cb.endSequenceFunc(m_id, m_userData) : SML_ERR_OK;
            }
        case EventKind::kCommand:
            break;
    }
    SmlCommand& c = *event.command;
    switch (event.type) {
        case SML_PE_SYNC_START:
            return deliver<smlStartSyncFunc, SmlSyncPtr_t>(cb.startSyncFunc, m_id, m_userData, c);
        case SML_PE_ATOMIC_START:
            return deliver<smlStartAtomicFunc, SmlAtomicPtr_t>(cb.startAtomicFunc, m_id, m_userData, c);
        case SML_PE_SEQUENCE_START:
            return deliver<smlStartSequenceFunc, SmlSequencePtr_t>(cb.startSequenceFunc, m_id, m_userData, c);
        case SML_PE_ADD:
            return deliver<smlAddCmdFunc, SmlAddPtr_t>(cb.addCmdFunc, m_id, m_userData, c);
        case SML_PE_ALERT:
            return deliver<smlAlertCmdFunc, SmlAlertPtr_t>(cb.alertCmdFunc, m_id, m_userData, c);
        case SML_PE_DELETE:
            return deliver<smlDeleteCmdFunc, SmlDeletePtr_t>(cb.deleteCmdFunc, m_id, m_userData, c);
        case SML_PE_GET:
            return deliver<smlGetCmdFunc, SmlGetPtr_t>(cb.getCmdFunc, m_id, m_userData, c);
        case SML_PE_PUT:
            return deliver<smlPutCmdFunc, SmlPutPtr_t>(cb.putCmdFunc, m_id, m_userData, c);
        case SML_PE_MAP:
            return deliver<smlMapCmdFunc, SmlMapPtr_t>(cb.mapCmdFunc, m_id, m_userData, c);
        case SML_PE_RESULTS:
            return deliver<smlResultsCmdFunc, SmlResultsPtr_t>(cb.resultsCmdFunc, m_id, m_userData, c);
        case SML_PE_STATUS:
            return deliver<smlStatusCmdFunc, SmlStatusPtr_t>(cb.statusCmdFunc, m_id, m_userData, c);
        case SML_PE_REPLACE:
            return deliver<smlReplaceCmdFunc, SmlReplacePtr_t>(cb.replaceCmdFunc, m_id, m_userData, c);
        case SML_PE_COPY:
            return deliver<smlCopyCmdFunc, SmlCopyPtr_t>(cb.copyCmdFunc, m_id, m_userData, c);
        case SML_PE_EXEC:
            return deliver<smlExecCmdFunc, SmlExecPtr_t>(cb.execCmdFunc, m_id, m_userData, c);
        case SML_PE_SEARCH:
            return deliver<smlSearchCmdFunc, SmlSearchPtr_t>(cb.searchCmdFunc, m_id, m_userData, c);
        case SML_PE_MOVE:
            return deliver<smlMoveCmdFunc, SmlMovePtr_t>(cb.moveCmdFunc, m_id, m_userData, c);
        default:
            // Other kinds have no callback. The null function makes deliver simply release the
            // element.
            return deliver<smlAddCmdFunc, SmlAddPtr_t>(nullptr, m_id, m_userData, c);
    }
}

Ret_t SmlInstance::processData(SmlProcessMode_t mode) {
    if (m_writeLocked)
        return SML_ERR_BUFFER_LOCKED;
    switch (mode) {
        case SML_DO_NOTHING:
            return SML_ERR_OK;
        case SML_NEXT_MESSAGE:
            return SML_ERR_UNSUPPORTED;
        case SML_ALL_COMMANDS:
        case SML_FIRST_COMMAND:
        case SML_NEXT_COMMAND:
            break;
        default:
            return SML_ERR_WRONG_PARAM;
    }
    // ALL_COMMANDS and FIRST_COMMAND always decode m_in anew, discarding any events still pending.
    // NEXT_COMMAND decodes only when no events remain, and every mode answers NO_DATA when m_in is
    // empty.
    if (mode != SML_NEXT_COMMAND || m_nextEvent >= m_events.size()) {
        if (m_inUsed == 0)
            return SML_ERR_NO_DATA;
        const Ret_t decoded = decodeIncoming();
        if (decoded != SML_ERR_OK)
            return decoded;
    }
    // FIRST_COMMAND runs the message start and the first command; NEXT_COMMAND one more event.
    size_t budget = mode == SML_ALL_COMMANDS ? m_events.size() : mode == SML_FIRST_COMMAND ? 2 : 1;
    while (budget > 0 && m_nextEvent < m_events.size()) {
        --budget;
        const Ret_t result = runEvent(m_events[m_nextEvent++]);
        // A callback's nonzero result is returned unchanged, and the rest of the message is
        // discarded.
        if (result != SML_ERR_OK) {
            dropIncoming();
            return result;
        }
    }
    // After the last event the message is released at once, so the next NEXT_COMMAND decodes fresh
    // input.
    if (m_nextEvent >= m_events.size())
        dropIncoming();
    return SML_ERR_OK;
}

}  // namespace smllib

// The toolkit calls: instances with a callback table, building an outgoing message command by
// command into the instance's workspace, and running the callbacks over an incoming message.
//
// Typical use (one instance per session):
//   smlInit → smlInitInstance(callbacks, options, userData, &id) → for each message out:
//   smlStartMessageExt, command calls, smlEndMessage, smlLockReadBuffer/smlUnlockReadBuffer;
//   for each message in: smlLockWriteBuffer, copy, smlUnlockWriteBuffer, smlProcessData →
//   smlTerminateInstance → smlTerminate.
//
// Every call returns SML_ERR_OK (0) on success and an SML_ERR_* code otherwise
// (sml_error.h). Elements passed to the command calls stay owned by the caller (they are
// encoded at once). Elements passed to callbacks are owned by the callback, which releases
// them with smlFreeProtoElement (or the matching smlFree... call).
//
// Threads: the instance table is guarded, so instances may live on different threads; one
// instance is used by one thread at a time. Callbacks run on the thread calling
// smlProcessData.
#pragma once

#include "platform/smllib/sml_codec.h"
#include "platform/smllib/sml_elements.h"
#include "platform/smllib/sml_error.h"
#include "platform/smllib/sml_types.h"

typedef void (*SmlPrintFunc)(const char* text);

typedef struct sml_options_s {
    SmlPrintFunc defaultPrintFunc;   // unused; may be null
    MemSize_t maxWorkspaceAvailMem;  // bytes all instances' workspaces may take together
} SmlOptions_t, *SmlOptionsPtr_t;

typedef struct sml_instance_options_s {
    SmlEncoding_t encoding;   // of outgoing messages: SML_WBXML or SML_XML
    MemSize_t workspaceSize;  // the largest outgoing (and incoming) message in bytes
    String_t workspaceName;   // informative only
} SmlInstanceOptions_t, *SmlInstanceOptionsPtr_t;

// Callbacks: each gets the instance id, the instance's user data and the decoded element
// (owned by the callback from then on); 0 goes on, any other value stops smlProcessData,
// which returns that value.
typedef Ret_t (*smlStartMessageFunc)(InstanceID_t id, VoidPtr_t userData, SmlSyncHdrPtr_t hdr);
typedef Ret_t (*smlEndMessageFunc)(InstanceID_t id, VoidPtr_t userData, Boolean_t final);
typedef Ret_t (*smlStartSyncFunc)(InstanceID_t id, VoidPtr_t userData, SmlSyncPtr_t sync);
typedef Ret_t (*smlEndSyncFunc)(InstanceID_t id, VoidPtr_t userData);
typedef Ret_t (*smlStartAtomicFunc)(InstanceID_t id, VoidPtr_t userData, SmlAtomicPtr_t atomic);
typedef Ret_t (*smlEndAtomicFunc)(InstanceID_t id, VoidPtr_t userData);
typedef Ret_t (*smlStartSequenceFunc)(InstanceID_t id, VoidPtr_t userData, SmlSequencePtr_t sequence);
typedef Ret_t (*smlEndSequenceFunc)(InstanceID_t id, VoidPtr_t userData);
typedef Ret_t (*smlAddCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlAddPtr_t add);
typedef Ret_t (*smlAlertCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlAlertPtr_t alert);
typedef Ret_t (*smlDeleteCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlDeletePtr_t del);
typedef Ret_t (*smlGetCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlGetPtr_t get);
typedef Ret_t (*smlPutCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlPutPtr_t put);
typedef Ret_t (*smlMapCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlMapPtr_t map);
typedef Ret_t (*smlResultsCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlResultsPtr_t results);
typedef Ret_t (*smlStatusCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlStatusPtr_t status);
typedef Ret_t (*smlReplaceCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlReplacePtr_t replace);
typedef Ret_t (*smlCopyCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlCopyPtr_t copy);
typedef Ret_t (*smlExecCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlExecPtr_t exec);
typedef Ret_t (*smlSearchCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlSearchPtr_t search);
typedef Ret_t (*smlMoveCmdFunc)(InstanceID_t id, VoidPtr_t userData, SmlMovePtr_t move);
// Called when an incoming message cannot be decoded, before smlProcessData returns the error.
typedef Ret_t (*smlHandleErrorFunc)(InstanceID_t id, VoidPtr_t userData);
// Never called: messages are always whole in the workspace.
typedef Ret_t (*smlTransmitChunkFunc)(InstanceID_t id, VoidPtr_t userData);

// The callback table in slot order. A null entry skips that command (the toolkit releases it).
typedef struct sml_callbacks_s {
    smlStartMessageFunc startMessageFunc;
    smlEndMessageFunc endMessageFunc;
    smlStartSyncFunc startSyncFunc;
    smlEndSyncFunc endSyncFunc;
    smlStartAtomicFunc startAtomicFunc;
    smlEndAtomicFunc endAtomicFunc;
    smlStartSequenceFunc startSequenceFunc;
    smlEndSequenceFunc endSequenceFunc;
    smlAddCmdFunc addCmdFunc;
    smlAlertCmdFunc alertCmdFunc;
    smlDeleteCmdFunc deleteCmdFunc;
    smlGetCmdFunc getCmdFunc;
    smlPutCmdFunc putCmdFunc;
    smlMapCmdFunc mapCmdFunc;
    smlResultsCmdFunc resultsCmdFunc;
    smlStatusCmdFunc statusCmdFunc;
    smlReplaceCmdFunc replaceCmdFunc;
    smlCopyCmdFunc copyCmdFunc;
    smlExecCmdFunc execCmdFunc;
    smlSearchCmdFunc searchCmdFunc;
    smlMoveCmdFunc moveCmdFunc;
    smlHandleErrorFunc handleErrorFunc;
    smlTransmitChunkFunc transmitChunkFunc;
} SmlCallbacks_t, *SmlCallbacksPtr_t;

// --- library ---
// Starts the toolkit. Calls nest: each smlInit adds its maxWorkspaceAvailMem to the budget of
// instance workspaces and needs its own smlTerminate.
Ret_t smlInit(SmlOptionsPtr_t options);
// Ends one smlInit. The last one fails with SML_ERR_WRONG_USAGE while instances live.
Ret_t smlTerminate();

// --- instances ---
// Creates an instance; *id receives its id. SML_ERR_NOT_ENOUGH_SPACE when the workspace does
// not fit the budget left by smlInit, SML_ERR_TOO_MANY_INSTANCES past 16 instances. The
// callback table is copied.
Ret_t smlInitInstance(SmlCallbacksPtr_t callbacks, SmlInstanceOptionsPtr_t options, VoidPtr_t userData,
                      InstanceID_t* id);
Ret_t smlTerminateInstance(InstanceID_t id);
Ret_t smlSetCallbacks(InstanceID_t id, SmlCallbacksPtr_t callbacks);
Ret_t smlSetUserData(InstanceID_t id, VoidPtr_t userData);
Ret_t smlGetUserData(InstanceID_t id, VoidPtr_t* userData);
Ret_t smlSetEncoding(InstanceID_t id, SmlEncoding_t encoding);

// --- outgoing message ---
// Starts a message with its SyncHdr (SML_VERS_1_1 or SML_VERS_1_2). The workspace must hold no
// unread outgoing bytes and no unprocessed incoming ones (SML_ERR_INVALID_STATE).
Ret_t smlStartMessageExt(InstanceID_t id, SmlSyncHdrPtr_t hdr, SmlVersion_t version);
// As smlStartMessageExt with the version given by the header's VerDTD.
Ret_t smlStartMessage(InstanceID_t id, SmlSyncHdrPtr_t hdr);
// Writes Final when final is nonzero and closes the message; it can then be read.
Ret_t smlEndMessage(InstanceID_t id, Boolean_t final);

// Each command call appends one command. When it would not fit the workspace the call returns
// SML_ERR_WORKSPACE_FULL and the message is as it was before the call; a command that cannot
// be encoded returns SML_ERR_ENCODE, likewise without trace.
Ret_t smlStartSync(InstanceID_t id, SmlSyncPtr_t sync);
Ret_t smlEndSync(InstanceID_t id);
Ret_t smlStartAtomic(InstanceID_t id, SmlAtomicPtr_t atomic);
Ret_t smlEndAtomic(InstanceID_t id);
Ret_t smlStartSequence(InstanceID_t id, SmlSequencePtr_t sequence);
Ret_t smlEndSequence(InstanceID_t id);
Ret_t smlAddCmd(InstanceID_t id, SmlAddPtr_t add);
Ret_t smlAlertCmd(InstanceID_t id, SmlAlertPtr_t alert);
Ret_t smlDeleteCmd(InstanceID_t id, SmlDeletePtr_t del);
Ret_t smlGetCmd(InstanceID_t id, SmlGetPtr_t get);
Ret_t smlPutCmd(InstanceID_t id, SmlPutPtr_t put);
Ret_t smlMapCmd(InstanceID_t id, SmlMapPtr_t map);
Ret_t smlResultsCmd(InstanceID_t id, SmlResultsPtr_t results);
Ret_t smlStatusCmd(InstanceID_t id, SmlStatusPtr_t status);
Ret_t smlReplaceCmd(InstanceID_t id, SmlReplacePtr_t replace);
Ret_t smlCopyCmd(InstanceID_t id, SmlCopyPtr_t copy);
Ret_t smlMoveCmd(InstanceID_t id, SmlMovePtr_t move);
Ret_t smlExecCmd(InstanceID_t id, SmlExecPtr_t exec);

// Bytes the outgoing message holds so far (0 when none is being built or waiting to be read);
// what is still free is the workspace size minus this.
Ret_t smlGetOutgoingMessageSize(InstanceID_t id, MemSize_t* size);

// --- buffers ---
// Gives the encoded outgoing bytes: *position points into the workspace (valid until the
// unlock), *usedSize their count.
Ret_t smlLockReadBuffer(InstanceID_t id, MemPtr_t* position, MemSize_t* usedSize);
// Releases the read lock; the first processedBytes bytes are consumed (all of them end the
// message and free the workspace).
Ret_t smlUnlockReadBuffer(InstanceID_t id, MemSize_t processedBytes);
// Gives room for incoming bytes: *position after any bytes already written, *freeSize the
// room left.
Ret_t smlLockWriteBuffer(InstanceID_t id, MemPtr_t* position, MemSize_t* freeSize);
// Releases the write lock, adding writtenBytes (at most the free size) to the incoming data.
Ret_t smlUnlockWriteBuffer(InstanceID_t id, MemSize_t writtenBytes);

// Decodes the incoming message and runs the callbacks: SML_ALL_COMMANDS runs start message,
// every command in message order (Sync, Atomic and Sequence as start, inner commands, end)
// and end message; SML_FIRST_COMMAND / SML_NEXT_COMMAND run one callback per call (the first
// also runs start message). The incoming bytes are consumed once the message is decoded.
// Returns SML_ERR_OK, a decode error, or the first nonzero callback result (the remaining
// commands are then dropped).
Ret_t smlProcessData(InstanceID_t id, SmlProcessMode_t mode);

// Scalar types of the toolkit calls and elements.
#pragma once

#include <cstddef>

#include "platform/smllib/sml_error.h"

typedef unsigned short InstanceID_t;  // 0xFFFF (kSmlNoInstance) means none
typedef long MemSize_t;               // byte counts of buffers and workspaces
typedef unsigned char* MemPtr_t;      // position in a workspace buffer
typedef void* VoidPtr_t;
typedef char* String_t;
typedef unsigned char Boolean_t;  // 0 false, 1 true
typedef unsigned short Flag_t;    // bit set of the Sml..._f flags below

constexpr InstanceID_t kSmlNoInstance = 0xFFFF;

// Empty elements that are present or absent, as flag bits of the element that may hold them.
constexpr Flag_t SmlNoResp_f = 0x0001;      // Alert, Add, ..., Status-less commands; SyncHdr
constexpr Flag_t SmlNoResults_f = 0x0002;   // Get, Search (decoded, never acted on)
constexpr Flag_t SmlArchive_f = 0x0004;     // Delete
constexpr Flag_t SmlSftDel_f = 0x0008;      // Delete
constexpr Flag_t SmlMoreData_f = 0x0010;    // Item
constexpr Flag_t SmlFieldLevel_f = 0x0020;  // MetInf FieldLevel; DevInf CTCap FieldLevel

// Encodings of an instance's messages.
enum SmlEncoding_t { SML_UNDEF = 0, SML_WBXML = 1, SML_XML = 2 };

// SyncML versions for smlStartMessageExt.
enum SmlVersion_t { SML_VERS_UNDEF = 0, SML_VERS_1_0 = 1, SML_VERS_1_1 = 2, SML_VERS_1_2 = 3 };

// What smlProcessData processes.
enum SmlProcessMode_t {
    SML_DO_NOTHING = 0,
    SML_FIRST_COMMAND = 1,
    SML_NEXT_COMMAND = 2,
    SML_NEXT_MESSAGE = 3,
    SML_ALL_COMMANDS = 4
};

// Which element a decoded or built structure is.
enum SmlProtoElement_t {
    SML_PE_UNDEF = 0,
    SML_PE_ERROR,
    SML_PE_ADD,
    SML_PE_ALERT,
    SML_PE_ATOMIC_START,
    SML_PE_ATOMIC_END,
    SML_PE_COPY,
    SML_PE_DELETE,
    SML_PE_EXEC,
    SML_PE_GET,
    SML_PE_MAP,
    SML_PE_PUT,
    SML_PE_RESULTS,
    SML_PE_SEARCH,
    SML_PE_SEQUENCE_START,
    SML_PE_SEQUENCE_END,
    SML_PE_STATUS,
    SML_PE_SYNC_START,
    SML_PE_SYNC_END,
    SML_PE_REPLACE,
    SML_PE_HEADER,
    SML_PE_PUT_GET,
    SML_PE_CMD_GROUP,
    SML_PE_GENERIC,
    SML_PE_FINAL,
    SML_PE_MOVE
};

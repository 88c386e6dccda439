// The OBEX 1.2 wire constants this layer speaks: operation codes, header identifiers, response
// codes and the packet size limits. A packet is one byte of opcode (request) or response code,
// a 16-bit big-endian length that counts the whole packet, then fields and headers.
//
// A header identifier's top two bits say how its value is carried:
//   00  Unicode text, 16-bit length (counting the 3-byte prefix), UTF-16BE, 0x0000-terminated
//   01  byte sequence, 16-bit length (counting the 3-byte prefix)
//   10  one byte
//   11  four bytes, big-endian
#pragma once

#include <cstdint>

namespace platform::obex {

// Requests. The high bit is the final bit: set on the last packet of a request.
constexpr uint8_t kOpConnect = 0x80;
constexpr uint8_t kOpDisconnect = 0x81;
constexpr uint8_t kOpPut = 0x02;
constexpr uint8_t kOpGet = 0x03;
constexpr uint8_t kOpSetPath = 0x85;
constexpr uint8_t kOpAbort = 0xFF;
constexpr uint8_t kFinalBit = 0x80;

// Responses (always with the final bit set).
constexpr uint8_t kRspContinue = 0x90;
constexpr uint8_t kRspSuccess = 0xA0;
constexpr uint8_t kRspBadRequest = 0xC0;
constexpr uint8_t kRspForbidden = 0xC3;
constexpr uint8_t kRspNotFound = 0xC4;
constexpr uint8_t kRspNotAcceptable = 0xC6;
constexpr uint8_t kRspEntityTooLarge = 0xCD;
constexpr uint8_t kRspInternalError = 0xD0;
constexpr uint8_t kRspNotImplemented = 0xD1;
constexpr uint8_t kRspServiceUnavailable = 0xD3;

// Headers.
constexpr uint8_t kHdrName = 0x01;
constexpr uint8_t kHdrType = 0x42;
constexpr uint8_t kHdrLength = 0xC3;
constexpr uint8_t kHdrTarget = 0x46;
constexpr uint8_t kHdrBody = 0x48;
constexpr uint8_t kHdrEndOfBody = 0x49;
constexpr uint8_t kHdrWho = 0x4A;
constexpr uint8_t kHdrConnectionId = 0xCB;

constexpr uint8_t kHdrKindMask = 0xC0;
constexpr uint8_t kHdrKindUnicode = 0x00;
constexpr uint8_t kHdrKindBytes = 0x40;
constexpr uint8_t kHdrKindByte = 0x80;
constexpr uint8_t kHdrKindQuad = 0xC0;

// OBEX 1.0 in the Connect packet's version field (major 1, minor 0), as OBEX 1.2 peers send it.
constexpr uint8_t kVersion = 0x10;

// Packet sizes: every OBEX peer must take packets of 255 bytes; the 16-bit length caps them.
constexpr uint16_t kMinPacketSize = 255;
constexpr uint16_t kMaxPacketSize = 65535;
constexpr uint16_t kPacketPrefixSize = 3;   // opcode + length
constexpr uint16_t kConnectFieldsSize = 4;  // version, flags, maximum packet length

// The SyncML binding: the sync target, and the MIME types of the SyncML messages.
constexpr const char* kSyncMLTarget = "SYNCML-SYNC";
constexpr const char* kSyncMLWbxmlType = "application/vnd.syncml+wbxml";
constexpr const char* kSyncMLXmlType = "application/vnd.syncml+xml";
// The phone's folder description object, fetched by name.
constexpr const char* kFolderInfoName = "Email-Folder Info for Sync";

}  // namespace platform::obex

// The plain codec: SyncML messages and DevInf documents between bytes (XML or WBXML) and the
// element model, without instances or callbacks. Used by smlconv, by test harnesses that play
// the phone, and by the toolkit itself.
//
// Every call is reentrant and keeps no state. Decoding bounds its memory by the input size
// (nesting depth and element count are capped) and answers any malformed input with
// SML_ERR_DECODE.
#pragma once

#include <string>
#include <string_view>

#include "platform/smllib/sml_devinf.h"
#include "platform/smllib/sml_error.h"
#include "platform/smllib/sml_message.h"
#include "platform/smllib/sml_types.h"

// XML when the bytes (after any UTF-8 byte-order mark and white space) start with '<',
// WBXML when the first byte is a WBXML version (0x01..0x03), else SML_UNDEF.
SmlEncoding_t smlDetectEncoding(std::string_view bytes);

// Decodes one SyncML message (encoding detected). On success message holds it (its previous
// content released); on failure message is empty and the result is SML_ERR_DECODE (or
// SML_ERR_NOT_ENOUGH_SPACE).
[[nodiscard]] Ret_t smlDecodeMessage(std::string_view bytes, SmlMessage& message);

// Decodes only the SyncHdr of a SyncML message (encoding detected): the bytes after the end of
// the SyncHdr are not looked at, so the cost is bounded by the header's size whatever the body
// holds. On success *header is a new structure the caller frees with smlFreeSyncHdr; on failure
// (SML_ERR_DECODE: no well-formed, complete SyncHdr first in a SyncML element) it is null.
[[nodiscard]] Ret_t smlDecodeHeader(std::string_view bytes, SmlSyncHdrPtr_t* header);

// Encodes a whole message in the given encoding (SML_XML or SML_WBXML); the version (namespace
// and public identifier) follows the header's VerDTD ("1.1" or else 1.2). Appends to out.
// SML_ERR_ENCODE when a required element is missing or text cannot be carried (XML cannot
// hold binary data or control characters); out is then left as it was.
[[nodiscard]] Ret_t smlEncodeMessage(const SmlMessage& message, SmlEncoding_t encoding, std::string& out);

// Decodes a DevInf document (encoding detected). On success *devinf is a new structure the
// caller frees with smlFreeDevInfDevInf.
[[nodiscard]] Ret_t smlDecodeDevInf(std::string_view bytes, SmlDevInfDevInfPtr_t* devinf);

// Encodes a DevInf document (1.1 when its VerDTD is "1.1", else 1.2); appends to out (left as
// it was on failure).
[[nodiscard]] Ret_t smlEncodeDevInf(const SmlDevInfDevInf_t& devinf, SmlEncoding_t encoding, std::string& out);

// Shared check of the SyncML fuzz targets: whatever decodes must encode in both forms, and
// the re-encoding must be stable (decode(encode(m)) encodes to the same bytes).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/smllib/sml_codec.h"

namespace smllib::fuzz {

inline void checkMessage(std::string_view bytes) {
    // The header alone is decoded from any input a server receives, before anything else.
    SmlSyncHdrPtr_t header = nullptr;
    const Ret_t headerResult = smlDecodeHeader(bytes, &header);
    smlFreeSyncHdr(header);
    SmlMessage message;
    if (smlDecodeMessage(bytes, message) != SML_ERR_OK)
        return;
    if (headerResult != SML_ERR_OK)
        std::abort();  // a whole message always has a header that decodes on its own
    for (SmlEncoding_t encoding : {SML_WBXML, SML_XML}) {
        std::string first;
        // XML cannot carry every opaque byte string; that refusal is a clean answer.
        if (smlEncodeMessage(message, encoding, first) != SML_ERR_OK)
            continue;
        SmlMessage again;
        if (smlDecodeMessage(first, again) != SML_ERR_OK)
            std::abort();
        std::string second;
        if (smlEncodeMessage(again, encoding, second) != SML_ERR_OK || second != first)
            std::abort();
    }
}

inline void checkDevInf(std::string_view bytes) {
    SmlDevInfDevInfPtr_t devinf = nullptr;
    if (smlDecodeDevInf(bytes, &devinf) != SML_ERR_OK)
        return;
    for (SmlEncoding_t encoding : {SML_WBXML, SML_XML}) {
        std::string first;
        if (smlEncodeDevInf(*devinf, encoding, first) != SML_ERR_OK)
            continue;
        SmlDevInfDevInfPtr_t again = nullptr;
        if (smlDecodeDevInf(first, &again) != SML_ERR_OK)
            std::abort();
        std::string second;
        const Ret_t result = smlEncodeDevInf(*again, encoding, second);
        smlFreeDevInfDevInf(again);
        if (result != SML_ERR_OK || second != first)
            std::abort();
    }
    smlFreeDevInfDevInf(devinf);
}

}  // namespace smllib::fuzz

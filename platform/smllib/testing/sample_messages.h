// Realistic SyncML messages built through the element API, for tests, benchmarks and fuzz
// seeds: what a server sends first, what a phone answers, a Sync full of e-mail, a big Map,
// and one message that carries every element the codec knows.
//
// Every builder returns a new message the caller owns. Deterministic: the same call gives the
// same message.
#pragma once

#include <string>
#include <vector>

#include "platform/smllib/sml_message.h"

namespace smllib::testing {

struct NamedMessage {
    std::string name;
    SmlMessage message;
};

// The server-alerted first message: SyncHdr with basic Cred, one Alert 206 with one item.
SmlMessage serverAlert();
// A phone's first message: SyncHdr with MaxMsgSize/MaxObjSize, basic Cred, Put of its full
// DevInf 1.2, Alert 200 with anchors and Mem, Get of the server's DevInf, Final.
SmlMessage clientInit(bool version11 = false);
// A Sync with `count` Adds of e-mail objects of about `size` bytes (CRLF lines). The objects
// carry their mail in an inner CDATA section unless innerCData is false.
SmlMessage syncWithAdds(int count = 10, size_t size = 5 * 1024, bool innerCData = true);
// A Map with `count` MapItems.
SmlMessage mapMessage(int count = 100);
// Every command and element the codec handles (Status with Chal, Results with DevInf,
// Replace chunk with MoreData, Delete with Archive/SftDel, Move with parents, Copy, Atomic,
// Sequence, Exec, Search, Alert with a Filter). With peerComparable, data never holds "]]>"
// and the filter has no field part: an independent WBXML decoder then renders the same
// document (libwbxml2 neither splits CDATA sections nor knows the field part is XML).
SmlMessage kitchenSink(bool peerComparable = false);
// All of the above, named.
std::vector<NamedMessage> allSamples();

// A DevInf 1.2 (or 1.1) structure with every element filled.
SmlDevInfDevInfPtr_t fullDevInf(bool version11 = false);

// A plausible e-mail object (RFC 822 text with CRLF lines) of about size bytes.
std::string emailObject(int index, size_t size, bool innerCData = true);

}  // namespace smllib::testing

// The event parser on arbitrary bytes: every event's data lies inside a valid buffer, starts
// and ends balance on success.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/common/xml_parser.h"

namespace {

struct Balance {
    long depth = 0;
    unsigned long checksum = 0;
};

int onEvent(void* ud, XmlCallback_t kind, const char* data, int length) {
    auto* b = static_cast<Balance*>(ud);
    if (length < 0 || (length > 0 && data == nullptr)) {
        std::abort();
    }
    for (int i = 0; i < length; ++i) {
        b->checksum += static_cast<unsigned char>(data[i]);  // touches every byte for ASan
    }
    if (kind == XML_CB_ELEMENT_START) {
        ++b->depth;
    } else if (kind == XML_CB_ELEMENT_END) {
        --b->depth;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XmlParser* parser = XmlParser_Create();
    if (parser == nullptr) {
        return 0;
    }
    Balance balance;
    XmlParser_SetUserData(parser, &balance);
    XmlParser_SetCallback(parser, onEvent);
    const int rc = XmlParser_Parse(parser, reinterpret_cast<const char*>(data), static_cast<int>(size));
    XmlParser_Clear(parser);
    if (rc == 0 && balance.depth != 0) {
        std::abort();
    }
    return 0;
}

// The MIME reader and the header helpers on arbitrary bytes: no crash, every part's data
// no larger than the input (decoding never grows it).
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mailstore/mime/mime_headers.h"
#include "mailstore/mime/mime_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<MimeMessage> message = MimeMessage::Parse(text);
    if (!message) {
        return 0;
    }
    for (const CEmailContent& part : message->parts()) {
        if (part.m_data.size() > size) {
            std::abort();
        }
    }
    (void)MimeSubject(*message);
    for (const char* name : {"from", "To", "Cc", "bcc"}) {
        (void)MimeAddressList(*message, name);
    }
    (void)MimeDate(*message);
    (void)MimeReceivedDate(*message);
    (void)MimeParseReceivedText(text);
    return 0;
}

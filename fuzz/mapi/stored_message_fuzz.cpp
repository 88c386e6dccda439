// A message file of arbitrary bytes, read the way the store reads it for its properties:
// envelope, bodies and attachments. Checks what the store promises about the result: text is
// UTF-8, attachment names are single safe file names, counts agree, and the envelope survives
// the metadata cache's format.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/mapi/meta_cache.h"
#include "platform/mapi/mime_message.h"
#include "platform/win/text_codec.h"

using namespace mapi::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Envelope envelope;
    MessageContent content;
    ParseStoredMessage(bytes, envelope, &content);

    if (content.attachmentData.size() != envelope.attachments.size())
        std::abort();
    if (!platform::IsValidUtf8(content.plain) || !platform::IsValidUtf8(content.html))
        std::abort();
    if (!platform::IsValidUtf8(envelope.subject))
        std::abort();
    for (size_t i = 0; i < envelope.attachments.size(); ++i) {
        const AttachmentInfo& a = envelope.attachments[i];
        const std::string& name = a.fileName;
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
            std::abort();
        if (name.size() > 216)
            std::abort();
        if (a.size != content.attachmentData[i].size())
            std::abort();
    }

    Envelope light;
    ParseStoredMessage(bytes, light, nullptr);
    if (light.attachments.size() != envelope.attachments.size())
        std::abort();

    MetaCache cache;
    cache.put("name", FileKey{1, 2, size, 3, 4}, envelope);
    MetaCache copy;
    if (!copy.decode(cache.encode()) || !copy.find("name", FileKey{1, 2, size, 3, 4}))
        std::abort();
    return 0;
}

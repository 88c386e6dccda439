// The e-mail object parser on arbitrary bytes; whatever it accepts and the writer takes back
// must be a document the parser reads again.
#include <cstdint>
#include <cstdlib>

#include "mailstore/objects/email_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dataobj_email_s* email = nullptr;
    if (EmailobjParse(reinterpret_cast<const char*>(data), size, &email) != 0) {
        if (email != nullptr) {
            std::abort();
        }
        return 0;
    }
    char* doc = nullptr;
    size_t docSize = 0;
    if (EmailobjCreate(email, &doc, &docSize) == 0) {
        dataobj_email_s* again = nullptr;
        if (EmailobjParse(doc, docSize, &again) != 0) {
            std::abort();
        }
        EmailobjFree(again);
        std::free(doc);
    }
    EmailobjFree(email);
    return 0;
}

// The folder object parser on arbitrary bytes, then the writer over what it accepted.
#include <cstdint>
#include <cstdlib>

#include "mailstore/objects/folder_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dataobj_folder_s* folder = nullptr;
    if (folderobjParse(reinterpret_cast<const char*>(data), size, &folder) != 0) {
        if (folder != nullptr) {
            std::abort();
        }
        return 0;
    }
    char* doc = nullptr;
    size_t docSize = 0;
    if (folderobjCreate(folder, &doc, &docSize) == 0) {
        if (docSize >= kFolderObjectBufferSize) {
            std::abort();
        }
        std::free(doc);
    }
    folderobjFree(folder);
    return 0;
}

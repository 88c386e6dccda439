// The folder description parser on arbitrary bytes: any tree it builds (also a partial one)
// can be walked, searched and listed, and is freed by its root.
#include <cstdint>
#include <memory>

#include "mailstore/folders/email_folder_parse.h"
#include "platform/win/debug_out.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EMailFolderTree* raw = nullptr;
    (void)EMailFolderParse(reinterpret_cast<const char*>(data), size, &raw);
    std::unique_ptr<EMailFolderTree> root(raw);
    if (root) {
        (void)root->FindPath("/Inbox", EMFOLDER_TYPE_RECEIVED);
        EMailFolderList list;
        (void)root->FindDefaultEMFolder(list, EMFOLDER_TYPE_RECEIVED | EMFOLDER_TYPE_SENT, 0);
        platform::DebugCapture quiet;  // keeps the listing out of the fuzzer's output
        root->Print(1);
    }
    return 0;
}

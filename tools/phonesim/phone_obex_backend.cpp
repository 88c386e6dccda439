/*
 * Serves named OBEX objects: only the folder-info name yields a body, which is the store's folder
 * description.
 */
#include "tools/phonesim/phone_obex_backend.h"

#include "platform/obex/obex_protocol.h"

namespace phonesim {

bool PhoneObexBackend::GetNamedObject(std::string_view name, std::string* body) {
    if (name != platform::obex::kFolderInfoName)
        return false;
    *body = m_store.FolderDescription();
    return true;
}

}  // namespace phonesim

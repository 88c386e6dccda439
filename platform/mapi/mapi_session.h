// The mail session: logon, the list of message stores, opening a store and the address book.
// The default store is the Maildir++ at $ZEL_MAILDIR (else ~/Maildir, see
// platform/win/locations.h); further stores are given as (display name, Maildir path) pairs.
//
// Ownership: MAPILogonEx hands out a shared Session; stores, folders and messages opened through
// it keep what they need alive on their own. Logoff writes the stores' metadata caches back.
// Threads: a session and everything opened from it belong to one thread at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/mapi/addr_book.h"
#include "platform/mapi/mapi_table.h"
#include "platform/mapi/msg_store.h"
#include "platform/win/file_system.h"

namespace mapi {

namespace detail {
class MaildirStore;
}

struct StoreConfig {
    std::string displayName;        // PR_DISPLAY_NAME of the store
    std::filesystem::path maildir;  // its Maildir++ root (created when missing)
    // How the Maildir's files are reached; null: platform::DefaultFileSystem(). Borrowed: it
    // must outlive the session and everything opened from it.
    platform::FileSystem* fileSystem = nullptr;
};

class Session {
public:
    // A session over `stores`; the first is the default store. MAPI_E_INVALID_PARAMETER when
    // the list is empty.
    static HRESULT Create(std::vector<StoreConfig> stores, std::shared_ptr<Session>& session);
    // The stores of a session made by MAPILogonEx: the default Maildir only, reached through
    // `fileSystem` (null: platform::DefaultFileSystem()).
    static std::vector<StoreConfig> DefaultStores(platform::FileSystem* fileSystem = nullptr);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Rows: PR_ENTRYID, PR_DISPLAY_NAME, PR_DEFAULT_STORE, one per store, the default first.
    HRESULT GetMsgStoresTable(uint32_t flags, std::unique_ptr<Table>& table);
    // Opens the store with that PR_ENTRYID (flags such as MDB_WRITE | MAPI_BEST_ACCESS |
    // MDB_NO_MAIL are accepted). MAPI_E_NOT_FOUND for an unknown identifier; MAPI_E_NO_ACCESS
    // when the Maildir cannot be made or read. Every open of one store shares its state.
    HRESULT OpenMsgStore(uintptr_t uiParam, const std::string& entryId, uint32_t flags,
                         std::unique_ptr<MsgStore>& store);
    HRESULT OpenAddressBook(uintptr_t uiParam, uint32_t flags, std::unique_ptr<AddrBook>& book);
    // Ends the session: caches are written, later calls fail with MAPI_E_END_OF_SESSION.
    HRESULT Logoff(uintptr_t uiParam, uint32_t flags, uint32_t reserved);

private:
    explicit Session(std::vector<StoreConfig> stores);
    std::string storeEntryId(size_t index) const;

    std::vector<StoreConfig> m_stores;
    std::vector<std::shared_ptr<detail::MaildirStore>> m_open;  // by index; null until opened
    bool m_loggedOff = false;
};

// Process-wide start and end of the layer; calls nest. MAPILogonEx needs it.
HRESULT MAPIInitialize(void* reserved);
void MAPIUninitialize();

// Logs on with the default stores (profile name and password are not used: the stores are
// local folders), reached through `fileSystem` (null: platform::DefaultFileSystem(); borrowed
// for the session's life). MAPI_E_NOT_INITIALIZED without MAPIInitialize.
HRESULT MAPILogonEx(uintptr_t uiParam, const char* profileName, const char* password, uint32_t flags,
                    std::shared_ptr<Session>& session, platform::FileSystem* fileSystem = nullptr);

}  // namespace mapi

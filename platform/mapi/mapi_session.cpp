/*
 * Counts nested MAPIInitialize calls, which logon needs. A Session holds the configured stores and
 * builds the message-store table from them. It opens each Maildir store only on its first
 * OpenMsgStore and keeps it in m_open by index, so later opens share it. Logoff and the destructor
 * write the open stores' caches back; after Logoff the table, store and address-book calls fail.
 */
#include "platform/mapi/mapi_session.h"

#include <atomic>

#include "platform/mapi/maildir_store.h"
#include "platform/win/locations.h"

namespace mapi {
namespace {

// How deeply MAPIInitialize calls are nested; MAPILogonEx needs it above zero.
std::atomic<int> g_initCount{0};

}  // namespace

HRESULT MAPIInitialize(void*) {
    ++g_initCount;
    return S_OK;
}

void MAPIUninitialize() {
    int n = g_initCount.load();
    // Decrements only while the count is positive, so an unmatched MAPIUninitialize leaves it at
    // 0; a failed exchange reloads n and retries.
    while (n > 0 && !g_initCount.compare_exchange_weak(n, n - 1)) {
    }
}

HRESULT MAPILogonEx(uintptr_t, const char*, const char*, uint32_t, std::shared_ptr<Session>& session,
                    platform::FileSystem* fileSystem) {
    if (g_initCount.load() <= 0) {
        return MAPI_E_NOT_INITIALIZED;
    }
    return Session::Create(Session::DefaultStores(fileSystem), session);
}

std::vector<StoreConfig> Session::DefaultStores(platform::FileSystem* fileSystem) {
    return {StoreConfig{"Mailbox", platform::DefaultMaildir(), fileSystem}};
}

Session::Session(std::vector<StoreConfig> stores) : m_stores(std::move(stores)), m_open(m_stores.size()) {}

Session::~Session() {
    // Writes back stores that Logoff did not close; after Logoff every slot is null and this does
    // nothing.
    for (auto& store : m_open) {
        if (store)
            store->flushCaches();
    }
}

HRESULT Session::Create(std::vector<StoreConfig> stores, std::shared_ptr<Session>& session) {
    if (stores.empty()) {
        return MAPI_E_INVALID_PARAMETER;
    }
    session.reset(new Session(std::move(stores)));
    return S_OK;
}

// A fixed prefix plus the absolute, normalized Maildir path: with current directory /home/u,
// "mail/../Maildir" gives the same identifier as "/home/u/Maildir".
std::string Session::storeEntryId(size_t index) const {
    // Opaque to callers; names the Maildir so the identifier stays the same across sessions.
    return "ZLS" + std::filesystem::absolute(m_stores[index].maildir).lexically_normal().string();
}

HRESULT Session::GetMsgStoresTable(uint32_t, std::unique_ptr<Table>& table) {
    if (m_loggedOff) {
        return MAPI_E_END_OF_SESSION;
    }
    std::vector<std::pair<std::string, std::string>> rows;
    for (size_t i = 0; i < m_stores.size(); ++i) {
        rows.emplace_back(storeEntryId(i), m_stores[i].displayName);
    }
    // The lambda holds its own copy of `rows`, so the table works without the session;
    // PR_DEFAULT_STORE is true only for index 0, and any other column gets MAPI_E_NOT_FOUND.
    table = std::make_unique<Table>(rows.size(), PropTagArray{PR_ENTRYID, PR_DISPLAY_NAME, PR_DEFAULT_STORE},
                                    [rows](size_t i, const PropTagArray& columns, Row& row) {
                                        for (PropTag tag : columns) {
                                            switch (PROP_ID(tag)) {
                                                case PROP_ID(PR_ENTRYID):
                                                    row.push_back(PropValue::Binary(tag, rows[i].first));
                                                    break;
                                                case PROP_ID(PR_DISPLAY_NAME):
                                                    row.push_back(PropValue::String(tag, rows[i].second));
                                                    break;
                                                case PROP_ID(PR_DEFAULT_STORE):
                                                    row.push_back(PropValue::Bool(tag, i == 0));
                                                    break;
                                                default:
                                                    row.push_back(PropValue::Error(tag, MAPI_E_NOT_FOUND));
                                                    break;
                                            }
                                        }
                                    });
    return S_OK;
}

HRESULT Session::OpenMsgStore(uintptr_t, const std::string& entryId, uint32_t, std::unique_ptr<MsgStore>& store) {
    if (m_loggedOff) {
        return MAPI_E_END_OF_SESSION;
    }
    for (size_t i = 0; i < m_stores.size(); ++i) {
        const std::string id = storeEntryId(i);
        if (id != entryId) {
            continue;
        }
        // On the first open the Maildir is opened and remembered; later opens reuse the same
        // MaildirStore, so every MsgStore for it shares state.
        if (!m_open[i]) {
            std::shared_ptr<detail::MaildirStore> opened;
            platform::FileSystem& fs =
                m_stores[i].fileSystem != nullptr ? *m_stores[i].fileSystem : platform::DefaultFileSystem();
            if (HRESULT hr = detail::MaildirStore::Open(fs, m_stores[i].maildir, m_stores[i].displayName, opened);
                FAILED(hr)) {
                return hr;
            }
            opened->storeEntryId = id;
            m_open[i] = std::move(opened);
        }
        // Each call gets a new MsgStore around the shared store; the second argument is true only
        // for the first configured store.
        store = std::make_unique<MsgStore>(m_open[i], i == 0);
        return S_OK;
    }
    // No configured store produces this identifier.
    return MAPI_E_NOT_FOUND;
}

HRESULT Session::OpenAddressBook(uintptr_t, uint32_t, std::unique_ptr<AddrBook>& book) {
    if (m_loggedOff) {
        return MAPI_E_END_OF_SESSION;
    }
    book = std::make_unique<AddrBook>();
    return S_OK;
}

HRESULT Session::Logoff(uintptr_t, uint32_t, uint32_t) {
    for (auto& store : m_open) {
        if (store) {
            store->flushCaches();
            // Drops only the session's reference; each MsgStore handed out was given the same
            // shared_ptr.
            store.reset();
        }
    }
    m_loggedOff = true;
    return S_OK;
}

}  // namespace mapi

// CMailManager: construction, logon and the search of the root path, log off.
#include "mailstore/mail/mail_manager.h"

#include <algorithm>
#include <unordered_set>

#include "mailstore/mail/cmapi_table.h"
#include "mailstore/mail/entry_id_hex.h"
#include "mailstore/mail/mail_message_box.h"
#include "mailstore/mail/mapi_error_log.h"
#include "mailstore/mime/mime_headers.h"
#include "mailstore/mime/mime_message.h"
#include "platform/common/utility.h"
#include "platform/win/debug_out.h"
#include "platform/win/locations.h"

namespace {

// MAPI_NEW_SESSION | MAPI_EXTENDED | MAPI_USE_DEFAULT.
constexpr uint32_t kLogonFlags = 0x62;
static_assert(kLogonFlags == (mapi::MAPI_NEW_SESSION | mapi::MAPI_EXTENDED | mapi::MAPI_USE_DEFAULT));
// MDB_NO_MAIL | MAPI_BEST_ACCESS | MDB_WRITE.
constexpr uint32_t kStoreFlags = 0x94;
static_assert(kStoreFlags == (mapi::MDB_NO_MAIL | mapi::MAPI_BEST_ACCESS | mapi::MDB_WRITE));

// Copies of the phone's messages kept for diagnosis ("emailFromPhone_<time>.eml"): the newest
// are kept, the older ones removed, so the data directory does not grow with every session.
constexpr size_t kKeptPhoneCopies = 50;

bool allHex(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// Working files the data directory holds only while a message is read ("<GUID>.eml" and
// "<GUID>.attach/"), left behind by a crash, and the phone copies beyond the newest few.
void tidyDataDirectory() {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> phoneCopies;
    for (fs::directory_iterator it(CUtility::GetFileDirectory(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const auto stem = [&](std::string_view suffix) {
            return name.ends_with(suffix) ? std::string_view(name).substr(0, name.size() - suffix.size())
                                          : std::string_view();
        };
        std::error_code removed;
        if (allHex(stem(".eml")) || allHex(stem(".attach")))
            fs::remove_all(it->path(), removed);
        else if (name.starts_with("emailFromPhone_") && name.ends_with(".eml"))
            phoneCopies.push_back(it->path());
    }
    if (phoneCopies.size() > kKeptPhoneCopies) {
        std::sort(phoneCopies.begin(), phoneCopies.end());  // the name is the time
        for (size_t i = 0; i + kKeptPhoneCopies < phoneCopies.size(); ++i)
            fs::remove(phoneCopies[i], ec);
    }
}

}  // namespace

CMailManager::CMailManager(CEMailFilter* filter) : m_context(filter) {}

CMailManager::~CMailManager() {
    LogOff();
}

void CMailManager::SetDefaultFolder(const std::string& rootPath) {
    m_context.m_rootPath = rootPath;
}

int CMailManager::LogOn(DB_ITEM_INFO_* root, const std::string& rootPath) {
    SetDefaultFolder(rootPath);
    m_strLastError.clear();
    m_folders.clear();
    m_listed.clear();
    m_messages.clear();
    m_messagesBySubject.clear();
    m_messagesBuilt = false;
    m_rootListed = false;
    m_swept.clear();
    // The session below logs on to the default stores: the one Maildir there is now.
    m_maildir = platform::DefaultMaildir();
    m_sent.Close(nullptr);
    m_context.m_rootEntryId.clear();
    m_context.m_storeEntryId.clear();
    m_context.m_store.Release();
    if (mapi::FAILED(m_context.m_session.LogOn(kLogonFlags)))
        return 0;
    mapi::Session& session = *m_context.m_session.Get();

    std::unique_ptr<mapi::Table> storesTable;
    CMAPITable stores;
    if (mapi::FAILED(LogMapiError(session.GetMsgStoresTable(0, storesTable)))) {
        ShowMailMessageBox("failed [GetMsgStoresTable]");
        return 1;
    }
    stores.Attach(std::move(storesTable));
    if (mapi::FAILED(stores.QueryAllRows({mapi::PR_ENTRYID, mapi::PR_DEFAULT_STORE}))) {
        ShowMailMessageBox("failed [GetMsgStoresTable]");
        return 1;
    }
    for (const mapi::Row& row : stores.Rows()) {
        if (row[0].type() != mapi::PT_BINARY)
            continue;
        const std::string& storeId = row[0].asBinary();
        if (mapi::HRESULT hr = m_context.m_store.Open(session, storeId, kStoreFlags); mapi::FAILED(hr)) {
            m_strLastError = "a message store cannot be opened: " + std::string(mapi::ErrorName(hr));
            continue;
        }
        std::unique_ptr<mapi::Folder> top;
        bool found = false;
        if (mapi::SUCCEEDED(LogMapiError(m_context.m_store.Get()->OpenFolder("", 0, top))))
            found = !m_context.m_rootPath.empty() && searchRootPath(*top, 1, "");
        if (found) {
            m_context.m_storeEntryId = storeId;
            m_strLastError.clear();  // what another store said does not matter any more
            break;
        }
        if (row[1].asBool()) {
            // Asked as the Windows-era code did; the answer is not used.
            std::string receive;
            (void)LogMapiError(m_context.m_store.Get()->GetReceiveFolder("IPM.Note", 0, receive, nullptr));
        }
        m_context.m_store.Release();
    }
    if (root != nullptr && !m_context.m_rootEntryId.empty()) {
        root->isFolder = 1;
        root->id = HexFromEntryId(m_context.m_rootEntryId);
        root->value.clear();
        std::unique_ptr<mapi::Folder> folder;
        if (mapi::SUCCEEDED(m_context.m_store.OpenFolder(m_context.m_rootEntryId, folder))) {
            mapi::PropValue name;
            if (mapi::SUCCEEDED(mapi::HrGetOneProp(*folder, mapi::PR_DISPLAY_NAME, name)))
                root->value = name.asString();
        }
    }
    if (!m_context.m_rootEntryId.empty()) {
        tidyDataDirectory();
        m_sent.Open(CUtility::GetFileDirectory(), GetRootEntryID());
    }
    return 1;
}

// Depth 1 are the children of the store's root folder and compare no name; from depth 2 the
// generic folders are compared with the next segment of the root path after `matched`.
bool CMailManager::searchRootPath(mapi::Folder& parent, int depth, const std::string& matched) {
    std::unique_ptr<mapi::Table> hierarchy;
    if (mapi::HRESULT hr = LogMapiError(parent.GetHierarchyTable(0, hierarchy)); mapi::FAILED(hr))
        return listingFailed(parent, hr, "its sub-folders") != 0;
    CMAPITable table(std::move(hierarchy));
    if (mapi::FAILED(
            table.QueryAllRows({mapi::PR_ENTRYID, mapi::PR_DISPLAY_NAME, mapi::PR_SUBFOLDERS, mapi::PR_FOLDER_TYPE})))
        return false;
    const std::string& path = m_context.m_rootPath;
    for (const mapi::Row& row : table.Rows()) {
        std::string part = matched;
        if (depth >= 2 && row[3].asLong() == static_cast<int32_t>(mapi::FOLDER_GENERIC)) {
            const std::string rest = path.substr(std::min(part.size(), path.size()));
            const std::string expected = rest.substr(0, rest.find('\\'));
            if (!expected.empty() && row[1].asString() == expected) {
                part += expected;
                if (part == path) {
                    m_context.m_rootEntryId = row[0].asBinary();
                    return true;
                }
                part += "\\";
            }
        }
        if (row[2].asBool()) {
            std::unique_ptr<mapi::Folder> child;
            if (mapi::SUCCEEDED(LogMapiError(m_context.m_store.Get()->OpenFolder(row[0].asBinary(), 0, child))) &&
                searchRootPath(*child, depth + 1, part))
                return true;
        }
    }
    return false;
}

int CMailManager::LogOff() {
    // A whole listing tells which messages still exist: the record forgets the others (when it
    // was read at all this session).
    std::unordered_set<std::string> listed;
    if (m_rootListed && m_sent.Loaded()) {
        listed.reserve(m_listed.size());
        for (const ListedMessage& m : m_listed)
            listed.insert(m.guid);
    }
    m_sent.Close(m_rootListed ? &listed : nullptr);
    m_rootListed = false;
    m_context.m_store.Release();
    m_context.m_session.LogOff(mapi::LOGOFF_ORDERLY);
    m_folders.clear();
    m_listed.clear();
    m_messages.clear();
    m_messagesBySubject.clear();
    m_messagesBuilt = false;
    return 1;
}

std::string CMailManager::GetRootEntryID() const {
    return HexFromEntryId(m_context.m_rootEntryId);
}

std::optional<std::string> CMailManager::folderEntry(const std::string& guid) const {
    if (guid == "/")
        return m_context.m_rootEntryId.empty() ? std::nullopt : std::optional(m_context.m_rootEntryId);
    auto bytes = EntryIdFromHex(guid);
    if (!bytes || bytes->empty())
        return std::nullopt;  // an empty identifier would open the store's top folder
    return bytes;
}

mapi::HRESULT CMailManager::reopenStore() {
    if (!m_context.m_session.IsLoggedOn() || m_context.m_storeEntryId.empty())
        return mapi::MAPI_E_NOT_INITIALIZED;
    const mapi::HRESULT hr = m_context.m_store.Open(*m_context.m_session.Get(), m_context.m_storeEntryId, kStoreFlags);
    if (mapi::SUCCEEDED(hr) && m_bGroupWrites)
        m_context.m_store.Get()->GroupWrites();
    return hr;
}

int CMailManager::CommitWrites() {
    m_bGroupWrites = true;
    mapi::MsgStore* store = m_context.m_store.Get();
    if (store == nullptr)
        return 1;  // nothing written yet; the next open groups
    store->GroupWrites();
    return mapi::SUCCEEDED(LogMapiError(store->SaveChanges(0))) ? 1 : 0;
}

mapi::HRESULT CMailManager::openFolder(const std::string& guid, std::unique_ptr<mapi::Folder>& folder) {
    const auto entry = folderEntry(guid);
    if (!entry)
        return mapi::MAPI_E_INVALID_ENTRYID;
    return m_context.m_store.OpenFolder(*entry, folder);
}

int CMailManager::ParseMimeHeaderForDuplChk(const std::string& mimeText, INBOX* inbox) {
    const auto message = MimeMessage::Parse(mimeText);
    if (!message || inbox == nullptr)
        return 0;
    inbox->subject = MimeSubject(*message);
    const auto from = MimeAddressList(*message, "from");
    if (!from.empty()) {
        inbox->senderName = from.front().name;
        inbox->senderAddress = from.front().address;
    }
    if (const std::string* date = message->header("date"))
        inbox->date = *date;
    return 1;
}

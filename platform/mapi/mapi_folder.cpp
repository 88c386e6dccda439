/*
 * Presents a Maildir store as a MAPI folder tree of three kinds: one root, one container under it,
 * and mail folders whose ids the store maps to Maildir++ directories. Each Folder holds the shared
 * store plus its kind, directory and id. Every mail operation first calls resolve, so a rename
 * made elsewhere is picked up before the directory is used. Hierarchy and contents tables take a
 * snapshot of the listing when opened and fill each row lazily, directly or through a temporary
 * Folder or Message over the same store. Bulk message operations check each entry id against this
 * folder, then fold the per-entry results into one HRESULT.
 */
#include "platform/mapi/mapi_folder.h"

#include "platform/mapi/maildir_store.h"
#include "platform/mapi/message_model.h"

namespace mapi {

using detail::EntryKind;
using detail::FolderInfo;
using detail::MaildirStore;
using detail::MessageFile;
using detail::MessageModel;

namespace {

// Default columns of a hierarchy table; rows asked for other columns answer them through GetProps.
const PropTagArray kFolderColumns{PR_ENTRYID, PR_DISPLAY_NAME, PR_FOLDER_TYPE, PR_SUBFOLDERS, PR_PARENT_ENTRYID};
// Default columns of a contents table; rows are filled by Message::GetProps, so any message
// property can be asked for.
const PropTagArray kMessageColumns{
    PR_ENTRYID, PR_SUBJECT, PR_MESSAGE_FLAGS, PR_MESSAGE_SIZE, PR_MESSAGE_DELIVERY_TIME, PR_LAST_MODIFICATION_TIME};

// Builds the model of one listed message file, carrying over its directory, unique name and flag
// letters so the Message can answer without rescanning the folder.
std::shared_ptr<MessageModel> modelFor(const std::shared_ptr<MaildirStore>& store, const MessageFile& file) {
    auto m = std::make_shared<MessageModel>();
    m->store = store;
    m->dir = file.dir;
    m->unique = file.unique;
    m->file = file;
    m->flags = file.flags;
    return m;
}

}  // namespace

// `dir` may be stale by the time it is used, which is why every operation that needs it calls
// resolve first.
Folder::Folder(std::shared_ptr<MaildirStore> store, Kind kind, std::string dir, std::string id)
    : m_store(std::move(store)), m_kind(kind), m_dir(std::move(dir)), m_id(std::move(id)) {}

// Only mail folders have a directory to refresh, so the root and container always succeed. Any
// failure of the lookup by id is reported as MAPI_E_OBJECT_DELETED, since the id no longer names a
// folder.
HRESULT Folder::resolve() {
    if (m_kind != Kind::kMail) {
        return S_OK;
    }
    FolderInfo info;
    if (HRESULT hr = m_store->folderById(m_id, info); FAILED(hr)) {
        return MAPI_E_OBJECT_DELETED;
    }
    m_dir = info.dir;
    return S_OK;
}

// Answers each requested tag in order with exactly one value. Tags it cannot answer become
// PT_ERROR values with MAPI_E_NOT_FOUND and turn the result into MAPI_W_ERRORS_RETURNED. Only a
// failed resolve fails the whole call, and then `values` is left empty.
HRESULT Folder::GetProps(const PropTagArray& tags, uint32_t, PropValues& values) {
    values.clear();
    if (HRESULT hr = resolve(); FAILED(hr)) {
        return hr;
    }
    bool anyError = false;
    // Cached across the loop, so a tag array naming PR_SUBFOLDERS twice scans the directory once.
    // It stays empty when the scan fails, so a repeated tag tries the scan again.
    std::optional<bool> subfolders;
    for (PropTag tag : tags) {
        std::optional<PropValue> v;
        switch (PROP_ID(tag)) {
            case PROP_ID(PR_ENTRYID):
                // The root and container have fixed entry ids; a mail folder's id is built from
                // its folder id, which survives renames.
                v = PropValue::Binary(tag, m_kind == Kind::kRoot        ? m_store->entryId(EntryKind::kRoot)
                                           : m_kind == Kind::kContainer ? m_store->entryId(EntryKind::kContainer)
                                                                        : m_store->entryId(EntryKind::kFolder, m_id));
                break;
            // The root is its own parent and the container's parent is the root. The Inbox, with
            // its empty directory, sits under the container, and any deeper folder's parent is
            // looked up from its parent directory.
            case PROP_ID(PR_PARENT_ENTRYID):
                if (m_kind == Kind::kRoot) {
                    v = PropValue::Binary(tag, m_store->entryId(EntryKind::kRoot));
                } else if (m_kind == Kind::kContainer || m_dir.empty()) {
                    v = PropValue::Binary(
                        tag, m_store->entryId(m_kind == Kind::kContainer ? EntryKind::kRoot : EntryKind::kContainer));
                } else {
                    v = PropValue::Binary(
                        tag,
                        m_store->entryId(EntryKind::kFolder, m_store->folderIdOfDir(MaildirStore::parentDir(m_dir))));
                }
                break;
            case PROP_ID(PR_STORE_ENTRYID):
                v = PropValue::Binary(tag, m_store->storeEntryId);
                break;
            case PROP_ID(PR_OBJECT_TYPE):
                v = PropValue::Long(tag, MAPI_FOLDER);
                break;
            case PROP_ID(PR_DISPLAY_NAME):
                if (m_kind == Kind::kRoot) {
                    v = PropValue::String(tag, "");
                } else if (m_kind == Kind::kContainer) {
                    v = PropValue::String(tag, kContainerName);
                } else {
                    // Read from the store rather than cached, so a rename by another object shows
                    // here; a failed lookup leaves the tag as a NOT_FOUND error.
                    FolderInfo info;
                    if (SUCCEEDED(m_store->folderById(m_id, info))) {
                        v = PropValue::String(tag, info.displayName);
                    }
                }
                break;
            case PROP_ID(PR_FOLDER_TYPE):
                v = PropValue::Long(tag, static_cast<int32_t>(m_kind == Kind::kRoot ? FOLDER_ROOT : FOLDER_GENERIC));
                break;
            case PROP_ID(PR_SUBFOLDERS):
                // The root and container always report sub-folders, because each has exactly one
                // child.
                if (!subfolders && m_kind == Kind::kMail) {
                    std::vector<FolderInfo> kids;
                    if (SUCCEEDED(m_store->children(m_dir, kids))) {
                        subfolders = !kids.empty();
                    }
                } else if (!subfolders) {
                    subfolders = true;
                }
                if (subfolders) {
                    v = PropValue::Bool(tag, *subfolders);
                }
                break;
            case PROP_ID(PR_CONTENT_COUNT): {
                std::vector<MessageFile> files;
                // Only mail folders hold message files. A failed listing leaves `v` empty, so the
                // tag becomes an error instead of a count of 0.
                if (m_kind != Kind::kMail) {
                    v = PropValue::Long(tag, 0);
                } else if (SUCCEEDED(m_store->listMessages(m_dir, files))) {
                    v = PropValue::Long(tag, static_cast<int32_t>(files.size()));
                }
                break;
            }
            default:
                break;
        }
        if (v) {
            values.push_back(std::move(*v));
        } else {
            values.push_back(PropValue::Error(tag, MAPI_E_NOT_FOUND));
            anyError = true;
        }
    }
    return anyError ? MAPI_W_ERRORS_RETURNED : S_OK;
}

// Only PR_DISPLAY_NAME is acted on, and every other value is ignored without error. A rename moves
// the directory within its current parent, and m_dir is updated so later values and calls use the
// new directory. Values are handled in order, so a failure returns at once with any earlier
// renames already on disk.
HRESULT Folder::SetProps(const PropValues& values) {
    for (const PropValue& v : values) {
        if (PROP_ID(v.tag()) != PROP_ID(PR_DISPLAY_NAME)) {
            continue;  // nothing else of a folder is kept on disk
        }
        // The Inbox is the Maildir itself and has no name of its own to change.
        if (m_kind != Kind::kMail || m_dir.empty()) {
            return MAPI_E_NO_ACCESS;
        }
        if (HRESULT hr = resolve(); FAILED(hr)) {
            return hr;
        }
        FolderInfo moved;
        if (HRESULT hr = m_store->moveFolder(m_dir, MaildirStore::parentDir(m_dir), v.asString(), moved); FAILED(hr)) {
            return hr;
        }
        m_dir = moved.dir;
    }
    return S_OK;
}

HRESULT Folder::SaveChanges(uint32_t) {
    return S_OK;
}

// Always returns S_OK, with the outcome carried in `error`, which stays zeroed when `hr` is a
// success.
HRESULT Folder::GetLastError(HRESULT hr, uint32_t, MAPIERROR& error) {
    error = MAPIERROR{};
    if (SUCCEEDED(hr)) {
        return S_OK;
    }
    // The text is the store's last error, whichever call on the store produced `hr`.
    error.lpszError = m_store->lastError();
    error.lpszComponent = "Maildir";
    return S_OK;
}

// The table is built over a snapshot of the children taken now, so later changes on disk do not
// change its row count.
HRESULT Folder::GetHierarchyTable(uint32_t, std::unique_ptr<Table>& table) {
    if (HRESULT hr = resolve(); FAILED(hr)) {
        return hr;
    }
    auto store = m_store;
    if (m_kind != Kind::kMail) {
        // The root and container each have one child. The root's child is the container, and the
        // container's child is the Inbox, whose id is taken from the first folder in the listing.
        const Kind child = m_kind == Kind::kRoot ? Kind::kContainer : Kind::kMail;
        std::vector<FolderInfo> all;
        if (HRESULT hr = store->listFolders(all); FAILED(hr)) {
            return hr;  // the Inbox's id comes from the listing
        }
        const std::string inboxId = all.front().id;
        table = std::make_unique<Table>(1, kFolderColumns,
                                        [store, child, inboxId](size_t, const PropTagArray& columns, Row& row) {
                                            Folder f(store, child, "", inboxId);
                                            // A container row never fails, because its resolve
                                            // does nothing. An Inbox row fails only when its id no
                                            // longer resolves, and then every column reads as
                                            // deleted.
                                            if (FAILED(f.GetProps(columns, 0, row))) {
                                                row.clear();  // still one value per column
                                                for (PropTag tag : columns)
                                                    row.push_back(PropValue::Error(tag, MAPI_E_OBJECT_DELETED));
                                            }
                                        });
        return S_OK;
    }
    std::vector<FolderInfo> all;
    if (HRESULT hr = store->listFolders(all); FAILED(hr)) {
        return hr;  // never an empty table: that would read as every sub-folder deleted
    }
    std::vector<FolderInfo> kids;
    for (const FolderInfo& f : all) {
        // Keeps direct children only: folders with a non-empty directory whose parent directory is
        // this one. The Inbox's own empty directory never matches, so it never appears as a child.
        if (!f.dir.empty() && MaildirStore::parentDir(f.dir) == m_dir) {
            kids.push_back(f);
        }
    }
    // Both vectors are captured by value, so the row source stays valid after this Folder is
    // released.
    table = std::make_unique<Table>(
        kids.size(), kFolderColumns, [store, kids, all](size_t i, const PropTagArray& columns, Row& row) {
            const FolderInfo& f = kids[i];
            for (PropTag tag : columns) {
                switch (PROP_ID(tag)) {
                    case PROP_ID(PR_SUBFOLDERS): {
                        // From the snapshot: one directory scan for the whole table.
                        bool has = false;
                        for (const FolderInfo& g : all) {
                            has = has || (!g.dir.empty() && MaildirStore::parentDir(g.dir) == f.dir);
                        }
                        row.push_back(PropValue::Bool(tag, has));
                        break;
                    }
                    // Name and entry id come straight from the snapshot, so these columns match
                    // the listing even if the folder has been renamed since.
                    case PROP_ID(PR_DISPLAY_NAME):
                        row.push_back(PropValue::String(tag, f.displayName));
                        break;
                    case PROP_ID(PR_ENTRYID):
                        row.push_back(PropValue::Binary(tag, store->entryId(EntryKind::kFolder, f.id)));
                        break;
                    default: {
                        // Any other column goes through a temporary Folder, which resolves the id
                        // again and may read the disk for every cell.
                        Folder folder(store, Kind::kMail, f.dir, f.id);
                        PropValues one;
                        (void)folder.GetProps({tag}, 0, one);  // a missing column is a PT_ERROR value
                        // `one` is empty only when that Folder's resolve failed, since GetProps
                        // then returns before adding a value; the row still gets one entry for the
                        // column.
                        row.push_back(one.empty() ? PropValue::Error(tag, MAPI_E_NOT_FOUND) : one.front());
                        break;
                    }
                }
            }
        });
    return S_OK;
}

HRESULT Folder::GetContentsTable(uint32_t, std::unique_ptr<Table>& table) {
    if (HRESULT hr = resolve(); FAILED(hr)) {
        return hr;
    }
    std::vector<MessageFile> files;
    // Only mail folders are listed; the root and container give a table with no rows.
    if (m_kind == Kind::kMail) {
        if (HRESULT hr = m_store->listMessages(m_dir, files); FAILED(hr)) {
            return hr;  // never an empty table: that would read as every message deleted
        }
    }
    auto store = m_store;
    // The file list is captured by value, and each row builds a fresh model from its entry, so
    // rows never share loaded state.
    table = std::make_unique<Table>(
        files.size(), kMessageColumns, [store, files](size_t i, const PropTagArray& columns, Row& row) {
            Message message(modelFor(store, files[i]));
            (void)message.GetProps(columns, 0, row);  // a message that vanished gives PT_ERROR values
        });
    return S_OK;
}

HRESULT Folder::CreateMessage(uint32_t, std::unique_ptr<Message>& message) {
    if (m_kind != Kind::kMail) {
        return MAPI_E_NO_SUPPORT;
    }
    if (HRESULT hr = resolve(); FAILED(hr)) {
        return hr;
    }
    // The model starts empty with both envelope and content marked loaded, so nothing is read for
    // a file that does not exist yet. It has no file, which Message reports as MSGFLAG_UNSENT.
    auto m = std::make_shared<MessageModel>();
    m->store = m_store;
    m->dir = m_dir;
    // The unique name is chosen now, so the new message's entry id is known before SaveChanges.
    m->unique = m_store->newUniqueName();
    m->envelopeLoaded = true;
    m->contentLoaded = true;
    message = std::make_unique<Message>(std::move(m));
    return S_OK;
}

// Each entry passes through these steps in order: parse, message kind, locate by unique name, same
// directory as this folder, then the copy or move; the first failing step sets its HRESULT. The
// destination may use another store. Example: of three ids, one that is a folder entry id fails
// with MAPI_E_INVALID_ENTRYID and the call returns MAPI_W_PARTIAL_COMPLETION. If all three fail,
// the first entry's error is returned, and an empty list returns S_OK.
HRESULT Folder::CopyMessages(const EntryList& messages, Folder& destination, uint32_t flags) {
    if (m_kind != Kind::kMail || destination.m_kind != Kind::kMail) {
        return MAPI_E_NO_SUPPORT;
    }
    if (HRESULT hr = resolve(); FAILED(hr)) {
        return hr;
    }
    if (HRESULT hr = destination.resolve(); FAILED(hr)) {
        return hr;
    }
    size_t failed = 0;
    HRESULT first = S_OK;
    for (const std::string& id : messages) {
        EntryKind kind;
        std::string unique;
        MessageFile file, out;
        HRESULT hr = m_store->parseEntryId(id, kind, unique);
        if (SUCCEEDED(hr) && kind != EntryKind::kMessage) {
            hr = MAPI_E_INVALID_ENTRYID;
        }
        if (SUCCEEDED(hr)) {
            hr = m_store->locateMessage(unique, file);
        }
        if (SUCCEEDED(hr) && file.dir != m_dir) {
            hr = MAPI_E_NOT_FOUND;  // not a message of this folder
        }
        if (SUCCEEDED(hr)) {
            hr = (flags & MESSAGE_MOVE) ? m_store->moveMessage(file, *destination.m_store, destination.m_dir, out)
                                        : m_store->copyMessage(file, *destination.m_store, destination.m_dir, out);
        }
        if (FAILED(hr)) {
            ++failed;
            // Keeps only the first failure, so later errors never replace it.
            first = FAILED(first) ? first : hr;
        }
    }
    if (failed == 0)
        return S_OK;
    return failed == messages.size() ? first : MAPI_W_PARTIAL_COMPLETION;
}

// Uses the same per-entry checks and result rule as CopyMessages, with a delete as the final step.
HRESULT Folder::DeleteMessages(const EntryList& messages, uint32_t) {
    if (m_kind != Kind::kMail) {
        return MAPI_E_NO_SUPPORT;
    }
    if (HRESULT hr = resolve(); FAILED(hr)) {
        return hr;
    }
    size_t failed = 0;
    HRESULT first = S_OK;
    for (const std::string& id : messages) {
        EntryKind kind;
        std::string unique;
        MessageFile file;
        HRESULT hr = m_store->parseEntryId(id, kind, unique);
        if (SUCCEEDED(hr) && kind != EntryKind::kMessage) {
            hr = MAPI_E_INVALID_ENTRYID;
        }
        if (SUCCEEDED(hr)) {
            hr = m_store->locateMessage(unique, file);
        }
        if (SUCCEEDED(hr) && file.dir != m_dir) {
            hr = MAPI_E_NOT_FOUND;
        }
        if (SUCCEEDED(hr)) {
            hr = m_store->deleteMessage(file);
        }
        if (FAILED(hr)) {
            ++failed;
            first = FAILED(first) ? first : hr;
        }
    }
    if (failed == 0)
        return S_OK;
    return failed == messages.size() ? first : MAPI_W_PARTIAL_COMPLETION;
}

// The folder type and comment arguments are not used. The returned Folder is built from the
// directory and id the store reports for the new folder.
HRESULT Folder::CreateFolder(uint32_t, const std::string& name, const std::string&, uint32_t flags,
                             std::unique_ptr<Folder>& folder) {
    if (m_kind != Kind::kMail) {
        return MAPI_E_NO_SUPPORT;  // the Maildir++ layout has only the Inbox above its folders
    }
    if (HRESULT hr = resolve(); FAILED(hr)) {
        return hr;
    }
    FolderInfo info;
    if (HRESULT hr = m_store->createFolder(m_dir, name, (flags & OPEN_IF_EXISTS) != 0, info); FAILED(hr)) {
        return hr;
    }
    folder = std::make_unique<Folder>(m_store, Kind::kMail, info.dir, info.id);
    return S_OK;
}

// Maps an entry id to the directory of a direct child of this folder. The id must parse, name a
// folder, still exist, and have this folder's directory as parent. The Inbox has an empty
// directory, so it is never accepted and cannot be moved or deleted this way.
HRESULT Folder::childDir(const std::string& entryId, std::string& dir) {
    EntryKind kind;
    std::string id;
    if (HRESULT hr = m_store->parseEntryId(entryId, kind, id); FAILED(hr)) {
        return hr;
    }
    if (kind != EntryKind::kFolder) {
        return MAPI_E_INVALID_ENTRYID;
    }
    FolderInfo info;
    if (HRESULT hr = m_store->folderById(id, info); FAILED(hr)) {
        return hr;
    }
    if (info.dir.empty() || MaildirStore::parentDir(info.dir) != m_dir) {
        return MAPI_E_NOT_FOUND;  // not a child of this folder
    }
    dir = info.dir;
    return S_OK;
}

HRESULT Folder::CopyFolder(const std::string& entryId, Folder& destination, const std::string& newName,
                           uint32_t flags) {
    if (m_kind != Kind::kMail || destination.m_kind != Kind::kMail) {
        return MAPI_E_NO_SUPPORT;
    }
    // Only FOLDER_MOVE is handled, and only when both folders share the same store object.
    if (!(flags & FOLDER_MOVE) || destination.m_store != m_store) {
        return MAPI_E_NO_SUPPORT;  // FIXME: plain folder copies and moves between stores
    }
    if (HRESULT hr = resolve(); FAILED(hr)) {
        return hr;
    }
    if (HRESULT hr = destination.resolve(); FAILED(hr)) {
        return hr;
    }
    std::string dir;
    // Validates the id as a direct child before its name is looked up below.
    if (HRESULT hr = childDir(entryId, dir); FAILED(hr)) {
        return hr;
    }
    std::string name = newName;
    // An empty name keeps the folder's current display name, read from the store by the same id.
    if (name.empty()) {
        FolderInfo info;
        EntryKind kind;
        std::string id;
        (void)m_store->parseEntryId(entryId, kind, id);  // checked by childDir
        if (HRESULT hr = m_store->folderById(id, info); FAILED(hr)) {
            return hr;
        }
        name = info.displayName;
    }
    FolderInfo moved;
    // A move keeps the folder id, so its entry id stays valid; the details in `moved` are not
    // needed here.
    return m_store->moveFolder(dir, destination.m_dir, name, moved);
}

HRESULT Folder::DeleteFolder(const std::string& entryId, uint32_t flags) {
    if (m_kind != Kind::kMail) {
        return MAPI_E_NO_SUPPORT;
    }
    if (HRESULT hr = resolve(); FAILED(hr)) {
        return hr;
    }
    std::string dir;
    if (HRESULT hr = childDir(entryId, dir); FAILED(hr)) {
        return hr;
    }
    // The two flags pass through as booleans, and the store decides whether a folder still holding
    // messages or sub-folders may be deleted.
    return m_store->deleteFolder(dir, (flags & DEL_MESSAGES) != 0, (flags & DEL_FOLDERS) != 0);
}

}  // namespace mapi

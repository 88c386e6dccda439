/*
 * Builds the PC's folder tree through MAPI. ReadPcFolderTree logs on, lists the message stores and
 * opens each store's root folder for listFolders. listFolders walks the hierarchy tables depth
 * first and adds a FolderNode for each generic folder from depth 2 on. The session is logged off
 * on every path past the logon, and any failure empties the result, so callers get a whole tree or
 * none. PcFolderTreeHas walks a slash-separated path down that tree one name per level.
 */
#include "mailsync/session/pc_folder_tree.h"

#include <memory>

#include "mailstore/mail/cmapi_msg_store.h"
#include "mailstore/mail/cmapi_session.h"
#include "mailstore/mail/cmapi_table.h"
#include "platform/mapi/mapi_folder.h"
#include "platform/mapi/mapi_tags.h"

namespace saltmarsh {
namespace {

constexpr uint32_t kLogonFlags = mapi::MAPI_NEW_SESSION | mapi::MAPI_EXTENDED | mapi::MAPI_USE_DEFAULT;
constexpr uint32_t kStoreFlags = 0x94;  // as the mail manager opens a store
// Folders deeper than this are not offered (a loop in a damaged store cannot run away).
constexpr int kMaxDepth = 32;

// Lists `parent`'s sub-folders into `into`. At depth 1 (the store's own containers, such as the
// top of the personal folders) the folders are not named in paths: their children are listed
// in their place.
platform::Status listFolders(const CMAPIMsgStore& store, mapi::Folder& parent, int depth,
                             std::vector<FolderNode>& into) {
    // Returns Ok rather than an error, so a too-deep branch is cut silently while the rest of the
    // tree is kept.
    if (depth > kMaxDepth) {
        return platform::Status::Ok();
    }
    std::unique_ptr<mapi::Table> hierarchy;
    if (mapi::HRESULT hr = parent.GetHierarchyTable(0, hierarchy); mapi::FAILED(hr)) {
        return platform::Status::Error(std::string("a folder list cannot be read (") +
                                       std::string(mapi::ErrorName(hr)) + ")");
    }
    CMAPITable table(std::move(hierarchy));
    // The columns come back in this order: row[0] is the entry id, row[1] the name, row[2] whether
    // sub-folders exist and row[3] the folder type.
    if (mapi::HRESULT hr =
            table.QueryAllRows({mapi::PR_ENTRYID, mapi::PR_DISPLAY_NAME, mapi::PR_SUBFOLDERS, mapi::PR_FOLDER_TYPE});
        mapi::FAILED(hr)) {
        return platform::Status::Error(std::string("a folder list cannot be read (") +
                                       std::string(mapi::ErrorName(hr)) + ")");
    }
    for (const mapi::Row& row : table.Rows()) {
        // Only generic folders at depth 2 or deeper get a node. A depth-1 container or a
        // non-generic folder adds none, and its sub-folders are listed into the same `into`, which
        // lifts them one level up.
        const bool named = depth >= 2 && row[3].asLong() == static_cast<int32_t>(mapi::FOLDER_GENERIC);
        std::vector<FolderNode>* children = &into;
        if (named) {
            into.push_back({row[1].asString(), {}});
            // This points at a vector, not an element, so the recursion's pushes into it cannot
            // invalidate it.
            children = &into.back().children;
        }
        if (row[2].asBool()) {
            std::unique_ptr<mapi::Folder> child;
            if (mapi::HRESULT hr = store.Get()->OpenFolder(row[0].asBinary(), 0, child); mapi::FAILED(hr)) {
                return platform::Status::Error("the folder \"" + row[1].asString() + "\" cannot be opened (" +
                                               std::string(mapi::ErrorName(hr)) + ")");
            }
            // The first failure below ends this level too, so one unreadable folder fails the
            // whole read.
            if (platform::Status s = listFolders(store, *child, depth + 1, *children); !s) {
                return s;
            }
        }
    }
    return platform::Status::Ok();
}

}  // namespace

platform::Status ReadPcFolderTree(std::vector<FolderNode>* stores) {
    // Cleared first, so a failed logon also leaves the vector empty.
    stores->clear();
    CMAPISession session;
    if (mapi::HRESULT hr = session.LogOn(kLogonFlags); mapi::FAILED(hr)) {
        return platform::Status::Error(std::string("the mail store cannot be opened (") +
                                       std::string(mapi::ErrorName(hr)) + ")");
    }
    platform::Status status;
    std::unique_ptr<mapi::Table> storesTable;
    CMAPITable table;
    if (mapi::HRESULT hr = session.Get()->GetMsgStoresTable(0, storesTable); mapi::FAILED(hr)) {
        status = platform::Status::Error(std::string("the mail stores cannot be listed (") +
                                         std::string(mapi::ErrorName(hr)) + ")");
    } else {
        table.Attach(std::move(storesTable));
        if (mapi::HRESULT hr2 = table.QueryAllRows({mapi::PR_ENTRYID, mapi::PR_DISPLAY_NAME}); mapi::FAILED(hr2)) {
            status = platform::Status::Error(std::string("the mail stores cannot be listed (") +
                                             std::string(mapi::ErrorName(hr2)) + ")");
        }
    }
    // The loop tests `status`, so it stops at the first store that fails and does not run when the
    // stores could not be listed.
    for (size_t i = 0; status && i < table.Rows().size(); ++i) {
        const mapi::Row& row = table.Rows()[i];
        // Rows without a binary entry id cannot be opened and are skipped rather than failed.
        if (row[0].type() != mapi::PT_BINARY) {
            continue;
        }
        CMAPIMsgStore store;
        std::unique_ptr<mapi::Folder> top;
        if (mapi::HRESULT hr = store.Open(*session.Get(), row[0].asBinary(), kStoreFlags); mapi::FAILED(hr)) {
            status = platform::Status::Error("the mail store \"" + row[1].asString() + "\" cannot be opened (" +
                                             std::string(mapi::ErrorName(hr)) + ")");
        } else if (mapi::HRESULT hr2 = store.OpenFolder("", top); mapi::FAILED(hr2)) {
            status = platform::Status::Error("the mail store \"" + row[1].asString() + "\" cannot be opened (" +
                                             std::string(mapi::ErrorName(hr2)) + ")");
        } else {
            stores->push_back({row[1].asString(), {}});
            status = listFolders(store, *top, 1, stores->back().children);
        }
    }
    session.LogOff(0);
    if (!status) {
        stores->clear();
    }
    return status;
}

// For "Mailbox/Inbox": "Mailbox" is looked up among the stores, then "Inbox" among its children,
// and the last segment, having no slash, returns true. An empty path, or one ending in "/", looks
// for an empty name.
bool PcFolderTreeHas(const std::vector<FolderNode>& stores, const std::string& path) {
    const std::vector<FolderNode>* level = &stores;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // When siblings share a name, the first one wins.
        const FolderNode* found = nullptr;
        for (const FolderNode& node : *level) {
            if (node.name == name) {
                found = &node;
                break;
            }
        }
        if (!found) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        level = &found->children;
        start = slash + 1;
    }
}

}  // namespace saltmarsh

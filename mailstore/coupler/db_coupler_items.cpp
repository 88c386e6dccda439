// CDbCoupler: the phone's changes carried out on the data source, and carried-out changes
// recorded in the state tree.
#include <utility>

#include "mailstore/coupler/db_coupler.h"

namespace {

// True when `node` is `target` or has it somewhere below.
bool holds(CDbTreeItem& node, const CDbTreeItem* target) {
    // The walk cannot stop early; `found ||` keeps a match once made.
    bool found = &node == target;
    if (!found) {
        node.ForEachDescendant([&](CDbTreeItem& below) { found = found || &below == target; });
    }
    return found;
}

// 1 only for an exact kFolderMimeType, so the empty type DeleteItem passes gives 0.
int isFolderType(const std::string& mimeType) {
    return mimeType == kFolderMimeType ? 1 : 0;
}

}  // namespace

// Mirrors a change the data source already made in the state tree, keeping m_stateIndex in step; a
// parent or node not found leaves the tree unchanged, and the result is always 1.
int CDbCoupler::UpdateDBStatus(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                               const std::string& value, SYNC_CHANGELOG_TYPE_ type, const std::string& oldParentGuid,
                               const std::string& oldGuid) {
    // Maps the phone's root GUID to the state root's own id; the returned reference is to the
    // argument or m_stateRoot, both outliving each use.
    auto stateId = [this](const std::string& id) -> const std::string& {
        return id == kRootGuid ? m_stateRoot.id : id;
    };
    switch (type) {
        case SYNC_CHANGELOG_ADD:
            if (CDbTreeItem* parent = findStateNode(stateId(parentGuid))) {
                // No check for an existing `guid`: a repeated add appends a second node.
                CDbTreeItem* node =
                    parent->AppendChild(std::make_unique<CDbTreeItem>(guid, value, isFolderType(mimeType)));
                m_stateIndex.added(parent, node);
            }
            break;
        case SYNC_CHANGELOG_REPLACE:
            if (CDbTreeItem* node = findStateNode(guid)) {
                node->isFolder = isFolderType(mimeType);
                node->value = value;
            }
            break;
        case SYNC_CHANGELOG_DELETE:
            // The parent comes from m_stateIndex; parentGuid is ignored in this case.
            if (CDbTreeItem* parent = m_stateIndex.find(m_stateRoot, guid).parent) {
                for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
                    if ((*it)->id == guid) {
                        // The index hears of the removal while the subtree still exists; the erase
                        // then frees it.
                        m_stateIndex.removing(it->get());
                        parent->children.erase(it);  // frees the subtree
                        break;
                    }
                }
            }
            break;
        // The moved node keeps its change key; only its id becomes guid. Example: moving folder A
        // into its child B finds B under A, so A stays put.
        case SYNC_CHANGELOG_MOVE: {
            CDbTreeItem* from = findStateNode(stateId(oldParentGuid));
            CDbTreeItem* to = findStateNode(stateId(parentGuid));
            if (from == nullptr || to == nullptr) {
                break;
            }
            // Taken out first and appended after the scan: if `from` is `to`, appending inside the
            // loop would grow the vector being walked.
            std::vector<std::unique_ptr<CDbTreeItem>> taken;
            auto& children = from->children;
            for (auto it = children.begin(); it != children.end();) {
                // A folder never moves into its own subtree: that would cut it off the tree.
                if ((*it)->id == oldGuid && !holds(**it, to)) {
                    taken.push_back(std::move(*it));
                    it = children.erase(it);
                } else {
                    ++it;
                }
            }
            for (auto& node : taken) {
                node->id = guid;
                CDbTreeItem* moved = to->AppendChild(std::move(node));
                m_stateIndex.renamed(oldGuid, to, moved);
            }
            break;
        }
        case SYNC_CHANGELOG_NONE:
        default:
            break;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The phone's changes

int CDbCoupler::AddItem(const std::string& mimeType, const std::string& parentGuidIn, const uint8_t* data, size_t size,
                        std::string* newGuid) {
    // 500, with the data source untouched, when none is set or markChangesStarting fails; on 200
    // or 201 the item enters the state tree and, with type NONE, the change log.
    if (m_pDbAction == nullptr) {
        return 500;
    }
    if (!markChangesStarting()) {
        return 500;
    }
    const std::string parentGuid = rootOf(parentGuidIn);
    std::string guid;
    std::string value;
    const int status = m_pDbAction->Add(mimeType, parentGuid, data, size, &guid, &value);
    if (status == 200 || status == 201) {
        UpdateDBStatus(parentGuid, mimeType, guid, value, SYNC_CHANGELOG_ADD, std::string(), guid);
        int moved = 0;
        AddChangelog(parentGuid, guid, SYNC_CHANGELOG_NONE, value, isFolderType(mimeType), &moved);
    }
    // Written whatever the status; after a failure it holds what Add left in `guid`.
    if (newGuid != nullptr) {
        *newGuid = guid;
    }
    return status;
}

int CDbCoupler::ReplaceItem(const std::string& parentGuidIn, const std::string& mimeType, const std::string& guid,
                            const uint8_t* data, size_t size) {
    if (m_pDbAction == nullptr) {
        return 500;
    }
    if (!markChangesStarting()) {
        return 500;
    }
    const std::string parentGuid = rootOf(parentGuidIn);
    std::string value;
    const int status = m_pDbAction->Replace(parentGuid, mimeType, guid, data, size, &value);
    // Only 200 counts here; a guid absent from the change log still has its state node updated.
    if (status == 200) {
        UpdateDBStatus(parentGuid, mimeType, guid, value, SYNC_CHANGELOG_REPLACE, std::string(), guid);
        if (CChangelogItem* entry = FindChangelog(guid)) {
            entry->value = value;
            entry->isFolder = isFolderType(mimeType);
            noteIfDeletedFolder(*entry);
        }
    }
    return status;
}

int CDbCoupler::DeleteItem(const std::string& guid) {
    // An unknown guid gives 211 before the data source is checked at all.
    CChangelogItem* entry = FindChangelog(guid);
    if (entry == nullptr) {
        return 211;
    }
    if (m_pDbAction == nullptr) {
        return 500;
    }
    if (!markChangesStarting()) {
        return 500;
    }
    // Copied out, so nothing below reads through `entry` after the change log is updated.
    const std::string parentGuid = entry->parentGuid;
    const std::string value = entry->value;
    const int status = m_pDbAction->Delete(parentGuid, entry->isFolder, guid);
    if (status == 200) {
        // The entries go first: for a folder, the state tree still shows which entries lay in it.
        (void)UpdateChangelogStatus(guid, SYNC_CHANGELOG_DELETE);
        UpdateDBStatus(parentGuid, std::string(), guid, value, SYNC_CHANGELOG_DELETE, std::string(), guid);
    }
    return status;
}

int CDbCoupler::MoveItem(const std::string& newParentGuidIn, const std::string& mimeType, const std::string& guid) {
    // Unknown guid: 404, unlike DeleteItem's 211. The old parent is the one the change log
    // recorded.
    CChangelogItem* entry = FindChangelog(guid);
    if (entry == nullptr) {
        return 404;
    }
    if (m_pDbAction == nullptr) {
        return 500;
    }
    if (!markChangesStarting()) {
        return 500;
    }
    const std::string newParentGuid = rootOf(newParentGuidIn);
    const std::string oldParentGuid = entry->parentGuid;
    std::string newGuid;
    std::string newValue;
    const int status = m_pDbAction->Move(oldParentGuid, newParentGuid, entry->isFolder, guid, &newGuid, &newValue);
    if (status == 200) {
        UpdateDBStatus(newParentGuid, mimeType, newGuid, newValue, SYNC_CHANGELOG_MOVE, oldParentGuid, guid);
        // The entry stays filed under the old GUID until the change log is next loaded.
        if (CChangelogItem* moved = FindChangelog(guid)) {
            moved->guid = newGuid;
            // An empty change key from Move keeps the entry's old one.
            if (!newValue.empty()) {
                moved->value = newValue;
            }
            moved->parentGuid = newParentGuid;
        }
    }
    return status;
}

int CDbCoupler::CommitItems() {
    // No data source: nothing to commit, and 1 reports success.
    return m_pDbAction == nullptr ? 1 : m_pDbAction->CommitItems();
}

int CDbCoupler::IsDuplicatedItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data,
                                 size_t size, std::string* guid, std::string* value) {
    // Without a data source, 0 means no duplicate found.
    if (m_pDbAction == nullptr) {
        return 0;
    }
    return m_pDbAction->IsDuplicatedItem(mimeType, rootOf(parentGuid), data, size, guid, value);
}

// CDbCoupler: building the change log (comparing the state tree with the current tree, the merge
// of one change) and the pending list.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "mailstore/coupler/db_coupler.h"
#include "mailstore/coupler/parent_first_order.h"
#include "mailstore/coupler/sibling_index.h"
#include "mailstore/coupler/state_file.h"
#include "platform/win/debug_out.h"

namespace {

// How far ahead of the entry being filed the change log's index is prefetched: enough to
// cover a trip to main memory, few enough to stay in the first-level cache.
constexpr size_t kFilingLookahead = 8;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Building the change log

int CDbCoupler::InitializeChangelogMap(SYNC_SYNC_TYPE syncType) {
    // A listing that fails part-way leaves a partial tree, which would read as deletions (or,
    // in a slow sync, hide items from the duplicate check): the session ends instead.
    if (m_nRefresh && !LoadAllData(syncType)) {
        platform::DebugOutF("CDbCoupler: the data source cannot be listed again; the session ends\n");
        return 0;
    }
    switch (syncType) {
        case SYNC_REFRESH_FROM_CLIENT:
            if (!markChangesStarting()) {
                return 0;
            }
            if (m_pDbAction != nullptr) {
                m_pDbAction->DeleteAllItem();
            }
            // The phone's items arrive as adds under the current root: the state tree must
            // carry that root for them to be recorded.
            m_stateIndex.invalidate();
            m_stateRoot.ClearChildren();
            m_stateRoot.id = m_currentRoot.id;
            m_stateRoot.isFolder = m_currentRoot.isFolder;
            m_stateRoot.value = m_currentRoot.value;
            break;
        case SYNC_SLOW:
        case SYNC_REFRESH_FROM_SERVER:
            CreateChangelog();
            break;
        case SYNC_TWO_WAY:
        case SYNC_ONE_WAY_FROM_CLIENT:
        case SYNC_ONE_WAY_FROM_SERVER:
            if ((!pairUsable() && m_pairState != PairState::kAbsent) || sessionInterrupted()) {
                // LoadAnchor made the phone's anchors mismatch; a phone that still asks for a
                // comparison with a state that cannot be read gets none.
                platform::DebugOutF("CDbCoupler: no usable state for a two-way session; it ends\n");
                return 0;
            }
            LoadChangelog();
            if (m_pairState == PairState::kDamaged) {
                return 0;  // the change log proved damaged as it was read
            }
            LoadPrevDbState();
            CreateChangelog();
            break;
        default:
            break;
    }
    return 1;
}

void CDbCoupler::LoadChangelog() {
    if (!pairUsable()) {
        return;  // no file: nothing known yet; a damaged or foreign one is not used
    }
    // Unchecked, the file is checked as it is read, when nothing was filed before (else checked
    // first): a damaged one takes back everything it filed.
    const bool checkWhileReading = !m_bChangelogChecked && m_mapChangelog.size() == 0;
    if (!checkWhileReading && !changelogWhole()) {
        return;
    }
    const std::string& bytes = m_changelogBytes;
    m_mapChangelog.reserve(m_mapChangelog.size() + ChangelogFile::EntryCountHint(bytes));
    auto file = [this](std::unique_ptr<CChangelogItem> entry) {
        // The key is the entry's own GUID: the entry stays where it is while its owner moves.
        const std::string& guid = entry->guid;
        std::unique_ptr<CChangelogItem> replaced;
        m_mapChangelog.set(guid, std::move(entry), &replaced);
        if (replaced) {
            retire(std::move(replaced));
        }
    };
    // Entries are filed a few behind the reader, in file order: each one's place in the index
    // starts loading when it is read and is in cache by the time it is filed.
    std::array<std::unique_ptr<CChangelogItem>, kFilingLookahead> inFlight;
    size_t readCount = 0;
    platform::Status read =
        ChangelogFile::Decode(bytes, m_strLastAnchor, m_strNextAnchor, [&](std::unique_ptr<CChangelogItem> entry) {
            m_mapChangelog.prefetch(entry->guid);
            auto& oldest = inFlight[readCount++ % kFilingLookahead];
            if (oldest) {
                file(std::move(oldest));
            }
            oldest = std::move(entry);
        });
    for (size_t i = 0; i < kFilingLookahead; ++i) {
        if (auto& left = inFlight[(readCount + i) % kFilingLookahead]) {
            file(std::move(left));
        }
    }
    if (!read.ok()) {
        m_mapChangelog.clear();
        pairDamaged(read);
        return;
    }
    m_bChangelogChecked = true;
}

void CDbCoupler::LoadPrevDbState() {
    if (!pairUsable()) {
        return;  // no file: the state tree stays as it is; a damaged or foreign one is not used
    }
    m_stateIndex.invalidate();
    m_stateRoot.ClearChildren();
    m_stateRoot.id = std::move(m_loadedState->id);
    m_stateRoot.value = std::move(m_loadedState->value);
    m_stateRoot.isFolder = m_loadedState->isFolder;
    m_stateRoot.children = std::move(m_loadedState->children);
    // The tree is taken: a later load reads the files again.
    m_loadedState.reset();
    m_changelogBytes.clear();
    m_pairState = PairState::kTaken;
}

void CDbCoupler::CreateChangelog() {
    m_stateIndex.invalidate();
    m_stateRoot.id = m_currentRoot.id;
    m_stateRoot.isFolder = m_currentRoot.isFolder;
    m_stateRoot.value = m_currentRoot.value;
    // Every current item ends up with an entry: make room once instead of growing step by step.
    // The listing's count saves a walk over the whole current tree (only a hint: the tree may
    // have changed since).
    m_mapChangelog.reserve(std::max(m_mapChangelog.size(), m_nListedItems));
    CreateChangelogFromFolder(m_stateRoot, m_currentRoot, 1);
}

void CDbCoupler::CreateChangelogFromFolder(CDbTreeItem& oldNode, CDbTreeItem& newNode, int finalPass) {
    createChangelogFromFolderAt(oldNode, newNode, 0);
    if (finalPass) {
        silenceContentsOfDeletedFolders();
    }
}

void CDbCoupler::createChangelogFromFolderAt(CDbTreeItem& oldNode, CDbTreeItem& newNode, size_t depth) {
    if (depth > StateFile::kMaxDepth) {
        return;  // both trees are bounded by this depth when built; a move may add a level or two
    }
    // Children of the new node by GUID, so that matching stays linear in big folders. A folder
    // the state tree holds nothing of (every folder of a slow sync) has nothing to match.
    std::optional<SiblingIndex> byGuid;
    if (!oldNode.children.empty()) {
        byGuid.emplace(newNode.children);
    }
    std::vector<char> matched(newNode.children.size(), 0);
    int moved = 0;

    for (size_t i = 0; i < oldNode.children.size(); ++i) {
        if (i + kFilingLookahead < oldNode.children.size()) {
            PrefetchNode(oldNode.children[i + kFilingLookahead].get());
        }
        auto& oldChild = oldNode.children[i];
        CDbTreeItem* match = nullptr;
        if (const size_t j = byGuid->find(oldChild->id, oldChild->isFolder); j != SiblingIndex::kNone) {
            match = newNode.children[j].get();
            matched[j] = 1;
        }
        if (match != nullptr) {
            if (oldChild->value != match->value) {
                AddChangelog(oldNode.id, oldChild->id, SYNC_CHANGELOG_REPLACE, match->value, match->isFolder, &moved);
            }
            if (oldChild->isFolder) {
                createChangelogFromFolderAt(*oldChild, *match, depth + 1);
            }
        } else {
            AddChangelog(oldNode.id, oldChild->id, SYNC_CHANGELOG_DELETE, oldChild->value, oldChild->isFolder, &moved);
            if (oldChild->isFolder) {
                CDbTreeItem gone(oldChild->id, oldChild->value, 1);
                createChangelogFromFolderAt(*oldChild, gone, depth + 1);
            }
        }
    }
    for (size_t j = 0; j < newNode.children.size(); ++j) {
        // Two steps ahead: the node whose id the index prefetch below will read, then the index.
        if (j + 2 * kFilingLookahead < newNode.children.size()) {
            PrefetchNode(newNode.children[j + 2 * kFilingLookahead].get());
        }
        if (j + kFilingLookahead < newNode.children.size()) {
            m_mapChangelog.prefetch(newNode.children[j + kFilingLookahead]->id);
        }
        if (matched[j]) {
            continue;
        }
        CDbTreeItem& newChild = *newNode.children[j];
        AddChangelog(newNode.id, newChild.id, SYNC_CHANGELOG_ADD, newChild.value, newChild.isFolder, &moved);
        if (newChild.isFolder) {
            CDbTreeItem absent(newChild.id, newChild.value, 1);
            createChangelogFromFolderAt(absent, newChild, depth + 1);
        }
    }
}

// Only the top deleted folder is sent: the phone removes its contents with it.
void CDbCoupler::silenceContentsOfDeletedFolders() {
    auto isDeletedFolder = [](const CChangelogItem* entry) {
        return entry != nullptr && entry->isFolder && entry->type == SYNC_CHANGELOG_DELETE;
    };
    if (!m_bDeletedFolderNoted) {
        return;  // no entry has ever been a deleted folder: nothing to silence
    }
    // One walk of the state tree: every entry below a deleted folder's node is set in step.
    struct Visit {
        CDbTreeItem* node;
        bool belowDeleted;
    };
    std::vector<Visit> stack{{&m_stateRoot, false}};
    while (!stack.empty()) {
        Visit visit = stack.back();
        stack.pop_back();
        CChangelogItem* entry = FindChangelog(visit.node->id);
        bool childrenBelowDeleted = visit.belowDeleted;
        if (visit.belowDeleted) {
            if (entry != nullptr) {
                entry->type = SYNC_CHANGELOG_NONE;
            }
        } else if (visit.node != &m_stateRoot && isDeletedFolder(entry)) {
            childrenBelowDeleted = true;
        }
        for (auto it = visit.node->children.rbegin(); it != visit.node->children.rend(); ++it) {
            stack.push_back({it->get(), childrenBelowDeleted});
        }
    }
}

void CDbCoupler::fileSubReplace(const std::string& parentGuid, const std::string& guid, const std::string& value,
                                int isFolder, const std::string& luid) {
    auto entry = std::make_unique<CChangelogItem>();
    entry->parentGuid = parentGuid;
    entry->guid = guid;
    entry->luid = luid;
    entry->value = value;
    entry->type = SYNC_CHANGELOG_REPLACE;
    entry->status = 0;
    entry->isFolder = isFolder;
    std::unique_ptr<CChangelogItem> replaced;
    m_mapSubReplace.set(guid, std::move(entry), &replaced);
    if (replaced) {
        retire(std::move(replaced));
    }
}

int CDbCoupler::AddChangelog(const std::string& parentGuidIn, const std::string& guid, SYNC_CHANGELOG_TYPE_ type,
                             const std::string& value, int isFolder, int* moved) {
    int movedLocal = 0;
    int& movedOut = moved != nullptr ? *moved : movedLocal;
    movedOut = 0;
    const std::string& parentGuid = rootOf(parentGuidIn);

    CChangelogItem* e = FindChangelog(guid);
    if (e == nullptr) {
        auto entry = std::make_unique<CChangelogItem>();
        entry->parentGuid = parentGuid;
        entry->guid = guid;
        entry->value = value;
        entry->type = type;
        entry->status = 0;
        entry->isFolder = isFolder;
        noteIfDeletedFolder(*entry);
        m_mapChangelog.set(guid, std::move(entry));
        return static_cast<int>(m_mapChangelog.size());
    }

    auto setData = [&] {
        e->value = value;
        e->status = 0;
        e->isFolder = isFolder;
    };
    const bool sameParent = e->parentGuid == parentGuid;
    // An add and a delete of the same item in the same folder cancel out, unless its content
    // changed in between.
    auto addOverDeleteSameParent = [&] {
        if (e->value != value) {
            e->value = value;
            e->type = SYNC_CHANGELOG_REPLACE;
        } else {
            e->type = SYNC_CHANGELOG_NONE;
        }
    };

    switch (type) {
        case SYNC_CHANGELOG_ADD:
            if (e->type == SYNC_CHANGELOG_DELETE) {
                if (sameParent) {
                    addOverDeleteSameParent();
                } else {
                    // Deleted from e->parentGuid, added in parentGuid: one move (and the new
                    // content, when it changed, as a replace travelling with it).
                    if (e->value != value) {
                        fileSubReplace(parentGuid, guid, value, isFolder, e->luid);
                    }
                    e->oldParentGuid = e->parentGuid;
                    e->type = SYNC_CHANGELOG_MOVE;
                    e->parentGuid = parentGuid;
                    setData();
                    movedOut = 1;
                }
            } else if (e->type != SYNC_CHANGELOG_MOVE) {
                e->parentGuid = parentGuid;
                e->type = SYNC_CHANGELOG_ADD;
                setData();
            }
            break;
        case SYNC_CHANGELOG_REPLACE:
            if (e->type == SYNC_CHANGELOG_ADD) {
                e->parentGuid = parentGuid;
                e->value = value;
            } else if (e->type == SYNC_CHANGELOG_MOVE) {
                setData();
                movedOut = 1;
            } else {
                e->type = SYNC_CHANGELOG_REPLACE;
                e->parentGuid = parentGuid;
                e->value = value;
                e->isFolder = isFolder;
            }
            break;
        case SYNC_CHANGELOG_DELETE:
            if (e->type == SYNC_CHANGELOG_ADD) {
                if (sameParent) {
                    addOverDeleteSameParent();
                } else {
                    // Added in e->parentGuid, deleted from parentGuid: one move.
                    if (e->value != value) {
                        fileSubReplace(e->parentGuid, guid, e->value, isFolder, e->luid);
                    }
                    e->type = SYNC_CHANGELOG_MOVE;
                    setData();
                    e->oldParentGuid = parentGuid;
                    movedOut = 1;
                }
            } else if (e->type != SYNC_CHANGELOG_MOVE) {
                e->type = SYNC_CHANGELOG_DELETE;
                e->parentGuid = parentGuid;
                e->value = value;
                e->isFolder = isFolder;
            }
            break;
        case SYNC_CHANGELOG_MOVE:
            e->parentGuid = parentGuid;
            setData();
            break;
        case SYNC_CHANGELOG_NONE:
        default:
            break;
    }
    noteIfDeletedFolder(*e);
    return static_cast<int>(m_mapChangelog.size());
}

// ---------------------------------------------------------------------------------------------
// The pending list

int CDbCoupler::GetChangelogCount() {
    m_pendingList.clear();
    m_retired.clear();  // nothing points at them any more
    std::vector<CChangelogItem*> folders;
    std::vector<CChangelogItem*> items;
    auto select = [&](const std::string&, std::unique_ptr<CChangelogItem>& slot) {
        CChangelogItem* entry = slot.get();
        if (entry->type == SYNC_CHANGELOG_NONE) {
            return;
        }
        if (m_nFilterActive && !m_nFilterNotInclusive && !entry->isFolder &&
            (entry->type == SYNC_CHANGELOG_ADD || entry->type == SYNC_CHANGELOG_REPLACE) &&
            !insideFilter(entry->guid)) {
            return;
        }
        (entry->isFolder ? folders : items).push_back(entry);
    };
    m_mapChangelog.forEach(select);
    m_mapSubReplace.forEach(select);
    OrderParentsFirst(folders);
    m_pendingList = std::move(folders);
    m_pendingList.insert(m_pendingList.end(), items.begin(), items.end());
    return static_cast<int>(m_pendingList.size());
}

int CDbCoupler::GetChangelog(long index, ChangeLogItem12_* item) {
    if (item == nullptr || index < 0 || static_cast<size_t>(index) >= m_pendingList.size()) {
        return 0;
    }
    if (!markChangesStarting()) {
        return 0;  // nothing leaves before the pair says a session is under way
    }
    const CChangelogItem* entry = m_pendingList[static_cast<size_t>(index)];
    if (entry->isFolder) {
        item->mimeType = kFolderMimeType;
    } else {
        item->mimeType = m_pDbAction != nullptr ? m_pDbAction->GetMimeType() : std::string();
    }
    item->changeType = entry->type;
    item->parentGuid = entry->parentGuid == m_currentRoot.id ? std::string(kRootGuid) : entry->parentGuid;
    item->guid = entry->guid;
    item->luid = entry->luid;
    item->value = entry->value;
    item->oldParentGuid = entry->oldParentGuid;
    // A delete carries no data; an entry closed since the list was built (NONE) is skipped by
    // the engine and needs none either.
    if (entry->type != SYNC_CHANGELOG_DELETE && entry->type != SYNC_CHANGELOG_NONE) {
        if (m_pDbAction == nullptr || !m_pDbAction->GetItem(entry->guid, &item->data, entry->isFolder)) {
            return 0;
        }
    }
    return 1;
}

// CDbCoupler: construction, host operations, listing the data source, status updates, look-ups,
// anchors and files, filters. The change log is built in db_coupler_changelog.cpp, the phone's
// changes are carried out in db_coupler_items.cpp.
#include "mailstore/coupler/db_coupler.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

#include "mailstore/coupler/state_file.h"
#include "platform/common/utility.h"
#include "platform/smllib/sml_elements.h"
#include "platform/win/debug_out.h"
#include "syncml/filter/fieldlevel_parser.h"
#include "syncml/filter/recordlevel_parser.h"

namespace {

// Local time as "yyyymmdd:hhmmss": the placeholder change key of a fresh root.
std::string localTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d:%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// The nine characters a file name may not hold become "_".
std::string fileNamePart(const std::string& text) {
    std::string part = text;
    for (char& c : part) {
        if (c != '\0' && std::strchr("\\/:*?\"<>|", c) != nullptr) {
            c = '_';
        }
    }
    return part;
}

}  // namespace

CDbCoupler::CDbCoupler() {
    const std::string stamp = localTimeStamp();
    m_stateRoot.id = kRootGuid;
    m_stateRoot.value = stamp;
    m_currentRoot.id = kRootGuid;
    m_currentRoot.value = stamp;
}

CDbCoupler::~CDbCoupler() = default;

const std::string& CDbCoupler::rootOf(const std::string& guid) const {
    return guid == kRootGuid ? m_currentRoot.id : guid;
}

// ---------------------------------------------------------------------------------------------
// Host operations

void CDbCoupler::SetDeviceProfile(CDeviceProfile* profile, const std::string& profileName) {
    m_pDeviceProfile = profile;
    m_strProfileName = profileName;
}

void CDbCoupler::SetDbAction(IDbAction* dbAction) {
    m_pDbAction = dbAction;
    if (m_pDbAction != nullptr) {
        m_pDbAction->SetItemConfig(m_pDeviceProfile);
    }
}

void CDbCoupler::SetFileSystem(platform::FileSystem* fileSystem) {
    m_pFileSystem = fileSystem != nullptr ? fileSystem : &platform::DefaultFileSystem();
    if (!m_strStatePath.empty()) {
        m_files = SessionFilePair(m_strStatePath, m_strChangelogPath, *m_pFileSystem);
    }
}

void CDbCoupler::ClearTreeItem() {
    m_stateIndex.invalidate();
    m_stateRoot.ClearChildren();
    m_currentRoot.ClearChildren();
}

// ---------------------------------------------------------------------------------------------
// Session setup

int CDbCoupler::Initialize(SYNC_SYNC_TYPE syncType) {
    return LoadAllData(syncType);
}

int CDbCoupler::Finalize() {
    return 1;
}

void CDbCoupler::SetDeviceID(const std::string& deviceId) {
    m_strDeviceID = deviceId;
    const std::string base =
        CUtility::GetFileDirectory() + fileNamePart(deviceId) + "_ds12chlog_" + fileNamePart(m_strProfileName);
    if (base + ".state" != m_strStatePath) {
        m_pairState = PairState::kUnread;  // another pair: read afresh
        m_bPairStuck = false;
        m_interrupted.reset();
    }
    m_strStatePath = base + ".state";
    m_strChangelogPath = base + ".clg";
    m_files = SessionFilePair(m_strStatePath, m_strChangelogPath, *m_pFileSystem);
}

int CDbCoupler::LoadAllData(SYNC_SYNC_TYPE syncType) {
    if (syncType == SYNC_SLOW) {
        m_nSlowSync = 1;
    }
    m_bListed = false;
    if (m_pDbAction == nullptr) {
        return 0;
    }
    DB_ITEM_INFO_ root;
    if (!m_pDbAction->GetRootItemInfo(&root)) {
        return 0;
    }
    m_currentRoot.ClearChildren();
    m_nListedItems = 0;
    m_currentRoot.id = root.id;
    m_currentRoot.isFolder = root.isFolder;
    m_currentRoot.value = root.value;
    m_pDbAction->m_nSlowSync = m_nSlowSync;
    if (!GetFolderSubItem(m_currentRoot)) {
        // A partial tree would read as deletions: the caller must not compare it.
        platform::DebugOutF("CDbCoupler: the data source %s cannot be listed\n", m_currentRoot.id.c_str());
        return 0;
    }
    m_bListed = true;
    return 1;
}

int CDbCoupler::GetFolderSubItem(CDbTreeItem& node) {
    return getFolderSubItemAt(node, 0);
}

int CDbCoupler::getFolderSubItemAt(CDbTreeItem& node, size_t depth) {
    if (!node.isFolder || m_pDbAction == nullptr) {
        return 0;
    }
    if (depth > StateFile::kMaxDepth) {
        // A folder that (through the data source) contains itself would list forever.
        platform::DebugOutF("CDbCoupler: folder %s nests deeper than %zu levels\n", node.id.c_str(),
                            StateFile::kMaxDepth);
        return 0;
    }
    std::vector<DB_ITEM_INFO_> list;
    if (!m_pDbAction->GetSubItemInfo(node.id, &list, m_pDbAction->m_pFilterInterface)) {
        return 0;
    }
    node.children.reserve(node.children.size() + list.size());
    for (size_t i = list.size(); i-- > 0;) {
        DB_ITEM_INFO_& info = list[i];
        if (m_nFilterActive && !info.isFolder && !insideFilter(info.id) && m_nFilterNotInclusive) {
            continue;
        }
        CDbTreeItem* child =
            node.AppendChild(std::make_unique<CDbTreeItem>(std::move(info.id), std::move(info.value), info.isFolder));
        ++m_nListedItems;
        if (child->isFolder && !getFolderSubItemAt(*child, depth + 1)) {
            return 0;
        }
    }
    return 1;
}

bool CDbCoupler::insideFilter(const std::string& guid) {
    if (m_pDbAction == nullptr) {
        return true;  // nothing to test the item with: keep it
    }
    std::vector<CFilterCheckFieldData> values;
    (void)m_pDbAction->GetFilteringValue(guid, &values);  // no values: the filter decides on none
    int inside = 0;
    (void)m_filter.DoesItemInsideCreteria(values, inside);  // 415 leaves inside at 0: outside
    return inside != 0;
}

// ---------------------------------------------------------------------------------------------
// Status updates and the LUID map

int CDbCoupler::UpdateChangelogStatus(const std::string& guid, SYNC_CHANGELOG_TYPE_ type) {
    CChangelogItem* entry = FindChangelog(guid);
    if (entry == nullptr) {
        return 0;
    }
    if (type == SYNC_CHANGELOG_DELETE) {
        (void)DeleteMap(guid);
        return 1;
    }
    if (entry->guid != guid) {
        return 0;  // filed under an id the item no longer has (moved and renumbered)
    }
    entry->type = type;
    return 1;
}

int CDbCoupler::UpdateSubReplChangeLogStatus(const std::string& guid, SYNC_CHANGELOG_TYPE_ type) {
    CChangelogItem* entry = FindSubReplace(guid);
    if (entry == nullptr || entry->guid != guid) {
        return 0;
    }
    entry->type = type;
    return 1;
}

int CDbCoupler::DoesConflict(const std::string& guid, CChangelogItem** item) {
    CChangelogItem* entry = FindChangelog(guid);
    if (item != nullptr) {
        *item = entry;
    }
    return entry != nullptr && entry->type != SYNC_CHANGELOG_NONE && entry->type != SYNC_CHANGELOG_ADD ? 1 : 0;
}

int CDbCoupler::DoesMoveReplConflict(const std::string& guid, CChangelogItem** item) {
    CChangelogItem* entry = FindSubReplace(guid);
    if (item != nullptr) {
        *item = entry;
    }
    return entry != nullptr && entry->type != SYNC_CHANGELOG_NONE && entry->type != SYNC_CHANGELOG_ADD ? 1 : 0;
}

void CDbCoupler::Set508Status() {
    m_nRefresh = 1;
}

std::string CDbCoupler::GetLuidFromGuid(const std::string& guid) {
    if (guid == kRootGuid) {
        return kRootGuid;
    }
    const CChangelogItem* entry = FindChangelog(guid);
    return entry != nullptr ? entry->luid : std::string();
}

std::string CDbCoupler::GetGuidFromLuid(const std::string& luid) {
    std::string found;
    bool hit = false;
    // An empty LUID names nothing: it must not match the first entry the phone has not mapped.
    if (!luid.empty()) {
        m_mapChangelog.forEach([&](const std::string&, std::unique_ptr<CChangelogItem>& entry) {
            if (!hit && entry->luid == luid) {
                found = entry->guid;
                hit = true;
            }
        });
    }
    if (hit) {
        return found;
    }
    return luid == kRootGuid ? std::string(kRootGuid) : std::string();
}

int CDbCoupler::GetDataFromGuid(const std::string& guid, std::vector<uint8_t>* data) {
    if (m_pDbAction == nullptr || data == nullptr) {
        return 0;
    }
    return m_pDbAction->GetItem(guid, data, 1);
}

int CDbCoupler::SetMap(const std::string& luid, const std::string& guid) {
    CChangelogItem* entry = FindChangelog(guid);
    if (entry == nullptr) {
        return 0;
    }
    entry->luid = luid;
    return 1;
}

void CDbCoupler::retire(std::unique_ptr<CChangelogItem> entry) {
    entry->type = SYNC_CHANGELOG_NONE;
    m_retired.push_back(std::move(entry));
}

int CDbCoupler::DeleteMap(const std::string& guid) {
    std::unique_ptr<CChangelogItem> removed;
    if (!m_mapChangelog.erase(guid, &removed)) {
        return 0;
    }
    if (removed->isFolder) {
        if (CDbTreeItem* node = findStateNode(guid)) {
            node->ForEachDescendant([this](CDbTreeItem& below) {
                std::unique_ptr<CChangelogItem> inner;
                if (m_mapChangelog.erase(below.id, &inner)) {
                    retire(std::move(inner));
                }
            });
        }
    }
    retire(std::move(removed));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Anchors and files

void CDbCoupler::examinePair() {
    if (m_pairState == PairState::kTaken) {
        m_pairState = PairState::kUnread;  // loaded once already: a new load reads the files again
    }
    if (m_pairState != PairState::kUnread) {
        return;
    }
    m_changelogBytes.clear();
    m_loadedState.reset();
    std::string state;
    platform::Status sound = m_files.ReadPair(state, m_changelogBytes);
    if (sound.notFound()) {
        m_pairState = PairState::kAbsent;
        return;
    }
    auto loaded = std::make_unique<CDbTreeItem>();
    if (sound.ok()) {
        sound = StateFile::Decode(state, *loaded);
    }
    if (sound.ok()) {
        // The change log is checked by whoever needs it first: LoadChangelog as it reads it
        // (no second pass over a big file), LoadAnchor and SaveAnchor with a check of its own.
        m_loadedState = std::move(loaded);
        m_pairState = PairState::kSound;
        m_bChangelogChecked = false;
        return;
    }
    pairDamaged(sound);
}

bool CDbCoupler::changelogWhole() {
    if (m_pairState != PairState::kSound) {
        return false;
    }
    if (!m_bChangelogChecked) {
        if (platform::Status whole = ChangelogFile::Check(m_changelogBytes); !whole.ok()) {
            pairDamaged(whole);
            return false;
        }
        m_bChangelogChecked = true;
    }
    return true;
}

void CDbCoupler::pairDamaged(const platform::Status& why) {
    m_changelogBytes.clear();
    m_loadedState.reset();
    m_pairState = PairState::kDamaged;
    platform::DebugOutF("CDbCoupler: the session files of %s cannot be used (%s): kept aside, a slow sync follows\n",
                        m_strChangelogPath.c_str(), why.reason().c_str());
    if (platform::Status kept = m_files.KeepAside(".damaged"); !kept.ok()) {
        // Then they stay where they are and nothing is written over them.
        m_bPairStuck = true;
        platform::DebugOutF("CDbCoupler: the damaged session files cannot be kept aside: %s\n",
                            kept.reason().c_str());
    }
}

bool CDbCoupler::pairUsable() {
    examinePair();
    if (m_pairState == PairState::kSound && m_bListed && m_loadedState != nullptr &&
        m_loadedState->id != m_currentRoot.id) {
        platform::DebugOutF("CDbCoupler: the session files of %s are about another root folder (%s, now %s)\n",
                            m_strChangelogPath.c_str(), m_loadedState->id.c_str(), m_currentRoot.id.c_str());
        m_pairState = PairState::kForeign;
    }
    return m_pairState == PairState::kSound;
}

bool CDbCoupler::markChangesStarting() {
    if (m_bMarkedRunning || m_strChangelogPath.empty()) {
        return true;
    }
    if (platform::Status marked = m_pFileSystem->writeFileAtomically(
            runningMarkPath(), "a session changed the store or the phone after this pair was saved\n");
        !marked.ok()) {
        platform::DebugOutF("CDbCoupler: %s\n", marked.reason().c_str());
        return false;
    }
    m_bMarkedRunning = true;
    return true;
}

bool CDbCoupler::sessionInterrupted() {
    if (m_interrupted) {
        return *m_interrupted;
    }
    if (m_strChangelogPath.empty() || m_bMarkedRunning) {
        return false;  // this session's own mark says nothing about the last one
    }
    platform::FileInfo info;
    const platform::Status found = m_pFileSystem->stat(runningMarkPath(), info);
    m_interrupted = !found.notFound();  // a mark that cannot be looked at counts as one
    if (*m_interrupted) {
        platform::DebugOutF("CDbCoupler: the last session of %s ended without saving after changes (%s)\n",
                            m_strChangelogPath.c_str(), found.ok() ? "its mark is there" : found.reason().c_str());
    }
    return *m_interrupted;
}

void CDbCoupler::LoadAnchor(std::string* serverAnchor, std::string* clientAnchor) {
    if (sessionInterrupted()) {
        m_strLastAnchor = kInitialAnchor;
        m_strNextAnchor = kInitialAnchor;
    } else if (pairUsable() && changelogWhole()) {
        (void)ChangelogFile::DecodeAnchors(m_changelogBytes, m_strLastAnchor, m_strNextAnchor);  // checked whole
    } else if (m_pairState != PairState::kAbsent) {
        // Anchors no phone holds: its Alert mismatches and the session falls back to slow.
        m_strLastAnchor = kInitialAnchor;
        m_strNextAnchor = kInitialAnchor;
    }
    if (serverAnchor != nullptr) {
        *serverAnchor = m_strLastAnchor;
    }
    if (clientAnchor != nullptr) {
        *clientAnchor = m_strNextAnchor;
    }
}

void CDbCoupler::SaveAnchor(const std::string& serverAnchor, const std::string& clientAnchor) {
    m_strLastAnchor = serverAnchor;
    m_strNextAnchor = clientAnchor;
    // The state about to be saved records the phone's changes as carried out: they must be
    // on the disk first. Unsaved, the session's mark stays and the next session goes slow.
    if (CommitItems() == 0) {
        platform::DebugOutF("CDbCoupler: %s not saved: the phone's changes could not be flushed\n",
                            m_strChangelogPath.c_str());
        return;
    }
    if (m_pairState == PairState::kUnread) {
        examinePair();  // a damaged pair nobody read this session is kept aside before it is replaced
        (void)changelogWhole();
    }
    if (m_bPairStuck) {
        platform::DebugOutF("CDbCoupler: %s not saved: the damaged files there could not be kept aside\n",
                            m_strChangelogPath.c_str());
        return;
    }
    const std::string state = StateFile::Encode(m_stateRoot);
    const std::string changelog = ChangelogFile::Encode(m_strLastAnchor, m_strNextAnchor, m_mapChangelog);
    if (platform::Status saved = m_files.Save(state, changelog); !saved.ok()) {
        platform::DebugOutF("CDbCoupler: saving %s failed: %s\n", m_strChangelogPath.c_str(), saved.reason().c_str());
    } else if (platform::Status removed = m_pFileSystem->remove(runningMarkPath()); removed.ok() || removed.notFound()) {
        m_bMarkedRunning = false;
        m_interrupted = false;
    }
    // else: the mark stays and the next session goes slow, which is safe
    // What was read is older than what is on disk now: read again when asked.
    m_pairState = PairState::kUnread;
    m_changelogBytes.clear();
    m_loadedState.reset();
}

// ---------------------------------------------------------------------------------------------
// Filters

void CDbCoupler::RegisterRecordKeyword(FILTER_DATA_TYPE type, const std::string& keyword) {
    m_filter.RegisterKeyword(type, keyword);
}

void CDbCoupler::RegisterProperty(FILTER_DATA_TYPE type, const std::string& property) {
    m_filter.RegisterProperty(type, property);
}

int CDbCoupler::ApplyFilter(sml_filter_s* filter) {
    m_nFilterActive = 1;
    m_nFilterNotInclusive = 1;
    if (filter == nullptr) {
        return 0;
    }
    if (filter->filterType != nullptr) {
        char* text = smlPcdata2String(filter->filterType);
        if (text != nullptr && std::strcmp(text, "INCLUSIVE") == 0) {
            m_nFilterNotInclusive = 0;
        }
        smlLibFree(text);
    }
    if (filter->field != nullptr) {
        CFieldlevelParser parser;
        parser.RegisterCallback(&CDbFilter::NewFieldFilter);
        parser.SetUserData(&m_filter);
        if (const short result = parser.ParseFilter(filter->field); result != 0) {
            return result;
        }
    }
    if (filter->record != nullptr) {
        CRecordlevelParser parser;
        parser.RegisterCallback(&CDbFilter::NewRecordFilter);
        parser.SetUserData(&m_filter);
        if (const short result = parser.ParseFilter(filter->record); result != 0) {
            return result;
        }
    }
    return 0;
}

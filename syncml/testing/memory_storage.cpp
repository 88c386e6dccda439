/*
 * A storage double held in memory. Every storage call first appends one text line of the form
 * Name(arg,...) to calls, then answers from fields the test set in advance. A handful of methods
 * also change state: SetMap, DeleteMap and delete-status updates edit luidOfGuid, AddItem and
 * ReplaceItem fill stored, SaveAnchor appends to savedAnchors, and SetDeviceID keeps the id. count
 * and first search the recorded lines by prefix, so after the engine has run a test can assert
 * which calls were made and in what order.
 */
#include "syncml/testing/memory_storage.h"

#include <algorithm>

namespace keelson::testing {

namespace {

// A comma is added only once text is non-empty, so empty leading parts leave no slot: {"","b"}
// gives "b", while {"a","","b"} gives "a,,b". Recorded call texts depend on this exact form.
std::string join(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text += ',';
        text += part;
    }
    return text;
}

std::string n(long value) {
    return std::to_string(value);
}

}  // namespace

// compare clips the length to the call's own size, so a call shorter than prefix never matches,
// and an empty prefix matches every call.
int MemoryStorage::count(std::string_view prefix) const {
    int total = 0;
    for (const std::string& call : calls) {
        if (call.compare(0, prefix.size(), prefix) == 0)
            ++total;
    }
    return total;
}

// Uses the same prefix rule as count and returns the earliest match in call order, or an empty
// string when nothing matches.
std::string MemoryStorage::first(std::string_view prefix) const {
    for (const std::string& call : calls) {
        if (call.compare(0, prefix.size(), prefix) == 0)
            return call;
    }
    return {};
}

// The value is derived from the GUID, so guid "x" gives "v-x". The data bytes cycle through 'a' to
// 'z', so 28 bytes end in "ab".
ChangeLogItem12_ MemoryStorage::change(SYNC_CHANGELOG_TYPE_ type, const std::string& guid, size_t dataSize,
                                       const std::string& parentGuid, const std::string& luid) {
    ChangeLogItem12_ item;
    item.mimeType = "application/vnd.omads-email+xml";
    item.changeType = type;
    item.parentGuid = parentGuid;
    item.guid = guid;
    item.luid = luid;
    item.value = "v-" + guid;
    for (size_t i = 0; i < dataSize; ++i)
        item.data.push_back(static_cast<uint8_t>('a' + i % 26));
    return item;
}

int MemoryStorage::Initialize(SYNC_SYNC_TYPE syncType) {
    record("Initialize(" + n(syncType) + ")");
    return initializeResult;
}

int MemoryStorage::Finalize() {
    record("Finalize()");
    return 1;
}

void MemoryStorage::SetDeviceID(const std::string& id) {
    record("SetDeviceID(" + id + ")");
    deviceId = id;
}

int MemoryStorage::InitializeChangelogMap(SYNC_SYNC_TYPE syncType) {
    record("InitializeChangelogMap(" + n(syncType) + ")");
    return initializeChangelogMapResult;
}

// An out-of-range index returns 0 without touching *item. An index listed in unreadable still
// copies the change into *item but reports 0.
int MemoryStorage::GetChangelog(long index, ChangeLogItem12_* item) {
    record("GetChangelog(" + n(index) + ")");
    if (index < 0 || index >= static_cast<long>(changes.size()))
        return 0;
    *item = changes[static_cast<size_t>(index)];
    return std::find(unreadable.begin(), unreadable.end(), index) == unreadable.end() ? 1 : 0;
}

// Nothing is stored here. It only clears *moved when given, and returns the current number of LUID
// map entries.
int MemoryStorage::AddChangelog(const std::string& parentGuid, const std::string& guid, SYNC_CHANGELOG_TYPE_ type,
                                const std::string& value, int isFolder, int* moved) {
    record("AddChangelog(" + join({parentGuid, guid, n(type), value, n(isFolder)}) + ")");
    if (moved != nullptr)
        *moved = 0;
    return static_cast<int>(luidOfGuid.size());
}

// Only a delete removes the GUID's map entry, and it returns 0 if there was none. Any other type
// succeeds without any change.
int MemoryStorage::UpdateChangelogStatus(const std::string& guid, SYNC_CHANGELOG_TYPE_ type) {
    record("UpdateChangelogStatus(" + join({guid, n(type)}) + ")");
    if (type == SYNC_CHANGELOG_DELETE)
        return luidOfGuid.erase(guid) > 0 ? 1 : 0;
    return 1;
}

int MemoryStorage::UpdateSubReplChangeLogStatus(const std::string& guid, SYNC_CHANGELOG_TYPE_ type) {
    record("UpdateSubReplChangeLogStatus(" + join({guid, n(type)}) + ")");
    return moveReplConflicts.count(guid) > 0 ? 1 : 0;
}

int MemoryStorage::UpdateDBStatus(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                                  const std::string& value, SYNC_CHANGELOG_TYPE_ type, const std::string& oldParentGuid,
                                  const std::string& oldGuid) {
    record("UpdateDBStatus(" + join({parentGuid, mimeType, guid, value, n(type), oldParentGuid, oldGuid}) + ")");
    return 1;
}

// *item points into conflicts and stays valid only while that map is unchanged. A found entry
// counts as a conflict only when its type is neither NONE nor ADD, so an ADD entry returns 0 with
// *item still set.
int MemoryStorage::DoesConflict(const std::string& guid, CChangelogItem** item) {
    record("DoesConflict(" + guid + ")");
    const auto found = conflicts.find(guid);
    *item = found != conflicts.end() ? &found->second : nullptr;
    return *item != nullptr && (*item)->type != SYNC_CHANGELOG_NONE && (*item)->type != SYNC_CHANGELOG_ADD ? 1 : 0;
}

int MemoryStorage::DoesMoveReplConflict(const std::string& guid, CChangelogItem** item) {
    record("DoesMoveReplConflict(" + guid + ")");
    const auto found = moveReplConflicts.find(guid);
    *item = found != moveReplConflicts.end() ? &found->second : nullptr;
    return *item != nullptr && (*item)->type != SYNC_CHANGELOG_NONE && (*item)->type != SYNC_CHANGELOG_ADD ? 1 : 0;
}

int MemoryStorage::GetChangelogCount() {
    record("GetChangelogCount()");
    return static_cast<int>(changes.size());
}

void MemoryStorage::Set508Status() {
    record("Set508Status()");
}

// The root "/" maps to itself without needing a map entry. An unknown GUID gives an empty string.
std::string MemoryStorage::GetLuidFromGuid(const std::string& guid) {
    record("GetLuidFromGuid(" + guid + ")");
    if (guid == "/")
        return "/";
    const auto found = luidOfGuid.find(guid);
    return found != luidOfGuid.end() ? found->second : std::string();
}

// This is a linear search by value. When two GUIDs share a LUID, the first in key order wins. An
// empty LUID never matches, and "/" falls back to itself.
std::string MemoryStorage::GetGuidFromLuid(const std::string& luid) {
    record("GetGuidFromLuid(" + luid + ")");
    for (const auto& [guid, mapped] : luidOfGuid) {
        if (mapped == luid && !luid.empty())
            return guid;
    }
    return luid == "/" ? "/" : std::string();
}

int MemoryStorage::GetDataFromGuid(const std::string& guid, std::vector<uint8_t>* data) {
    record("GetDataFromGuid(" + guid + ")");
    const auto found = stored.find(guid);
    if (found == stored.end())
        return 0;
    *data = found->second.data;
    return 1;
}

// The map is written only when setMapResult is non-zero, so a test that makes SetMap fail also
// leaves luidOfGuid unchanged.
int MemoryStorage::SetMap(const std::string& luid, const std::string& guid) {
    record("SetMap(" + join({luid, guid}) + ")");
    if (setMapResult != 0)
        luidOfGuid[guid] = luid;
    return setMapResult;
}

int MemoryStorage::DeleteMap(const std::string& guid) {
    record("DeleteMap(" + guid + ")");
    return luidOfGuid.erase(guid) > 0 ? 1 : 0;
}

void MemoryStorage::LoadAnchor(std::string* server, std::string* client) {
    record("LoadAnchor()");
    *server = serverAnchor;
    *client = clientAnchor;
}

void MemoryStorage::SaveAnchor(const std::string& server, const std::string& client) {
    record("SaveAnchor(" + join({server, client}) + ")");
    savedAnchors.emplace_back(server, client);
}

// Only kStatusOk or kStatusItemAdded creates an item. GUIDs come from a counter starting at 1, so
// the first two successful adds give "g1" and "g2". Any other status leaves newGuid and stored
// untouched.
int MemoryStorage::AddItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t* data, size_t size,
                           std::string* newGuid) {
    record("AddItem(" + join({mimeType, parentGuid, n(static_cast<long>(size))}) + ")");
    if (addStatus == kStatusOk || addStatus == kStatusItemAdded) {
        *newGuid = "g" + std::to_string(m_nextGuid++);
        stored[*newGuid] = StoredItem{parentGuid, mimeType, std::vector<uint8_t>(data, data + size)};
    }
    return addStatus;
}

int MemoryStorage::ReplaceItem(const std::string& parentGuid, const std::string& mimeType, const std::string& guid,
                               const uint8_t* data, size_t size) {
    record("ReplaceItem(" + join({parentGuid, mimeType, guid, n(static_cast<long>(size))}) + ")");
    // A successful replace overwrites any earlier item under that GUID or creates a new one.
    if (replaceStatus == kStatusOk)
        stored[guid] = StoredItem{parentGuid, mimeType, std::vector<uint8_t>(data, data + size)};
    return replaceStatus;
}

// Answers deleteStatus without removing anything from stored.
int MemoryStorage::DeleteItem(const std::string& guid) {
    record("DeleteItem(" + guid + ")");
    return deleteStatus;
}

int MemoryStorage::MoveItem(const std::string& newParentGuid, const std::string& mimeType, const std::string& guid) {
    record("MoveItem(" + join({newParentGuid, mimeType, guid}) + ")");
    return moveStatus;
}

int MemoryStorage::IsDuplicatedItem(const std::string& mimeType, const std::string& parentGuid, const uint8_t*,
                                    size_t size, std::string* guid, std::string* value) {
    record("IsDuplicatedItem(" + join({mimeType, parentGuid, n(static_cast<long>(size))}) + ")");
    // The data bytes are ignored; the answer depends only on whether the test set duplicate.
    if (!duplicate)
        return 0;
    *guid = duplicate->first;
    *value = duplicate->second;
    return 1;
}

void MemoryStorage::RegisterRecordKeyword(FILTER_DATA_TYPE type, const std::string& keyword) {
    record("RegisterRecordKeyword(" + join({n(type), keyword}) + ")");
}

void MemoryStorage::RegisterProperty(FILTER_DATA_TYPE type, const std::string& property) {
    record("RegisterProperty(" + join({n(type), property}) + ")");
}

int MemoryStorage::ApplyFilter(sml_filter_s*) {
    record("ApplyFilter()");
    return filterResult;
}

}  // namespace keelson::testing

// The change-log file: the two anchors of the last completed session and one record per known
// item, linking its GUID to the phone's LUID.
//
//     last anchor (archive string), next anchor (archive string), entry count (int32),
//     entries: isFolder (int32), status (int32), type (int32, always 4), parentGuid, guid,
//              luid, value (archive strings)
//
// No header. The type is written as SYNC_CHANGELOG_NONE and ignored on reading: a change that
// was not sent is found again by comparing the trees. oldParentGuid is never stored.
// Threads: plain functions of their arguments.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "include/isync_storage.h"
#include "mailstore/coupler/insertion_ordered_map.h"
#include "platform/win/status.h"

// The coupler's change maps: GUID -> owned entry, in insertion order.
using ChangelogMap = InsertionOrderedMap<std::unique_ptr<CChangelogItem>>;

class ChangelogFile {
public:
    // The bytes of a change-log file with the anchors and every entry of `entries` in map order.
    static std::string Encode(const std::string& lastAnchor, const std::string& nextAnchor,
                              const ChangelogMap& entries);

    // Reads the two anchors from the head of a change-log file. Each anchor is set only when it
    // was read whole; a failed Status says the head was cut short.
    [[nodiscard]] static platform::Status DecodeAnchors(std::string_view bytes, std::string& lastAnchor,
                                                        std::string& nextAnchor);

    // How many entries `bytes` can hold at most: the stored count, bounded by what the bytes can
    // carry (a record takes at least 28 bytes), so a damaged count never sizes an allocation.
    static size_t EntryCountHint(std::string_view bytes);

    // Whether `bytes` is a whole change-log file: anchors, the count, exactly that many whole
    // entries and nothing after them. Reads without building the entries.
    [[nodiscard]] static platform::Status Check(std::string_view bytes);

    // Reads anchors and entries. Every whole entry is handed to `onEntry` (owned by the receiver)
    // with type SYNC_CHANGELOG_NONE, in file order; a record cut short is dropped and the result
    // says where reading stopped. Bytes after the last entry are a failure too (as for Check).
    // Memory stays proportional to `bytes`.
    [[nodiscard]] static platform::Status Decode(std::string_view bytes, std::string& lastAnchor,
                                                 std::string& nextAnchor,
                                                 const std::function<void(std::unique_ptr<CChangelogItem>)>& onEntry);
};

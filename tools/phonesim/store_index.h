// StoreIndex: the store's metadata on disk, in .phonesim/ of the store folder.
//
//   index             "phonesim-index 1", then one tab-separated line per entry: "next" (the
//                     next LUID), "journal" (the last record folded in), "F"/"M" (folders and
//                     messages, parents first), "A" (a datastore's anchors), "D" and "S" (a
//                     datastore's snapshot and its entries), "C" (a message's content hash
//                     with the identity of the file it was taken from). Rewritten atomically.
//   journal-<n>       "phonesim-journal 1", "next", then the entries changed since the last
//                     record ("X" for one gone), then "end": a record is whole or ignored.
//                     Applied in number order over the index.
//
// Fields escape "%", tab, CR and LF as "%XX". The index is rewritten whole only when the
// records written since outweigh it, or there are kMaxJournalRecords of them (so the cost
// stays linear in the changes); otherwise the entries changed since the last save (the tree's
// touched()) go to one record. Anchors, snapshots and content hashes live in the index only:
// a change of them asks for a whole one (requireWhole()).
//
// Ownership: borrows the file system, the tree, the change detector and the scanner (whose
// anchors, snapshots and content hashes it reads and writes), which must outlive it.
// Threads: one at a time, the store's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win/file_system.h"
#include "platform/win/status.h"
#include "tools/phonesim/change_detector.h"
#include "tools/phonesim/item_tree.h"
#include "tools/phonesim/store_scanner.h"

namespace phonesim {

class StoreIndex {
public:
    // The metadata folder's name inside the store folder.
    static constexpr const char* kMetaDir = ".phonesim";
    // Records before the index is rewritten whatever their size (a folder listing stays short).
    static constexpr size_t kMaxJournalRecords = 4096;

    StoreIndex(platform::FileSystem& files, const std::filesystem::path& storeDir, ItemTree& tree,
               ChangeDetector& detector, StoreScanner& scanner);

    // Makes the store folder and its metadata folder where they are missing.
    [[nodiscard]] platform::Status makeFolders();
    // Reads the index and the records written since into the tree, the detector and the
    // scanner. No index is an empty store. An index that is not ours, or cannot be read, is an
    // error. A damaged record (not written whole) ends the replay, as later ones may build on
    // it; the next save is then a whole index.
    [[nodiscard]] platform::Status load();
    // Writes the changes since the last save: one record, or the index whole.
    [[nodiscard]] platform::Status save();
    // The next save writes the index whole.
    void requireWhole() { m_wholeNeeded = true; }

private:
    // One line of the index or of a record. False for a line it does not know.
    bool applyLine(const std::vector<std::string>& fields);
    void writeEntry(std::ostream& out, const std::string& luid, const ItemTree::Entry& e) const;
    [[nodiscard]] platform::Status saveRecord();
    [[nodiscard]] platform::Status saveWhole();
    std::filesystem::path indexPath() const;
    std::filesystem::path journalPath(uint64_t seq) const;
    // The numbers of the record files present, ascending.
    std::vector<uint64_t> journalNumbers() const;

    platform::FileSystem& m_files;  // borrowed
    std::filesystem::path m_metaDir;
    ItemTree& m_tree;            // borrowed
    ChangeDetector& m_detector;  // borrowed
    StoreScanner& m_scanner;     // borrowed
    bool m_wholeNeeded = false;
    uint64_t m_journalSeq = 0;    // the last record written or folded into the index
    uint64_t m_indexBytes = 0;    // size of the index as last written
    uint64_t m_journalBytes = 0;  // records written since
    size_t m_journalRecords = 0;
};

}  // namespace phonesim

#include "tools/phonesim/store_scanner.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>
#include <vector>

namespace phonesim {

namespace fs = std::filesystem;

namespace {

uint64_t fnv1a(std::string_view bytes, uint64_t hash = 1469598103934665603ULL) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string hex(uint64_t value) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(value));
    return buf;
}

}  // namespace

StoreScanner::StoreScanner(platform::FileSystem& files, ItemTree& tree, const PendingBatch& batch, fs::path dir)
    : m_files(files), m_tree(tree), m_batch(batch), m_dir(std::move(dir)) {}

void StoreScanner::rescan() {
    std::set<std::string> seen;  // known or new items found where the tree has them
    scanFolder(m_dir, {}, 0, seen);
    // Known items the walk did not meet: gone, unless their file is where the tree says (an
    // item the walk cannot reach keeps the look it always had).
    std::vector<std::string> gone;
    for (const auto& [luid, e] : m_tree.items()) {
        if (seen.count(luid) != 0) {
            continue;
        }
        const std::string path = m_tree.pathOf(luid);
        platform::FileInfo info;
        const bool present =
            !path.empty() && m_files.stat(m_dir / path, info, platform::FollowLinks::kNo).ok() &&
            info.type == (e.kind == ItemKind::kFolder ? platform::FileType::kDirectory : platform::FileType::kRegular);
        if (!present) {
            gone.push_back(luid);
        }
    }
    for (const std::string& luid : gone) {
        m_tree.erase(luid);
    }
    bool dropped = true;
    while (dropped) {  // orphans of removed folders
        dropped = false;
        std::vector<std::string> orphans;
        for (const auto& [luid, e] : m_tree.items()) {
            if (!e.parent.empty() && m_tree.find(e.parent) == nullptr) {
                orphans.push_back(luid);
            }
        }
        for (const std::string& luid : orphans) {
            m_tree.erase(luid);
            dropped = true;
        }
    }
}

void StoreScanner::scanFolder(const fs::path& at, const std::string& parent, int depth, std::set<std::string>& seen) {
    if (depth > kMaxDepth) {
        return;
    }
    std::vector<platform::FolderEntry> listed;
    // Ignored: a folder that cannot be listed shows nothing new, and its known items are looked
    // at one by one afterwards.
    (void)m_files.listFolderEntries(at, listed);
    std::vector<std::pair<std::string, ItemKind>> entries;
    for (platform::FolderEntry& entry : listed) {
        if (entry.name.empty() || entry.name[0] == '.') {
            continue;  // our metadata, temporary files, hidden files
        }
        // Symbolic links are never items (their entries say so: no stat).
        if (entry.type == platform::FileType::kDirectory && PhoneStore::IsValidFolderName(entry.name)) {
            entries.emplace_back(std::move(entry.name), ItemKind::kFolder);
        } else if (entry.type == platform::FileType::kRegular && endsWithEml(entry.name) &&
                   PhoneStore::IsValidFolderName(entry.name) && !parent.empty()) {
            entries.emplace_back(std::move(entry.name), ItemKind::kMessage);
        }
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& [name, kind] : entries) {
        std::string luid = m_tree.childNamed(parent, name);
        if (!luid.empty() && m_tree.at(luid).kind != kind) {
            m_tree.erase(luid);  // gone as what the tree knew; a new item now
            luid.clear();
        }
        if (luid.empty()) {
            luid = m_tree.newLuid();
            m_tree.put(luid, ItemTree::Entry{kind, parent, name, {}});
        }
        seen.insert(luid);
        if (kind == ItemKind::kFolder) {
            scanFolder(at / name, luid, depth + 1, seen);
        }
    }
}

std::string StoreScanner::hashOf(const std::string& luid, platform::FolderHandle* folder) {
    const ItemTree::Entry& e = m_tree.at(luid);
    if (e.kind == ItemKind::kFolder) {
        return "F" + hex(fnv1a(e.name));
    }
    const bool waiting = m_batch.isWaiting(luid);
    const fs::path path = m_batch.fileOf(luid);
    platform::FileInfo info;
    const bool known = folder != nullptr && !waiting ? folder->statAt(e.name, info).ok()
                                                     : m_files.stat(path, info, platform::FollowLinks::kNo).ok();
    uint64_t h = 0;
    const auto cached = m_hashes.find(luid);
    if (known && cached != m_hashes.end() && cached->second.inode == info.inode && cached->second.size == info.size &&
        cached->second.mtimeNs == info.mtimeNs && cached->second.ctimeNs == info.ctimeNs) {
        h = cached->second.hash;
    } else {
        std::string bytes;
        if (!m_files.readFile(path, bytes).ok()) {
            bytes.clear();  // unreadable counts as empty: a change either way
        }
        h = fnv1a(bytes);
        // A file changed within the file system's timestamp granularity of its last change
        // could change again with the same times: only a settled one is taken by its times.
        const int64_t settled = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                    (std::chrono::system_clock::now() - kSettledAfter).time_since_epoch())
                                    .count();
        if (known && bytes.size() == info.size && info.mtimeNs < settled && info.ctimeNs < settled) {
            m_hashes[luid] = ContentHash{info.inode, info.size, info.mtimeNs, info.ctimeNs, h};
        } else {
            m_hashes.erase(luid);
        }
    }
    h = fnv1a(flagBits(e.flags) + "\t" + e.flags.received + "\t" + e.flags.created + "\t" + e.flags.modified, h);
    return "M" + hex(h);
}

}  // namespace phonesim

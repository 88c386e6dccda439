#include "tools/phonesim/phone_store.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "platform/text/file_name.h"
#include "platform/win/atomic_file.h"
#include "tools/phonesim/email_objects.h"

namespace fs = std::filesystem;
using platform::Status;

namespace phonesim {

namespace {

constexpr const char* kMetaDir = ".phonesim";
constexpr const char* kIndexFile = "index";
constexpr const char* kIndexHeader = "phonesim-index 1";
// Changes since the index was written: one record file per batch, "journal-<number>", applied
// in number order over the index. The index names the last record folded into it.
constexpr const char* kJournalPrefix = "journal-";
constexpr const char* kJournalHeader = "phonesim-journal 1";
// Messages written in a batch wait here, complete, for the batch's one flush.
constexpr const char* kPendingDir = "tmp";
// Records before the index is rewritten whatever their size (a folder listing stays short).
constexpr size_t kMaxJournalRecords = 4096;
// Deeper nesting is refused: every path is rebuilt by walking up the parents.
constexpr int kMaxDepth = 64;
// How long after its last change a message file's times stand for its content (well above any
// file system's timestamp granularity).
constexpr std::chrono::seconds kSettledAfter{2};

std::string escapeField(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescapeField(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(unescapeField(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// FNV-1a, 64 bits: stable across runs and builds, which is all a change detector needs.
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

std::string flagBits(const MessageFlags& f) {
    std::string s;
    for (bool b : {f.read, f.forwarded, f.replied, f.deleted, f.flagged}) {
        s += b ? '1' : '0';
    }
    return s;
}

void setFlagBits(MessageFlags& f, const std::string& s) {
    bool* bits[] = {&f.read, &f.forwarded, &f.replied, &f.deleted, &f.flagged};
    for (size_t i = 0; i < 5 && i < s.size(); ++i) {
        *bits[i] = s[i] == '1';
    }
}

bool endsWithEml(const std::string& name) {
    if (name.size() < 5) {
        return false;
    }
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return tail == ".eml";
}

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

}  // namespace

struct PhoneStore::Impl {
    struct Entry {
        ItemKind kind = ItemKind::kMessage;
        std::string parent;
        std::string name;
        MessageFlags flags;
    };
    struct SnapEntry {
        ItemKind kind = ItemKind::kMessage;
        std::string parent;
        std::string hash;
    };

    platform::FileSystem* files = &platform::DefaultFileSystem();  // borrowed
    fs::path dir;
    std::map<std::string, Entry> items;  // by LUID
    uint64_t nextLuid = 1;
    std::map<std::string, DatastoreAnchors> anchors;
    std::map<std::string, std::map<std::string, SnapEntry>> snapshots;
    mutable StoreItem found;  // what Find/FindFolder point at
    int batchDepth = 0;
    bool dirty = false;  // changes not yet in the index file (inside a batch)
    // Folder or message by (parent LUID, name), kept with `items` by putItem/eraseItem.
    std::map<std::pair<std::string, std::string>, std::string> byName;

    // The index is rewritten whole only when the records written since outweigh it (so the
    // cost stays linear in the changes); otherwise a batch's changed entries go to one journal
    // record. Anchors, snapshots and scans are written whole.
    std::set<std::string> touched;  // LUIDs changed since the index or the last record
    bool wholeNeeded = false;
    bool flushFailed = false;   // a flush inside the batch dropped messages: its end fails
    uint64_t journalSeq = 0;    // the last record written or folded into the index
    uint64_t indexBytes = 0;    // size of the index as last written
    uint64_t journalBytes = 0;  // records written since
    size_t journalRecords = 0;

    // A message written in a batch: complete but unflushed in .phonesim/tmp until the batch's
    // end flushes every such file at once, renames each into place and flushes their folders.
    struct PendingFile {
        fs::path temp;
        std::unique_ptr<platform::WritableFile> file;
        bool added = false;  // a new message (dropped with the file when the flush fails)
    };
    std::map<std::string, PendingFile> pending;  // by LUID
    // The content hash of a message file read before, with the file's identity at the time.
    struct ContentHash {
        uint64_t inode = 0;
        uint64_t size = 0;
        int64_t mtimeNs = 0;
        int64_t ctimeNs = 0;
        uint64_t hash = 0;
    };
    mutable std::unordered_map<std::string, ContentHash> contentHashes;  // by LUID
    // Counts the changes made through the store (items, names, flags, message contents).
    uint64_t generation = 0;
    // The items of a datastore as ChangesSince saw them, while the store changed nothing since:
    // the snapshot CommitSession takes is then that one (a file edited by hand meanwhile stays
    // a change for the next session, as nobody was offered it).
    struct SeenItems {
        std::string datastore;
        uint64_t generation = 0;
        std::map<std::string, SnapEntry> items;
    };
    mutable std::optional<SeenItems> lastSeen;
    uint64_t tempCounter = 0;

    fs::path pendingDir() const { return dir / kMetaDir / kPendingDir; }

    // Where the message's bytes are now: waiting in tmp/, or its file.
    fs::path fileOf(const std::string& luid) const {
        const auto it = pending.find(luid);
        return it != pending.end() ? it->second.temp : dir / pathOf(luid);
    }

    void putItem(const std::string& luid, Entry e) {
        ++generation;
        auto it = items.find(luid);
        if (it != items.end()) {
            unname(luid, it->second);
        }
        byName[{e.parent, e.name}] = luid;
        items[luid] = std::move(e);
        touched.insert(luid);
    }
    void eraseItem(const std::string& luid) {
        ++generation;
        auto it = items.find(luid);
        if (it != items.end()) {
            unname(luid, it->second);
            items.erase(it);
        }
        touched.insert(luid);
    }
    void unname(const std::string& luid, const Entry& e) {
        auto named = byName.find({e.parent, e.name});
        if (named != byName.end() && named->second == luid) {
            byName.erase(named);
        }
    }
    void rebuildNames() {
        byName.clear();
        for (const auto& [luid, e] : items) {
            byName.emplace(std::make_pair(e.parent, e.name), luid);  // the first of twins, as before
        }
    }

    fs::path indexPath() const { return dir / kMetaDir / kIndexFile; }

    // Relative path of an item; empty when its parent chain is broken or too deep.
    std::string pathOf(const std::string& luid) const {
        std::vector<const std::string*> names;
        std::string at = luid;
        for (int depth = 0; !at.empty(); ++depth) {
            auto it = items.find(at);
            if (it == items.end() || depth > kMaxDepth) {
                return {};
            }
            names.push_back(&it->second.name);
            at = it->second.parent;
        }
        std::string path;
        for (auto n = names.rbegin(); n != names.rend(); ++n) {
            if (!path.empty()) {
                path += '/';
            }
            path += **n;
        }
        return path;
    }

    StoreItem itemOf(const std::string& luid, const Entry& e) const {
        StoreItem item;
        item.luid = luid;
        item.kind = e.kind;
        item.parentLuid = e.parent;
        item.name = e.name;
        item.path = pathOf(luid);
        item.flags = e.flags;
        return item;
    }

    std::string folderLuid(const std::string& path) const {
        std::string at;
        size_t start = 0;
        for (int depth = 0; depth <= kMaxDepth; ++depth) {
            const size_t slash = path.find('/', start);
            at = childNamed(at, path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (at.empty() || items.at(at).kind != ItemKind::kFolder) {
                return {};
            }
            if (slash == std::string::npos) {
                return at;
            }
            start = slash + 1;
        }
        return {};
    }

    std::string childNamed(const std::string& parent, const std::string& name) const {
        const auto it = byName.find({parent, name});
        return it == byName.end() ? std::string() : it->second;
    }

    // By name: the order of byName.
    std::vector<std::string> childrenOf(const std::string& parent) const {
        std::vector<std::string> out;
        for (auto it = byName.lower_bound({parent, std::string()}); it != byName.end() && it->first.first == parent;
             ++it) {
            out.push_back(it->second);
        }
        return out;
    }

    // Depth-first, parents first.
    void walk(const std::string& parent, const std::function<void(const std::string&)>& visit, int depth = 0) const {
        if (depth > kMaxDepth) {
            return;
        }
        for (const std::string& child : childrenOf(parent)) {
            visit(child);
            if (items.at(child).kind == ItemKind::kFolder) {
                walk(child, visit, depth + 1);
            }
        }
    }

    std::string newLuid() { return std::to_string(nextLuid++); }

    // `folder`, when given, is the open folder the message lies in: its file is looked at there
    // (one path component) unless it waits in a batch.
    std::string hashOf(const std::string& luid, platform::FolderHandle* folder = nullptr) const {
        const Entry& e = items.at(luid);
        if (e.kind == ItemKind::kFolder) {
            return "F" + hex(fnv1a(e.name));
        }
        // A session hashes every message twice (its changes, then its snapshot): a file whose
        // identity, size and times are unchanged since is not read again.
        const bool waiting = pending.count(luid) != 0;
        const fs::path path = fileOf(luid);
        platform::FileInfo info;
        const bool known = folder != nullptr && !waiting ? folder->statAt(e.name, info).ok()
                                                         : files->stat(path, info, platform::FollowLinks::kNo).ok();
        uint64_t h = 0;
        const auto cached = contentHashes.find(luid);
        if (known && cached != contentHashes.end() && cached->second.inode == info.inode &&
            cached->second.size == info.size && cached->second.mtimeNs == info.mtimeNs &&
            cached->second.ctimeNs == info.ctimeNs) {
            h = cached->second.hash;
        } else {
            std::string bytes;
            if (!files->readFile(path, bytes).ok()) {
                bytes.clear();  // unreadable counts as empty: a change either way
            }
            h = fnv1a(bytes);
            // A file changed within the file system's timestamp granularity of its last change
            // could change again with the same times: only a settled one is taken by its times.
            const int64_t settled = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                        (std::chrono::system_clock::now() - kSettledAfter).time_since_epoch())
                                        .count();
            if (known && bytes.size() == info.size && info.mtimeNs < settled && info.ctimeNs < settled) {
                contentHashes[luid] = ContentHash{info.inode, info.size, info.mtimeNs, info.ctimeNs, h};
            } else {
                contentHashes.erase(luid);
            }
        }
        h = fnv1a(flagBits(e.flags) + "\t" + e.flags.received + "\t" + e.flags.created + "\t" + e.flags.modified, h);
        return "M" + hex(h);
    }

    Status save() {
        if (batchDepth > 0) {
            dirty = true;
            return Status::Ok();
        }
        dirty = false;
        // The messages first, then the index that names them.
        if (Status flushed = commitPending(); !flushed) {
            flushFailed = false;  // reported here
            return flushed;
        }
        if (flushFailed) {
            // A flush on the way (before a deletion, or for a long batch) dropped new messages
            // whose Statuses this batch may have built: the batch fails as a whole.
            flushFailed = false;
            return Status::Error("message files of this batch could not be flushed");
        }
        const bool whole =
            wholeNeeded || indexBytes == 0 || journalBytes > indexBytes || journalRecords >= kMaxJournalRecords;
        return whole ? saveWhole() : saveRecord();
    }

    void writeEntry(std::ostream& out, const std::string& luid, const Entry& e) const {
        if (e.kind == ItemKind::kFolder) {
            out << "F\t" << escapeField(luid) << "\t" << escapeField(e.parent) << "\t" << escapeField(e.name) << "\n";
        } else {
            out << "M\t" << escapeField(luid) << "\t" << escapeField(e.parent) << "\t" << escapeField(e.name) << "\t"
                << flagBits(e.flags) << "\t" << escapeField(e.flags.received) << "\t" << escapeField(e.flags.created)
                << "\t" << escapeField(e.flags.modified) << "\n";
        }
    }

    fs::path journalPath(uint64_t seq) const {
        char name[32];
        std::snprintf(name, sizeof name, "%s%012llu", kJournalPrefix, static_cast<unsigned long long>(seq));
        return dir / kMetaDir / name;
    }

    // One record: the entries changed since the last one (parents first), "X" for those gone.
    Status saveRecord() {
        if (touched.empty()) {
            return Status::Ok();
        }
        std::vector<std::pair<int, std::string>> ordered;
        for (const std::string& luid : touched) {
            ordered.emplace_back(items.count(luid) != 0 ? depthOf(luid) : 0, luid);
        }
        std::sort(ordered.begin(), ordered.end());
        std::ostringstream out;
        out << kJournalHeader << "\n";
        out << "next\t" << nextLuid << "\n";
        for (const auto& [depth, luid] : ordered) {
            const auto it = items.find(luid);
            if (it == items.end()) {
                out << "X\t" << escapeField(luid) << "\n";
            } else {
                writeEntry(out, luid, it->second);
            }
        }
        out << "end\n";  // a record is whole or ignored
        const std::string bytes = out.str();
        if (Status s = files->writeFileAtomically(journalPath(journalSeq + 1), bytes); !s) {
            return s;
        }
        ++journalSeq;
        journalBytes += bytes.size();
        ++journalRecords;
        touched.clear();
        return Status::Ok();
    }

    Status saveWhole() {
        std::ostringstream out;
        out << kIndexHeader << "\n";
        out << "next\t" << nextLuid << "\n";
        out << "journal\t" << journalSeq << "\n";
        walk({}, [&](const std::string& luid) { writeEntry(out, luid, items.at(luid)); });
        for (const auto& [ds, a] : anchors) {
            out << "A\t" << escapeField(ds) << "\t" << escapeField(a.phoneLast) << "\t" << escapeField(a.pcLast)
                << "\n";
        }
        for (const auto& [ds, snap] : snapshots) {
            out << "D\t" << escapeField(ds) << "\n";  // a datastore with a snapshot (maybe empty)
            for (const auto& [luid, s] : snap) {
                out << "S\t" << escapeField(ds) << "\t" << escapeField(luid) << "\t"
                    << (s.kind == ItemKind::kFolder ? "F" : "M") << "\t" << escapeField(s.parent) << "\t" << s.hash
                    << "\n";
            }
        }
        // The content hashes with the file identities they were taken at: the next Open
        // needs to read only the messages whose file changed since.
        for (const auto& [luid, h] : contentHashes) {
            if (items.count(luid) != 0) {
                out << "C\t" << escapeField(luid) << "\t" << h.inode << "\t" << h.size << "\t" << h.mtimeNs << "\t"
                    << h.ctimeNs << "\t" << h.hash << "\n";
            }
        }
        std::error_code ec;
        fs::create_directories(dir / kMetaDir, ec);
        const std::string bytes = out.str();
        if (Status s = files->writeFileAtomically(indexPath(), bytes); !s) {
            return s;
        }
        indexBytes = bytes.size();
        journalBytes = 0;
        journalRecords = 0;
        touched.clear();
        wholeNeeded = false;
        // Folded in: the records go (one left by a crash here is skipped by its number).
        for (uint64_t seq : journalNumbers()) {
            if (seq <= journalSeq) {
                (void)files->remove(journalPath(seq));  // ignored: the index says it is folded in
            }
        }
        return Status::Ok();
    }

    // The numbers of the record files present, ascending.
    std::vector<uint64_t> journalNumbers() const {
        std::vector<std::string> names;
        std::vector<uint64_t> out;
        if (!files->listFolder(dir / kMetaDir, names).ok()) {
            return out;
        }
        const std::string prefix = kJournalPrefix;
        for (const std::string& name : names) {
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
                name.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
                out.push_back(std::strtoull(name.c_str() + prefix.size(), nullptr, 10));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Writes a message's bytes: at once (flushed) outside a batch; inside one, to a file in
    // .phonesim/tmp that the batch's end flushes and renames into place.
    Status writeMessageFile(const std::string& luid, const std::string& mime, bool added) {
        ++generation;
        if (batchDepth == 0) {
            return files->writeFileAtomically(dir / pathOf(luid), mime);
        }
        // A file stays open per waiting message: a long batch puts its messages in place on
        // its way (its index entries still wait for its end).
        constexpr size_t kMaxWaiting = 256;
        if (pending.size() >= kMaxWaiting && pending.count(luid) == 0) {
            if (Status flushed = commitPending(); !flushed) {
                return flushed;
            }
        }
        PendingFile file;
        file.temp = pendingDir() / (luid + "." + std::to_string(++tempCounter));
        file.added = added;
        Status s = files->createFile(file.temp, platform::CreateMode::kNew, 0600, file.file);
        if (s.ok()) {
            s = file.file->append(mime);
        }
        if (!s.ok()) {
            file.file.reset();
            (void)files->remove(file.temp);  // ignored: tmp/ is emptied at every Open
            return s;
        }
        auto earlier = pending.find(luid);
        if (earlier != pending.end()) {
            file.added = earlier->second.added;
            earlier->second.file.reset();
            (void)files->remove(earlier->second.temp);  // ignored, as above
            earlier->second = std::move(file);
        } else {
            pending.emplace(luid, std::move(file));
        }
        return Status::Ok();
    }

    // The batch's barrier for message files: all flushed, then renamed, then one flush per
    // folder. On failure nothing that waited is left, and new messages leave the index too.
    Status commitPending() {
        if (pending.empty()) {
            return Status::Ok();
        }
        std::map<std::string, PendingFile> waiting;
        waiting.swap(pending);
        // All under way first, then the flushes wait together: the journal commits them as one.
        std::vector<platform::WritableFile*> flushing;
        flushing.reserve(waiting.size());
        for (auto& [luid, file] : waiting) {
            file.file->startFlush();
            flushing.push_back(file.file.get());
        }
        Status result = files->syncFiles(flushing);
        for (auto& [luid, file] : waiting) {
            if (!result.ok()) {
                break;
            }
            result = file.file->close();
        }
        std::set<fs::path> folders;
        for (auto& [luid, file] : waiting) {
            file.file.reset();
            const fs::path target = dir / pathOf(luid);
            if (result.ok()) {
                result = files->rename(file.temp, target);
                if (result.ok()) {
                    folders.insert(target.parent_path());
                    continue;
                }
            }
            (void)files->remove(file.temp);  // ignored: tmp/ is emptied at every Open
            if (file.added) {
                eraseItem(luid);
            }
        }
        for (const fs::path& folder : folders) {
            if (Status synced = files->syncFolder(folder); !synced.ok() && result.ok()) {
                result = synced;
            }
        }
        if (!result.ok()) {
            flushFailed = true;
        }
        return result;
    }

    void discardPending() {
        for (auto& [luid, file] : pending) {
            file.file.reset();
            (void)files->remove(file.temp);  // ignored: tmp/ is emptied at every Open
        }
        pending.clear();
    }

    // One line of the index or of a journal record. False for a line it does not know.
    bool applyLine(const std::vector<std::string>& f) {
        if (f[0] == "next" && f.size() >= 2) {
            nextLuid = std::max<uint64_t>(nextLuid, std::strtoull(f[1].c_str(), nullptr, 10));
        } else if ((f[0] == "F" && f.size() >= 4) || (f[0] == "M" && f.size() >= 8)) {
            // Parents are written before children; an entry whose parent is unknown (a
            // damaged index) is dropped, and the next scan finds its file again.
            if (!f[2].empty() && (items.count(f[2]) == 0 || items[f[2]].kind != ItemKind::kFolder)) {
                return true;
            }
            Entry e;
            e.kind = f[0] == "F" ? ItemKind::kFolder : ItemKind::kMessage;
            e.parent = f[2];
            e.name = f[3];
            if (e.kind == ItemKind::kMessage) {
                setFlagBits(e.flags, f[4]);
                e.flags.received = f[5];
                e.flags.created = f[6];
                e.flags.modified = f[7];
            }
            const bool nameOk = IsValidFolderName(e.name) && (e.kind == ItemKind::kFolder || endsWithEml(e.name));
            if (nameOk && !f[1].empty()) {
                putItem(f[1], std::move(e));
                nextLuid = std::max<uint64_t>(nextLuid, std::strtoull(f[1].c_str(), nullptr, 10) + 1);
            }
        } else if (f[0] == "X" && f.size() >= 2) {
            eraseItem(f[1]);
        } else if (f[0] == "A" && f.size() >= 4) {
            anchors[f[1]] = DatastoreAnchors{f[2], f[3]};
        } else if (f[0] == "D" && f.size() >= 2) {
            snapshots[f[1]];
        } else if (f[0] == "S" && f.size() >= 6) {
            snapshots[f[1]][f[2]] = SnapEntry{f[3] == "F" ? ItemKind::kFolder : ItemKind::kMessage, f[4], f[5]};
        } else if (f[0] == "C" && f.size() >= 7) {
            // Used only while the file's identity, size and times are still these.
            contentHashes[f[1]] =
                ContentHash{std::strtoull(f[2].c_str(), nullptr, 10), std::strtoull(f[3].c_str(), nullptr, 10),
                            std::strtoll(f[4].c_str(), nullptr, 10), std::strtoll(f[5].c_str(), nullptr, 10),
                            std::strtoull(f[6].c_str(), nullptr, 10)};
        } else {
            return false;
        }
        return true;
    }

    Status load() {
        std::string bytes;
        Status read = files->readFile(indexPath(), bytes);
        uint64_t folded = 0;
        if (read) {
            std::istringstream in(bytes);
            std::string line;
            if (!std::getline(in, line) || line != kIndexHeader) {
                return Status::Error("not a phonesim index: " + indexPath().string());
            }
            while (std::getline(in, line)) {
                const std::vector<std::string> f = splitTabs(line);
                if (f[0] == "journal" && f.size() >= 2) {
                    folded = std::strtoull(f[1].c_str(), nullptr, 10);
                } else {
                    (void)applyLine(f);
                }
            }
            indexBytes = bytes.size();
        } else if (!read.notFound()) {
            return read;
        }
        // The records written since, in order. A damaged one (not written whole) ends the
        // replay: later ones may build on it. The scan after loading finds the files again.
        journalSeq = folded;
        const std::vector<uint64_t> numbers = journalNumbers();
        for (uint64_t seq : numbers) {
            if (seq <= folded) {
                continue;
            }
            std::string record;
            if (!files->readFile(journalPath(seq), record).ok() ||
                record.rfind(std::string(kJournalHeader) + "\n", 0) != 0 || record.size() < 4 ||
                record.compare(record.size() - 4, 4, "end\n") != 0) {
                // New records go after every one present, and the index is written whole
                // before any: the ones skipped here are never read later.
                journalSeq = numbers.back();
                wholeNeeded = true;
                break;
            }
            std::istringstream in(record);
            std::string line;
            std::getline(in, line);
            while (std::getline(in, line) && line != "end") {
                (void)applyLine(splitTabs(line));
            }
            journalSeq = seq;
            journalBytes += record.size();
            ++journalRecords;
        }
        touched.clear();
        return Status::Ok();
    }

    // Brings the index in line with the disk: entries whose file or folder is gone are dropped,
    // files and folders nobody knows get new LUIDs. One walk over the directories does both:
    // the kinds come with the directory entries, so an unchanged store costs no stat per item.
    Status rescan() {
        std::error_code ec;
        std::set<std::string> seen;  // known or new items found where the index has them
        std::function<void(const fs::path&, const std::string&, int)> scan = [&](const fs::path& at,
                                                                                 const std::string& parent, int depth) {
            if (depth > kMaxDepth) {
                return;
            }
            std::vector<std::pair<std::string, ItemKind>> entries;
            for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string name = it->path().filename().string();
                if (name.empty() || name[0] == '.') {
                    continue;  // our metadata, temporary files, hidden files
                }
                // Symbolic links are never items; the entry's type is known without a stat.
                std::error_code typeError;
                if (it->is_symlink(typeError) || typeError) {
                    continue;
                }
                if (it->is_directory(typeError) && IsValidFolderName(name)) {
                    entries.emplace_back(name, ItemKind::kFolder);
                } else if (!typeError && it->is_regular_file(typeError) && endsWithEml(name) &&
                           IsValidFolderName(name) && !parent.empty()) {
                    entries.emplace_back(name, ItemKind::kMessage);
                }
            }
            ec.clear();
            std::sort(entries.begin(), entries.end());
            for (const auto& [name, kind] : entries) {
                std::string luid = childNamed(parent, name);
                if (!luid.empty() && items.at(luid).kind != kind) {
                    eraseItem(luid);  // gone as what the index knew; a new item now
                    luid.clear();
                }
                if (luid.empty()) {
                    luid = newLuid();
                    putItem(luid, Entry{kind, parent, name, {}});
                }
                seen.insert(luid);
                if (kind == ItemKind::kFolder) {
                    scan(at / name, luid, depth + 1);
                }
            }
        };
        scan(dir, {}, 0);
        // Known items the walk did not meet: gone, unless their file is where the index says
        // (an item the walk cannot reach keeps the look it always had).
        std::vector<std::string> gone;
        for (const auto& [luid, e] : items) {
            if (seen.count(luid) != 0) {
                continue;
            }
            const std::string path = pathOf(luid);
            const fs::file_status st = fs::symlink_status(dir / path, ec);
            const bool present =
                !path.empty() && (e.kind == ItemKind::kFolder ? fs::is_directory(st) : fs::is_regular_file(st));
            if (!present) {
                gone.push_back(luid);
            }
        }
        for (const std::string& luid : gone) {
            eraseItem(luid);
        }
        bool dropped = true;
        while (dropped) {  // orphans of removed folders
            dropped = false;
            std::vector<std::string> orphans;
            for (const auto& [luid, e] : items) {
                if (!e.parent.empty() && items.count(e.parent) == 0) {
                    orphans.push_back(luid);
                }
            }
            for (const std::string& luid : orphans) {
                eraseItem(luid);
                dropped = true;
            }
        }
        return save();
    }

    std::map<std::string, SnapEntry> current(const std::string& datastorePath) const {
        std::map<std::string, SnapEntry> out;
        const std::string root = folderLuid(datastorePath);
        if (root.empty()) {
            return out;
        }
        // Folder by folder, as walk() goes: each folder opened once for its messages' stats.
        std::function<void(const std::string&, const fs::path&, int)> visit = [&](const std::string& parent,
                                                                                  const fs::path& at, int depth) {
            if (depth > kMaxDepth) {
                return;
            }
            std::unique_ptr<platform::FolderHandle> folder;
            bool opened = false;
            for (const std::string& luid : childrenOf(parent)) {
                const Entry& e = items.at(luid);
                if (e.kind == ItemKind::kMessage && !opened) {
                    opened = true;
                    if (!files->openFolder(at, folder).ok()) {
                        folder.reset();  // each message is looked at by its path instead
                    }
                }
                out[luid] = SnapEntry{e.kind, e.parent, hashOf(luid, folder.get())};
                if (e.kind == ItemKind::kFolder) {
                    visit(luid, at / e.name, depth + 1);
                }
            }
        };
        visit(root, dir / pathOf(root), 0);
        return out;
    }

    int depthOf(const std::string& luid) const {
        int d = 0;
        for (std::string at = luid; !at.empty() && d <= kMaxDepth; ++d) {
            auto it = items.find(at);
            if (it == items.end()) {
                break;
            }
            at = it->second.parent;
        }
        return d;
    }
};

PhoneStore::PhoneStore() : m(std::make_unique<Impl>()) {}

PhoneStore::~PhoneStore() {
    m->discardPending();  // a batch that never ended: nobody was told these were stored
}

Status PhoneStore::Open(const fs::path& dir, std::unique_ptr<PhoneStore>* store, platform::FileSystem& files) {
    store->reset();
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) {
        return Status::Error("not a folder: " + dir.string());
    }
    fs::create_directories(dir / kMetaDir, ec);
    if (ec) {
        return Status::Error("cannot create " + (dir / kMetaDir).string() + ": " + ec.message());
    }
    std::unique_ptr<PhoneStore> s(new PhoneStore());
    s->m->files = &files;
    s->m->dir = dir;
    // Message files of a batch that never ended: nobody was told they were stored.
    if (Status cleared = files.removeTree(s->m->pendingDir()); !cleared) {
        return cleared;
    }
    if (Status made = files.makeFolder(s->m->pendingDir(), 0700); !made && made.sysError() != EEXIST) {
        return made;
    }
    if (Status loaded = s->m->load(); !loaded) {
        return loaded;
    }
    if (Status scanned = s->m->rescan(); !scanned) {
        return scanned;
    }
    *store = std::move(s);
    return Status::Ok();
}

const fs::path& PhoneStore::Dir() const {
    return m->dir;
}

bool PhoneStore::IsValidFolderName(const std::string& name) {
    // Strict UTF-8: an overlong "/" or "..", a surrogate or a code point past U+10FFFF is no name.
    return platform::text::IsSafeFileName(name, {kMaxFolderNameBytes, /*allowHidden=*/false});
}

bool PhoneStore::IsValidFolderPath(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    size_t start = 0;
    int depth = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        if (!IsValidFolderName(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start)) ||
            ++depth > kMaxDepth) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
        start = slash + 1;
    }
}

std::vector<StoreItem> PhoneStore::Items() const {
    std::vector<StoreItem> out;
    m->walk({}, [&](const std::string& luid) { out.push_back(m->itemOf(luid, m->items.at(luid))); });
    return out;
}

std::vector<StoreItem> PhoneStore::DatastoreItems(const std::string& datastorePath) const {
    std::vector<StoreItem> out;
    const std::string root = m->folderLuid(datastorePath);
    if (!root.empty()) {
        m->walk(root, [&](const std::string& luid) { out.push_back(m->itemOf(luid, m->items.at(luid))); });
    }
    return out;
}

const StoreItem* PhoneStore::Find(const std::string& luid) const {
    auto it = m->items.find(luid);
    if (it == m->items.end()) {
        return nullptr;
    }
    m->found = m->itemOf(luid, it->second);
    return &m->found;
}

const StoreItem* PhoneStore::FindFolder(const std::string& path) const {
    const std::string luid = m->folderLuid(path);
    return luid.empty() ? nullptr : Find(luid);
}

Status PhoneStore::ReadMessage(const std::string& luid, std::string* mime) const {
    auto it = m->items.find(luid);
    if (it == m->items.end() || it->second.kind != ItemKind::kMessage) {
        return Status::Error("no message " + luid);
    }
    return m->files->readFile(m->fileOf(luid), *mime);
}

Status PhoneStore::EnsureFolderPath(const std::string& path, std::string* luid) {
    if (!IsValidFolderPath(path)) {
        return Status::Error("invalid folder path: " + path);
    }
    std::string parent;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        std::string child = m->childNamed(parent, name);
        if (child.empty()) {
            if (Status s = AddFolder(parent, name, &child); !s) {
                return s;
            }
        } else if (m->items.at(child).kind != ItemKind::kFolder) {
            return Status::Error("not a folder: " + name);
        }
        parent = child;
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    if (luid != nullptr) {
        *luid = parent;
    }
    return Status::Ok();
}

Status PhoneStore::AddFolder(const std::string& parentLuid, const std::string& name, std::string* newLuid) {
    if (!IsValidFolderName(name)) {
        return Status::Error("invalid folder name");
    }
    if (!parentLuid.empty()) {
        auto it = m->items.find(parentLuid);
        if (it == m->items.end() || it->second.kind != ItemKind::kFolder) {
            return Status::Error("no folder " + parentLuid);
        }
    }
    if (m->depthOf(parentLuid) >= kMaxDepth) {
        return Status::Error("folders nested too deep");
    }
    if (!m->childNamed(parentLuid, name).empty()) {
        return Status::Error("already exists: " + name);
    }
    const std::string parentPath = parentLuid.empty() ? std::string() : m->pathOf(parentLuid);
    const fs::path where = m->dir / (parentPath.empty() ? name : parentPath + "/" + name);
    std::error_code ec;
    if (!fs::create_directory(where, ec) || ec) {
        return Status::Error("cannot create " + where.string() + (ec ? ": " + ec.message() : ""));
    }
    const std::string luid = m->newLuid();
    m->putItem(luid, Impl::Entry{ItemKind::kFolder, parentLuid, name, {}});
    if (newLuid != nullptr) {
        *newLuid = luid;
    }
    return m->save();
}

Status PhoneStore::RenameFolder(const std::string& luid, const std::string& newName) {
    auto it = m->items.find(luid);
    if (it == m->items.end() || it->second.kind != ItemKind::kFolder) {
        return Status::Error("no folder " + luid);
    }
    if (!IsValidFolderName(newName)) {
        return Status::Error("invalid folder name");
    }
    if (it->second.name == newName) {
        return Status::Ok();
    }
    if (!m->childNamed(it->second.parent, newName).empty()) {
        return Status::Error("already exists: " + newName);
    }
    const fs::path from = m->dir / m->pathOf(luid);
    const fs::path to = from.parent_path() / newName;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        return Status::Error("cannot rename " + from.string() + ": " + ec.message());
    }
    Impl::Entry renamed = it->second;
    renamed.name = newName;
    m->putItem(luid, std::move(renamed));
    return m->save();
}

Status PhoneStore::AddMessage(const std::string& parentLuid, const std::string& mime, const MessageFlags& flags,
                              std::string* newLuid) {
    auto it = m->items.find(parentLuid);
    if (it == m->items.end() || it->second.kind != ItemKind::kFolder) {
        return Status::Error("no folder " + parentLuid);
    }
    const std::string luid = m->newLuid();
    const std::string name = luid + ".eml";
    if (!m->childNamed(parentLuid, name).empty()) {
        return Status::Error("already exists: " + name);
    }
    m->putItem(luid, Impl::Entry{ItemKind::kMessage, parentLuid, name, flags});
    if (Status s = m->writeMessageFile(luid, mime, true); !s) {
        m->eraseItem(luid);
        return s;
    }
    if (newLuid != nullptr) {
        *newLuid = luid;
    }
    return m->save();
}

Status PhoneStore::ReplaceMessage(const std::string& luid, const std::string& mime, const MessageFlags& flags) {
    auto it = m->items.find(luid);
    if (it == m->items.end() || it->second.kind != ItemKind::kMessage) {
        return Status::Error("no message " + luid);
    }
    if (Status s = m->writeMessageFile(luid, mime, false); !s) {
        return s;
    }
    it->second.flags = flags;
    m->touched.insert(luid);
    return m->save();
}

Status PhoneStore::Delete(const std::string& luid) {
    // A message of the batch waiting to be written must not come back after the deletion.
    if (Status flushed = m->commitPending(); !flushed) {
        return flushed;
    }
    auto it = m->items.find(luid);
    if (it == m->items.end()) {
        return Status::Error("no item " + luid);
    }
    const std::string path = m->pathOf(luid);
    if (path.empty()) {
        return Status::Error("broken item " + luid);
    }
    std::error_code ec;
    fs::remove_all(m->dir / path, ec);
    if (ec) {
        return Status::Error("cannot delete " + path + ": " + ec.message());
    }
    std::vector<std::string> doomed{luid};
    m->walk(luid, [&](const std::string& child) { doomed.push_back(child); });
    for (const std::string& d : doomed) {
        m->eraseItem(d);
    }
    return m->save();
}

Status PhoneStore::Move(const std::string& luid, const std::string& newParentLuid) {
    auto it = m->items.find(luid);
    if (it == m->items.end()) {
        return Status::Error("no item " + luid);
    }
    if (newParentLuid.empty()) {
        if (it->second.kind != ItemKind::kFolder) {
            return Status::Error("a message must lie in a folder");
        }
    } else {
        auto p = m->items.find(newParentLuid);
        if (p == m->items.end() || p->second.kind != ItemKind::kFolder) {
            return Status::Error("no folder " + newParentLuid);
        }
        // Not into itself or below itself.
        for (std::string at = newParentLuid; !at.empty(); at = m->items.at(at).parent) {
            if (at == luid) {
                return Status::Error("cannot move a folder into itself");
            }
        }
    }
    if (it->second.parent == newParentLuid) {
        return Status::Ok();
    }
    if (!m->childNamed(newParentLuid, it->second.name).empty()) {
        return Status::Error("already exists there: " + it->second.name);
    }
    if (m->depthOf(newParentLuid) + (it->second.kind == ItemKind::kFolder ? 1 : 0) > kMaxDepth) {
        return Status::Error("folders nested too deep");
    }
    const fs::path from = m->dir / m->pathOf(luid);
    const std::string parentPath = newParentLuid.empty() ? std::string() : m->pathOf(newParentLuid);
    const fs::path to = (parentPath.empty() ? m->dir : m->dir / parentPath) / it->second.name;
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        return Status::Error("cannot move " + from.string() + ": " + ec.message());
    }
    Impl::Entry moved = it->second;
    moved.parent = newParentLuid;
    m->putItem(luid, std::move(moved));
    return m->save();
}

Status PhoneStore::Rescan() {
    return m->rescan();
}

void PhoneStore::BeginBatch() {
    ++m->batchDepth;
}

Status PhoneStore::EndBatch() {
    if (m->batchDepth > 0 && --m->batchDepth == 0 && m->dirty) {
        return m->save();
    }
    return Status::Ok();
}

DatastoreAnchors PhoneStore::Anchors(const std::string& datastorePath) const {
    auto it = m->anchors.find(datastorePath);
    return it == m->anchors.end() ? DatastoreAnchors{} : it->second;
}

std::vector<StoreChange> PhoneStore::ChangesSince(const std::string& datastorePath) const {
    m->lastSeen = Impl::SeenItems{datastorePath, m->generation, m->current(datastorePath)};
    const auto& now = m->lastSeen->items;
    static const std::map<std::string, Impl::SnapEntry> kEmpty;
    auto snapIt = m->snapshots.find(datastorePath);
    const auto& snap = snapIt == m->snapshots.end() ? kEmpty : snapIt->second;

    std::vector<StoreChange> folderAdds, messageAdds, moves, replaces, deletes;
    for (const auto& [luid, e] : now) {
        auto old = snap.find(luid);
        StoreChange c;
        c.luid = luid;
        c.kind = e.kind;
        c.parentLuid = e.parent;
        if (old == snap.end()) {
            c.type = ChangeType::kAdd;
            (e.kind == ItemKind::kFolder ? folderAdds : messageAdds).push_back(c);
        } else if (old->second.parent != e.parent) {
            c.type = ChangeType::kMove;
            c.contentChanged = old->second.hash != e.hash;
            moves.push_back(c);
        } else if (old->second.hash != e.hash) {
            c.type = ChangeType::kReplace;
            replaces.push_back(c);
        }
    }
    for (const auto& [luid, s] : snap) {
        if (now.count(luid) != 0) {
            continue;
        }
        // Only the topmost item of a deleted subtree: deleting a folder takes its content.
        const bool parentGoneToo = snap.count(s.parent) != 0 && now.count(s.parent) == 0;
        if (!parentGoneToo) {
            StoreChange c;
            c.type = ChangeType::kDelete;
            c.luid = luid;
            c.kind = s.kind;
            c.parentLuid = s.parent;
            deletes.push_back(c);
        }
    }
    auto byDepth = [this](const StoreChange& a, const StoreChange& b) {
        return m->depthOf(a.luid) < m->depthOf(b.luid);
    };
    std::stable_sort(folderAdds.begin(), folderAdds.end(), byDepth);
    std::stable_sort(moves.begin(), moves.end(), byDepth);
    std::vector<StoreChange> out;
    for (auto* list : {&folderAdds, &messageAdds, &moves, &replaces, &deletes}) {
        out.insert(out.end(), list->begin(), list->end());
    }
    return out;
}

Status PhoneStore::CommitSession(const std::string& datastorePath, const DatastoreAnchors& anchors,
                                 const std::set<std::string>& keepUnsent) {
    auto next = m->lastSeen && m->lastSeen->datastore == datastorePath && m->lastSeen->generation == m->generation
                    ? std::move(m->lastSeen->items)
                    : m->current(datastorePath);
    m->lastSeen.reset();
    auto& snap = m->snapshots[datastorePath];
    for (const std::string& luid : keepUnsent) {
        auto old = snap.find(luid);
        if (old != snap.end()) {
            next[luid] = old->second;
        } else {
            next.erase(luid);
        }
    }
    snap = std::move(next);
    m->anchors[datastorePath] = anchors;
    m->wholeNeeded = true;  // snapshots and anchors live in the index only
    return m->save();
}

std::string PhoneStore::FolderDescription() const {
    std::string out = "<Folder><Name>/</Name>";
    std::function<void(const std::string&, const std::string&, int)> emit = [&](const std::string& parent,
                                                                                const std::string& topName, int depth) {
        if (depth > kMaxDepth) {
            return;
        }
        for (const std::string& luid : m->childrenOf(parent)) {
            const Impl::Entry& e = m->items.at(luid);
            if (e.kind != ItemKind::kFolder) {
                continue;
            }
            const std::string top = lower(topName.empty() ? e.name : topName);
            out += "<Folder><Name>" + EscapeXml(e.name) + "</Name><ACL>RMDC</ACL>";
            std::error_code ec;
            const auto mtime = fs::last_write_time(m->dir / m->pathOf(luid), ec);
            if (!ec) {
                const auto sys = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                    std::chrono::file_clock::to_sys(mtime));
                const std::time_t t = std::chrono::system_clock::to_time_t(sys);
                std::tm tm{};
                gmtime_r(&t, &tm);
                char buf[32];
                std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
                out += std::string("<Modified>") + buf + "</Modified>";
            }
            if (depth == 0) {
                if (top == "inbox") {
                    out += "<Received/>";
                } else if (top == "sent") {
                    out += "<Sent/>";
                } else if (top == "outbox" || top == "drafts") {
                    out += "<UnSent/>";
                }
            }
            emit(luid, topName.empty() ? e.name : topName, depth + 1);
            out += "</Folder>";
        }
    };
    emit({}, {}, 0);
    out += "</Folder>";
    return out;
}

}  // namespace phonesim

#include "tools/phonesim/store_index.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace phonesim {

namespace fs = std::filesystem;
using platform::Status;

namespace {

constexpr const char* kIndexFile = "index";
constexpr const char* kIndexHeader = "phonesim-index 1";
// Changes since the index was written: one record file per batch, "journal-<number>", applied
// in number order over the index. The index names the last record folded into it.
constexpr const char* kJournalPrefix = "journal-";
constexpr const char* kJournalHeader = "phonesim-journal 1";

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

}  // namespace

StoreIndex::StoreIndex(platform::FileSystem& files, const fs::path& storeDir, ItemTree& tree, ChangeDetector& detector,
                       StoreScanner& scanner)
    : m_files(files), m_metaDir(storeDir / kMetaDir), m_tree(tree), m_detector(detector), m_scanner(scanner) {}

Status StoreIndex::makeFolders() {
    return m_files.makeFolders(m_metaDir, kFolderPermissions);
}

fs::path StoreIndex::indexPath() const {
    return m_metaDir / kIndexFile;
}

fs::path StoreIndex::journalPath(uint64_t seq) const {
    char name[32];
    std::snprintf(name, sizeof name, "%s%012llu", kJournalPrefix, static_cast<unsigned long long>(seq));
    return m_metaDir / name;
}

std::vector<uint64_t> StoreIndex::journalNumbers() const {
    std::vector<std::string> names;
    std::vector<uint64_t> out;
    if (!m_files.listFolder(m_metaDir, names).ok()) {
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

Status StoreIndex::save() {
    const bool whole =
        m_wholeNeeded || m_indexBytes == 0 || m_journalBytes > m_indexBytes || m_journalRecords >= kMaxJournalRecords;
    return whole ? saveWhole() : saveRecord();
}

void StoreIndex::writeEntry(std::ostream& out, const std::string& luid, const ItemTree::Entry& e) const {
    if (e.kind == ItemKind::kFolder) {
        out << "F\t" << escapeField(luid) << "\t" << escapeField(e.parent) << "\t" << escapeField(e.name) << "\n";
    } else {
        out << "M\t" << escapeField(luid) << "\t" << escapeField(e.parent) << "\t" << escapeField(e.name) << "\t"
            << flagBits(e.flags) << "\t" << escapeField(e.flags.received) << "\t" << escapeField(e.flags.created)
            << "\t" << escapeField(e.flags.modified) << "\n";
    }
}

// One record: the entries changed since the last one (parents first), "X" for those gone.
Status StoreIndex::saveRecord() {
    if (m_tree.touched().empty()) {
        return Status::Ok();
    }
    std::vector<std::pair<int, std::string>> ordered;
    for (const std::string& luid : m_tree.touched()) {
        ordered.emplace_back(m_tree.find(luid) != nullptr ? m_tree.depthOf(luid) : 0, luid);
    }
    std::sort(ordered.begin(), ordered.end());
    std::ostringstream out;
    out << kJournalHeader << "\n";
    out << "next\t" << m_tree.nextLuid() << "\n";
    for (const auto& [depth, luid] : ordered) {
        if (const ItemTree::Entry* entry = m_tree.find(luid)) {
            writeEntry(out, luid, *entry);
        } else {
            out << "X\t" << escapeField(luid) << "\n";
        }
    }
    out << "end\n";  // a record is whole or ignored
    const std::string bytes = out.str();
    if (Status s = m_files.writeFileAtomically(journalPath(m_journalSeq + 1), bytes); !s) {
        return s;
    }
    ++m_journalSeq;
    m_journalBytes += bytes.size();
    ++m_journalRecords;
    m_tree.clearTouched();
    return Status::Ok();
}

Status StoreIndex::saveWhole() {
    std::ostringstream out;
    out << kIndexHeader << "\n";
    out << "next\t" << m_tree.nextLuid() << "\n";
    out << "journal\t" << m_journalSeq << "\n";
    m_tree.walk({}, [&](const std::string& luid) { writeEntry(out, luid, m_tree.at(luid)); });
    for (const auto& [ds, a] : m_detector.allAnchors()) {
        out << "A\t" << escapeField(ds) << "\t" << escapeField(a.phoneLast) << "\t" << escapeField(a.pcLast) << "\n";
    }
    for (const auto& [ds, snap] : m_detector.snapshots()) {
        out << "D\t" << escapeField(ds) << "\n";  // a datastore with a snapshot (maybe empty)
        for (const auto& [luid, s] : snap) {
            out << "S\t" << escapeField(ds) << "\t" << escapeField(luid) << "\t"
                << (s.kind == ItemKind::kFolder ? "F" : "M") << "\t" << escapeField(s.parent) << "\t" << s.hash << "\n";
        }
    }
    // The content hashes with the file identities they were taken at: the next Open needs to
    // read only the messages whose file changed since.
    for (const auto& [luid, h] : m_scanner.contentHashes()) {
        if (m_tree.find(luid) != nullptr) {
            out << "C\t" << escapeField(luid) << "\t" << h.inode << "\t" << h.size << "\t" << h.mtimeNs << "\t"
                << h.ctimeNs << "\t" << h.hash << "\n";
        }
    }
    (void)makeFolders();  // ignored: the write below says why it fails
    const std::string bytes = out.str();
    if (Status s = m_files.writeFileAtomically(indexPath(), bytes); !s) {
        return s;
    }
    m_indexBytes = bytes.size();
    m_journalBytes = 0;
    m_journalRecords = 0;
    m_tree.clearTouched();
    m_wholeNeeded = false;
    // Folded in: the records go (one left by a crash here is skipped by its number).
    for (uint64_t seq : journalNumbers()) {
        if (seq <= m_journalSeq) {
            (void)m_files.remove(journalPath(seq));  // ignored: the index says it is folded in
        }
    }
    return Status::Ok();
}

bool StoreIndex::applyLine(const std::vector<std::string>& f) {
    if (f[0] == "next" && f.size() >= 2) {
        m_tree.reserveLuidsBelow(std::strtoull(f[1].c_str(), nullptr, 10));
    } else if ((f[0] == "F" && f.size() >= 4) || (f[0] == "M" && f.size() >= 8)) {
        // Parents are written before children; an entry whose parent is unknown (a damaged
        // index) is dropped, and the next scan finds its file again.
        if (!f[2].empty() && !m_tree.isFolder(f[2])) {
            return true;
        }
        ItemTree::Entry e;
        e.kind = f[0] == "F" ? ItemKind::kFolder : ItemKind::kMessage;
        e.parent = f[2];
        e.name = f[3];
        if (e.kind == ItemKind::kMessage) {
            setFlagBits(e.flags, f[4]);
            e.flags.received = f[5];
            e.flags.created = f[6];
            e.flags.modified = f[7];
        }
        const bool nameOk =
            PhoneStore::IsValidFolderName(e.name) && (e.kind == ItemKind::kFolder || endsWithEml(e.name));
        if (nameOk && !f[1].empty()) {
            m_tree.put(f[1], std::move(e));
            m_tree.reserveLuidsBelow(std::strtoull(f[1].c_str(), nullptr, 10) + 1);
        }
    } else if (f[0] == "X" && f.size() >= 2) {
        m_tree.erase(f[1]);
    } else if (f[0] == "A" && f.size() >= 4) {
        m_detector.allAnchors()[f[1]] = DatastoreAnchors{f[2], f[3]};
    } else if (f[0] == "D" && f.size() >= 2) {
        m_detector.snapshots()[f[1]];
    } else if (f[0] == "S" && f.size() >= 6) {
        m_detector.snapshots()[f[1]][f[2]] =
            ChangeDetector::SnapEntry{f[3] == "F" ? ItemKind::kFolder : ItemKind::kMessage, f[4], f[5]};
    } else if (f[0] == "C" && f.size() >= 7) {
        // Used only while the file's identity, size and times are still these.
        m_scanner.contentHashes()[f[1]] = StoreScanner::ContentHash{
            std::strtoull(f[2].c_str(), nullptr, 10), std::strtoull(f[3].c_str(), nullptr, 10),
            std::strtoll(f[4].c_str(), nullptr, 10), std::strtoll(f[5].c_str(), nullptr, 10),
            std::strtoull(f[6].c_str(), nullptr, 10)};
    } else {
        return false;
    }
    return true;
}

Status StoreIndex::load() {
    std::string bytes;
    Status read = m_files.readFile(indexPath(), bytes);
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
        m_indexBytes = bytes.size();
    } else if (!read.notFound()) {
        return read;
    }
    // The records written since, in order. A damaged one (not written whole) ends the replay:
    // later ones may build on it. The scan after loading finds the files again.
    m_journalSeq = folded;
    const std::vector<uint64_t> numbers = journalNumbers();
    for (uint64_t seq : numbers) {
        if (seq <= folded) {
            continue;
        }
        std::string record;
        if (!m_files.readFile(journalPath(seq), record).ok() ||
            record.rfind(std::string(kJournalHeader) + "\n", 0) != 0 || record.size() < 4 ||
            record.compare(record.size() - 4, 4, "end\n") != 0) {
            // New records go after every one present, and the index is written whole before
            // any: the ones skipped here are never read later.
            m_journalSeq = numbers.back();
            m_wholeNeeded = true;
            break;
        }
        std::istringstream in(record);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line) && line != "end") {
            (void)applyLine(splitTabs(line));
        }
        m_journalSeq = seq;
        m_journalBytes += record.size();
        ++m_journalRecords;
    }
    m_tree.clearTouched();
    return Status::Ok();
}

}  // namespace phonesim

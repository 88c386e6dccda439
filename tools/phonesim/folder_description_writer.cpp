/*
 * Builds the folder description by walking the ItemTree down from the root. write() opens the root
 * Folder named "/", and writeFolders recurses into each folder child, nesting it inside its
 * parent's element. For each folder it looks up the directory's modification time through the file
 * system and, at the top level only, adds a Received, Sent or UnSent marker. Messages are skipped,
 * and folders below kMaxDepth are left out.
 */
#include "tools/phonesim/folder_description_writer.h"

#include <strings.h>

#include <chrono>
#include <ctime>
#include <utility>

#include "tools/phonesim/email_objects.h"

namespace phonesim {

namespace {

// "yyyymmddThhmmssZ" of a file time in nanoseconds since the epoch.
std::string utcText(int64_t timeNs) {
    // Truncates to whole seconds and formats in UTC: 0 ns gives "19700101T000000Z", which fits
    // easily in the 32-byte buffer.
    const std::time_t t = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::nanoseconds(timeNs)).count();
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

}  // namespace

FolderDescriptionWriter::FolderDescriptionWriter(platform::FileSystem& files, const ItemTree& tree,
                                                 std::filesystem::path dir)
    : m_files(files), m_tree(tree), m_dir(std::move(dir)) {}

std::string FolderDescriptionWriter::write() const {
    std::string out = "<Folder><Name>/</Name>";
    writeFolders({}, 0, out);
    out += "</Folder>";
    return out;
}

void FolderDescriptionWriter::writeFolders(const std::string& parent, int depth, std::string& out) const {
    // kMaxDepth is ItemTree's 64; a folder past it is left out together with everything below it.
    if (depth > kMaxDepth) {
        return;
    }
    // childrenOf lists the children by name, so sibling folders appear in name order.
    for (const std::string& luid : m_tree.childrenOf(parent)) {
        const ItemTree::Entry& e = m_tree.at(luid);
        if (e.kind != ItemKind::kFolder) {
            continue;
        }
        out += "<Folder><Name>" + EscapeXml(e.name) + "</Name><ACL>RMDC</ACL>";
        platform::FileInfo info;
        // When the directory cannot be stat-ed, the folder simply has no Modified element instead
        // of failing the whole description.
        if (m_files.stat(m_dir / m_tree.pathOf(luid), info).ok()) {
            out += "<Modified>" + utcText(info.mtimeNs) + "</Modified>";
        }
        if (depth == 0) {
            // Names hold no NUL (IsValidFolderName); the case is ignored as the C library does.
            const char* top = e.name.c_str();
            if (::strcasecmp(top, "inbox") == 0) {
                out += "<Received/>";
            } else if (::strcasecmp(top, "sent") == 0) {
                out += "<Sent/>";
            } else if (::strcasecmp(top, "outbox") == 0 || ::strcasecmp(top, "drafts") == 0) {
                out += "<UnSent/>";
            }
        }
        writeFolders(luid, depth + 1, out);
        out += "</Folder>";
    }
}

}  // namespace phonesim

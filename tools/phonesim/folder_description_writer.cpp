#include "tools/phonesim/folder_description_writer.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <utility>

#include "tools/phonesim/email_objects.h"

namespace phonesim {

namespace {

std::string lower(std::string s) {
    for (char& c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// "yyyymmddThhmmssZ" of a file time in nanoseconds since the epoch.
std::string utcText(int64_t timeNs) {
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
    writeFolders({}, {}, 0, out);
    out += "</Folder>";
    return out;
}

void FolderDescriptionWriter::writeFolders(const std::string& parent, const std::string& topName, int depth,
                                           std::string& out) const {
    if (depth > kMaxDepth) {
        return;
    }
    for (const std::string& luid : m_tree.childrenOf(parent)) {
        const ItemTree::Entry& e = m_tree.at(luid);
        if (e.kind != ItemKind::kFolder) {
            continue;
        }
        const std::string top = lower(topName.empty() ? e.name : topName);
        out += "<Folder><Name>" + EscapeXml(e.name) + "</Name><ACL>RMDC</ACL>";
        platform::FileInfo info;
        if (m_files.stat(m_dir / m_tree.pathOf(luid), info).ok()) {
            out += "<Modified>" + utcText(info.mtimeNs) + "</Modified>";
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
        writeFolders(luid, topName.empty() ? e.name : topName, depth + 1, out);
        out += "</Folder>";
    }
}

}  // namespace phonesim

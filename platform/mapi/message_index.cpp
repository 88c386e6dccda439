/*
 * Keeps the unique-name map in step with the disk. find hands out a pointer into the map. The
 * forget methods drop entries by exact file, by folder subtree or by folder list. current swaps a
 * tmp/ file for whatever was indexed later under the same name.
 */
#include "platform/mapi/message_index.h"

#include <algorithm>

namespace mapi::detail {

const MessageFile* MessageIndex::find(const std::string& unique) const {
    const auto it = m_files.find(unique);
    return it == m_files.end() ? nullptr : &it->second;
}

void MessageIndex::forget(const MessageFile& file) {
    const auto it = m_files.find(file.unique);
    // Both file name and folder must still match, so an entry put since for the same message at a
    // new name or folder survives.
    if (it != m_files.end() && it->second.fileName == file.fileName && it->second.dir == file.dir) {
        m_files.erase(it);
    }
}

void MessageIndex::forgetTree(const std::string& dir) {
    for (auto it = m_files.begin(); it != m_files.end();) {
        it = (it->second.dir == dir || it->second.dir.rfind(dir + ".", 0) == 0) ? m_files.erase(it) : ++it;
    }
}

void MessageIndex::forgetFolders(const std::vector<std::string>& dirs) {
    for (auto it = m_files.begin(); it != m_files.end();) {
        it = std::find(dirs.begin(), dirs.end(), it->second.dir) != dirs.end() ? m_files.erase(it) : ++it;
    }
}

MessageFile MessageIndex::current(const MessageFile& file) const {
    if (file.subdir != "tmp") {
        return file;
    }
    const auto it = m_files.find(file.unique);
    return it != m_files.end() && it->second.dir == file.dir ? it->second : file;
}

}  // namespace mapi::detail

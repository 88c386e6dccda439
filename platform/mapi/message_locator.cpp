#include "platform/mapi/message_locator.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/mapi/maildir_fs.h"

namespace mapi::detail {
namespace fs = std::filesystem;

MessageLocator::MessageLocator(platform::FileSystem& fs, fs::path root, LastError& errors, MessageIndex& index,
                               MessageReader& reader, const PendingWrites& pending, MaildirFolders& folders)
    : m_fs(fs),
      m_root(std::move(root)),
      m_errors(errors),
      m_index(index),
      m_reader(reader),
      m_pending(pending),
      m_folders(folders) {}

HRESULT MessageLocator::list(const std::string& dir, std::vector<MessageFile>& out) {
    out.clear();
    const fs::path base = folderPath(m_root, dir);
    // Both subfolders are read before anything is recorded: a failed listing changes nothing.
    std::vector<std::string> fresh;
    std::vector<std::string> names;
    for (const char* sub : {"new", "cur"}) {
        if (platform::Status read = m_fs.listFolder(base / sub, sub[0] == 'n' ? fresh : names); !read.ok()) {
            return m_errors.fail(read);
        }
    }
    std::unordered_set<std::string>& listed = m_reader.listedIn(dir);
    listed.clear();
    const std::map<std::string, PendingWrites::Write>& waiting = m_pending.waiting();
    for (const char* sub : {"new", "cur"}) {
        std::vector<std::string>& found = sub[0] == 'n' ? fresh : names;
        std::sort(found.begin(), found.end());
        for (std::string& name : found) {
            if (name.empty() || name[0] == '.') {
                continue;  // Maildir: names starting with "." are not messages
            }
            MessageFile f;
            f.dir = dir;
            f.subdir = sub;
            const size_t colon = name.find(':');
            f.unique = name.substr(0, colon);
            if (colon != std::string::npos && name.compare(colon, 3, ":2,") == 0) {
                f.flags = name.substr(colon + 3);
            }
            f.fileName = std::move(name);
            const auto write = waiting.find(f.unique);
            if (write != waiting.end() && write->second.dir == dir) {
                continue;  // its new content waits in tmp/: listed below
            }
            listed.insert(f.fileName);
            m_index.put(f.unique, f);
            out.push_back(std::move(f));
        }
    }
    // Messages waiting for the next commit are this store's already.
    for (const auto& [unique, write] : waiting) {
        if (write.dir != dir) {
            continue;
        }
        MessageFile f{dir, "tmp", write.tempName, unique, write.flags};
        listed.insert(f.fileName);
        m_index.put(unique, f);
        out.push_back(std::move(f));
    }
    return S_OK;
}

HRESULT MessageLocator::locate(const std::string& unique, MessageFile& out, FileKey* key) {
    // S_OK when the indexed file is there; MAPI_E_NOT_FOUND when it is not; any other failure
    // (a folder that cannot be searched) is the answer itself: the message may well exist.
    auto verified = [&]() -> HRESULT {
        const MessageFile* indexed = m_index.find(unique);
        if (indexed == nullptr) {
            return MAPI_E_NOT_FOUND;
        }
        FileKey found;
        if (HRESULT hr = m_reader.statKey(*indexed, found); FAILED(hr)) {
            return hr;
        }
        out = *indexed;
        if (key != nullptr) {
            *key = found;
        }
        return S_OK;
    };
    if (HRESULT hr = verified(); hr != MAPI_E_NOT_FOUND) {
        return hr;
    }
    // Stale (flags changed or moved by another client): look again in the folder it was in,
    // then everywhere. Names come only from directory listings, never from the identifier.
    std::vector<MessageFile> files;
    if (const MessageFile* indexed = m_index.find(unique)) {
        const std::string dir = indexed->dir;
        m_index.erase(unique);
        if (HRESULT hr = list(dir, files); FAILED(hr) && hr != MAPI_E_NOT_FOUND) {
            return hr;
        }
        if (HRESULT hr = verified(); hr != MAPI_E_NOT_FOUND) {
            return hr;
        }
    }
    std::vector<FolderInfo> all;
    if (HRESULT hr = m_folders.list(all); FAILED(hr)) {
        return hr;
    }
    for (const FolderInfo& f : all) {
        if (HRESULT hr = list(f.dir, files); FAILED(hr) && hr != MAPI_E_NOT_FOUND) {
            return hr;  // a folder gone meanwhile holds nothing; any other failure is an answer
        }
    }
    return verified();
}

}  // namespace mapi::detail

#include "platform/mapi/message_writer.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/mapi/maildir_fs.h"
#include "platform/win/debug_out.h"

namespace mapi::detail {
namespace fs = std::filesystem;
namespace {

std::string hostPart() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) {
        return "localhost";
    }
    std::string out;
    for (const char* p = host; *p; ++p) {
        const char c = *p;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        out += keep ? c : '_';
    }
    return out.empty() ? std::string("localhost") : out;
}

}  // namespace

MessageWriter::MessageWriter(platform::FileSystem& fs, fs::path root, LastError& errors, MessageIndex& index,
                             MessageReader& reader, PendingWrites& pending)
    : m_fs(fs), m_root(std::move(root)), m_errors(errors), m_index(index), m_reader(reader), m_pending(pending) {}

void MessageWriter::placed(const MessageFile& file) {
    m_index.put(file.unique, file);
    m_reader.listedIn(file.dir).insert(file.fileName);
}

std::string MessageWriter::newUniqueName() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    char buf[128];
    std::snprintf(buf, sizeof buf, "%lld.M%06lldP%dQ%lluR%s.", static_cast<long long>(us / 1000000),
                  static_cast<long long>(us % 1000000), static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(++m_counter), toHex(randomBytes(6)).c_str());
    static const std::string host = hostPart();
    return buf + host;
}

HRESULT MessageWriter::write(const std::string& dir, const std::string& unique, const std::string& flags,
                             const std::string& bytes, const MessageFile* replacing, MessageFile& out) {
    if (m_pending.grouping()) {
        return m_pending.write(dir, unique, flags, bytes, replacing, out);
    }
    if (HRESULT hr = m_pending.settle(); FAILED(hr)) {
        return hr;
    }
    MessageFile f;
    f.dir = dir;
    f.subdir = "cur";
    f.unique = unique;
    f.flags = sortedFlags(flags);
    f.fileName = unique + ":2," + f.flags;
    // Maildir delivery: the whole file in tmp/, flushed, then renamed into cur/ (flushed too).
    // A stray file left in tmp/ by a crash is what Maildir readers expect and skip.
    platform::AtomicWriteOptions options;
    options.tempPath = folderPath(m_root, dir) / "tmp" / unique;
    if (platform::Status written = m_fs.writeFileAtomically(messagePath(m_root, f), bytes, options); !written.ok()) {
        return m_errors.fail(written);
    }
    if (replacing) {
        const std::string old = messagePath(m_root, *replacing);
        if (old != messagePath(m_root, f)) {
            // The new file is in place: a failure here leaves the old one beside it under the
            // same unique name, i.e. the same entry identifier: still one message to the phone.
            if (platform::Status removed = m_fs.remove(old); !removed.ok() && !removed.notFound()) {
                platform::DebugOutF("mapi: cannot remove replaced message: %s\n", removed.reason().c_str());
            }
            (void)m_fs.syncFolder(fs::path(old).parent_path());  // best effort, as for every rename here
        }
    }
    placed(f);
    out = std::move(f);
    return S_OK;
}

HRESULT MessageWriter::setFlags(const MessageFile& given, const std::string& flags, MessageFile& out) {
    if (HRESULT hr = m_pending.settle(); FAILED(hr)) {
        return hr;
    }
    const MessageFile file = m_index.current(given);  // it may have waited under another name
    MessageFile f = file;
    f.subdir = "cur";
    f.flags = sortedFlags(flags);
    f.fileName = f.unique + ":2," + f.flags;
    if (messagePath(m_root, f) != messagePath(m_root, file)) {
        if (platform::Status moved = m_fs.rename(messagePath(m_root, file), messagePath(m_root, f)); !moved.ok()) {
            return moved.notFound() ? MAPI_E_NOT_FOUND : m_errors.fail(moved);
        }
    }
    placed(f);
    out = std::move(f);
    return S_OK;
}

HRESULT MessageWriter::moveWithin(const MessageFile& file, const std::string& destDir, MessageFile& out) {
    MessageFile f = file;
    f.dir = destDir;
    if (f.dir == file.dir) {
        out = f;
        return S_OK;
    }
    // No-replace rename: a message of the same name in the target is never overwritten.
    if (platform::Status moved =
            m_fs.rename(messagePath(m_root, file), messagePath(m_root, f), platform::RenameMode::kNoReplace);
        !moved.ok()) {
        return moved.notFound()             ? MAPI_E_NOT_FOUND
               : moved.sysError() == EEXIST ? MAPI_E_COLLISION
                                            : m_errors.fail(moved);
    }
    (void)m_fs.syncFolder(fs::path(messagePath(m_root, f)).parent_path());  // best effort: the move is done
    placed(f);
    out = std::move(f);
    return S_OK;
}

HRESULT MessageWriter::remove(const MessageFile& given) {
    if (HRESULT hr = m_pending.settle(); FAILED(hr)) {
        return hr;
    }
    const MessageFile file = m_index.current(given);  // it may have waited under another name
    if (platform::Status removed = m_fs.remove(messagePath(m_root, file)); !removed.ok()) {
        return removed.notFound() ? MAPI_E_NOT_FOUND : m_errors.fail(removed);
    }
    m_index.forget(file);
    return S_OK;
}

}  // namespace mapi::detail

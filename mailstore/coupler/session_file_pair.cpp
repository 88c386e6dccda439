#include "mailstore/coupler/session_file_pair.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/common/utility.h"

namespace {

constexpr std::string_view kCommitMagic = "ZCPLPAIR";
constexpr size_t kDigestSize = 16;
constexpr size_t kCommitRecordSize = kCommitMagic.size() + 2 * (8 + kDigestSize);

struct Fingerprint {
    uint64_t size = 0;
    std::array<uint8_t, kDigestSize> digest{};
    bool operator==(const Fingerprint&) const = default;
};

Fingerprint fingerprintOf(std::string_view bytes) {
    Fingerprint print;
    print.size = bytes.size();
    MD5Context context;
    CUtility::MD5Init(&context);
    CUtility::MD5Update(&context, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    CUtility::MD5Final(print.digest.data(), &context);
    return print;
}

void appendFingerprint(std::string& out, const Fingerprint& print) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((print.size >> (8 * i)) & 0xFF));
    }
    out.append(reinterpret_cast<const char*>(print.digest.data()), print.digest.size());
}

Fingerprint readFingerprint(std::string_view bytes) {
    Fingerprint print;
    for (int i = 0; i < 8; ++i) {
        print.size |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
    }
    std::memcpy(print.digest.data(), bytes.data() + 8, kDigestSize);
    return print;
}

std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path result = path;
    result += std::string(suffix);
    return result;
}

std::filesystem::path nextPath(const std::filesystem::path& path) {
    return withSuffix(path, ".next");
}

bool fileMatches(platform::FileSystem& fs, const std::filesystem::path& path, const Fingerprint& expected) {
    std::string bytes;
    return fs.readFile(path, bytes).ok() && fingerprintOf(bytes) == expected;
}

void removeQuietly(platform::FileSystem& fs, const std::filesystem::path& path) {
    (void)fs.remove(path);  // a file that is already gone is what we want; a stray one is never read
}

}  // namespace

SessionFilePair::SessionFilePair(std::filesystem::path statePath, std::filesystem::path changelogPath,
                                 platform::FileSystem& fs)
    : m_fs(&fs), m_statePath(std::move(statePath)), m_changelogPath(std::move(changelogPath)) {}

std::filesystem::path SessionFilePair::commitRecordPath() const {
    return withSuffix(m_changelogPath, ".commit");
}

bool SessionFilePair::committedNextPair() const {
    std::string record;
    if (!m_fs->readFile(commitRecordPath(), record).ok() || record.size() != kCommitRecordSize ||
        record.compare(0, kCommitMagic.size(), kCommitMagic) != 0) {
        return false;
    }
    std::string_view rest = std::string_view(record).substr(kCommitMagic.size());
    const Fingerprint state = readFingerprint(rest);
    const Fingerprint changelog = readFingerprint(rest.substr(8 + kDigestSize));
    return fileMatches(*m_fs, nextPath(m_statePath), state) && fileMatches(*m_fs, nextPath(m_changelogPath), changelog);
}

SessionFilePair::Resolved SessionFilePair::resolve() const {
    if (committedNextPair()) {
        return {nextPath(m_statePath), nextPath(m_changelogPath)};
    }
    return {m_statePath, m_changelogPath};
}

platform::Status SessionFilePair::ReadState(std::string& bytes) const {
    if (m_statePath.empty()) {
        return platform::Status::NotFound("not found: no state file path");
    }
    return m_fs->readFile(resolve().state, bytes);
}

platform::Status SessionFilePair::ReadChangelog(std::string& bytes) const {
    if (m_changelogPath.empty()) {
        return platform::Status::NotFound("not found: no change-log file path");
    }
    return m_fs->readFile(resolve().changelog, bytes);
}

void SessionFilePair::removeLeftovers() const {
    // The commit record first: without it the ".next" files are never read.
    removeQuietly(*m_fs, commitRecordPath());
    removeQuietly(*m_fs, nextPath(m_statePath));
    removeQuietly(*m_fs, nextPath(m_changelogPath));
}

platform::Status SessionFilePair::settle() {
    if (committedNextPair()) {
        std::string state;
        std::string changelog;
        platform::Status read = m_fs->readFile(nextPath(m_statePath), state);
        if (read.ok()) {
            read = m_fs->readFile(nextPath(m_changelogPath), changelog);
        }
        if (!read.ok()) {
            return read;
        }
        if (platform::Status s = m_fs->writeFileAtomically(m_statePath, state); !s.ok()) {
            return s;
        }
        if (platform::Status s = m_fs->writeFileAtomically(m_changelogPath, changelog); !s.ok()) {
            return s;
        }
    }
    removeLeftovers();
    return platform::Status::Ok();
}

platform::Status SessionFilePair::Save(std::string_view state, std::string_view changelog) {
    if (m_statePath.empty() || m_changelogPath.empty()) {
        return platform::Status::Error("no file paths");
    }
    if (platform::Status s = settle(); !s.ok()) {
        return s;  // the earlier committed pair stays what readers see
    }

    platform::Status staged = m_fs->writeFileAtomically(nextPath(m_statePath), state);
    if (staged.ok()) {
        staged = m_fs->writeFileAtomically(nextPath(m_changelogPath), changelog);
    }
    std::string record(kCommitMagic);
    appendFingerprint(record, fingerprintOf(state));
    appendFingerprint(record, fingerprintOf(changelog));
    if (staged.ok()) {
        staged = m_fs->writeFileAtomically(commitRecordPath(), record);
    }
    if (!staged.ok()) {
        removeLeftovers();
        return staged;
    }

    // Committed. Should replacing a live file fail, readers keep using the ".next" pair and the
    // next save completes the job, so the save still counts as done.
    if (m_fs->writeFileAtomically(m_statePath, state).ok() &&
        m_fs->writeFileAtomically(m_changelogPath, changelog).ok()) {
        removeLeftovers();
    }
    return platform::Status::Ok();
}

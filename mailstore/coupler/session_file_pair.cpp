#include "mailstore/coupler/session_file_pair.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/common/utility.h"
#include "platform/win/atomic_file.h"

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

// ReadWholeFile with the buffer sized from the file's size first: a change log of many
// thousand entries is read into one allocation instead of a doubling series of copies.
platform::Status readWhole(const std::filesystem::path& path, std::string& bytes) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec) {
        bytes.reserve(static_cast<size_t>(size));  // a size that changes meanwhile only costs a regrowth
    }
    return platform::ReadWholeFile(path, bytes);
}

bool fileMatches(const std::filesystem::path& path, const Fingerprint& expected) {
    std::string bytes;
    return readWhole(path, bytes).ok() && fingerprintOf(bytes) == expected;
}

void removeQuietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);  // a file that is already gone is what we want
}

}  // namespace

SessionFilePair::SessionFilePair(std::filesystem::path statePath, std::filesystem::path changelogPath)
    : m_statePath(std::move(statePath)), m_changelogPath(std::move(changelogPath)) {}

std::filesystem::path SessionFilePair::commitRecordPath() const {
    return withSuffix(m_changelogPath, ".commit");
}

bool SessionFilePair::committedNextPair() const {
    std::string record;
    if (!platform::ReadWholeFile(commitRecordPath(), record).ok() || record.size() != kCommitRecordSize ||
        record.compare(0, kCommitMagic.size(), kCommitMagic) != 0) {
        return false;
    }
    std::string_view rest = std::string_view(record).substr(kCommitMagic.size());
    const Fingerprint state = readFingerprint(rest);
    const Fingerprint changelog = readFingerprint(rest.substr(8 + kDigestSize));
    return fileMatches(nextPath(m_statePath), state) && fileMatches(nextPath(m_changelogPath), changelog);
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
    return readWhole(resolve().state, bytes);
}

platform::Status SessionFilePair::ReadChangelog(std::string& bytes) const {
    if (m_changelogPath.empty()) {
        return platform::Status::NotFound("not found: no change-log file path");
    }
    return readWhole(resolve().changelog, bytes);
}

void SessionFilePair::removeLeftovers() const {
    // The commit record first: without it the ".next" files are never read.
    removeQuietly(commitRecordPath());
    removeQuietly(nextPath(m_statePath));
    removeQuietly(nextPath(m_changelogPath));
}

platform::Status SessionFilePair::settle() {
    if (committedNextPair()) {
        std::string state;
        std::string changelog;
        platform::Status read = readWhole(nextPath(m_statePath), state);
        if (read.ok()) {
            read = readWhole(nextPath(m_changelogPath), changelog);
        }
        if (!read.ok()) {
            return read;
        }
        if (platform::Status s = platform::WriteFileAtomically(m_statePath, state); !s.ok()) {
            return s;
        }
        if (platform::Status s = platform::WriteFileAtomically(m_changelogPath, changelog); !s.ok()) {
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

    platform::Status staged = platform::WriteFileAtomically(nextPath(m_statePath), state);
    if (staged.ok()) {
        staged = platform::WriteFileAtomically(nextPath(m_changelogPath), changelog);
    }
    std::string record(kCommitMagic);
    appendFingerprint(record, fingerprintOf(state));
    appendFingerprint(record, fingerprintOf(changelog));
    if (staged.ok()) {
        staged = platform::WriteFileAtomically(commitRecordPath(), record);
    }
    if (!staged.ok()) {
        removeLeftovers();
        return staged;
    }

    // Committed. Should replacing a live file fail, readers keep using the ".next" pair and the
    // next save completes the job, so the save still counts as done.
    if (platform::WriteFileAtomically(m_statePath, state).ok() &&
        platform::WriteFileAtomically(m_changelogPath, changelog).ok()) {
        removeLeftovers();
    }
    return platform::Status::Ok();
}

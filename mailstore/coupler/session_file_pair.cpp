/*
 * Keeps a state file and a change-log file crash-consistent by staging each save beside the live
 * files and reading back through a commit record. Every read first resolves which pair counts.
 * committedNextPair checks the record's length and magic, then compares the size and MD5 of both
 * ".next" files against it, and only a full match sends reads to the staged files. Save first
 * settles whatever an interrupted save left behind, then stages both contents, writes the record,
 * replaces the live files and clears the leftovers. Removal always takes the commit record before
 * the staged files, so a half-finished cleanup never reads as committed.
 */
#include "mailstore/coupler/session_file_pair.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/common/utility.h"
#include "platform/win/debug_out.h"

namespace {

// A record must begin with this fixed tag; a record that does not is treated as never committed.
constexpr std::string_view kCommitMagic = "ZCPLPAIR";
constexpr size_t kDigestSize = 16;
// The magic's 8 bytes plus two fingerprints of an 8-byte size and a 16-byte digest: 8 + 2 * 24 =
// 56 bytes. Any other length marks the record as torn.
constexpr size_t kCommitRecordSize = kCommitMagic.size() + 2 * (8 + kDigestSize);

// The size and MD5 of one file's content; two fingerprints are equal only if both the length and
// the digest agree.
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

// Writes the size as 8 bytes, least significant first, then the 16 digest bytes. For example, size
// 300 (0x12C) becomes 2C 01 00 00 00 00 00 00. readFingerprint reverses this.
void appendFingerprint(std::string& out, const Fingerprint& print) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((print.size >> (8 * i)) & 0xFF));
    }
    out.append(reinterpret_cast<const char*>(print.digest.data()), print.digest.size());
}

// Precondition: `bytes` holds at least 8 + kDigestSize bytes. committedNextPair checks the record
// length before calling, which guarantees it.
Fingerprint readFingerprint(std::string_view bytes) {
    Fingerprint print;
    for (int i = 0; i < 8; ++i) {
        print.size |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
    }
    std::memcpy(print.digest.data(), bytes.data() + 8, kDigestSize);
    return print;
}

// Appends to the whole file name rather than replacing its extension: "dir/state.dat" with ".next"
// gives "dir/state.dat.next".
std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path result = path;
    result += std::string(suffix);
    return result;
}

std::filesystem::path nextPath(const std::filesystem::path& path) {
    return withSuffix(path, ".next");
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

// `committed` stays false on every early return. A missing record or a missing staged file is an
// ordinary "not committed" (Ok). Any other read failure is passed up, so that no caller guesses
// which pair counts.
platform::Status SessionFilePair::committedNextPair(bool& committed) const {
    committed = false;
    std::string record;
    if (platform::Status read = m_fs->readFile(commitRecordPath(), record); !read.ok()) {
        return read.notFound() ? platform::Status::Ok() : read;  // unreadable: which pair counts is unknown
    }
    if (record.size() != kCommitRecordSize || record.compare(0, kCommitMagic.size(), kCommitMagic) != 0) {
        return platform::Status::Ok();  // torn or foreign: the save it belongs to never committed
    }
    std::string_view rest = std::string_view(record).substr(kCommitMagic.size());
    // The state fingerprint follows the magic, and the change-log fingerprint follows at offset
    // 24. This matches the order Save appends them and the order of `staged`.
    const Fingerprint expected[] = {readFingerprint(rest), readFingerprint(rest.substr(8 + kDigestSize))};
    const std::filesystem::path staged[] = {nextPath(m_statePath), nextPath(m_changelogPath)};
    for (int i = 0; i < 2; ++i) {
        std::string bytes;
        if (platform::Status read = m_fs->readFile(staged[i], bytes); !read.ok()) {
            return read.notFound() ? platform::Status::Ok() : read;
        }
        // A staged file that differs from the record, for example one only partly written or
        // rewritten after the record, leaves the live pair in force.
        if (!(fingerprintOf(bytes) == expected[i])) {
            return platform::Status::Ok();
        }
    }
    committed = true;
    return platform::Status::Ok();
}

platform::Status SessionFilePair::resolve(Resolved& out) const {
    bool committed = false;
    if (platform::Status s = committedNextPair(committed); !s.ok()) {
        return s;
    }
    out = committed ? Resolved{nextPath(m_statePath), nextPath(m_changelogPath)}
                    : Resolved{m_statePath, m_changelogPath};
    return platform::Status::Ok();
}

platform::Status SessionFilePair::ReadState(std::string& bytes) const {
    if (m_statePath.empty()) {
        return platform::Status::NotFound("not found: no state file path");
    }
    Resolved files;
    if (platform::Status s = resolve(files); !s.ok()) {
        return s;
    }
    return m_fs->readFile(files.state, bytes);
}

platform::Status SessionFilePair::ReadChangelog(std::string& bytes) const {
    if (m_changelogPath.empty()) {
        return platform::Status::NotFound("not found: no change-log file path");
    }
    Resolved files;
    if (platform::Status s = resolve(files); !s.ok()) {
        return s;
    }
    return m_fs->readFile(files.changelog, bytes);
}

// Both files are read before either result is judged, so "neither exists" can be told apart from
// "only one exists".
platform::Status SessionFilePair::ReadPair(std::string& state, std::string& changelog) const {
    if (m_statePath.empty() || m_changelogPath.empty()) {
        return platform::Status::NotFound("not found: no file paths");
    }
    Resolved files;
    if (platform::Status s = resolve(files); !s.ok()) {
        return s;
    }
    const platform::Status readState = m_fs->readFile(files.state, state);
    const platform::Status readChangelog = m_fs->readFile(files.changelog, changelog);
    if (readState.notFound() && readChangelog.notFound()) {
        return platform::Status::NotFound("not found: " + files.changelog.string());
    }
    // When both reads fail, the state file's failure is the one reported.
    if (!readState.ok()) {
        return readState.notFound() ? platform::Status::Error("the change-log file has no state file beside it: " +
                                                              files.state.string())
                                    : readState;
    }
    if (!readChangelog.ok()) {
        return readChangelog.notFound() ? platform::Status::Error("the state file has no change-log file beside it: " +
                                                                  files.changelog.string())
                                        : readChangelog;
    }
    return platform::Status::Ok();
}

platform::Status SessionFilePair::KeepAside(std::string_view suffix) {
    // The commit record goes first: ".next" files without it are never read, and with it gone a
    // reader can no longer take a half-kept pair for a committed one.
    if (platform::Status removed = m_fs->remove(commitRecordPath()); !removed.ok() && !removed.notFound()) {
        return removed;
    }
    // `result` keeps the first failure other than notFound. Later files are still moved, so as
    // much of the pair as possible is kept aside.
    platform::Status result;
    for (const std::filesystem::path& file :
         {m_statePath, m_changelogPath, nextPath(m_statePath), nextPath(m_changelogPath)}) {
        std::filesystem::path kept;
        if (platform::Status moved = m_fs->keepAside(file, suffix, &kept); moved.ok()) {
            platform::DebugOut("session files: " + file.string() + " kept as " + kept.string() + "\n");
        } else if (!moved.notFound() && result.ok()) {
            result = moved;
        }
    }
    return result;
}

void SessionFilePair::removeLeftovers() const {
    // The commit record first: without it the ".next" files are never read.
    removeQuietly(*m_fs, commitRecordPath());
    removeQuietly(*m_fs, nextPath(m_statePath));
    removeQuietly(*m_fs, nextPath(m_changelogPath));
}

// When the staged pair is committed, its contents are copied onto the live files first. Any read
// or write failure returns before removeLeftovers, so the record and staged files survive and
// readers keep seeing the staged pair. When the pair is not committed, the staged files are stale
// and are removed.
platform::Status SessionFilePair::settle() {
    bool committed = false;
    if (platform::Status s = committedNextPair(committed); !s.ok()) {
        return s;  // which pair counts is unknown: nothing is touched
    }
    if (committed) {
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
    // The record is built from the in-memory contents, not by rereading the staged files. Later
    // reads compare the files on disk against it.
    std::string record(kCommitMagic);
    appendFingerprint(record, fingerprintOf(state));
    appendFingerprint(record, fingerprintOf(changelog));
    if (staged.ok()) {
        staged = m_fs->writeFileAtomically(commitRecordPath(), record);
    }
    // No record was written, so this only clears partial staging; readers keep the live pair
    // untouched.
    if (!staged.ok()) {
        removeLeftovers();
        return staged;
    }

    // Committed. Should replacing a live file fail, readers keep using the ".next" pair and the
    // next save completes the job, so the save still counts as done.
    if (m_fs->writeFileAtomically(m_statePath, state).ok() &&
        m_fs->writeFileAtomically(m_changelogPath, changelog).ok()) {
        // Leftovers are cleared only when both live files were replaced. Otherwise the record and
        // staged files remain the committed pair until the next settle.
        removeLeftovers();
    }
    return platform::Status::Ok();
}

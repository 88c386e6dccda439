// The state file and the change-log file of one phone and profile, kept crash-consistent as a
// pair: a reader sees either the pair of the last completed save or the pair before it, never a
// new change log with an old state tree (that mix would send again what the phone already has).
//
// A save is a small redo log around the two files, whose formats stay exactly as they are:
//   1. both new contents are written, each atomically, beside the live files as "<file>.next";
//   2. the commit record "<change log>.commit" is written atomically: the size and MD5 of both
//      new contents. Its arrival is the commit point;
//   3. the live files are replaced, each atomically, from the new contents;
//   4. the commit record goes, then the ".next" files.
// A reader that finds a commit record whose ".next" files match it reads those (a save was cut
// off after its commit point); otherwise it reads the live files, which are then the whole old
// pair or the whole new one. Reading never writes: the next save finishes or discards what an
// earlier one left behind before it starts.
//
// Files are reached through a platform::FileSystem, borrowed: it must outlive the pair.
// Threads: one thread at a time per pair of paths; nothing here locks between processes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/win/file_system.h"
#include "platform/win/status.h"

class SessionFilePair {
public:
    SessionFilePair() = default;
    SessionFilePair(std::filesystem::path statePath, std::filesystem::path changelogPath,
                    platform::FileSystem& fs = platform::DefaultFileSystem());

    const std::filesystem::path& statePath() const { return m_statePath; }
    const std::filesystem::path& changelogPath() const { return m_changelogPath; }
    std::filesystem::path commitRecordPath() const;

    // The bytes a reader must see for each file. notFound() when that file of the pair does not
    // exist or the paths are not set; any other failure when it, or the commit record that says
    // which pair counts, exists but cannot be read.
    [[nodiscard]] platform::Status ReadState(std::string& bytes) const;
    [[nodiscard]] platform::Status ReadChangelog(std::string& bytes) const;
    // Both files, resolved once. notFound() only when neither exists; one without the other is
    // a failure (a pair that is not whole), as is any file that cannot be read.
    [[nodiscard]] platform::Status ReadPair(std::string& state, std::string& changelog) const;

    // Renames every file of the pair that exists (live and staged) to "<file><suffix>" under a
    // name nothing has yet (FileSystem::keepAside), after removing the commit record. Afterwards
    // the pair reads as not found.
    [[nodiscard]] platform::Status KeepAside(std::string_view suffix);

    // Replaces the pair. A failure before the commit point leaves the old pair as readers saw
    // it; once the commit record is written the save counts as done (readers see the new pair
    // even if replacing the live files fails, and the next save completes it).
    [[nodiscard]] platform::Status Save(std::string_view state, std::string_view changelog);

private:
    struct Resolved {
        std::filesystem::path state;
        std::filesystem::path changelog;
    };
    // Which files hold the pair readers must see now; a failure when that cannot be told.
    platform::Status resolve(Resolved& out) const;
    // `committed`: a valid commit record exists and both ".next" files match it. A failure when
    // the record or a ".next" file exists but cannot be read.
    platform::Status committedNextPair(bool& committed) const;
    // Finishes (or discards) what an interrupted save left behind.
    platform::Status settle();
    void removeLeftovers() const;

    platform::FileSystem* m_fs = &platform::DefaultFileSystem();  // borrowed
    std::filesystem::path m_statePath;
    std::filesystem::path m_changelogPath;
};

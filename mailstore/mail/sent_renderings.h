// SentRenderings: which MIME texts of a message the phone holds from us, so that a Replace the
// phone sends back with one of them is known to carry no new content.
//
// A phone reports a message again when only its flags changed (read, flagged, replied), and
// sends the whole message with it. Rewriting the PC's message from that copy would lose what
// the copy never had (recipients after the 20th, attachments the filter held back, the
// message's own structure and headers). So every MIME text that travels between the store and
// the phone is remembered as a digest (MD5 of the text with its line ends taken as LF and its
// trailing white space ignored): the renderings the PC sent, and what the phone sent and the
// store took. At most kPerMessage digests are kept per message, the newest first.
//
// The record lives in one file per synchronised root folder in the data directory, read when
// it is first asked or told something after Open (a session that sends and receives no message
// never reads it) and written whole (whole-or-absent, without a disk flush) at Close. A record that is
// lost or damaged only costs a comparison with a fresh rendering (see CMailManager); it never
// changes what the store holds.
//
// Ownership: a value member of CMailManager. Threads: the session's thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class SentRenderings {
public:
    static constexpr size_t kPerMessage = 4;
    using Digest = std::array<uint8_t, 16>;

    // The digest of a MIME text as this record compares it.
    static Digest DigestOf(std::string_view mimeText);

    // The record of the root folder `rootGuid` in `directory`, read on first use. A missing
    // file is an empty record; a damaged line is skipped.
    void Open(const std::filesystem::path& directory, const std::string& rootGuid);
    // Whether the record was read since Open: only then can Close change the file.
    bool Loaded() const { return m_loaded; }
    // Writes the record back when it changed and forgets it. With `listed`, messages that are
    // neither in it nor remembered since Open (deleted, or left out by the filter) are dropped
    // from the file (when it was read). Safe to call twice or without Open.
    void Close(const std::unordered_set<std::string>* listed);

    // `mimeText` travelled for message `guid` (the newest of its texts).
    void Remember(const std::string& guid, std::string_view mimeText);
    // Whether `mimeText` is one of the texts remembered for `guid`.
    bool Holds(const std::string& guid, std::string_view mimeText);
    void Forget(const std::string& guid);

    // The record's file for a root folder (exposed for tests).
    static std::filesystem::path FileFor(const std::filesystem::path& directory, const std::string& rootGuid);

private:
    // Reads the file of Open once.
    void load();

    std::filesystem::path m_file;  // empty while closed
    bool m_loaded = false;         // the file was read since Open
    std::unordered_map<std::string, std::vector<Digest>> m_digests;
    std::unordered_set<std::string> m_remembered;  // since Open
    bool m_dirty = false;
};

/*
 * Keeps, per message GUID, up to kPerMessage MD5 digests of MIME texts in one text file per root
 * folder, so a later call can tell whether a given text has been seen before. Open only names the
 * file. The first Remember, Holds or Forget reads it through load. Close writes the whole map back
 * atomically when something changed, then resets every member. Remember moves a digest to the
 * front of its GUID's list and Forget drops a GUID. Close with a listed set also drops GUIDs that
 * are neither listed nor remembered in this session.
 */
#include "mailstore/mail/sent_renderings.h"

#include <algorithm>

#include "mailstore/mail/entry_id_hex.h"
#include "platform/common/utility.h"
#include "platform/win/atomic_file.h"
#include "platform/win/debug_out.h"

namespace {

// The header line every record file starts with. A file without it is read as an empty record, and
// Close always writes it first.
constexpr std::string_view kMagic = "sent-renderings 1\n";

void update(MD5Context& md5, std::string_view bytes) {
    CUtility::MD5Update(&md5, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Fills `buffer` with the upper-case hex of the 16 digest bytes and returns a view of it. The view
// is valid only until `buffer` is next assigned, so each caller uses it at once.
std::string_view hexView(const SentRenderings::Digest& d, std::string& buffer) {
    buffer = HexFromEntryId(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
    return buffer;
}

}  // namespace

SentRenderings::Digest SentRenderings::DigestOf(std::string_view text) {
    // Line ends as LF and no trailing white space: a phone that stores the text with other
    // line ends, or adds a line end at the end, still hands back the same content.
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    text = text.substr(0, end);
    MD5Context md5;
    CUtility::MD5Init(&md5);
    size_t start = 0;
    // Example: "a\r\nb\r\n" is trimmed to "a\r\nb". The CR is skipped and the next piece starts at
    // the LF, so MD5 sees "a\nb", exactly what "a\nb\n" gives.
    while (start < text.size()) {
        const size_t cr = text.find('\r', start);
        if (cr == std::string_view::npos) {
            update(md5, text.substr(start));
            break;
        }
        update(md5, text.substr(start, cr - start));
        if (cr + 1 == text.size() || text[cr + 1] != '\n')
            update(md5, "\n");  // a lone CR is a line end too
        // For a CR LF pair this resumes at the LF, which then enters the next piece unchanged.
        start = cr + 1;
    }
    Digest digest{};
    CUtility::MD5Final(digest.data(), &md5);
    return digest;
}

std::filesystem::path SentRenderings::FileFor(const std::filesystem::path& directory, const std::string& rootGuid) {
    // Root GUIDs can be long: the file is named after their digest.
    std::string hex;
    // The name is always sent_ plus 32 hex digits, whatever the GUID's length or characters.
    hexView(DigestOf(rootGuid), hex);
    return directory / ("sent_" + hex + ".dat");
}

void SentRenderings::Open(const std::filesystem::path& directory, const std::string& rootGuid) {
    // Closing first writes any changed record of a previous root, without pruning, since no
    // listing is given.
    Close(nullptr);
    m_file = FileFor(directory, rootGuid);
}

void SentRenderings::load() {
    if (m_loaded || m_file.empty())
        return;
    // Set before reading, so a missing or foreign file is not read again on each call during the
    // session.
    m_loaded = true;
    std::string text;
    if (!platform::ReadWholeFile(m_file, text) || !text.starts_with(kMagic))
        return;  // none yet, or not ours: an empty record
    // Lines: "<GUID> <digest> [<digest> ...]", hex.
    size_t at = kMagic.size();
    // Each line is parsed on its own, so a bad line is skipped rather than the whole file.
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        if (eol == std::string::npos)
            eol = text.size();
        const std::string_view line(text.data() + at, eol - at);
        at = eol + 1;
        const size_t space = line.find(' ');
        if (space == std::string_view::npos || space == 0)
            continue;
        std::vector<Digest> digests;
        size_t pos = space + 1;
        bool ok = true;
        // Digests beyond kPerMessage on a line are ignored. Each digest takes 32 hex digits plus
        // one separating space, hence the step of 33.
        while (pos < line.size() && digests.size() < kPerMessage) {
            const auto bytes = EntryIdFromHex(line.substr(pos, 32));
            // A short piece, a non-hex digit, or a digest followed by anything but a space or the
            // line's end rejects the whole line.
            if (!bytes || bytes->size() != 16 || (pos + 32 < line.size() && line[pos + 32] != ' ')) {
                ok = false;
                break;
            }
            Digest d{};
            std::copy(bytes->begin(), bytes->end(), d.begin());
            digests.push_back(d);
            pos += 33;
        }
        // A line with a GUID but no digests is dropped. A later line with the same GUID replaces
        // an earlier one.
        if (ok && !digests.empty())
            m_digests[std::string(line.substr(0, space))] = std::move(digests);
    }
}

void SentRenderings::Close(const std::unordered_set<std::string>* listed) {
    if (m_file.empty())
        return;
    // Without load the map is empty and m_dirty stays false, so the file is left as it was and its
    // unlisted GUIDs survive.
    if (listed != nullptr && m_loaded) {
        for (auto it = m_digests.begin(); it != m_digests.end();) {
            if (listed->count(it->first) == 0 && m_remembered.count(it->first) == 0) {
                it = m_digests.erase(it);
                m_dirty = true;
            } else {
                ++it;
            }
        }
    }
    if (m_dirty) {
        std::string text(kMagic);
        std::string hex;
        for (const auto& [guid, digests] : m_digests) {
            text += guid;
            for (const Digest& d : digests) {
                text += ' ';
                text += hexView(d, hex);
            }
            text += '\n';
        }
        // Written only when something changed. A failed write is only logged, and the session's
        // changes are lost.
        if (const platform::Status s = platform::WriteFileAtomically(m_file, text, platform::Durability::kVisible); !s)
            platform::DebugOutF("SentRenderings: %s\n", s.reason().c_str());
    }
    // Every member is reset, so a second Close, or one without Open, returns at the first check.
    m_file.clear();
    m_digests.clear();
    m_remembered.clear();
    m_dirty = false;
    m_loaded = false;
}

void SentRenderings::Remember(const std::string& guid, std::string_view mimeText) {
    load();
    const Digest d = DigestOf(mimeText);
    // The GUID is marked remembered even when nothing else changes, so a pruning Close keeps it.
    m_remembered.insert(guid);
    // Example with kPerMessage 4: remembering C in [A,B,C,D] gives [C,A,B,D], and a new E then
    // gives [E,C,A,B] after the resize.
    std::vector<Digest>& digests = m_digests[guid];
    const auto found = std::find(digests.begin(), digests.end(), d);
    if (found == digests.begin() && found != digests.end())
        return;  // already the newest
    if (found != digests.end())
        digests.erase(found);
    digests.insert(digests.begin(), d);
    if (digests.size() > kPerMessage)
        digests.resize(kPerMessage);
    m_dirty = true;
}

// An unknown GUID answers false before any hashing. Holds never marks the record changed.
bool SentRenderings::Holds(const std::string& guid, std::string_view mimeText) {
    load();
    const auto it = m_digests.find(guid);
    if (it == m_digests.end())
        return false;
    const Digest d = DigestOf(mimeText);
    return std::find(it->second.begin(), it->second.end(), d) != it->second.end();
}

void SentRenderings::Forget(const std::string& guid) {
    load();
    if (m_digests.erase(guid) != 0)
        m_dirty = true;
}

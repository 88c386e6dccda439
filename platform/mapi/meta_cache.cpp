/*
 * Implements MetaCache: an in-memory map from message file name to that file's FileKey and
 * Envelope, marked dirty on every change, plus its on-disk form. encode() writes the magic, a
 * little-endian entry count, each entry (name, five key fields, envelope) and a 64-bit FNV-1a
 * checksum of everything before it. decode() checks the magic, the checksum and every length
 * against the bytes left, and replaces the map only when the whole file reads back. Load() turns a
 * missing file into an empty clean cache, and an unreadable or damaged one into an empty dirty
 * cache; save() writes only when dirty.
 */
#include "platform/mapi/meta_cache.h"

#include <cstring>


namespace mapi::detail {
namespace {

// Every cache file starts with these 8 bytes; decode() refuses a file that starts otherwise,
// before checking anything else.
constexpr std::string_view kMagic("ZELMETA\x01", 8);

// 64-bit FNV-1a over the given bytes. encode() and decode() both run it over everything but the
// trailing 8 bytes, magic included, so a truncated or altered file fails the comparison.
uint64_t fnv1a(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

// Builds the cache file in memory: fixed-width integers in little-endian order, and strings as a
// u32 byte length followed by the bytes.
class Writer {
public:
    void u8(uint8_t v) { m_out += static_cast<char>(v); }
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            m_out += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    void u64(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            m_out += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    }
    void str(std::string_view s) {
        u32(static_cast<uint32_t>(s.size()));
        m_out += s;
    }
    std::string& out() { return m_out; }

private:
    std::string m_out;
};

// Mirror of Writer over a view of the file. Each read returns false without consuming anything
// when too few bytes remain, and every caller stops at the first false, which is what makes
// decode() all-or-nothing.
class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}
    bool u8(uint8_t& v) {
        if (m_in.size() < 1)
            return false;
        v = static_cast<uint8_t>(m_in[0]);
        m_in.remove_prefix(1);
        return true;
    }
    bool u32(uint32_t& v) {
        if (m_in.size() < 4)
            return false;
        v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(static_cast<uint8_t>(m_in[i])) << (8 * i);
        m_in.remove_prefix(4);
        return true;
    }
    bool u64(uint64_t& v) {
        if (m_in.size() < 8)
            return false;
        v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<uint64_t>(static_cast<uint8_t>(m_in[i])) << (8 * i);
        m_in.remove_prefix(8);
        return true;
    }
    bool i64(int64_t& v) {
        uint64_t u = 0;
        if (!u64(u))
            return false;
        v = static_cast<int64_t>(u);
        return true;
    }
    bool i32(int32_t& v) {
        uint32_t u = 0;
        if (!u32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool str(std::string& s) {
        uint32_t n = 0;
        // A length is refused when it exceeds what is left: a claimed 1000 bytes with 10 remaining
        // fails here instead of reading past the end.
        if (!u32(n) || n > m_in.size())
            return false;  // bounded by what is left
        s.assign(m_in.data(), n);
        m_in.remove_prefix(n);
        return true;
    }
    // A count of records each at least `minBytes` long must fit in what is left.
    bool count(uint32_t& n, size_t minBytes) { return u32(n) && n <= m_in.size() / minBytes; }
    // Lets decode() refuse bytes left over after the last entry.
    bool empty() const { return m_in.empty(); }

private:
    std::string_view m_in;
};

// Field order must match readEnvelope() exactly. The flags byte packs hasSubject, hasFrom,
// hasPlain and hasHtml into bits 0 to 3.
void writeEnvelope(Writer& w, const Envelope& e) {
    w.u8(static_cast<uint8_t>((e.hasSubject ? 1 : 0) | (e.hasFrom ? 2 : 0) | (e.hasPlain ? 4 : 0) |
                              (e.hasHtml ? 8 : 0)));
    w.str(e.subject);
    w.str(e.fromName);
    w.str(e.fromAddress);
    w.str(e.messageId);
    w.u64(e.submitTime);
    w.u64(e.receivedTime);
    w.u32(static_cast<uint32_t>(e.recipients.size()));
    for (const RecipientInfo& r : e.recipients) {
        w.u32(static_cast<uint32_t>(r.type));
        w.str(r.name);
        w.str(r.address);
    }
    w.u32(static_cast<uint32_t>(e.attachments.size()));
    for (const AttachmentInfo& a : e.attachments) {
        w.str(a.fileName);
        w.str(a.mimeTag);
        w.str(a.contentId);
        w.u32(a.size);
    }
}

// Any short read, or any count too large for the bytes left, returns false; the caller then drops
// the whole file.
bool readEnvelope(Reader& r, Envelope& e) {
    uint8_t flags = 0;
    if (!r.u8(flags) || !r.str(e.subject) || !r.str(e.fromName) || !r.str(e.fromAddress) || !r.str(e.messageId) ||
        !r.u64(e.submitTime) || !r.u64(e.receivedTime)) {
        return false;
    }
    e.hasSubject = flags & 1;
    e.hasFrom = flags & 2;
    e.hasPlain = flags & 4;
    e.hasHtml = flags & 8;
    uint32_t n = 0;
    // 12 is the least a recipient takes (a u32 type and two u32 string lengths), so with 30 bytes
    // left at most 2 recipients pass, and a claimed million is refused before resize() allocates.
    if (!r.count(n, 12))
        return false;
    e.recipients.resize(n);
    // The type was written as a u32 and is read back as an i32 holding the same bits.
    for (RecipientInfo& rc : e.recipients) {
        if (!r.i32(rc.type) || !r.str(rc.name) || !r.str(rc.address))
            return false;
    }
    // 16 is the least an attachment takes: three string lengths and the u32 size.
    if (!r.count(n, 16))
        return false;
    e.attachments.resize(n);
    for (AttachmentInfo& a : e.attachments) {
        if (!r.str(a.fileName) || !r.str(a.mimeTag) || !r.str(a.contentId) || !r.u32(a.size))
            return false;
    }
    return true;
}

}  // namespace

// A missing file gives an empty cache that is not dirty, so it is only written after a put().
MetaCache MetaCache::Load(platform::FileSystem& fs, const std::filesystem::path& file) {
    MetaCache cache;
    std::string bytes;
    if (platform::Status read = fs.readFile(file, bytes); !read.ok() && !read.notFound()) {
        cache.m_dirty = true;  // unreadable: written afresh next time (a cache only saves work)
    } else if (read.ok() && !cache.decode(bytes)) {
        cache.m_entries.clear();  // damaged: start over, the next save replaces it
        cache.m_dirty = true;
    }
    return cache;
}

// A name whose stored key differs in any field (for example a changed ctimeNs after a rewrite) is
// treated as absent. The returned pointer is into the map and is invalidated by any later change
// to it.
const Envelope* MetaCache::find(const std::string& fileName, const FileKey& key) const {
    const auto it = m_entries.find(fileName);
    if (it == m_entries.end() || !(it->second.key == key)) {
        return nullptr;
    }
    return &it->second.envelope;
}

// Replaces any entry already stored under the name.
void MetaCache::put(const std::string& fileName, const FileKey& key, Envelope envelope) {
    m_entries[fileName] = Entry{key, std::move(envelope)};
    m_dirty = true;
}

// A missing `from` does nothing. An existing entry under `to` is overwritten, and the stored key
// becomes `key`, because a rename changes the file's status-change time.
void MetaCache::rename(const std::string& from, const std::string& to, const FileKey& key) {
    const auto it = m_entries.find(from);
    if (it == m_entries.end()) {
        return;
    }
    Entry entry{key, std::move(it->second.envelope)};
    m_entries.erase(it);
    m_entries[to] = std::move(entry);
    m_dirty = true;
}

// Marks the cache dirty only when at least one entry was actually removed.
void MetaCache::retainOnly(const std::unordered_set<std::string>& names) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (names.count(it->first) == 0) {
            it = m_entries.erase(it);
            m_dirty = true;
        } else {
            ++it;
        }
    }
}

// When the write fails, m_dirty stays set, so the next save() tries again.
platform::Status MetaCache::save(platform::FileSystem& fs, const std::filesystem::path& file) {
    if (!m_dirty) {
        return platform::Status::Ok();
    }
    platform::Status s = fs.writeFileAtomically(file, encode());
    if (s.ok()) {
        m_dirty = false;
    }
    return s;
}

// Entries follow unordered_map iteration order, so equal caches may encode to different bytes;
// decode() does not depend on the order.
std::string MetaCache::encode() const {
    Writer w;
    w.out() += kMagic;
    w.u32(static_cast<uint32_t>(m_entries.size()));
    for (const auto& [name, entry] : m_entries) {
        w.str(name);
        w.u64(entry.key.device);
        w.u64(entry.key.inode);
        w.u64(entry.key.size);
        // The signed times are stored as their two's-complement bits and read back by i64(), so
        // negative values round-trip.
        w.u64(static_cast<uint64_t>(entry.key.mtimeNs));
        w.u64(static_cast<uint64_t>(entry.key.ctimeNs));
        writeEnvelope(w, entry.envelope);
    }
    const uint64_t sum = fnv1a(w.out());
    w.u64(sum);
    return std::move(w.out());
}

// The shortest valid file is 20 bytes: the 8-byte magic, a 4-byte count of 0, and the 8-byte
// checksum, which is exactly what an empty cache encodes to.
bool MetaCache::decode(std::string_view bytes) {
    // Clearing first means a failed decode leaves the cache empty.
    m_entries.clear();
    if (bytes.size() < kMagic.size() + 12 || bytes.substr(0, kMagic.size()) != kMagic) {
        return false;
    }
    // The body keeps the magic, because the checksum was computed over it too.
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    Reader tail(bytes.substr(bytes.size() - 8));
    uint64_t sum = 0;
    if (!tail.u64(sum) || sum != fnv1a(body)) {
        return false;
    }
    Reader r(body.substr(kMagic.size()));
    uint32_t count = 0;
    // 48 is below the size of any entry (the name length plus five 8-byte key fields already take
    // 44), so a count that could not fit is refused early.
    if (!r.count(count, 48)) {
        return false;
    }
    // Entries collect in a local map, and m_entries is assigned only after every check has passed.
    std::unordered_map<std::string, Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        Entry e;
        if (!r.str(name) || !r.u64(e.key.device) || !r.u64(e.key.inode) || !r.u64(e.key.size) ||
            !r.i64(e.key.mtimeNs) || !r.i64(e.key.ctimeNs) || !readEnvelope(r, e.envelope)) {
            return false;
        }
        // When a name appears twice in the file, its last entry wins.
        entries[std::move(name)] = std::move(e);
    }
    if (!r.empty()) {
        return false;
    }
    m_entries = std::move(entries);
    m_dirty = false;
    return true;
}

}  // namespace mapi::detail

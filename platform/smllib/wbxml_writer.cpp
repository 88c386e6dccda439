/*
 * Serializes a document as WBXML 1.2 through the DocWriter calls: startDocument writes the header,
 * then start, end, empty and the leaf calls append tags, inline strings and opaque data to m_out
 * in document order. writeTag keeps m_page as the current code page and writes a switch only when
 * a tag's page differs. start records the output size so that end can turn an element that
 * received nothing into a bare tag. mark and rollback cut the output back to a saved size, page
 * and ok flag.
 */
#include "platform/smllib/wbxml_writer.h"

#include <cstdint>
#include <cstring>

namespace smllib {
namespace {

constexpr uint8_t kWbxmlVersion12 = 0x02;
constexpr char kSwitchPage = 0x00, kEnd = 0x01, kStrI = 0x03;
constexpr uint8_t kOpaque = 0xC3, kHasContent = 0x40;

// Whether bytes hold a NUL (then they cannot be an inline string). Most texts of a message are
// a few bytes long: those are scanned in place rather than through a library call.
bool holdsNul(std::string_view bytes) {
    const size_t size = bytes.size();
    if (size > 16)
        return bytes.find('\0') != std::string_view::npos;
    if (size >= 8) {
        // Two words that cover the text (overlapping when it is shorter than 16 bytes).
        constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
        // Example: for 10 bytes, first covers bytes 0 to 7 and last covers bytes 2 to 9. (w -
        // 0x01…) & ~w sets the high bit of a zero byte, so any NUL in either word shows up under
        // kHigh.
        uint64_t first = 0, last = 0;
        std::memcpy(&first, bytes.data(), sizeof first);
        std::memcpy(&last, bytes.data() + size - sizeof last, sizeof last);
        return (((first - kLow) & ~first) | ((last - kLow) & ~last)) & kHigh;
    }
    for (const char c : bytes) {
        if (c == '\0')
            return true;
    }
    return false;
}

}  // namespace

// Collects 7-bit groups from the lowest up, then writes them from the highest, with the
// continuation bit on all but the last. Example: 300 gives groups 0x2C and 0x02 and is written as
// 0x82 0x2C. Five groups cover 32 bits.
void WbxmlWriter::writeMbUint(uint32_t value) {
    char bytes[5];
    int count = 0;
    do {
        bytes[count++] = static_cast<char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 0) {
        --count;
        m_out += static_cast<char>(bytes[count] | (count > 0 ? 0x80 : 0x00));
    }
}

void WbxmlWriter::startDocument(const DocHeader& header) {
    m_devInfDocument = header.kind == DocKind::kDevInf;
    m_page = m_devInfDocument ? CodePage::kDevInf : CodePage::kSyncML;
    m_out += static_cast<char>(kWbxmlVersion12);
    if (header.version11) {
        writeMbUint(m_devInfDocument ? kPublicIdDevInf11 : kPublicIdSyncML11);
        writeMbUint(kCharsetUtf8);
        writeMbUint(0);  // empty string table
        return;
    }
    const std::string_view fpi = m_devInfDocument ? kFpiDevInf12 : kFpiSyncML12;
    m_out += '\0';  // public identifier in the string table ...
    m_out += '\0';  // ... at offset 0
    writeMbUint(kCharsetUtf8);
    // The table is the identifier plus its NUL, which the reader needs in order to find where the
    // string ends.
    writeMbUint(static_cast<uint32_t>(fpi.size() + 1));
    m_out += fpi;
    m_out += '\0';
}

void WbxmlWriter::writeTag(Tag tag, bool content) {
    if (!(tag.page == m_page)) {
        // The DevInf document has one page; SyncML has SyncML (0) and MetInf (1).
        m_out += kSwitchPage;
        m_out += static_cast<char>(tag.page == CodePage::kMetInf ? 1 : 0);
        m_page = tag.page;
    }
    m_out += static_cast<char>(tag.token | (content ? kHasContent : 0));
}

void WbxmlWriter::start(Tag tag) {
    writeTag(tag, true);
    ++m_depth;
    m_openTagEnd = m_out.size();
}

void WbxmlWriter::end() {
    if (m_depth == 0) {
        fail();
        return;
    }
    // Nothing was written since start(), so the last byte is that tag and only its content bit is
    // cleared.
    if (m_out.size() == m_openTagEnd) {
        m_out.back() = static_cast<char>(m_out.back() & ~kHasContent);
    } else {
        m_out += kEnd;
    }
    m_openTagEnd = kNoOpenTag;
    --m_depth;
}

void WbxmlWriter::empty(Tag tag) {
    writeTag(tag, false);
}

void WbxmlWriter::writeOpaque(std::string_view bytes) {
    m_out += static_cast<char>(kOpaque);
    writeMbUint(static_cast<uint32_t>(bytes.size()));
    m_out += bytes;
}

void WbxmlWriter::leaf(Tag tag, TextKind kind, std::string_view bytes) {
    if (bytes.size() > 0xFFFFFFFFu) {
        fail();
        return;
    }
    // Only an empty string becomes a bare tag; empty CDATA or opaque text still goes out as
    // zero-length opaque data.
    if (bytes.empty() && kind == TextKind::kString) {
        empty(tag);
        return;
    }
    writeTag(tag, true);
    // An inline string ends at its first NUL, so text holding one must go out as opaque data.
    if (kind == TextKind::kString && !holdsNul(bytes)) {
        m_out += kStrI;
        m_out += bytes;
        static constexpr char kStringEnd[] = {'\0', kEnd};  // the string's terminator, the element's END
        m_out.append(kStringEnd, sizeof kStringEnd);
        return;
    }
    writeOpaque(bytes);
    m_out += kEnd;
}

void WbxmlWriter::leafXml(Tag tag, std::string_view xml) {
    leaf(tag, TextKind::kString, xml);
}

void WbxmlWriter::leafDocument(Tag tag, std::string_view document) {
    writeTag(tag, true);
    writeOpaque(document);
    m_out += kEnd;
}

DocWriter::Mark WbxmlWriter::mark() const {
    return Mark{m_out.size(), m_page, m_ok};
}

void WbxmlWriter::rollback(const Mark& mark) {
    m_out.resize(mark.size);
    m_page = mark.page;
    m_ok = mark.ok;
    // The saved size may no longer end at an open tag, so the next end() writes END instead.
    m_openTagEnd = kNoOpenTag;
}

}  // namespace smllib

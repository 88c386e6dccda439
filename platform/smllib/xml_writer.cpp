#include "platform/smllib/xml_writer.h"

#include <cstdint>
#include <cstring>

#include "platform/smllib/utf8_check.h"
#include "platform/text/xml_escape.h"

namespace smllib {
namespace {

typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef int8_t SignedBytes16 __attribute__((vector_size(16)));

std::string_view namespaceOf(CodePage page, bool version11) {
    switch (page) {
        case CodePage::kSyncML:
            return version11 ? kNsSyncML11 : kNsSyncML12;
        case CodePage::kMetInf:
            return kNsMetInf;
        case CodePage::kDevInf:
            return kNsDevInf;
    }
    return {};
}

// Bytes that stand for themselves in XML text: printable ASCII other than the markup
// characters, TAB and LF. Text made only of these needs neither a check nor escaping.
struct PlainTable {
    bool v[256];
    constexpr PlainTable() : v() {
        for (int c = 0x20; c < 0x7F; ++c)
            v[c] = c != '&' && c != '<' && c != '>';
        v[static_cast<uint8_t>('\t')] = true;
        v[static_cast<uint8_t>('\n')] = true;
    }
};
constexpr PlainTable kPlain;

bool isPlainText(std::string_view bytes) {
    for (const char c : bytes) {
        if (!kPlain.v[static_cast<uint8_t>(c)])
            return false;
    }
    return true;
}

}  // namespace

void XmlWriter::startDocument(const DocHeader& header) {
    m_header = header;
    m_out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
}

void XmlWriter::startEmbedded(const DocHeader& header) {
    m_header = header;
}

void XmlWriter::openTag(Tag tag, bool close) {
    const std::string_view name = tagName(tag, m_header.version11);
    m_out += '<';
    m_out += name;
    if (m_open.empty() || !(m_open.back().page == tag.page)) {
        m_out += " xmlns=\"";
        m_out += namespaceOf(tag.page, m_header.version11);
        m_out += '"';
    }
    m_out += close ? "/>" : ">";
}

void XmlWriter::start(Tag tag) {
    openTag(tag, false);
    m_open.push_back(tag);
}

void XmlWriter::end() {
    if (m_open.empty()) {
        fail();
        return;
    }
    m_out += "</";
    m_out += tagName(m_open.back(), m_header.version11);
    m_out += '>';
    m_open.pop_back();
}

void XmlWriter::empty(Tag tag) {
    openTag(tag, true);
}

void XmlWriter::leaf(Tag tag, TextKind kind, std::string_view bytes) {
    if (kind == TextKind::kCData || kind == TextKind::kOpaque) {
        start(tag);
        if (!appendCData(bytes))
            fail();  // XML cannot carry these bytes
        end();
        return;
    }
    if (isPlainText(bytes)) {
        start(tag);
        m_out += bytes;
        end();
        return;
    }
    if (!isXmlText(bytes)) {
        fail();
        return;
    }
    start(tag);
    appendEscaped(bytes);
    end();
}

void XmlWriter::leafXml(Tag tag, std::string_view xml) {
    start(tag);
    m_out += xml;
    end();
}

void XmlWriter::leafDocument(Tag tag, std::string_view document) {
    leafXml(tag, document);
}

DocWriter::Mark XmlWriter::mark() const {
    return Mark{m_out.size(), CodePage::kSyncML, m_ok};
}

void XmlWriter::rollback(const Mark& mark) {
    m_out.resize(mark.size);
    m_ok = mark.ok;
}

void XmlWriter::appendEscaped(std::string_view text) {
    platform::text::AppendXmlEscaped(m_out, text);  // & < > and CR (which parsers turn into LF)
}

bool XmlWriter::appendCData(std::string_view text) {
    // A carriage return inside a section would be turned into a line feed by every XML parser,
    // so it goes between sections as a character reference; "]]>" cannot appear inside a
    // section, so the section ends after "]]". First pass: check that XML can carry the text
    // and count what will be replaced, so the output is sized once. Second pass: copy.
    static constexpr std::string_view kOpen = "<![CDATA[";
    static constexpr std::string_view kClose = "]]>";
    static constexpr std::string_view kReturn = "]]>&#13;<![CDATA[";
    static constexpr std::string_view kSplit = "]]><![CDATA[";
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size();
    size_t returns = 0;
    size_t i = 0;
    while (i < size) {
        // Sixteen bytes at a time (the compiler's portable vector types): stop at anything but
        // printable ASCII, tab, line feed and carriage return; count the returns on the way.
        while (i + 16 <= size) {
            Bytes16 v;
            std::memcpy(&v, p + i, sizeof v);
            const auto s = reinterpret_cast<SignedBytes16&>(v);
            const SignedBytes16 isReturn = v == '\r';
            const SignedBytes16 special = (s < 0x20) & ~((v == '\n') | (v == '\t') | isReturn);
            uint64_t halves[2];
            std::memcpy(halves, &special, sizeof halves);
            if ((halves[0] | halves[1]) != 0)
                break;
            std::memcpy(halves, &isReturn, sizeof halves);
            returns += static_cast<size_t>(__builtin_popcountll(halves[0]) + __builtin_popcountll(halves[1])) / 8;
            i += 16;
        }
        if (i >= size)
            break;
        const uint8_t c = p[i];
        if (c >= 0x20 && c < 0x80) {
            ++i;
        } else if (c < 0x20) {
            if (c != '\t' && c != '\n' && c != '\r')
                return false;
            returns += c == '\r' ? 1 : 0;
            ++i;
        } else {
            const size_t length = xmlSequenceLength(p + i, size - i);
            if (length == 0)
                return false;
            i += length;
        }
    }
    size_t splits = 0;
    for (size_t at = text.find(kClose); at != std::string_view::npos; at = text.find(kClose, at + 1)) {
        ++splits;
    }

    const size_t start = m_out.size();
    m_out.resize(start + kOpen.size() + size + returns * (kReturn.size() - 1) + splits * kSplit.size() + kClose.size());
    char* out = m_out.data() + start;
    auto put = [&out](std::string_view piece) {
        std::memcpy(out, piece.data(), piece.size());
        out += piece.size();
    };
    put(kOpen);
    i = 0;
    while (i < size) {
        if (splits == 0) {
            // Blocks without a return are copied whole.
            while (i + 16 <= size) {
                Bytes16 v;
                std::memcpy(&v, p + i, sizeof v);
                const SignedBytes16 isReturn = v == '\r';
                uint64_t halves[2];
                std::memcpy(halves, &isReturn, sizeof halves);
                if ((halves[0] | halves[1]) != 0)
                    break;
                std::memcpy(out, p + i, 16);
                out += 16;
                i += 16;
            }
            if (i >= size)
                break;
        }
        const char c = text[i];
        if (c == '\r') {
            put(kReturn);
            ++i;
        } else if (c == ']' && splits != 0 && text.substr(i, 3) == kClose) {
            put("]]");
            put(kSplit);
            i += 2;
        } else {
            *out++ = c;
            ++i;
        }
    }
    put(kClose);
    m_out.resize(static_cast<size_t>(out - m_out.data()));
    return true;
}

}  // namespace smllib

#include "platform/smllib/wbxml_reader.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/smllib/utf8_check.h"
#include "platform/text/utf8.h"

namespace smllib {
namespace {

namespace wbxml {
constexpr uint8_t kSwitchPage = 0x00, kEnd = 0x01, kEntity = 0x02, kStrI = 0x03, kStrT = 0x83, kOpaque = 0xC3;
constexpr uint8_t kHasAttributes = 0x80, kHasContent = 0x40, kTokenMask = 0x3F;
}  // namespace wbxml

// The states name what the decoder waits for next.
enum class State {
    kVersion,
    kPublicId,
    kCharset,
    kStringTable,
    kRoot,     // the document element
    kContent,  // inside an element: a child tag, text, opaque data or END
    kDone,
};

class WbxmlDecoder {
public:
    WbxmlDecoder(std::string_view bytes, DocKind kind, DocTree& tree)
        : m_data(reinterpret_cast<const uint8_t*>(bytes.data())),
          m_size(bytes.size()),
          m_kind(kind),
          m_tree(tree),
          m_tableTextBudget(bytes.size() > kMaxTableTextFactorInput ? kMaxTableText
                                                                    : bytes.size() * kTableTextFactor + kTableTextAllowance) {}

    Ret_t run() {
        State state = State::kVersion;
        while (state != State::kDone) {
            switch (state) {
                case State::kVersion: {
                    uint8_t version = 0;
                    if (!readByte(version) || version < 0x01 || version > 0x03)
                        return SML_ERR_DECODE;
                    state = State::kPublicId;
                    break;
                }
                case State::kPublicId: {
                    uint32_t publicId = 0;
                    if (!readMbUint(publicId))
                        return SML_ERR_DECODE;
                    if (publicId == 0) {
                        // The identifier is a string in the table, read after the charset.
                        if (!readMbUint(m_publicIdIndex))
                            return SML_ERR_DECODE;
                        m_publicIdInTable = true;
                    } else if (!publicIdFits(publicId)) {
                        return SML_ERR_DECODE;
                    }
                    state = State::kCharset;
                    break;
                }
                case State::kCharset: {
                    uint32_t charset = 0;
                    // UTF-8, US-ASCII (a subset) or "unknown" (taken as UTF-8).
                    if (!readMbUint(charset) || (charset != kCharsetUtf8 && charset != 3 && charset != 0)) {
                        return SML_ERR_DECODE;
                    }
                    state = State::kStringTable;
                    break;
                }
                case State::kStringTable: {
                    uint32_t length = 0;
                    if (!readMbUint(length) || length > remaining())
                        return SML_ERR_DECODE;
                    m_table = std::string_view(reinterpret_cast<const char*>(m_data + m_pos), length);
                    m_pos += length;
                    if (m_publicIdInTable) {
                        std::string_view fpi;
                        if (!tableString(m_publicIdIndex, fpi) || !fpiFits(fpi))
                            return SML_ERR_DECODE;
                    }
                    m_page = m_kind == DocKind::kDevInf ? CodePage::kDevInf : CodePage::kSyncML;
                    m_tree.reserve(std::min<size_t>(m_size / 8 + 8, 512), 0);
                    state = State::kRoot;
                    break;
                }
                case State::kRoot:
                case State::kContent: {
                    uint8_t byte = 0;
                    if (!readByte(byte))
                        return SML_ERR_DECODE;  // truncated
                    const Ret_t result = state == State::kRoot ? onRootByte(byte) : onContentByte(byte);
                    if (result != SML_ERR_OK)
                        return result;
                    if (m_headerDone)
                        return SML_ERR_OK;  // the rest of the message is not read
                    if (!m_stack.empty()) {
                        state = State::kContent;
                    } else {
                        state = m_tree.root() == DocTree::kNone ? State::kRoot : State::kDone;
                    }
                    break;
                }
                case State::kDone:
                    break;
            }
        }
        // Trailing bytes after the document element are not part of the message.
        return m_pos == m_size ? SML_ERR_OK : SML_ERR_DECODE;
    }

private:
    size_t remaining() const { return m_size - m_pos; }

    bool readByte(uint8_t& byte) {
        if (m_pos >= m_size)
            return false;
        byte = m_data[m_pos++];
        return true;
    }

    // mb_u_int32: at most five bytes, high bit set on all but the last, value within 32 bits.
    bool readMbUint(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 5; ++i) {
            uint8_t byte = 0;
            if (!readByte(byte))
                return false;
            if (value > (0xFFFFFFFFu >> 7))
                return false;
            value = (value << 7) | (byte & 0x7F);
            if ((byte & 0x80) == 0)
                return true;
        }
        return false;
    }

    bool tableString(uint32_t offset, std::string_view& out) const {
        if (offset >= m_table.size())
            return false;
        const size_t end = m_table.find('\0', offset);
        if (end == std::string_view::npos)
            return false;
        out = m_table.substr(offset, end - offset);
        return true;
    }

    bool publicIdFits(uint32_t id) const {
        if (id == kPublicIdUnknown)
            return true;
        if (m_kind == DocKind::kDevInf) {
            return id == kPublicIdDevInf10 || id == kPublicIdDevInf11 || id == kPublicIdDevInf12;
        }
        return id == kPublicIdSyncML10 || id == kPublicIdSyncML11 || id == kPublicIdSyncML12;
    }

    bool fpiFits(std::string_view fpi) const {
        const std::string_view expected = m_kind == DocKind::kDevInf ? "DevInf" : "SyncML";
        return fpi.find(expected) != std::string_view::npos;
    }

    Ret_t onRootByte(uint8_t byte) {
        if (byte == wbxml::kSwitchPage)
            return switchPage();
        const Tag expected =
            m_kind == DocKind::kDevInf ? Tag{CodePage::kDevInf, tag::kDiDevInf} : Tag{CodePage::kSyncML, tag::kSyncML};
        if ((byte & wbxml::kTokenMask) != expected.token || m_page != expected.page) {
            return SML_ERR_DECODE;
        }
        return openElement(byte);
    }

    Ret_t onContentByte(uint8_t byte) {
        switch (byte) {
            case wbxml::kSwitchPage:
                return switchPage();
            case wbxml::kEnd:
                if (m_kind == DocKind::kSyncMLHeader && m_stack.size() == 2)
                    m_headerDone = true;  // only SyncHdr can be open below the root here
                m_stack.pop_back();
                return SML_ERR_OK;
            case wbxml::kEntity: {
                uint32_t codePoint = 0;
                if (!readMbUint(codePoint))
                    return SML_ERR_DECODE;
                std::string utf8;
                if (!encodeUtf8(codePoint, utf8))
                    return SML_ERR_DECODE;
                if (!takesText(utf8))
                    return textAfterChildren(utf8);
                m_tree.appendText(m_stack.back(), TextKind::kString, utf8);
                return SML_ERR_OK;
            }
            case wbxml::kStrI: {
                const size_t end =
                    std::string_view(reinterpret_cast<const char*>(m_data + m_pos), remaining()).find('\0');
                if (end == std::string_view::npos)
                    return SML_ERR_DECODE;
                const std::string_view text(reinterpret_cast<const char*>(m_data + m_pos), end);
                m_pos += end + 1;
                return appendString(text);
            }
            case wbxml::kStrT: {
                uint32_t offset = 0;
                std::string_view text;
                if (!readMbUint(offset) || !tableString(offset, text))
                    return SML_ERR_DECODE;
                // One table string may be referenced any number of times: the text it adds is
                // bounded by the input's size, as every other decoded text is.
                if (text.size() >= m_tableTextBudget)
                    return SML_ERR_DECODE;
                m_tableTextBudget -= text.size() + 1;
                return appendString(text);
            }
            case wbxml::kOpaque: {
                uint32_t length = 0;
                if (!readMbUint(length) || length > remaining())
                    return SML_ERR_DECODE;
                const std::string_view bytes(reinterpret_cast<const char*>(m_data + m_pos), length);
                m_pos += length;
                if (!takesText(bytes))
                    return SML_ERR_DECODE;  // opaque data is never mere white space between elements
                m_tree.appendStableText(m_stack.back(), TextKind::kOpaque, bytes);
                return SML_ERR_OK;
            }
            default:
                return openElement(byte);
        }
    }

    Ret_t appendString(std::string_view text) {
        if (!isValidUtf8(text))
            return SML_ERR_DECODE;
        if (!takesText(text))
            return textAfterChildren(text);
        m_tree.appendStableText(m_stack.back(), TextKind::kString, text);
        return SML_ERR_OK;
    }

    // Text is taken by an element that has no child element yet: these documents hold no mixed
    // content, and text kept contiguous per element keeps the tree's cost linear.
    bool takesText(std::string_view text) const {
        return text.empty() || m_tree.node(m_stack.back()).firstChild == DocTree::kNone;
    }
    // Text after a child element: white space (as an XML writer would indent) is dropped, anything
    // else is refused as in XML.
    static Ret_t textAfterChildren(std::string_view text) {
        for (const char c : text) {
            if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
                return SML_ERR_DECODE;
        }
        return SML_ERR_OK;
    }

    Ret_t switchPage() {
        uint8_t page = 0;
        if (!readByte(page))
            return SML_ERR_DECODE;
        if (m_kind == DocKind::kDevInf) {
            if (page != 0)
                return SML_ERR_DECODE;
            m_page = CodePage::kDevInf;
        } else if (page == 0) {
            m_page = CodePage::kSyncML;
        } else if (page == 1) {
            m_page = CodePage::kMetInf;
        } else {
            return SML_ERR_DECODE;
        }
        return SML_ERR_OK;
    }

    Ret_t openElement(uint8_t byte) {
        // Attributes, literals (token 0x04), extensions and PIs have no place in these documents.
        if ((byte & wbxml::kHasAttributes) != 0)
            return SML_ERR_DECODE;
        const uint8_t token = byte & wbxml::kTokenMask;
        const Tag tag{m_page, token};
        if (!isKnownTag(tag))
            return SML_ERR_DECODE;
        if (static_cast<int>(m_stack.size()) >= kMaxDocDepth || m_tree.nodeCount() >= kMaxDocNodes) {
            return SML_ERR_DECODE;
        }
        const int32_t parent = m_stack.empty() ? DocTree::kNone : m_stack.back();
        if (m_kind == DocKind::kSyncMLHeader && m_stack.size() == 1) {
            // The header comes first; whatever else opens the body means there is none.
            if (!(tag == Tag{CodePage::kSyncML, tag::kSyncHdr}))
                return SML_ERR_DECODE;
            m_headerDone = (byte & wbxml::kHasContent) == 0;
        }
        const int32_t node = m_tree.addNode(parent, tag);
        if ((byte & wbxml::kHasContent) != 0)
            m_stack.push_back(node);
        return SML_ERR_OK;
    }

    // An entity names a character: a scalar value other than NUL.
    static bool encodeUtf8(uint32_t cp, std::string& out) {
        if (cp == 0 || !platform::text::IsUnicodeScalar(cp))
            return false;
        platform::text::AppendUtf8(out, cp);
        return true;
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    DocKind m_kind;
    DocTree& m_tree;
    CodePage m_page = CodePage::kSyncML;
    bool m_publicIdInTable = false;
    bool m_headerDone = false;  // kSyncMLHeader: the SyncHdr has been read whole
    uint32_t m_publicIdIndex = 0;
    std::string_view m_table;
    std::vector<int32_t> m_stack;  // open elements with content
    size_t m_tableTextBudget;      // bytes that table-string references may still add

    // Table-string references may add up to this many bytes of text per input byte (plus an
    // allowance for short documents), and never more than kMaxTableText.
    static constexpr size_t kTableTextFactor = 16;
    static constexpr size_t kTableTextAllowance = 64 * 1024;
    static constexpr size_t kMaxTableText = size_t{1} << 30;
    static constexpr size_t kMaxTableTextFactorInput = (kMaxTableText - kTableTextAllowance) / kTableTextFactor;
};

}  // namespace

Ret_t readWbxml(std::string_view bytes, DocKind kind, DocTree& tree) {
    return WbxmlDecoder(bytes, kind, tree).run();
}

}  // namespace smllib

#include "platform/smllib/xml_reader.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/text/xml_escape.h"

namespace smllib {
namespace {

std::string_view localName(const XML_Char* name) {
    std::string_view full(name);
    const size_t colon = full.rfind(':');
    return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

bool isXmlSpace(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    }
    return true;
}

// Writes parsed text back as XML such that parsing it again gives the same text (and writing
// that again gives the same bytes): only what must be escaped is ('>' only where it would end
// "]]>").
void appendEscaped(std::string& out, std::string_view text, bool attribute) {
    platform::text::AppendXmlEscaped(out, text, {attribute, false});
}

class XmlTreeBuilder {
public:
    XmlTreeBuilder(DocKind kind, DocTree& tree) : m_kind(kind), m_tree(tree) {}

    bool failed() const { return m_failed; }
    // kSyncMLHeader: the SyncHdr has been read whole; parsing stops there.
    bool headerDone() const { return m_headerDone; }

    void start(const XML_Char* name, const XML_Char** attributes) {
        if (m_failed)
            return;
        if (m_rawDepth > 0) {
            appendRawStart(name, attributes);
            ++m_rawDepth;
            return;
        }
        if (static_cast<int>(m_frames.size()) >= kMaxDocDepth || m_tree.nodeCount() >= kMaxDocNodes) {
            fail();
            return;
        }
        const std::string_view local = localName(name);
        const Frame* parent = m_frames.empty() ? nullptr : &m_frames.back();
        if (parent != nullptr && !isXmlSpace(parent->pending)) {
            fail();  // mixed content is not part of any of these documents
            return;
        }
        if (parent != nullptr)
            m_frames.back().pending.clear();
        CodePage page = CodePage::kSyncML;
        if (parent == nullptr) {
            page = m_kind == DocKind::kDevInf ? CodePage::kDevInf : CodePage::kSyncML;
        } else if (parent->tag.page == CodePage::kDevInf) {
            page = CodePage::kDevInf;
        } else if (parent->tag.page == CodePage::kMetInf || parent->tag == Tag{CodePage::kSyncML, tag::kMeta}) {
            page = CodePage::kMetInf;
        } else if (parent->tag == Tag{CodePage::kSyncML, tag::kData}) {
            if (local == "DevInf") {
                page = CodePage::kDevInf;
            } else if (tagToken(CodePage::kMetInf, local) != 0) {
                page = CodePage::kMetInf;  // meta information carried as data (anchors in a Status)
            } else {
                // Field-level filter content and similar: kept as XML text of the Data.
                m_rawDepth = 1;
                m_rawOwner = parent->node;
                appendRawStart(name, attributes);
                return;
            }
        }
        const uint8_t token = tagToken(page, local);
        if (token == 0) {
            fail();
            return;
        }
        const Tag tag{page, token};
        if (m_kind == DocKind::kSyncMLHeader && m_frames.size() == 1 && !(tag == Tag{CodePage::kSyncML, tag::kSyncHdr})) {
            fail();  // the header comes first; whatever else opens the body means there is none
            return;
        }
        if (parent == nullptr) {
            const Tag expected = m_kind == DocKind::kDevInf ? Tag{CodePage::kDevInf, tag::kDiDevInf}
                                                            : Tag{CodePage::kSyncML, tag::kSyncML};
            if (!(tag == expected)) {
                fail();
                return;
            }
        }
        const int32_t node = m_tree.addNode(parent == nullptr ? DocTree::kNone : parent->node, tag);
        m_frames.push_back(Frame{tag, node, {}, TextKind::kNone});
    }

    void end(const XML_Char* name) {
        if (m_failed)
            return;
        if (m_rawDepth > 0) {
            --m_rawDepth;
            if (m_rawOpenEnd == m_raw.size()) {
                m_raw.back() = '/';  // an element without content keeps its short form
                m_raw += '>';
            } else {
                m_raw += "</";
                m_raw += name;
                m_raw += '>';
            }
            if (m_rawDepth == 0) {
                m_tree.appendText(m_rawOwner, TextKind::kString, m_raw);
                m_raw.clear();
            }
            return;
        }
        Frame& frame = m_frames.back();
        const DocNode& node = m_tree.node(frame.node);
        if (node.firstChild == DocTree::kNone && frame.kind != TextKind::kNone) {
            m_tree.appendText(frame.node, frame.kind, frame.pending);
        } else if (!isXmlSpace(frame.pending)) {
            fail();
            return;
        }
        m_frames.pop_back();
        if (m_kind == DocKind::kSyncMLHeader && m_frames.size() == 1)
            m_headerDone = true;
    }

    void characters(const XML_Char* text, int length) {
        if (m_failed)
            return;
        const std::string_view chunk(text, static_cast<size_t>(length));
        if (m_rawDepth > 0) {
            if (m_inCData) {
                m_raw += "<![CDATA[";
                m_raw += chunk;
                m_raw += "]]>";
            } else {
                appendEscaped(m_raw, chunk, false);
            }
            return;
        }
        if (m_frames.empty())
            return;
        Frame& frame = m_frames.back();
        frame.pending.append(chunk);
        const TextKind kind = m_inCData ? TextKind::kCData : TextKind::kString;
        if (static_cast<int>(kind) > static_cast<int>(frame.kind))
            frame.kind = kind;
    }

    void cdata(bool inside) {
        m_inCData = inside;
        // An empty CDATA section still marks the content as CDATA.
        if (inside && m_rawDepth == 0 && !m_frames.empty() && m_frames.back().kind != TextKind::kOpaque) {
            m_frames.back().kind = TextKind::kCData;
        }
    }

    void fail() { m_failed = true; }

private:
    struct Frame {
        Tag tag;
        int32_t node;
        std::string pending;  // character data not yet attached (dropped if only white space)
        TextKind kind;
    };

    void appendRawStart(const XML_Char* name, const XML_Char** attributes) {
        if (m_rawDepth > kMaxDocDepth) {
            fail();
            return;
        }
        m_raw += '<';
        m_raw += name;
        for (size_t i = 0; attributes[i] != nullptr; i += 2) {
            m_raw += ' ';
            m_raw += attributes[i];
            m_raw += "=\"";
            appendEscaped(m_raw, attributes[i + 1], true);
            m_raw += '"';
        }
        m_raw += '>';
        m_rawOpenEnd = m_raw.size();
    }

    DocKind m_kind;
    DocTree& m_tree;
    std::vector<Frame> m_frames;
    bool m_failed = false;
    bool m_headerDone = false;
    bool m_inCData = false;
    int m_rawDepth = 0;
    int32_t m_rawOwner = DocTree::kNone;
    std::string m_raw;
    size_t m_rawOpenEnd = 0;  // size of m_raw right after the latest raw start tag
};

// XML parsers turn every line end into a lone LF, but an item's data must keep its bytes: a
// vCard's lines end in CR LF, and a large object's chunks must add up to its declared size.
// Our writer writes a CR in data as a character reference; other senders put it raw into
// CDATA or text. This copy of the document says the same with every raw CR of character data
// turned into a reference (a CDATA section is closed around it), which the parser keeps. CRs in
// markup (tags, comments, processing instructions, declarations) are left as they are. Empty
// when the document has no CR.
std::string withCarriageReturnsKept(std::string_view xml) {
    if (xml.find('\r') == std::string_view::npos)
        return {};
    constexpr std::string_view kCDataOpen = "<![CDATA[";
    std::string out;
    out.reserve(xml.size() + xml.size() / 8);
    size_t at = 0;
    const auto copyUntil = [&](std::string_view end) {
        const size_t stop = xml.find(end, at);
        const size_t next = stop == std::string_view::npos ? xml.size() : stop + end.size();
        out.append(xml.substr(at, next - at));
        at = next;
    };
    int depth = 0;  // elements open: references are allowed only inside the root element
    while (at < xml.size()) {
        const char c = xml[at];
        if (c == '\r' && depth > 0) {
            out += "&#13;";
            ++at;
        } else if (c != '<') {
            out += c;
            ++at;
        } else if (xml.compare(at, kCDataOpen.size(), kCDataOpen) == 0) {
            out.append(kCDataOpen);
            at += kCDataOpen.size();
            const size_t end = std::min(xml.find("]]>", at), xml.size());
            for (; at < end; ++at) {
                if (xml[at] == '\r') {
                    out += "]]>&#13;";
                    out.append(kCDataOpen);
                } else {
                    out += xml[at];
                }
            }
        } else if (xml.compare(at, 4, "<!--") == 0) {
            copyUntil("-->");
        } else if (xml.compare(at, 2, "<?") == 0) {
            copyUntil("?>");
        } else {
            // A tag or a declaration: up to its '>' outside quotes (and, for a declaration,
            // outside its internal subset).
            const size_t start = at;
            char quote = 0;
            int brackets = 0;
            for (; at < xml.size(); ++at) {
                const char m = xml[at];
                out += m;
                if (quote != 0) {
                    quote = m == quote ? 0 : quote;
                } else if (m == '"' || m == '\'') {
                    quote = m;
                } else if (m == '[') {
                    ++brackets;
                } else if (m == ']') {
                    --brackets;
                } else if (m == '>' && brackets <= 0) {
                    ++at;
                    break;
                }
            }
            const std::string_view tag = xml.substr(start, at - start);
            if (tag.size() > 1 && tag[1] == '/') {
                --depth;
            } else if (tag.size() > 1 && tag[1] != '!' && tag.substr(tag.size() - 2) != "/>") {
                ++depth;
            }
        }
    }
    return out;
}

}  // namespace

Ret_t readXml(std::string_view bytes, DocKind kind, DocTree& tree) {
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return SML_ERR_DECODE;
    // (Not for the header alone: its cost stays bounded by the header, and it carries no data.)
    const std::string kept = kind == DocKind::kSyncMLHeader ? std::string() : withCarriageReturnsKept(bytes);
    if (!kept.empty()) {
        if (kept.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
            return SML_ERR_DECODE;
        bytes = kept;
    }
    // One parser per thread, reset for each document: creating one costs more than parsing a
    // small message.
    struct ParserHolder {
        XML_Parser parser = nullptr;
        ~ParserHolder() {
            if (parser != nullptr)
                XML_ParserFree(parser);
        }
    };
    thread_local ParserHolder holder;
    if (holder.parser == nullptr || XML_ParserReset(holder.parser, nullptr) == XML_FALSE) {
        if (holder.parser != nullptr)
            XML_ParserFree(holder.parser);
        holder.parser = XML_ParserCreate(nullptr);  // the document says its encoding
    }
    XML_Parser parser = holder.parser;
    if (parser == nullptr)
        return SML_ERR_NOT_ENOUGH_SPACE;
    // Expat draws a fresh hash salt from the system for every document, which costs more than
    // parsing a short message. The salt stays secret all the same: one random value per
    // thread, varied per document.
    thread_local const unsigned long kSaltBase = [] {
        std::random_device random;
        return (static_cast<unsigned long>(random()) << 32) ^ random() ^ 1;
    }();
    thread_local unsigned long documents = 0;
    XML_SetHashSalt(parser, kSaltBase ^ (++documents * 0x9E3779B97F4A7C15ul));
    XmlTreeBuilder builder(kind, tree);
    struct Context {
        XML_Parser parser;
        XmlTreeBuilder* builder;
    } context{parser, &builder};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char* name, const XML_Char** attributes) {
            auto* c = static_cast<Context*>(user);
            c->builder->start(name, attributes);
            if (c->builder->failed())
                XML_StopParser(c->parser, XML_FALSE);
        },
        [](void* user, const XML_Char* name) {
            auto* c = static_cast<Context*>(user);
            c->builder->end(name);
            if (c->builder->failed() || c->builder->headerDone())
                XML_StopParser(c->parser, XML_FALSE);
        });
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* text, int length) {
        static_cast<Context*>(user)->builder->characters(text, length);
    });
    XML_SetCdataSectionHandler(
        parser, [](void* user) { static_cast<Context*>(user)->builder->cdata(true); },
        [](void* user) { static_cast<Context*>(user)->builder->cdata(false); });
    // No entity declarations: a DTD with entities only serves expansion attacks here.
    XML_SetEntityDeclHandler(parser, [](void* user, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                        const XML_Char*, const XML_Char*, const XML_Char*) {
        auto* c = static_cast<Context*>(user);
        c->builder->fail();
        XML_StopParser(c->parser, XML_FALSE);
    });
    const XML_Status status = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
    if (builder.headerDone() && !builder.failed())
        return SML_ERR_OK;
    if (status != XML_STATUS_OK || builder.failed() || tree.root() == DocTree::kNone) {
        return SML_ERR_DECODE;
    }
    return SML_ERR_OK;
}

}  // namespace smllib

namespace smllib {

bool isWellFormedXmlFragment(std::string_view text) {
    if (text.find("<!") != std::string_view::npos && text.find("<![CDATA[") == std::string_view::npos) {
        return false;  // no DTD pieces or comments inside a Data fragment
    }
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max()) - 16)
        return false;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (parser == nullptr)
        return false;
    // Text beside the fragment's elements (rather than inside them) would be read back as an
    // element with stray text around it, which no element of the model holds: such a string is
    // written as text instead.
    struct Scan {
        int depth = 0;
        bool textOutside = false;
    } scan;
    XML_SetUserData(parser, &scan);
    XML_SetElementHandler(
        parser, [](void* user, const XML_Char*, const XML_Char**) { ++static_cast<Scan*>(user)->depth; },
        [](void* user, const XML_Char*) { --static_cast<Scan*>(user)->depth; });
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* chars, int length) {
        auto* state = static_cast<Scan*>(user);
        if (state->depth != 1)
            return;
        for (int i = 0; i < length; ++i) {
            if (chars[i] != ' ' && chars[i] != '\t' && chars[i] != '\r' && chars[i] != '\n')
                state->textOutside = true;
        }
    });
    std::string wrapped = "<r>";
    wrapped.append(text);
    wrapped += "</r>";
    const XML_Status status = XML_Parse(parser, wrapped.data(), static_cast<int>(wrapped.size()), XML_TRUE);
    XML_ParserFree(parser);
    return status == XML_STATUS_OK && !scan.textOutside;
}

}  // namespace smllib

// DocTree: a decoded SyncML, MetInf or DevInf document as a tree of tagged elements, the common
// form both decoders (XML and WBXML) produce and the element model is read from.
//
// Ownership: the tree owns its nodes and their text; node indexes stay valid for the tree's
// lifetime. Not thread-safe; one tree per decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/smllib/sml_tags.h"

namespace smllib {

// Which document a decoder expects.
enum class DocKind {
    kSyncML,
    kDevInf,
    // A SyncML message read only up to the end of its SyncHdr: the SyncBody's bytes are never
    // looked at (what a server checks before it spends any work on a client).
    kSyncMLHeader,
};

// What kind of character content an element holds.
enum class TextKind : uint8_t {
    kNone,    // no content
    kString,  // text
    kCData,   // text that arrived (at least partly) in a CDATA section
    kOpaque,  // WBXML opaque bytes
};

struct DocNode {
    Tag tag;
    TextKind kind = TextKind::kNone;
    int32_t firstChild = -1;
    int32_t lastChild = -1;
    int32_t nextSibling = -1;
    size_t textBegin = 0;  // into the tree's own text, unless external is set
    size_t textLength = 0;
    const char* external = nullptr;  // text kept in the decoder's input (see appendStableText)
};

class DocTree {
public:
    static constexpr int32_t kNone = -1;

    // Adds a node under parent (kNone for the root; only one root is kept). Returns its index.
    int32_t addNode(int32_t parent, Tag tag);
    // Appends character content to a node; the node's kind becomes the strongest seen
    // (opaque over CDATA over string).
    void appendText(int32_t node, TextKind kind, std::string_view bytes);
    // As appendText, for bytes that outlive the tree (the input being decoded): the first piece
    // of a node's text is referenced rather than copied.
    void appendStableText(int32_t node, TextKind kind, std::string_view bytes);

    int32_t root() const { return m_root; }
    const DocNode& node(int32_t index) const { return m_nodes[static_cast<size_t>(index)]; }
    std::string_view text(int32_t index) const { return text(node(index)); }
    std::string_view text(const DocNode& n) const {
        if (n.external != nullptr)
            return std::string_view(n.external, n.textLength);
        return std::string_view(m_text).substr(n.textBegin, n.textLength);
    }
    size_t nodeCount() const { return m_nodes.size(); }
    void reserve(size_t nodes, size_t textBytes);

private:
    std::vector<DocNode> m_nodes;
    std::string m_text;
    int32_t m_root = kNone;
    int32_t m_textOwner = kNone;  // node whose text ends m_text (text is appended contiguously)
};

// Limits that keep a hostile document's cost bounded.
constexpr int kMaxDocDepth = 64;
constexpr size_t kMaxDocNodes = 1u << 18;  // far above any real message

}  // namespace smllib

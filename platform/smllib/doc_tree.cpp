#include "platform/smllib/doc_tree.h"

namespace smllib {

int32_t DocTree::addNode(int32_t parent, Tag tag) {
    const auto index = static_cast<int32_t>(m_nodes.size());
    DocNode node;
    node.tag = tag;
    m_nodes.push_back(node);
    if (parent == kNone) {
        if (m_root == kNone)
            m_root = index;
        return index;
    }
    DocNode& p = m_nodes[static_cast<size_t>(parent)];
    if (p.lastChild == kNone) {
        p.firstChild = index;
    } else {
        m_nodes[static_cast<size_t>(p.lastChild)].nextSibling = index;
    }
    p.lastChild = index;
    return index;
}

void DocTree::appendStableText(int32_t index, TextKind kind, std::string_view bytes) {
    DocNode& n = m_nodes[static_cast<size_t>(index)];
    if (n.textLength == 0 && n.external == nullptr && n.kind == TextKind::kNone) {
        n.external = bytes.data();
        n.textLength = bytes.size();
        n.kind = kind;
        return;
    }
    appendText(index, kind, bytes);
}

void DocTree::appendText(int32_t index, TextKind kind, std::string_view bytes) {
    DocNode& n = m_nodes[static_cast<size_t>(index)];
    if (n.external != nullptr) {
        // A second piece of text: the node's text moves into the tree's own storage.
        const std::string_view earlier(n.external, n.textLength);
        n.external = nullptr;
        n.textBegin = m_text.size();
        m_text.append(earlier);
        m_textOwner = index;
    }
    if (n.kind == TextKind::kNone || m_textOwner != index) {
        // Text of one node is kept contiguous: a node whose text is interrupted by another node's
        // text moves its earlier text to the end first (rare: mixed content).
        if (n.textLength > 0 && m_textOwner != index) {
            std::string earlier = m_text.substr(n.textBegin, n.textLength);
            n.textBegin = m_text.size();
            m_text += earlier;
        } else if (n.textLength == 0) {
            n.textBegin = m_text.size();
        }
        m_textOwner = index;
    }
    m_text.append(bytes);
    n.textLength += bytes.size();
    if (static_cast<int>(kind) > static_cast<int>(n.kind))
        n.kind = kind;
}

void DocTree::reserve(size_t nodes, size_t textBytes) {
    m_nodes.reserve(nodes);
    m_text.reserve(textBytes);
}

}  // namespace smllib

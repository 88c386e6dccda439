/*
 * Turns an XML document into a canonical indented text so that two documents can be compared as
 * strings. Expat parses the document with namespace processing, and its callbacks build a Node
 * tree through a Builder whose stack holds the open elements. render then writes each element's
 * name, its non-blank text and its children, sorted when sibling order is ignored. Attributes are
 * not recorded, and malformed input gives nullopt.
 */
#include "xml_compare.h"

#include <expat.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace smllib::testing {
namespace {

struct Node {
    std::string name;
    std::string text;
    std::vector<std::unique_ptr<Node>> children;
};

struct Builder {
    std::unique_ptr<Node> root;
    // Raw pointers into the tree that root owns; back() is the element that receives new children
    // and text.
    std::vector<Node*> stack;
};

// Only space, newline and tab count as blank; carriage returns never reach the text, because the
// character handler drops them.
bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
}

std::string render(const Node& node, int depth, SiblingOrder order) {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    std::string out = indent + node.name + '\n';
    // Whitespace-only text, such as indentation between child elements, is left out, so
    // differences in layout do not matter.
    if (!isBlank(node.text))
        out += indent + "  text: " + node.text + '\n';
    std::vector<std::string> children;
    for (const auto& child : node.children)
        children.push_back(render(*child, depth + 1, order));
    // Sorting the rendered subtrees as strings ignores sibling order at every depth, because each
    // child was rendered with the same order.
    if (order == SiblingOrder::kIgnored)
        std::sort(children.begin(), children.end());
    for (const auto& child : children)
        out += child;
    return out;
}

}  // namespace

std::optional<std::string> canonicalXml(std::string_view xml, SiblingOrder order) {
    // With '}' as the separator, expat reports a namespaced name as the URI, then '}', then the
    // local name.
    XML_Parser parser = XML_ParserCreateNS("UTF-8", '}');
    Builder b;
    XML_SetUserData(parser, &b);
    XML_SetElementHandler(
        parser,
        [](void* user, const XML_Char* name, const XML_Char**) {
            auto* self = static_cast<Builder*>(user);
            auto node = std::make_unique<Node>();
            node->name = name;
            // Adding "{" gives the form {uri}local, and names without a namespace stay bare.
            if (node->name.find('}') != std::string::npos)
                node->name = "{" + node->name;
            Node* raw = node.get();
            if (self->stack.empty()) {
                self->root = std::move(node);
            } else {
                self->stack.back()->children.push_back(std::move(node));
            }
            // Pushed after being attached, so the end handler pops it when the element closes.
            self->stack.push_back(raw);
        },
        [](void* user, const XML_Char*) { static_cast<Builder*>(user)->stack.pop_back(); });
    XML_SetCharacterDataHandler(parser, [](void* user, const XML_Char* s, int len) {
        auto* self = static_cast<Builder*>(user);
        if (self->stack.empty())
            return;
        // A carriage return survives only as a character reference; a peer that writes it raw
        // loses it to line-end normalisation, so returns are left out of the comparison.
        for (int i = 0; i < len; ++i) {
            if (s[i] != '\r')
                self->stack.back()->text += s[i];
        }
    });
    // XML_TRUE marks this as the final chunk, so an unclosed element makes parsing fail.
    const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // An empty document parses to no root, and that is treated as a failure as well.
    if (!ok || b.root == nullptr)
        return std::nullopt;
    return render(*b.root, 0, order);
}

}  // namespace smllib::testing

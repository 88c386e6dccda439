/*
 * Parses the phone's folder description with EMailFolderParse and copies the parser's tree into
 * plain FolderNode values, keeping names and child order, so nothing of the parser's tree outlives
 * the call.
 */
#include "mailsync/session/phone_folder_tree.h"

#include <memory>
#include <string>

#include "mailstore/folders/email_folder_parse.h"
#include "mailstore/folders/email_folder_tree.h"

namespace saltmarsh {
namespace {

FolderNode toNode(const EMailFolderTree& tree) {
    FolderNode node{tree.m_folder.name, {}};
    node.children.reserve(tree.m_children.size());
    for (const auto& child : tree.m_children) {
        node.children.push_back(toNode(*child));
    }
    return node;
}

}  // namespace

platform::Status ReadPhoneFolderTree(std::string_view description, FolderNode* root) {
    EMailFolderTree* parsed = nullptr;
    const uint16_t result = EMailFolderParse(description.data(), description.size(), &parsed);
    // Owned at once, so the parsed tree is freed on both paths. `root` is written only after a
    // zero result and a non-null tree.
    const std::unique_ptr<EMailFolderTree> tree(parsed);
    if (result != 0 || !tree) {
        return platform::Status::Error("the folder description cannot be read (" + std::to_string(result) + ")");
    }
    *root = toNode(*tree);
    return platform::Status::Ok();
}

}  // namespace saltmarsh

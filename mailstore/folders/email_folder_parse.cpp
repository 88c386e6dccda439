/*
 * Builds an EMailFolderTree from the phone's folder description with an event-driven XML parser.
 * onEvent keeps a stack of open element kinds and a stack of open folder records, and character
 * data fills the innermost folder. When a Folder closes, its record is handed to the tree at its
 * depth. A top-level Folder is depth 0 and only gets its content; each deeper Folder is also
 * registered with AddEMailFolder when it opens.
 */
#include "mailstore/folders/email_folder_parse.h"

#include <climits>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/common/xml_parser.h"
#include "platform/win/text_codec.h"

namespace {

enum class FolderElement {
    kOther = 0,
    kFolder = 1,
    kName = 2,
    kAcl = 3,
    kModified = 4,
    kReceived = 5,
    kSent = 6,
    kUnSent = 7
};

FolderElement classify(std::string_view name) {
    static constexpr std::pair<std::string_view, FolderElement> kNames[] = {
        {"Folder", FolderElement::kFolder},     {"Name", FolderElement::kName},         {"ACL", FolderElement::kAcl},
        {"Modified", FolderElement::kModified}, {"Received", FolderElement::kReceived}, {"Sent", FolderElement::kSent},
        {"UnSent", FolderElement::kUnSent},
    };
    for (const auto& [text, id] : kNames) {
        if (text == name) {
            return id;
        }
    }
    return FolderElement::kOther;
}

int32_t typeBit(FolderElement id) {
    switch (id) {
        case FolderElement::kReceived:
            return EMFOLDER_TYPE_RECEIVED;
        case FolderElement::kSent:
            return EMFOLDER_TYPE_SENT;
        case FolderElement::kUnSent:
            return EMFOLDER_TYPE_UNSENT;
        default:
            return 0;
    }
}

struct ParseState {
    std::vector<FolderElement> elements;                // open element ids, innermost last
    std::vector<std::unique_ptr<EMailFolder>> folders;  // open folders, innermost last
    // Depth of the innermost open Folder; -1 before the first one, so a top-level Folder is 0.
    int depth = -1;
    EMailFolderTree* root = nullptr;  // owned by the caller once set
};

void applyText(ParseState& s, std::string_view bytes) {
    if (s.folders.empty() || s.elements.empty()) {
        return;  // text outside any open folder
    }
    EMailFolder& folder = *s.folders.back();
    const std::string text = platform::AnsiToUtf8(bytes);
    switch (s.elements.back()) {
        case FolderElement::kName:
            folder.name = text;
            // A Name of "/" adds no segment: under a root named "/", Inbox gets the path /Inbox
            // and its child Work gets /Inbox/Work.
            if (text != "/") {
                folder.path += "/" + text;
            }
            break;
        case FolderElement::kAcl: {
            static constexpr std::pair<char, int32_t> kLetters[] = {
                {'R', EMFOLDER_ACL_R}, {'M', EMFOLDER_ACL_M}, {'H', EMFOLDER_ACL_H},
                {'D', EMFOLDER_ACL_D}, {'C', EMFOLDER_ACL_C},
            };
            for (const auto& [letter, bit] : kLetters) {
                // Each letter found anywhere in the text sets its bit: "RMD" gives 0x01 | 0x02 |
                // 0x08 = 0x0B.
                if (text.find(letter) != std::string::npos) {
                    folder.ACL |= bit;
                }
            }
            break;
        }
        case FolderElement::kModified:
            folder.modified = text;
            break;
        case FolderElement::kReceived:
        case FolderElement::kSent:
        case FolderElement::kUnSent:
            // Text inside a marker sets its bit; the end event sets it again, which the OR leaves
            // unchanged.
            folder.type |= typeBit(s.elements.back());
            break;
        case FolderElement::kFolder:
        case FolderElement::kOther:
            break;
    }
}

int onEvent(void* userData, XmlCallback_t kind, const char* data, int length) {
    auto& s = *static_cast<ParseState*>(userData);
    const std::string_view bytes(data != nullptr ? data : "", static_cast<size_t>(length));
    switch (kind) {
        case XML_CB_ELEMENT_START: {
            const FolderElement id = classify(bytes);
            // Every start is pushed, whatever its kind, so each end event pops its own entry.
            s.elements.push_back(id);
            if (id != FolderElement::kFolder) {
                return 0;
            }
            // Nesting deeper than kEMailFolderMaxDepth - 1 stops the parse with a syntax error.
            if (s.depth + 1 >= kEMailFolderMaxDepth) {
                return XML_PARSER_ERR_SYNTAX;
            }
            if (s.root == nullptr) {
                // The tree is created on the first Folder only; a description without one leaves
                // root null.
                s.root = new EMailFolderTree();
            }
            auto folder = std::make_unique<EMailFolder>();
            if (!s.folders.empty()) {
                // A nested folder starts from its parent's path, and its Name then appends its own
                // segment.
                folder->path = s.folders.back()->path;
            }
            s.folders.push_back(std::move(folder));
            ++s.depth;
            if (s.depth > 0) {
                s.root->AddEMailFolder(s.depth);
            }
            return 0;
        }
        case XML_CB_CHARACTER_DATA:
            applyText(s, bytes);
            return 0;
        case XML_CB_ELEMENT_END: {
            if (s.elements.empty()) {
                return 0;
            }
            const FolderElement id = s.elements.back();
            if (const int32_t bit = typeBit(id); bit != 0 && !s.folders.empty()) {
                s.folders.back()->type |= bit;  // an empty marker element counts too
            } else if (id == FolderElement::kFolder && !s.folders.empty()) {
                // The record goes to the tree at its own depth before the depth falls back to the
                // parent's.
                s.root->AddEMailFolderContent(s.depth, *s.folders.back());
                s.folders.pop_back();
                --s.depth;
            }
            s.elements.pop_back();
            return 0;
        }
        case XML_CB_ATTRIBUTE_NAME:
        case XML_CB_ATTRIBUTE_VALUE:
        case XML_CB_CDATA:
            return 0;  // attributes and CDATA sections are not part of the description
    }
    return 0;
}

}  // namespace

uint16_t EMailFolderParse(const char* bytes, size_t length, EMailFolderTree** root) {
    if (root == nullptr) {
        return kEMailFolderParserUnavailable;
    }
    *root = nullptr;
    // The parser takes an int length, so longer input is refused; null bytes are allowed only with
    // length 0 and are then parsed as empty text.
    if (length > static_cast<size_t>(INT_MAX) || (bytes == nullptr && length > 0)) {
        return static_cast<uint16_t>(XML_PARSER_ERR_ARGUMENT);
    }
    XmlParser* parser = XmlParser_Create();
    if (parser == nullptr) {
        return kEMailFolderParserUnavailable;
    }
    ParseState state;
    XmlParser_SetUserData(parser, &state);
    XmlParser_SetCallback(parser, onEvent);
    const int result = XmlParser_Parse(parser, bytes != nullptr ? bytes : "", static_cast<int>(length));
    XmlParser_Clear(parser);
    *root = state.root;
    if (result != 0) {
        return static_cast<uint16_t>(result);
    }
    // A parse without any Folder element reports kEMailFolderNoFolder with *root null.
    return state.root == nullptr ? kEMailFolderNoFolder : 0;
}

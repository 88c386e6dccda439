/*
 * Writes and parses the folder object document. folderobjCreate requires a non-empty name and
 * writes it first into a buffer of kFolderObjectBufferSize bytes. It then writes the present dates
 * and role, the attributes block with its flags in alphabetical order, and the extensions, and
 * finish reports overflow. folderobjParse allocates an empty record and drives the event parser
 * with a FolderParseState, whose stack of open element ids onFolderEvent maintains. slotFor maps
 * the innermost id to a value pointer, and storeValue fills it.
 */
#include "mailstore/objects/folder_object.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "mailstore/objects/dataobj_xml.h"
#include "platform/common/xml_parser.h"

using quillon::objects::appendExtension;
using quillon::objects::classifyName;
using quillon::objects::DocumentBuffer;
using quillon::objects::parseDocument;
using quillon::objects::storeValue;

namespace {

// The seven single-letter ids have slots only in the attributes record, as slotFor shows.
enum class FolderElement {
    kUnknown,
    kFolder,
    kA,
    kD,
    kH,
    kR,
    kS,
    kW,
    kX,
    kAccessed,
    kAttributes,
    kCreated,
    kExt,
    kModified,
    kName,
    kRole,
    kXNam,
    kXVal,
};

FolderElement classify(std::string_view name) {
    // Names compare exactly and case-sensitively; e.g. <Name> classifies as kUnknown and its text
    // is dropped.
    static constexpr std::pair<std::string_view, FolderElement> kNames[] = {
        {"Folder", FolderElement::kFolder},
        {"a", FolderElement::kA},
        {"d", FolderElement::kD},
        {"h", FolderElement::kH},
        {"r", FolderElement::kR},
        {"s", FolderElement::kS},
        {"w", FolderElement::kW},
        {"x", FolderElement::kX},
        {"accessed", FolderElement::kAccessed},
        {"attributes", FolderElement::kAttributes},
        {"created", FolderElement::kCreated},
        {"Ext", FolderElement::kExt},
        {"modified", FolderElement::kModified},
        {"name", FolderElement::kName},
        {"role", FolderElement::kRole},
        {"XNam", FolderElement::kXNam},
        {"XVal", FolderElement::kXVal},
    };
    return classifyName(name, kNames, FolderElement::kUnknown);
}

struct FolderParseState {
    dataobj_folder_s* folder = nullptr;
    dataobj_ext_s* lastExt = nullptr;
    std::vector<FolderElement> open;
};

// True when <attributes> is anywhere on the open stack, not only the innermost entry, and its
// record exists. For example, <attributes><foo><h> still counts as inside.
bool insideAttributes(const FolderParseState& s) {
    return s.folder->attributes != nullptr &&
           std::find(s.open.begin(), s.open.end(), FolderElement::kAttributes) != s.open.end();
}

dataobj_pcdata_s** slotFor(FolderParseState& s, FolderElement id) {
    dataobj_folder_s* f = s.folder;
    // a stays null outside <attributes>, so a flag element elsewhere, such as a top-level <h>, has
    // no slot and its text is dropped.
    dataobj_folder_attributes_s* a = insideAttributes(s) ? f->attributes : nullptr;
    switch (id) {
        case FolderElement::kName:
            return &f->name;
        case FolderElement::kAccessed:
            return &f->accessed;
        case FolderElement::kCreated:
            return &f->created;
        case FolderElement::kModified:
            return &f->modified;
        case FolderElement::kRole:
            return &f->role;
        case FolderElement::kA:
            return a != nullptr ? &a->a : nullptr;
        case FolderElement::kD:
            return a != nullptr ? &a->d : nullptr;
        case FolderElement::kH:
            return a != nullptr ? &a->h : nullptr;
        case FolderElement::kR:
            return a != nullptr ? &a->r : nullptr;
        case FolderElement::kS:
            return a != nullptr ? &a->s : nullptr;
        case FolderElement::kW:
            return a != nullptr ? &a->w : nullptr;
        case FolderElement::kX:
            return a != nullptr ? &a->x : nullptr;
        case FolderElement::kXNam:
            // Text of XNam and XVal goes to the newest extension entry. Before any <Ext> it is
            // dropped.
            return s.lastExt != nullptr ? &s.lastExt->xnam : nullptr;
        case FolderElement::kXVal:
            return s.lastExt != nullptr ? &s.lastExt->xval : nullptr;
        case FolderElement::kUnknown:
        case FolderElement::kFolder:
        case FolderElement::kAttributes:
        case FolderElement::kExt:
            return nullptr;
    }
    return nullptr;
}

int onFolderEvent(void* userData, XmlCallback_t kind, const char* data, int length) {
    auto& s = *static_cast<FolderParseState*>(userData);
    switch (kind) {
        case XML_CB_ELEMENT_START: {
            const FolderElement id =
                classify(std::string_view(data != nullptr ? data : "", static_cast<size_t>(length)));
            s.open.push_back(id);
            // A second <attributes> reuses the first record, so its flags replace or add to the
            // earlier ones.
            if (id == FolderElement::kAttributes && s.folder->attributes == nullptr) {
                s.folder->attributes =
                    static_cast<dataobj_folder_attributes_s*>(std::calloc(1, sizeof(dataobj_folder_attributes_s)));
                if (s.folder->attributes == nullptr) {
                    // The error ends the parse, and folderobjParse then frees the partly built
                    // record.
                    return kDataobjParserUnavailable;
                }
            } else if (id == FolderElement::kExt) {
                if (!appendExtension(&s.folder->ext, &s.lastExt)) {
                    return kDataobjParserUnavailable;
                }
            }
            return 0;
        }
        case XML_CB_CDATA:
        case XML_CB_CHARACTER_DATA:
            // Text outside every element is ignored. White space between the children of <Folder>
            // or <attributes> is dropped, since those elements have no slot.
            return s.open.empty() ? 0 : storeValue(slotFor(s, s.open.back()), kind, data, length);
        case XML_CB_ELEMENT_END:
            // The guard keeps an unmatched end event from popping an empty stack.
            if (!s.open.empty()) {
                s.open.pop_back();
            }
            return 0;
        case XML_CB_ATTRIBUTE_NAME:
        case XML_CB_ATTRIBUTE_VALUE:
            return 0;  // the folder object has no attributes of interest
    }
    return 0;
}

void freeAttributes(dataobj_folder_attributes_s* a) {
    if (a == nullptr) {
        return;
    }
    // All seven flags are freed before the record; dataobjFreePcdata accepts the null ones.
    for (dataobj_pcdata_s* value : {a->h, a->s, a->a, a->d, a->w, a->r, a->x}) {
        dataobjFreePcdata(value);
    }
    std::free(a);
}

}  // namespace

dataobj_folder_s* folderobjAlloc() {
    // calloc leaves every value, the attributes record and the extension list null.
    return static_cast<dataobj_folder_s*>(std::calloc(1, sizeof(dataobj_folder_s)));
}

void folderobjFree(dataobj_folder_s* folder) {
    if (folder == nullptr) {
        return;
    }
    // The attributes record and the extension list have their own free functions, called after the
    // five plain values.
    for (dataobj_pcdata_s* value : {folder->name, folder->created, folder->modified, folder->accessed, folder->role}) {
        dataobjFreePcdata(value);
    }
    freeAttributes(folder->attributes);
    dataobjFreeExt(folder->ext);
    std::free(folder);
}

int folderobjCreate(const dataobj_folder_s* folder, char** document, size_t* size) {
    if (document != nullptr) {
        *document = nullptr;
    }
    // Only the name is required; a record without a name, or with an empty one, is refused before
    // any allocation.
    if (folder == nullptr || document == nullptr || size == nullptr || folder->name == nullptr ||
        folder->name->length <= 0) {
        return DATAOBJ_ERR_NO_CONTENT;
    }
    // Unlike the e-mail writer, the buffer size does not grow with the values, so long values end
    // in DATAOBJ_ERR_BUFFER_TOO_SMALL.
    DocumentBuffer out(kFolderObjectBufferSize);
    if (!out.allocated()) {
        return DATAOBJ_ERR_NO_MEMORY;
    }
    out.put("<Folder>");
    out.putElement("name", folder->name);
    const std::pair<const char*, const dataobj_pcdata_s*> values[] = {
        {"accessed", folder->accessed},
        {"created", folder->created},
        {"modified", folder->modified},
        {"role", folder->role},
    };
    for (const auto& [name, value] : values) {
        if (value != nullptr) {
            out.putElement(name, value);
        }
    }
    // An attributes record with every flag null still writes an empty <attributes></attributes>.
    if (const dataobj_folder_attributes_s* a = folder->attributes; a != nullptr) {
        out.put("<attributes>");
        // Flags are written in alphabetical order, which differs from the record's field order.
        const std::pair<const char*, const dataobj_pcdata_s*> flags[] = {
            {"a", a->a}, {"d", a->d}, {"h", a->h}, {"r", a->r}, {"s", a->s}, {"w", a->w}, {"x", a->x},
        };
        for (const auto& [name, value] : flags) {
            if (value != nullptr) {
                out.putElement(name, value);
            }
        }
        out.put("</attributes>");
    }
    out.putExtensions(folder->ext);
    out.put("</Folder>");
    return out.finish(document, size);
}

int folderobjParse(const char* data, size_t length, dataobj_folder_s** folder) {
    if (folder == nullptr) {
        return kDataobjParserUnavailable;
    }
    *folder = nullptr;
    FolderParseState state;
    state.folder = folderobjAlloc();
    if (state.folder == nullptr) {
        return kDataobjParserUnavailable;
    }
    // No element is required here, so a document without <name> parses to a record whose name is
    // null, and folderobjCreate refuses such a record.
    int result = parseDocument(data, length, &state, onFolderEvent);
    if (result != 0) {
        // On failure the partial record is freed and *folder stays null.
        folderobjFree(state.folder);
        return result;
    }
    *folder = state.folder;
    return 0;
}

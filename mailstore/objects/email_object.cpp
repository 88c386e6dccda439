/*
 * Writes and parses the e-mail object document. EmailobjCreate sizes a DocumentBuffer from the
 * content length plus a fixed overhead. It writes the present flag and date elements in
 * alphabetical order, then the extensions and the content element, and lets finish report
 * overflow. EmailobjParse allocates an empty record and runs the event parser with an
 * EmailParseState. onEmailEvent keeps a stack of open element ids, slotFor maps the innermost one
 * to a value pointer in the record, and storeValue fills that pointer.
 */
#include "mailstore/objects/email_object.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "mailstore/objects/dataobj_xml.h"
#include "platform/common/xml_parser.h"

using quillon::objects::appendExtension;
using quillon::objects::classifyName;
using quillon::objects::DocumentBuffer;
using quillon::objects::parseDocument;
using quillon::objects::storeValue;

namespace {

// Room for everything around the content (flags, dates, tags), fixed by the format.
constexpr size_t kEmailDocumentOverhead = 2048;

// Ids of the element names the parser recognizes; kUnknown covers every other name, and its text
// is dropped.
enum class EmailElement {
    kUnknown,
    kEmail,
    kCreated,
    kDeleted,
    kEmailItem,
    kExt,
    kFlagged,
    kForwarded,
    kModified,
    kRead,
    kReceived,
    kReplied,
    kXNam,
    kXVal,
};

EmailElement classify(std::string_view name) {
    // Names compare case-sensitively, so <email> or <READ> classify as kUnknown.
    static constexpr std::pair<std::string_view, EmailElement> kNames[] = {
        {"Email", EmailElement::kEmail},
        {"created", EmailElement::kCreated},
        {"deleted", EmailElement::kDeleted},
        {"emailitem", EmailElement::kEmailItem},
        {"Ext", EmailElement::kExt},
        {"flagged", EmailElement::kFlagged},
        {"forwarded", EmailElement::kForwarded},
        {"modified", EmailElement::kModified},
        {"read", EmailElement::kRead},
        {"received", EmailElement::kReceived},
        {"replied", EmailElement::kReplied},
        {"XNam", EmailElement::kXNam},
        {"XVal", EmailElement::kXVal},
    };
    return classifyName(name, kNames, EmailElement::kUnknown);
}

struct EmailParseState {
    dataobj_email_s* email = nullptr;
    // The newest extension entry. Text of XNam and XVal goes here, whatever element encloses them.
    dataobj_ext_s* lastExt = nullptr;
    // Ids from the outermost open element to the innermost. Unknown elements are pushed too, so
    // their end events pop the matching entry.
    std::vector<EmailElement> open;
    bool encAttribute = false;  // the attribute name just seen was "enc" on <emailitem>
};

dataobj_pcdata_s** slotFor(EmailParseState& s, EmailElement id) {
    dataobj_email_s* e = s.email;
    switch (id) {
        case EmailElement::kCreated:
            return &e->created;
        case EmailElement::kDeleted:
            return &e->deleted;
        case EmailElement::kEmailItem:
            return &e->emailitem;
        case EmailElement::kFlagged:
            return &e->flagged;
        case EmailElement::kForwarded:
            return &e->forwarded;
        case EmailElement::kModified:
            return &e->modified;
        case EmailElement::kRead:
            return &e->read;
        case EmailElement::kReceived:
            return &e->received;
        case EmailElement::kReplied:
            return &e->replied;
        case EmailElement::kXNam:
            // An XNam or XVal seen before any Ext has no slot, so its text is dropped.
            return s.lastExt != nullptr ? &s.lastExt->xnam : nullptr;
        case EmailElement::kXVal:
            return s.lastExt != nullptr ? &s.lastExt->xval : nullptr;
        case EmailElement::kUnknown:
        case EmailElement::kEmail:
        case EmailElement::kExt:
            return nullptr;
    }
    // Reached only for a value outside the enumerators.
    return nullptr;
}

int onEmailEvent(void* userData, XmlCallback_t kind, const char* data, int length) {
    auto& s = *static_cast<EmailParseState*>(userData);
    // Null data reads as empty. This view serves the name and attribute comparisons, while
    // storeValue gets the raw pointer.
    const std::string_view text(data != nullptr ? data : "", static_cast<size_t>(length));
    switch (kind) {
        case XML_CB_ELEMENT_START: {
            const EmailElement id = classify(text);
            s.open.push_back(id);
            // A new element start clears any pending enc name, so an attribute name on one element
            // never pairs with a value on another.
            s.encAttribute = false;
            if (id == EmailElement::kExt) {
                if (!appendExtension(&s.email->ext, &s.lastExt)) {
                    return kDataobjParserUnavailable;
                }
            }
            return 0;
        }
        case XML_CB_ATTRIBUTE_NAME:
            // Only enc on the innermost element, and only when that element is <emailitem>,
            // counts. For example, enc on <Email> is ignored.
            s.encAttribute = !s.open.empty() && s.open.back() == EmailElement::kEmailItem && text == "enc";
            return 0;
        case XML_CB_ATTRIBUTE_VALUE:
            if (s.encAttribute) {
                // Any other value, including an empty one, gives DATAOBJ_ENC_NONE. The flag is
                // then cleared so that a later value event cannot overwrite enc.
                s.email->enc = text == "base64"             ? DATAOBJ_ENC_BASE64
                               : text == "quoted-printable" ? DATAOBJ_ENC_QP
                                                            : DATAOBJ_ENC_NONE;
                s.encAttribute = false;
            }
            return 0;
        case XML_CB_CDATA:
        case XML_CB_CHARACTER_DATA:
            // Text outside every element is ignored. Inside, only the innermost element receives
            // it, so white space between the children of <Email> is dropped because <Email> has no
            // slot.
            return s.open.empty() ? 0 : storeValue(slotFor(s, s.open.back()), kind, data, length);
        case XML_CB_ELEMENT_END:
            // The guard keeps an unmatched end event from popping an empty stack.
            if (!s.open.empty()) {
                s.open.pop_back();
            }
            return 0;
    }
    return 0;
}

}  // namespace

dataobj_email_s* emailobjAlloc() {
    // calloc makes every pointer null and enc 0, which is DATAOBJ_ENC_NONE.
    return static_cast<dataobj_email_s*>(std::calloc(1, sizeof(dataobj_email_s)));
}

void EmailobjFree(dataobj_email_s* email) {
    if (email == nullptr) {
        return;
    }
    // The nine pointers are read into the list before any is freed; the extensions and the record
    // itself go last.
    for (dataobj_pcdata_s* value : {email->read, email->forwarded, email->replied, email->received, email->created,
                                    email->modified, email->deleted, email->flagged, email->emailitem}) {
        dataobjFreePcdata(value);
    }
    dataobjFreeExt(email->ext);
    std::free(email);
}

int EmailobjCreate(const dataobj_email_s* email, char** document, size_t* size) {
    if (document != nullptr) {
        *document = nullptr;
    }
    // The content must be present and non-empty before anything is allocated.
    if (email == nullptr || document == nullptr || size == nullptr || email->emailitem == nullptr ||
        email->emailitem->length <= 0) {
        return DATAOBJ_ERR_NO_CONTENT;
    }
    // For example, 1000 content bytes get a 3048-byte buffer, with room for a 3047-byte document.
    // Escaping in the content, or large flag values, can still overflow it.
    DocumentBuffer out(static_cast<size_t>(email->emailitem->length) + kEmailDocumentOverhead);
    if (!out.allocated()) {
        return DATAOBJ_ERR_NO_MEMORY;
    }
    out.put("<Email>");
    // Absent values are skipped rather than written as empty elements; the array order is the wire
    // order.
    const std::pair<const char*, const dataobj_pcdata_s*> values[] = {
        {"created", email->created},     {"deleted", email->deleted},   {"flagged", email->flagged},
        {"forwarded", email->forwarded}, {"modified", email->modified}, {"read", email->read},
        {"received", email->received},   {"replied", email->replied},
    };
    for (const auto& [name, value] : values) {
        if (value != nullptr) {
            out.putElement(name, value);
        }
    }
    out.putExtensions(email->ext);
    if (email->enc != DATAOBJ_ENC_NONE) {
        if (email->enc == DATAOBJ_ENC_BASE64) {
            out.put("<emailitem enc='base64'>");
        } else if (email->enc == DATAOBJ_ENC_QP) {
            out.put("<emailitem enc='quoted-printable'>");
        } else {
            out.put("<emailitem>");
        }
        out.putValue(email->emailitem);
        out.put("</emailitem>");
    }
    out.put("</Email>");
    // finish reports an overflow from any put above. In that case *document stays null, as it was
    // set on entry.
    return out.finish(document, size);
}

int EmailobjParse(const char* data, size_t length, dataobj_email_s** email) {
    if (email == nullptr) {
        return kDataobjParserUnavailable;
    }
    *email = nullptr;
    EmailParseState state;
    state.email = emailobjAlloc();
    if (state.email == nullptr) {
        return kDataobjParserUnavailable;
    }
    int result = parseDocument(data, length, &state, onEmailEvent);
    // After a successful parse, emailitem is always non-null, even for a document with no content
    // text.
    if (result == 0 && state.email->emailitem == nullptr) {
        state.email->emailitem = dataobjBytes2Pcdata(DATAOBJ_PCDATA_TEXT, "", 0);
        if (state.email->emailitem == nullptr) {
            result = kDataobjParserUnavailable;
        }
    }
    if (result != 0) {
        // On any failure the partly filled record is freed with its values and extensions, and
        // *email stays null.
        EmailobjFree(state.email);
        return result;
    }
    *email = state.email;
    return 0;
}

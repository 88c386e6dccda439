/*
 * Turns element-model values into text for readers of decoded messages. pcdataText is the shared
 * step: it copies only byte-type PCDATA, and the locUri overloads pass through it. commandName
 * maps a command kind to its element name through a fixed switch, with "" as the result for every
 * kind that has no case.
 */
#include "platform/smllib/sml_text.h"

namespace smllib {

std::string pcdataText(const SmlPcdata_t* pcdata) {
    // The length check comes first, so a PCDATA of any type with no bytes gives an empty string
    // without reading content.
    if (pcdata == nullptr || pcdata->content == nullptr || pcdata->length <= 0)
        return {};
    switch (pcdata->contentType) {
        case SML_PCDATA_STRING:
        case SML_PCDATA_CDATA:
        case SML_PCDATA_OPAQUE:
            // The length is passed explicitly, so OPAQUE data with zero bytes inside keeps all its
            // bytes rather than stopping at the first zero.
            return std::string(static_cast<const char*>(pcdata->content), static_cast<size_t>(pcdata->length));
        case SML_PCDATA_EXTENSION:
        case SML_PCDATA_UNDEFINED:
            break;
    }
    return {};
}

std::string locUri(const SmlSource_t* sourceOrTarget) {
    return sourceOrTarget != nullptr ? pcdataText(sourceOrTarget->locURI) : std::string();
}

std::string locUri(const SmlSourceParent_t* parent) {
    return parent != nullptr ? pcdataText(parent->locURI) : std::string();
}

const char* commandName(SmlProtoElement_t type) {
    switch (type) {
        case SML_PE_ADD:
            return "Add";
        case SML_PE_ALERT:
            return "Alert";
        case SML_PE_ATOMIC_START:
            return "Atomic";
        case SML_PE_COPY:
            return "Copy";
        case SML_PE_DELETE:
            return "Delete";
        case SML_PE_EXEC:
            return "Exec";
        case SML_PE_GET:
            return "Get";
        case SML_PE_MAP:
            return "Map";
        case SML_PE_PUT:
            return "Put";
        case SML_PE_RESULTS:
            return "Results";
        case SML_PE_SEARCH:
            return "Search";
        case SML_PE_SEQUENCE_START:
            return "Sequence";
        case SML_PE_SYNC_START:
            return "Sync";
        case SML_PE_REPLACE:
            return "Replace";
        case SML_PE_MOVE:
            return "Move";
        // Status, header and end markers fall here along with unknown values, so callers read ""
        // as "no command name".
        default:
            return "";
    }
}

}  // namespace smllib

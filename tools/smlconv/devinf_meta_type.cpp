/*
 * Walks a decoded SyncML message and rewrites the Meta Type strings of Put and Results commands
 * that carry decoded device information, so they name the encoding about to be written.
 * MatchDevInfMetaTypes chooses the wanted type and visits the commands. matchItems checks each
 * item and then the command's own Meta. matchType swaps the type string in place.
 */
#include "tools/smlconv/devinf_meta_type.h"

#include <string_view>

#include "platform/smllib/sml_elements.h"

namespace {

constexpr std::string_view kDevInfTypeXml = "application/vnd.syncml-devinf+xml";
constexpr std::string_view kDevInfTypeWbxml = "application/vnd.syncml-devinf+wbxml";

// An empty view is returned for missing, empty or extension data. An empty view equals neither
// DevInf type, so matchType leaves such a Meta alone.
std::string_view textOf(const SmlPcdata_t* pcdata) {
    if (pcdata == nullptr || pcdata->content == nullptr || pcdata->length <= 0 ||
        pcdata->contentType == SML_PCDATA_EXTENSION)
        return {};
    return std::string_view(static_cast<const char*>(pcdata->content), static_cast<size_t>(pcdata->length));
}

// Sets the Type of a Meta to `wanted` when it names the other DevInf encoding. 1 when changed.
int matchType(SmlPcdata_t* meta, std::string_view wanted) {
    SmlMetInfMetInfPtr_t metinf = smlPcdata2MetInf(meta);
    if (metinf == nullptr)
        return 0;
    const std::string_view type = textOf(metinf->type);
    // Only the other DevInf type is replaced. Types that are already right, and unrelated types,
    // are left untouched.
    if ((type != kDevInfTypeXml && type != kDevInfTypeWbxml) || type == wanted)
        return 0;
    // The replacement is made before the old value is freed, so a failed allocation leaves the
    // Meta intact.
    SmlPcdataPtr_t replacement = smlBytes2Pcdata(SML_PCDATA_STRING, wanted.data(), static_cast<long>(wanted.size()));
    if (replacement == nullptr)
        return 0;  // out of memory: the type stays as it was
    smlFreePcdata(metinf->type);
    metinf->type = replacement;
    return 1;
}

// The command's Meta is considered only when at least one item carries decoded DevInf, so a Put of
// other data keeps its types.
int matchItems(SmlPcdata_t* commandMeta, SmlItemList_t* items, std::string_view wanted) {
    bool carriesDevInf = false;
    int changed = 0;
    for (SmlItemList_t* list = items; list != nullptr; list = list->next) {
        SmlItem_t* item = list->item;
        if (item == nullptr || smlPcdata2DevInf(item->data) == nullptr)
            continue;
        carriesDevInf = true;
        changed += matchType(item->meta, wanted);
    }
    return carriesDevInf ? changed + matchType(commandMeta, wanted) : changed;
}

}  // namespace

int MatchDevInfMetaTypes(SmlMessage& message, SmlEncoding_t encoding) {
    // Any encoding other than SML_WBXML selects the XML type.
    const std::string_view wanted = encoding == SML_WBXML ? kDevInfTypeWbxml : kDevInfTypeXml;
    int changed = 0;
    // Only Put and Results are looked at. Other command types, and commands without an element,
    // pass through unchanged.
    for (SmlCommand& command : message.body) {
        if (command.element == nullptr)
            continue;
        if (command.type == SML_PE_PUT) {
            auto* put = static_cast<SmlPut_t*>(command.element);
            changed += matchItems(put->meta, put->itemList, wanted);
        } else if (command.type == SML_PE_RESULTS) {
            auto* results = static_cast<SmlResults_t*>(command.element);
            changed += matchItems(results->meta, results->itemList, wanted);
        }
    }
    return changed;
}

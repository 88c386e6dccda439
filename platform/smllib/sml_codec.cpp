/*
 * Decoding detects XML or WBXML, parses the bytes into a DocTree of the expected kind and reads
 * that tree into the message or DevInf model. Encoding runs a ModelWriter over an XmlWriter or
 * WbxmlWriter that writes straight into the caller's string, after reserving a size guessed from
 * the commands' items. Message encoding walks the command list recursively, opening and closing
 * each group around its children, and stops at the first result that is not SML_ERR_OK. No state
 * outlives a call: each one builds its own tree or writer.
 */
#include "platform/smllib/sml_codec.h"

#include <utility>

#include "platform/smllib/doc_tree.h"
#include "platform/smllib/model_reader.h"
#include "platform/smllib/model_writer.h"
#include "platform/smllib/wbxml_reader.h"
#include "platform/smllib/wbxml_writer.h"
#include "platform/smllib/xml_reader.h"
#include "platform/smllib/xml_writer.h"

using smllib::DocKind;
using smllib::DocTree;

namespace {

// The detected encoding picks the reader, and bytes of neither encoding give SML_ERR_DECODE
// without any parsing. kind tells the reader whether to expect a whole message, a header alone or
// a DevInf document.
Ret_t decodeTree(std::string_view bytes, DocKind kind, DocTree& tree) {
    switch (smlDetectEncoding(bytes)) {
        case SML_XML:
            return smllib::readXml(bytes, kind, tree);
        case SML_WBXML:
            return smllib::readWbxml(bytes, kind, tree);
        case SML_UNDEF:
            break;
    }
    return SML_ERR_DECODE;
}

// Commands are written in list order. Children are walked only for the three group-start types, so
// each group's endGroup follows all of its children. The first failure returns at once with the
// output incomplete, and encodeInto then cuts it back.
Ret_t writeCommands(smllib::ModelWriter& writer, const std::vector<SmlCommand>& commands) {
    for (const SmlCommand& command : commands) {
        Ret_t result = SML_ERR_OK;
        const bool group = command.type == SML_PE_SYNC_START || command.type == SML_PE_ATOMIC_START ||
                           command.type == SML_PE_SEQUENCE_START;
        if (group) {
            result = writer.beginGroup(command.type, command.element);
            if (result == SML_ERR_OK)
                result = writeCommands(writer, command.children);
            if (result == SML_ERR_OK)
                result = writer.endGroup();
        } else {
            result = writer.command(command.type, command.element);
        }
        if (result != SML_ERR_OK)
            return result;
    }
    return SML_ERR_OK;
}

// What one entry of a list (an Item, a MapItem) adds besides its data: its tags and LocURIs.
constexpr size_t kEntryBytes = 64;

// Each entry counts kEntryBytes plus its data's length when that length is positive. Items with
// 100 and 0 data bytes give 64 + 100 + 64 = 228, and an entry with no item or no data counts 64
// alone.
size_t itemBytes(const SmlItemList_t* list) {
    size_t bytes = 0;
    for (; list != nullptr; list = list->next) {
        bytes += kEntryBytes;
        if (list->item != nullptr && list->item->data != nullptr && list->item->data->length > 0) {
            bytes += static_cast<size_t>(list->item->data->length);
        }
    }
    return bytes;
}

// Map items carry no data here, so each counts kEntryBytes alone: three give 192.
size_t mapItemBytes(const SmlMapItemList_t* list) {
    size_t bytes = 0;
    for (; list != nullptr; list = list->next)
        bytes += kEntryBytes;
    return bytes;
}

// A generous guess of the encoded size, so the output grows once rather than by doubling
// (which, for messages of several hundred kilobytes, means fresh pages every time).
size_t estimateSize(const std::vector<SmlCommand>& commands) {
    // Each command adds 256 plus its children's estimate. Only generic, Get/Put and Map commands
    // add their list bytes on top, and every other type counts the 256 alone.
    size_t bytes = 0;
    for (const SmlCommand& command : commands) {
        bytes += 256 + estimateSize(command.children);
        if (const auto* generic = command.as<SmlGenericCmd_t>()) {
            bytes += itemBytes(generic->itemList);
        } else if (const auto* getPut = command.as<SmlGetPut_t>()) {
            bytes += itemBytes(getPut->itemList);
        } else if (const auto* map = command.as<SmlMap_t>()) {
            bytes += mapItemBytes(map->mapItemList);
        }
    }
    return bytes;
}

// The writer appends straight to the caller's string (no copy of the result); on failure the
// string is cut back to what it held.
template <typename Writer, typename Write>
Ret_t encodeInto(std::string& out, Write write, size_t sizeHint) {
    Writer writer;
    // before marks the caller's existing content, which must survive a failure.
    const size_t before = out.size();
    // Reserving before the swap makes the capacity travel into the writer, so its appends land
    // after before without regrowing.
    out.reserve(before + sizeHint);
    // The writer works on the caller's own string. The second swap hands it back whatever the
    // result, and a failure then drops only the partial output.
    writer.bytes().swap(out);
    const Ret_t result = write(writer);
    writer.bytes().swap(out);
    if (result != SML_ERR_OK)
        out.resize(before);
    return result;
}

template <typename Write>
Ret_t encodeWith(SmlEncoding_t encoding, std::string& out, Write write, size_t dataBytes = 0) {
    // XML writes each carriage return of CDATA text as a 17-byte reference between sections.
    if (encoding == SML_XML) {
        // XML reserves 1024 plus the data plus half again for that escaping: 10 000 data bytes
        // reserve 16 024.
        return encodeInto<smllib::XmlWriter>(out, write, 1024 + dataBytes + dataBytes / 2);
    }
    // WBXML reserves 512 plus the data bytes, with no allowance for escaping.
    if (encoding == SML_WBXML)
        return encodeInto<smllib::WbxmlWriter>(out, write, 512 + dataBytes);
    // SML_UNDEF or any other encoding leaves out untouched.
    return SML_ERR_UNSUPPORTED;
}

}  // namespace

// The byte-order mark and white space are skipped only for the XML test: a BOM, two spaces and '<'
// set i to 5 and give SML_XML. The WBXML test looks at the raw first byte. Empty or
// all-white-space input gives SML_UNDEF.
SmlEncoding_t smlDetectEncoding(std::string_view bytes) {
    size_t i = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        i = 3;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) {
        ++i;
    }
    if (i < bytes.size() && bytes[i] == '<')
        return SML_XML;
    if (!bytes.empty() && bytes[0] >= 0x01 && bytes[0] <= 0x03)
        return SML_WBXML;
    return SML_UNDEF;
}

Ret_t smlDecodeMessage(std::string_view bytes, SmlMessage& message) {
    // The message is cleared first so that a failed decode leaves it empty.
    message.clear();
    DocTree tree;
    const Ret_t result = decodeTree(bytes, DocKind::kSyncML, tree);
    if (result != SML_ERR_OK)
        return result;
    return smllib::readMessageModel(tree, message);
}

Ret_t smlDecodeHeader(std::string_view bytes, SmlSyncHdrPtr_t* header) {
    if (header == nullptr)
        return SML_ERR_WRONG_PARAM;
    *header = nullptr;
    DocTree tree;
    Ret_t result = decodeTree(bytes, DocKind::kSyncMLHeader, tree);
    if (result != SML_ERR_OK)
        return result;
    // The tree ends with the header, so the message read from it holds the header and no commands.
    // The exchange then leaves the message with null, so *header is the header's only holder.
    SmlMessage message;  // holds the header alone: the tree ends with it
    result = smllib::readMessageModel(tree, message);
    if (result != SML_ERR_OK)
        return result;
    *header = std::exchange(message.header, nullptr);
    return SML_ERR_OK;
}

Ret_t smlEncodeMessage(const SmlMessage& message, SmlEncoding_t encoding, std::string& out) {
    if (message.header == nullptr)
        return SML_ERR_ENCODE;
    // Only a VerDTD whose content is exactly "1.1" selects 1.1. A missing VerDTD or any other
    // value writes 1.2.
    const bool version11 = message.header->version != nullptr &&
                           smlLibStrcmp(static_cast<const char*>(message.header->version->content), "1.1") == 0;
    // The body's estimate becomes the data size in the reserve hint.
    return encodeWith(
        encoding, out,
        [&](smllib::DocWriter& w) {
            smllib::ModelWriter writer(w, encoding);
            Ret_t result = writer.beginMessage(*message.header, version11);
            if (result == SML_ERR_OK)
                result = writeCommands(writer, message.body);
            if (result == SML_ERR_OK)
                result = writer.endMessage(message.final);
            return result;
        },
        estimateSize(message.body));
}

Ret_t smlDecodeDevInf(std::string_view bytes, SmlDevInfDevInfPtr_t* devinf) {
    if (devinf == nullptr)
        return SML_ERR_WRONG_PARAM;
    *devinf = nullptr;
    DocTree tree;
    const Ret_t result = decodeTree(bytes, DocKind::kDevInf, tree);
    if (result != SML_ERR_OK)
        return result;
    return smllib::readDevInfModel(tree, devinf);
}

Ret_t smlEncodeDevInf(const SmlDevInfDevInf_t& devinf, SmlEncoding_t encoding, std::string& out) {
    // No size hint is passed, so the reserve is 1024 bytes for XML and 512 for WBXML.
    return encodeWith(encoding, out, [&](smllib::DocWriter& w) {
        smllib::ModelWriter writer(w, encoding);
        return writer.devInfDocument(devinf);
    });
}

/*
 * Handles the widget service's text formats. InstalledWidgetRequest flattens the installed list
 * into the request string. ReplyWidgetListText unwraps the list XML that a reply carries as
 * escaped text in a "string" element, and ParseServiceReply parses that second document into
 * records field by field, using each field's service element name. DecodeShortcutBase64 and
 * WriteShortcutImage turn a record's SHORTCUT_BINARY text into the image file inside the widget's
 * folder.
 */
#include "clientcommon/widget_service.h"

#include <cctype>
#include <pugixml.hpp>

#include "clientcommon/folder_path.h"
#include "clientcommon/widget_list_file.h"
#include "platform/text/base64.h"
#include "platform/win/atomic_file.h"
#include "platform/win/debug_out.h"
#include "platform/win/text_codec.h"

namespace clientcommon {
namespace {

using F = CZELWidgetInfo::Field;

std::string trimmed(std::string_view s) {
    // The cast keeps std::isspace defined for bytes above 0x7F.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// All character data directly inside `node` (text and CDATA sections), as the reader gives it.
std::string textOf(pugi::xml_node node) {
    std::string text;
    // Only direct children count; text inside nested elements is ignored. Example: a<![CDATA[b]]>c
    // gives "abc".
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    // Scans left to right without rescanning inserted text, so each match is replaced once.
    // Example: "a&lt;b&gt;" with the two replacements in ReplyWidgetListText gives "a<b>".
    for (;;) {
        const size_t hit = text.find(from, pos);
        if (hit == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, hit - pos);
        out += to;
        pos = hit + from.size();
    }
    text.swap(out);
}

}  // namespace

std::string InstalledWidgetRequest(const std::string& packageVersion, const CZELWidgetList& installed) {
    std::string text;
    for (const auto& widget : installed) {
        // Example: package version "3" and a widget "Clock" at "1.2" give "3|Clock|1.2#"; no
        // installed widgets give an empty string.
        text += packageVersion + "|" + widget->Get(F::GROUP_NAME) + "|" + widget->Get(F::GROUP_VERSION) + "#";
    }
    return text;
}

bool ReplyWidgetListText(std::string_view reply, std::string& listText) {
    listText.clear();
    pugi::xml_document doc;
    // A fragment: a reply may hold several top-level "string" elements in a row.
    if (!doc.load_buffer(reply.data(), reply.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8)) {
        return false;
    }
    bool found = false;
    for (pugi::xml_node node : doc.children()) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        // Non-string elements before the first string are skipped; one after it ends the search.
        if (std::string_view(node.name()) != "string") {
            if (found) {
                break;
            }
            continue;
        }
        std::string text = textOf(node);
        // An empty string element ends the search, so a reply whose first string is empty yields
        // false with `listText` left empty.
        if (text.empty()) {
            break;
        }
        // Each later non-empty string replaces the text kept so far. Example:
        // <a/><string>X</string><string>Y</string><string/> gives "Y".
        listText = std::move(text);
        found = true;
    }
    if (!found) {
        return false;
    }
    // Escaped twice, the list still shows "&lt;" and "&gt;" here; any other entity left is the
    // list's own and is resolved when the list is parsed.
    replaceAll(listText, "&lt;", "<");
    replaceAll(listText, "&gt;", ">");
    return true;
}

bool ParseServiceReply(std::string_view reply, ValueTrim trim, CZELWidgetList& out) {
    std::string listText;
    if (!ReplyWidgetListText(reply, listText)) {
        return false;
    }
    pugi::xml_document doc;
    // The unwrapped text is a second XML document, parsed on its own; the reply's parse has
    // already resolved one level of escaping.
    if (!doc.load_buffer(listText.data(), listText.size(), pugi::parse_default, pugi::encoding_utf8)) {
        return false;
    }
    CZELWidgetList records;
    for (pugi::xml_node group : doc.document_element().children("Group")) {
        if (records.size() >= kMaxWidgets) {
            break;
        }
        auto widget = std::make_unique<CZELWidgetInfo>();
        for (int f = 0; f < CZELWidgetInfo::kFieldCount; ++f) {
            const auto field = static_cast<F>(f);
            const std::string name(CZELWidgetInfo::ServiceName(field));
            // The name is copied so that a NUL-terminated string can be passed to pugixml; a
            // missing element gives an empty value.
            std::string value = group.child(name.c_str()).child_value();
            widget->Set(field, trim == ValueTrim::kTrim ? trimmed(value) : std::move(value));
        }
        if (!IsSafeFileName(widget->Get(F::GROUP_NAME))) {
            platform::DebugOut("widget service: a widget without a usable name is left out\r\n");
            continue;
        }
        records.push_back(std::move(widget));
    }
    for (auto& r : records) {
        out.push_back(std::move(r));
    }
    return true;
}

std::vector<uint8_t> DecodeShortcutBase64(std::string_view text) {
    // The text passes the user's ANSI code page first; that is UTF-8 here, so it is unchanged.
    const std::string ansi = platform::Utf8ToAnsi(text);
    std::vector<uint8_t> bytes;
    // Every four characters give three bytes; the two spare bytes cover a shorter final group.
    bytes.reserve(ansi.size() / 4 * 3 + 2);
    uint32_t group = 0;
    int count = 0;
    for (const char c : ansi) {
        const uint8_t v = platform::text::Base64ClassOf(c);
        if (v > 63) {
            continue;  // padding, spaces and strays are skipped
        }
        // `group` gathers six bits per character and holds at most 24 before it is emptied.
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            bytes.push_back(static_cast<uint8_t>(group >> 16));
            bytes.push_back(static_cast<uint8_t>(group >> 8));
            bytes.push_back(static_cast<uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    // A single leftover character carries too few bits for a byte and is dropped. Example: "TWE="
    // skips the "=", leaves count 3 and group 79236, and gives the bytes 77 and 97.
    if (count == 2) {
        bytes.push_back(static_cast<uint8_t>(group >> 4));
    } else if (count == 3) {
        bytes.push_back(static_cast<uint8_t>(group >> 10));
        bytes.push_back(static_cast<uint8_t>(group >> 2));
    }
    return bytes;
}

bool WriteShortcutImage(const std::string& widgetsFolder, const CZELWidgetInfo& widget) {
    const std::string path = ShortcutPath(widgetsFolder, widget);
    // ShortcutPath checks only the image's name, so the widget's own name is checked here before a
    // folder is built from it.
    if (path.empty() || !IsSafeFileName(widget.Get(F::GROUP_NAME))) {
        return false;
    }
    if (!CreateFolderPath(WidgetFolder(widgetsFolder, widget))) {
        return false;
    }
    // An empty SHORTCUT_BINARY, or one whose characters are all skipped, decodes to no bytes, and
    // an empty file is then written.
    const std::vector<uint8_t> bytes = DecodeShortcutBase64(widget.Get(F::SHORTCUT_BINARY));
    return platform::WriteFileAtomically(path,
                                         std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))
        .ok();
}

}  // namespace clientcommon

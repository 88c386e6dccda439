/*
 * Reads and writes the widget list XML with pugixml. ParseWidgetList loads the text and, for each
 * Group under the root, fills a new record with the children that kChildren selects for the given
 * reader. It drops records whose GROUP_NAME is not a safe file name and stops at kMaxWidgets;
 * ReadWidgetList wraps it with a file check and a read. WidgetListDocument goes the other way: it
 * emits all 13 children, in kChildren order, for every usable record, and recomputes EXEC_URL and
 * SHORTCUT from the widgets folder instead of copying them. WriteWidgetList puts that text into a
 * UTF-8 file.
 */
#include "clientcommon/widget_list_file.h"

#include <pugixml.hpp>

#include "clientcommon/folder_path.h"
#include "clientcommon/text_file_read.h"
#include "clientcommon/text_file_write.h"
#include "platform/win/debug_out.h"

namespace clientcommon {
namespace {

using F = CZELWidgetInfo::Field;

// One Group child: its element name, the record field it fills or is written from, and whether
// readers other than kAllChildren take it.
struct ListChild {
    const char* element;
    F field;
    bool shortReader;  // taken by the live-update checker and the search mode too
};

// The 13 children of a Group, in the order they are written.
constexpr ListChild kChildren[] = {
    {"GUID", F::GUID, true},
    {"GROUP_NAME", F::GROUP_NAME, true},
    {"GROUP_VERSION", F::GROUP_VERSION, true},
    {"CRC", F::CRC, true},
    {"SIZE", F::SIZE, true},
    {"EXEC_URL", F::EXE_FILENAME, true},
    {"SHORTCUT", F::SHORTCUT_IMAGE, true},
    {"WIDTH", F::WIDTH, true},
    {"HEIGHT", F::HEIGHT, true},
    {"TOOLTIP_TITLE", F::TOOLTIP_TITLE, false},
    {"TOOLTIP_BODY", F::TOOLTIP_BODY, false},
    {"RELEASENOTE_TITLE", F::RELEASENOTE_TITLE, false},
    {"RELEASENOTE_BODY", F::RELEASENOTE_BODY, false},
};

// XML 1.0 has no place for most control characters; a value carrying one (a service can send
// "&#1;") would make the list unreadable to strict readers.
std::string xmlSafe(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        // Tab, LF and CR are the only bytes below 0x20 that are kept; bytes from 0x80 up pass, so
        // UTF-8 sequences survive. Example: "a", byte 0x01, "b" becomes "ab".
        if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Collects pugixml's save output into the caller's string, appending after what it already holds,
// so the declaration placed there first stays in front.
class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : m_out(out) {}
    void write(const void* data, size_t size) override { m_out.append(static_cast<const char*>(data), size); }

private:
    std::string& m_out;
};

}  // namespace

// Example: "img/sub\pic.png" gives "pic.png"; with no separator the whole input is returned, and a
// trailing separator gives an empty string.
std::string LastPathPart(std::string_view path) {
    const size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string WidgetFolder(const std::string& widgetsFolder, const CZELWidgetInfo& widget) {
    return widgetsFolder + widget.Get(F::GROUP_NAME) + "/";
}

std::string InstalledExecUrl(const std::string& widgetsFolder, const CZELWidgetInfo& widget) {
    return WidgetFolder(widgetsFolder, widget) + PathFileTitle(UrlFileName(widget.Get(F::EXE_FILENAME))) + ".dat";
}

std::string ShortcutPath(const std::string& widgetsFolder, const CZELWidgetInfo& widget) {
    const std::string name = LastPathPart(widget.Get(F::SHORTCUT_IMAGE));
    return IsSafeFileName(name) ? WidgetFolder(widgetsFolder, widget) + name : std::string();
}

bool ParseWidgetList(std::string_view xml, ListReader reader, CZELWidgetList& out) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
        return false;
    }
    CZELWidgetList records;
    for (pugi::xml_node group : doc.document_element().children("Group")) {
        // The cap counts kept records only, so Groups left out for their name do not use it up.
        if (records.size() >= kMaxWidgets) {
            break;
        }
        auto widget = std::make_unique<CZELWidgetInfo>();
        for (const ListChild& child : kChildren) {
            // With kLiveUpdateChecker or kToolboxSearch only the first nine children are read, and
            // the other four fields stay as the new record holds them. A missing child reads as an
            // empty string, since pugixml gives empty text for a null node.
            if (reader == ListReader::kAllChildren || child.shortReader) {
                widget->Set(child.field, group.child(child.element).child_value());
            }
        }
        if (!IsSafeFileName(widget->Get(F::GROUP_NAME))) {
            platform::DebugOut("widget list: a widget without a usable name is left out\r\n");
            continue;
        }
        records.push_back(std::move(widget));
    }
    // Records reach `out` only here, after the whole document has been walked.
    for (auto& r : records) {
        out.push_back(std::move(r));
    }
    return true;
}

ListReadResult ReadWidgetList(const std::string& path, ListReader reader, CZELWidgetList& out) {
    if (!FileExists(path)) {
        return ListReadResult::kMissing;
    }
    std::string text;
    // A file that exists but cannot be read counts as kUnparsable, not kMissing.
    if (!TEXT_FILE_ENCODER::CTextFileRead::ReadDocument(path, text)) {
        return ListReadResult::kUnparsable;
    }
    return ParseWidgetList(text, reader, out) ? ListReadResult::kRead : ListReadResult::kUnparsable;
}

std::string WidgetListDocument(const CZELWidgetList& records, ListKind kind, const std::string& widgetsFolder) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Groups");
    for (const auto& record : records) {
        // Null and unsafely named records are skipped here as well, so a written list never holds
        // a Group that the parser would drop.
        if (!record || !IsSafeFileName(record->Get(F::GROUP_NAME))) {
            continue;
        }
        pugi::xml_node group = root.append_child("Group");
        for (const ListChild& child : kChildren) {
            std::string value;
            if (child.field == F::EXE_FILENAME) {
                // For the installed list, EXEC_URL is rebuilt from the widgets folder and the
                // record's stored file, so it follows a changed folder or GROUP_NAME.
                if (kind == ListKind::kInstalled) {
                    value = InstalledExecUrl(widgetsFolder, *record);
                } else {
                    // A record read back from the new list has its address in EXEC_URL only;
                    // rewriting the list must not lose it.
                    value = record->Get(F::FILE_URL).empty() ? record->Get(F::EXE_FILENAME) : record->Get(F::FILE_URL);
                }
            } else if (child.field == F::SHORTCUT_IMAGE) {
                // SHORTCUT is always recomputed; an unsafe image name writes an empty element.
                value = ShortcutPath(widgetsFolder, *record);
            } else {
                value = record->Get(child.field);
            }
            // pugixml escapes markup characters when saving; xmlSafe only drops the bytes XML 1.0
            // forbids.
            group.append_child(child.element).text().set(xmlSafe(value).c_str());
        }
    }
    // The declaration is written by hand, and format_no_declaration keeps pugixml from adding a
    // second one; format_raw puts the whole tree on one line with no indentation.
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    StringWriter writer(text);
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return text;
}

bool WriteWidgetList(const std::string& path, const CZELWidgetList& records, ListKind kind,
                     const std::string& widgetsFolder) {
    TEXT_FILE_ENCODER::CTextFileWrite file(path, TEXT_FILE_ENCODER::CTextFileBase::UTF_8);
    file.Write(WidgetListDocument(records, kind, widgetsFolder));
    file.WriteEndl();
    // The result is that of Close alone.
    return file.Close();
}

}  // namespace clientcommon

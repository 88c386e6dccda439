/*
 * Maps attachment file names to MIME types through a fixed extension table and chooses between a
 * stored MIME tag and that mapping. A stored tag wins when it is a well-formed type/subtype other
 * than application/octet-stream. Otherwise the file name's extension decides, with
 * application/octet-stream as the final fallback.
 */
#include "mailstore/mail/mime_type_table.h"

#include <array>
#include <utility>

namespace {

// In lookup order: the first row whose extension matches wins ("wmv" meets "audio/x-wav").
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kTable{{
    {"ogg", "application/ogg"}, {"swf", "application/x-shockwave-flash"},
    {"mp3", "audio/mpeg"},      {"wmv", "audio/x-wav"},
    {"wma", "audio/x-ms-wma"},  {"ra", "audio/vnd.rn-realaudio"},
    {"gif", "image/gif"},       {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},      {"png", "image/png"},
    {"tiff", "image/tiff"},     {"avi", "video/mpeg"},
    {"mpeg", "video/mpeg"},     {"mpg", "video/mpeg"},
    {"mp4", "video/mp4"},       {"doc", "application/msword"},
    {"txt", "text/plain"},      {"htm", "text/html"},
    {"html", "text/html"},      {"pdf", "application/pdf"},
}};

// Folds ASCII letters only; all other bytes, including UTF-8 ones, must match exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

std::string MimeTypeFromFileName(std::string_view fileName) {
    // The last dot marks the extension, so "a.tar.gz" looks up "gz". A name ending in a dot, or
    // with no dot at all, gets the fallback.
    const size_t dot = fileName.rfind('.');
    if (dot != std::string_view::npos && dot + 1 < fileName.size()) {
        const std::string_view ext = fileName.substr(dot + 1);
        for (const auto& [name, type] : kTable) {
            if (!name.empty() && equalsIgnoreCase(ext, name))
                return std::string(type);
        }
    }
    return "application/octet-stream";
}

std::string AttachmentMimeType(std::string_view storedTag, std::string_view fileName) {
    // RFC 2045 token characters, lower-cased on the way.
    const auto token = [](std::string_view t) {
        // An empty half or one over 127 characters fails, so "image/" or "/png" falls back to the
        // file name.
        if (t.empty() || t.size() > 127)
            return false;
        for (char c : t) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
            if (!ok)
                return false;
        }
        return true;
    };
    // Splits at the first slash. A second slash lands in the subtype and fails the token test, as
    // do spaces or parameters such as "; charset=utf-8".
    const size_t slash = storedTag.find('/');
    if (slash != std::string_view::npos && token(storedTag.substr(0, slash)) && token(storedTag.substr(slash + 1)) &&
        !equalsIgnoreCase(storedTag, "application/octet-stream")) {
        std::string out(storedTag);
        // Lower-cases the type, so "Image/PNG" is returned as "image/png".
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    return MimeTypeFromFileName(fileName);
}

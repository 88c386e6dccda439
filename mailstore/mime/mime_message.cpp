/*
 * Parses a stored MIME text into a MimeMessage. The text is split at its first empty line, and the
 * header block is parsed strictly into name and value pairs. Content-Type then decides how the
 * body is handled. A multipart body is cut at its boundary lines, and readPart and splitMultipart
 * call each other for nested multiparts up to kMaxMultipartDepth, so every leaf ends up in one
 * flat m_parts list in document order. A text body becomes a single part. Each leaf is decoded by
 * its transfer encoding and is dropped when decoding fails.
 */
#include "mailstore/mime/mime_message.h"

#include <strings.h>

#include "platform/common/utility.h"
#include "platform/win/debug_out.h"

namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Splits at the first empty line: the header lines (with their line ends) and the rest.
void splitAtEmptyLine(std::string_view text, std::string_view& head, std::string_view& rest) {
    // A text that opens with an empty line has no headers at all, and the body starts after that
    // line's CRLF or LF.
    if (text.starts_with("\r\n") || text.starts_with("\n")) {
        head = {};
        rest = text.substr(text[0] == '\r' ? 2 : 1);
        return;
    }
    // Each line end is tested for an empty line right after it, so head keeps the line end of the
    // last header line: "A: 1\r\n\r\nbody" gives head "A: 1\r\n" and rest "body".
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
        const std::string_view next = text.substr(at + 1);
        if (next.starts_with("\r\n") || next.starts_with("\n")) {
            head = text.substr(0, at + 1);
            rest = next.substr(next[0] == '\r' ? 2 : 1);
            return;
        }
    }
    head = text;
    rest = {};
}

// Header lines into (name, value) pairs; continuation lines (leading space or tab) are appended
// without their first character. `strict`: a line without ':' fails the whole block; else it
// is skipped.
bool parseHeaderLines(std::string_view block, HeaderList& out, bool strict) {
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find('\n', start);
        if (end == std::string_view::npos) {
            end = block.size();
        }
        std::string_view line = block.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        // A continuation loses only its first character: "Subject: a" followed by "  b" gives "a
        // b", and followed by " b" gives "ab".
        if (line[0] == ' ' || line[0] == '\t') {
            if (out.empty()) {
                if (strict) {
                    // A continuation before any field has nothing to join, and in strict mode the
                    // whole block is rejected for it.
                    return false;
                }
                continue;
            }
            out.back().second.append(line.substr(1));
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            if (strict) {
                return false;
            }
            continue;
        }
        // Names keep their case here. readPart compares them exactly, while MimeMessage::header
        // ignores case.
        out.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    // Continuations may have brought trailing white space.
    for (auto& [name, value] : out) {
        value = std::string(trim(value));
    }
    return true;
}

std::string quotedParameter(std::string_view value, std::string_view key) {
    // Only the quoted form key="value" is read, taken from the first occurrence of the key. An
    // unquoted value or a missing closing quote gives an empty string.
    const size_t at = value.find(key);
    if (at == std::string_view::npos) {
        return {};
    }
    const size_t start = at + key.size();
    const size_t end = value.find('"', start);
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(value.substr(start, end - start));
}

struct ContentType {
    std::string type;
    std::string boundary;
    std::string charset;
    std::string name;
};

ContentType parseContentType(std::string_view value) {
    ContentType ct;
    ct.type = std::string(trim(value.substr(0, value.find(';'))));
    ct.boundary = quotedParameter(value, "boundary=\"");
    ct.charset = quotedParameter(value, "charset=\"");
    ct.name = quotedParameter(value, "name=\"");
    return ct;
}

// Decodes the part's data by its transfer encoding, matched exactly. False drops the part.
bool decodeInto(std::string_view data, CEmailContent& part) {
    if (part.m_strTransferEncoding == "base64") {
        // A zero count from Base64Decode is treated as failure below, so a blank Base64 body is
        // handled here to keep it as an empty part instead of dropping it.
        if (data.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            part.m_data.clear();  // an empty part stays an empty part
            return true;
        }
        part.m_data.assign(data.size() / 4 * 3 + 3, '\0');
        size_t length = data.size();
        const size_t n = CUtility::Base64Decode(reinterpret_cast<uint8_t*>(part.m_data.data()), part.m_data.size(),
                                                data.data(), &length);
        if (n == 0) {
            platform::DebugOut("Base64Decode failed.\n");
            return false;
        }
        part.m_data.resize(n);
        return true;
    }
    if (part.m_strTransferEncoding == "quoted-printable") {
        // Quoted-printable never decodes to more bytes than it reads, so a buffer the size of the
        // input is enough. length goes in with that size, and the part is then cut to the value it
        // holds afterwards.
        part.m_data.assign(data.size(), '\0');
        size_t length = part.m_data.size();
        if (CUtility::QPDecode(data.data(), data.size(), reinterpret_cast<uint8_t*>(part.m_data.data()), &length, 2) ==
            0) {
            platform::DebugOut("QPDecode failed.\n");
            return false;
        }
        part.m_data.resize(length);
        return true;
    }
    // Any other encoding is copied unchanged, including no encoding, "7bit" or a differently cased
    // "Base64".
    part.m_data.assign(data);
    return true;
}

std::string stripAngles(std::string_view id) {
    // "<id@x>" becomes "id@x". A lone "<" or an id without angle brackets is kept as it stands.
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>') {
        id = id.substr(1, id.size() - 2);
    }
    return std::string(id);
}

void splitMultipart(std::string_view body, const std::string& boundary, int depth, std::vector<CEmailContent>& parts);

// One part between two boundary lines: its headers, then a nested multipart or a leaf.
void readPart(std::string_view text, int depth, std::vector<CEmailContent>& parts) {
    std::string_view head;
    std::string_view data;
    splitAtEmptyLine(text, head, data);
    HeaderList headers;
    (void)parseHeaderLines(head, headers, false);  // lenient: a stray line inside a part is skipped

    CEmailContent part;
    ContentType ct;
    for (const auto& [name, value] : headers) {
        if (name == "Content-Type") {
            ct = parseContentType(value);
        } else if (name == "Content-Transfer-Encoding") {
            part.m_strTransferEncoding = value;
        } else if (name == "Content-ID") {
            part.m_strContentID = stripAngles(value);
        } else if (name == "Content-Disposition") {
            part.m_strDisposition = value;
        }
    }
    // A nested multipart is replaced by its own parts, so its Content-ID, disposition and encoding
    // are not kept. At the depth limit it stays a single leaf, with its whole body as the data.
    if (ct.type.find("multipart") != std::string::npos && !ct.boundary.empty() &&
        depth < MimeMessage::kMaxMultipartDepth) {
        splitMultipart(data, ct.boundary, depth + 1, parts);
        return;
    }
    part.m_strContentType = std::move(ct.type);
    part.m_strCharset = std::move(ct.charset);
    part.m_strName = std::move(ct.name);
    if (decodeInto(data, part)) {
        parts.push_back(std::move(part));
    }
}

// Start of the line holding position `at`.
size_t lineStart(std::string_view text, size_t at) {
    // The search starts before `at`, so a line end exactly at `at` belongs to the line it ends. At
    // 0 the line starts at 0.
    const size_t nl = at == 0 ? std::string_view::npos : text.rfind('\n', at - 1);
    return nl == std::string_view::npos ? 0 : nl + 1;
}

// Position after the line end of the line holding `at` (text.size() at the end).
size_t nextLine(std::string_view text, size_t at) {
    const size_t nl = text.find('\n', at);
    return nl == std::string_view::npos ? text.size() : nl + 1;
}

void splitMultipart(std::string_view body, const std::string& boundary, int depth, std::vector<CEmailContent>& parts) {
    const std::string delimiter = "--" + boundary;
    const std::string closing = delimiter + "--";
    // Everything up to the first boundary line is skipped.
    size_t at = body.find(delimiter);
    if (at == std::string_view::npos) {
        return;
    }
    for (;;) {
        // The delimiter may be anywhere on the line. The whole line that holds it is the boundary
        // line, and if that line also holds the closing form, this level ends.
        const size_t lineBegin = lineStart(body, at);
        const size_t lineEnd = nextLine(body, at);
        const std::string_view line = body.substr(lineBegin, lineEnd - lineBegin);
        if (line.find(closing) != std::string_view::npos) {
            return;  // this level is closed
        }
        const size_t partStart = lineEnd;
        const size_t next = body.find(delimiter, partStart);
        // Trace for "--B\r\nX: y\r\n\r\ndata\r\n--B--": the part starts after "--B\r\n", ends
        // where the "--B--" line begins and loses the "\r\n" before it, so readPart gets "X:
        // y\r\n\r\ndata".
        size_t partEnd = next == std::string_view::npos ? body.size() : lineStart(body, next);
        // The line end before the boundary line belongs to the boundary.
        if (next != std::string_view::npos && partEnd > partStart && body[partEnd - 1] == '\n') {
            --partEnd;
            if (partEnd > partStart && body[partEnd - 1] == '\r') {
                --partEnd;
            }
        }
        if (partStart <= body.size()) {
            readPart(body.substr(partStart, std::max(partEnd, partStart) - partStart), depth, parts);
        }
        if (next == std::string_view::npos) {
            return;  // unterminated: the last part ran to the end
        }
        // Continuing from the next delimiter makes its line the boundary line of the next round,
        // where a closing line stops the loop.
        at = next;
    }
}

}  // namespace

std::optional<MimeMessage> MimeMessage::Parse(std::string_view mimeText) {
    MimeMessage message;
    std::string_view head;
    std::string_view rest;
    splitAtEmptyLine(mimeText, head, rest);
    if (!parseHeaderLines(head, message.m_headers, true)) {
        return std::nullopt;
    }
    message.m_headerBlock.assign(head);
    message.m_body.assign(rest);

    const std::string* contentType = message.header("Content-Type");
    ContentType ct = contentType != nullptr ? parseContentType(*contentType) : ContentType{};
    if (contentType == nullptr) {
        ct.type = "text";  // a message without a content type is text
    }
    message.m_contentType = ct.type;
    message.m_boundary = ct.boundary;
    message.m_charset = ct.charset;
    message.m_name = ct.name;
    if (const std::string* te = message.header("Content-Transfer-Encoding")) {
        message.m_transferEncoding = *te;
    }

    // These are substring tests: "multipart/related" and "text/plain" both match, and multipart is
    // checked first. A type with neither, such as "image/png", leaves m_parts empty, and so does a
    // multipart without a boundary.
    if (ct.type.find("multipart") != std::string::npos) {
        if (!ct.boundary.empty()) {
            splitMultipart(message.m_body, ct.boundary, 1, message.m_parts);
        }
    } else if (ct.type.find("text") != std::string::npos) {
        CEmailContent part;
        part.m_strContentType = ct.type;
        part.m_strCharset = ct.charset;
        part.m_strName = ct.name;
        // A single text body takes its transfer encoding, Content-ID and disposition from the
        // message's own headers.
        part.m_strTransferEncoding = message.m_transferEncoding;
        if (const std::string* id = message.header("Content-ID")) {
            part.m_strContentID = stripAngles(*id);
        }
        if (const std::string* disposition = message.header("Content-Disposition")) {
            part.m_strDisposition = *disposition;
        }
        if (decodeInto(message.m_body, part)) {
            message.m_parts.push_back(std::move(part));
        }
    }
    return message;
}

const std::string* MimeMessage::header(std::string_view name) const {
    // The first field with that name wins, in header order, and the pointer returned points into
    // this message's m_headers.
    for (const auto& [key, value] : m_headers) {
        if (equalsNoCase(key, name)) {
            return &value;
        }
    }
    return nullptr;
}

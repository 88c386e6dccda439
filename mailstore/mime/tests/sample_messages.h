// The sample messages of the writer tests, shared by the byte-exact tests and the GMime peer
// tests. Attachment data files are written into `folder` (a test's temporary root).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "mailstore/mime/mime_body.h"

namespace mimetest {

// The PNG data holds a byte above 0x7F. The literal is split because a hex escape takes every
// following hex digit, so "\x89DATA" would read D and A into the escape.
inline constexpr char kPdfData[] = "PDFDATA";
inline constexpr char kPngData[] =
    "PNG\x89"
    "DATA";

// Opens the file in binary mode with no newline translation and replaces any earlier file of that
// name. The returned path is what the attachments below carry.
inline std::filesystem::path saveData(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& bytes) {
    const auto path = folder / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline MIMEBody addressed() {
    MIMEBody body;
    body.m_from = {"Ann", "ann@example.com"};
    // The second recipient has an empty display name, so only the address is given.
    body.m_to = {{"Bob", "bob@example.com"}, {"", "carl@example.com"}};
    body.m_strSubject = "Test";
    body.m_strDate = MIMEBody::FormatDate(std::nullopt);
    return body;
}

inline MIMEBody plainOnly() {
    MIMEBody body = addressed();
    // UTF-8 text with a non-ASCII letter and a CRLF line end.
    body.m_plainBody.assign("Hello, w\xC3\xB6rld\r\n");
    return body;
}

inline MIMEBody withAttachment(const std::filesystem::path& folder) {
    MIMEBody body = addressed();
    body.m_plainBody.assign("Hello");
    body.m_htmlBody.assign("<p>Hi</p>");
    body.m_attachments.push_back({"report.pdf", saveData(folder, "report.pdf", kPdfData), "application/pdf", ""});
    return body;
}

inline MIMEBody inlineOnly(const std::filesystem::path& folder) {
    MIMEBody body = addressed();
    body.m_plainBody.assign("Hello");
    body.m_htmlBody.assign("<p>Hi</p>");
    // "logo@1" is the same value the HTML in everything() references as cid:logo@1.
    body.m_attachments.push_back({"logo.png", saveData(folder, "logo.png", kPngData), "image/png", "logo@1"});
    return body;
}

// Everything at once: non-ASCII names, both bodies, an inline image and an attachment.
inline MIMEBody everything(const std::filesystem::path& folder) {
    MIMEBody body = addressed();
    body.m_from = {"J\xC3\xBCrgen M\xC3\xBCller", "jm@example.com"};
    body.m_cc = {{"\xE6\x97\xA5\xE6\x9C\xAC", "nihon@example.jp"}};
    // Split for the same hex-escape reason as kPngData: "e" is a hex digit.
    body.m_strSubject =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x80\x94 a long subject line that keeps going for a while";
    std::string plain;
    // Forty short CRLF lines, each with a UTF-8 letter and an "=" sign.
    for (int i = 0; i < 40; ++i) {
        plain += "Line " + std::to_string(i) + " caf\xC3\xA9 = 3\r\n";
    }
    body.m_plainBody.assign(plain);
    // The run of 200 'x' characters has no break in it.
    body.m_htmlBody.assign("<html><body><p>caf\xC3\xA9 <img src=\"cid:logo@1\"></p>" + std::string(200, 'x') +
                           "</body></html>");
    std::string binary;
    for (int i = 0; i < 5000; ++i) {
        // 5000 bytes, truncated to char, starting with a zero byte at i = 0 and including values
        // above 0x7F.
        binary.push_back(static_cast<char>(i * 7 + i / 256));
    }
    body.m_attachments.push_back({"logo.png", saveData(folder, "logo.png", kPngData), "image/png", "logo@1"});
    body.m_attachments.push_back({"data.bin", saveData(folder, "data.bin", binary), "application/octet-stream", ""});
    return body;
}

}  // namespace mimetest

/*
 * Renders a MIMEBody's addresses, subject, date, bodies and attachments as MIME text, either into
 * an ".eml" file or into a string. Both entry points run writeMessage over a Sink. BuildHeader
 * fills m_strHeader, and writeMessage then reads that header back for its Content-Type and
 * boundary, which decide between a single body and a multipart tree. Attachments with a content
 * identifier become related parts and the others become mixed attachments. The bodies go into an
 * alternative container. Attachment data not held in memory is read from its saved file, and both
 * entry points delete those files afterwards, whether or not writing succeeded.
 */
#include "mailstore/mime/mime_body.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>

#include "platform/common/utility.h"
#include "platform/win/debug_out.h"
#include "platform/win/text_codec.h"

namespace {

// Indexed by tm_wday in FormatDate; the index is taken modulo 7 there, so it always stays inside
// the table.
constexpr std::string_view kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Indexed by tm_mon modulo 12 in FormatDate.
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Part header for the plain alternative in a multipart message; its Base64 matches the writeBase64
// call in WriteBodiesToFile.
constexpr std::string_view kPlainPartHeader =
    "Content-Type: text/plain;\r\n\tcharset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
// Part header for the HTML alternative; the text that follows it comes from
// MIMEText::quotedPrintable.
constexpr std::string_view kHtmlPartHeader =
    "Content-Type: text/html;\r\n\tcharset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n";

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 512-byte stack buffer first. When vsnprintf reports that the output needs n >=
// 512 characters, the text is formatted again into a string of n + 1 bytes, and the terminator is
// dropped. For example, a 600-character result makes a 601-byte string that is resized to 600. A
// negative result from vsnprintf gives an empty string.
std::string format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, fmt, args);
    va_end(args);
    if (n < 0) {
        return {};
    }
    if (static_cast<size_t>(n) < sizeof small) {
        return std::string(small, static_cast<size_t>(n));
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it must be started again before the second
    // pass.
    va_start(args, fmt);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    va_end(args);
    big.resize(static_cast<size_t>(n));
    return big;
}

// Writes the debugger text and makes it the failure's reason (without its line end).
platform::Status failure(const std::string& debugText) {
    platform::DebugOut(debugText);
    std::string reason = debugText;
    // Trailing CR and LF are stripped, so "Failed to write a header part.\n" becomes a reason with
    // no line end.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    return platform::Status::Error(reason);
}

// errno of the failed write, 0 when the failure was not a system error.
int lastError() {
    return errno;
}

// The value after `key` up to the next double quote, in the header block's text.
std::string quotedParameter(std::string_view text, std::string_view key) {
    // Searches the whole text, not one line, and takes the first match. When there is no closing
    // quote, the rest of the text is returned.
    const size_t at = text.find(key);
    if (at == std::string_view::npos) {
        return {};
    }
    const size_t start = at + key.size();
    const size_t end = text.find('"', start);
    return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// The value of the header line `name` ("Content-Type: ") up to its end or its first ';'. Only
// a line that starts with the name counts.
std::string headerValue(std::string_view block, std::string_view name) {
    // A match at offset 0 counts as a line start. Otherwise the name must follow a LF, and ++at
    // steps past that LF. For "Content-Type: multipart/mixed;\t\tboundary=..." this gives
    // "multipart/mixed".
    size_t at = block.starts_with(name) ? 0 : std::string_view::npos;
    if (at == std::string_view::npos) {
        const std::string lineStart = "\n" + std::string(name);
        at = block.find(lineStart);
        if (at == std::string_view::npos) {
            return {};
        }
        ++at;
    }
    at += name.size();
    const size_t end = block.find_first_of(";\r\n", at);
    return std::string(block.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
}

// Texts from the mail store that are written raw into header lines (addresses, content
// identifiers, file names) lose their line breaks, so a stored message cannot add header lines
// or parts to the copy sent to the phone; a file name also loses its double quotes.
std::string headerSafe(std::string_view text, bool quoted = false) {
    // Example: with quoted set, a"b\r\n.txt becomes a_b.txt.
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            continue;
        }
        out.push_back(quoted && c == '"' ? '_' : c);
    }
    return out;
}

// Gives a boundary only when the header carries an empty boundary parameter. The mutex guards the
// counter and generator, which every caller shares. The counter runs 1 to 8, then 0, then starts
// again. Two random six-digit numbers follow it, for example
// "__=_Part_Boundary_003_123456.654321".
std::string generatedBoundary() {
    static std::mutex mutex;
    static int counter = 0;
    static std::mt19937 rng{std::random_device{}()};
    std::lock_guard lock(mutex);
    if (++counter > 8) {
        counter = 0;
    }
    return format("__=_Part_Boundary_%03d_%06d.%06d", counter, static_cast<int>(rng() % 1000000),
                  static_cast<int>(rng() % 1000000));
}

// Writes the Base64 of `bytes` (CR LF after every 76 characters, none at the end) in pieces
// through one buffer, so a large attachment never has a second, encoded copy in memory.
bool writeBase64(MIMEBody::Sink& file, std::string_view bytes) {
    // 57 input bytes encode to exactly one 76-character line, so chunks made of whole lines keep
    // every break at the same place as a single-pass encoding would.
    constexpr size_t kChunkBytes = 57 * 1024;  // whole lines of input: the breaks stay in place
    static_assert(kChunkBytes % 57 == 0);
    const size_t room = CUtility::Base64EncodeGetRequiredLength(kChunkBytes) + 2;  // + the break before it
    std::unique_ptr<char[]> buffer(new char[room]);
    // The same total is passed to every call, so the encoder's running count carries over from one
    // chunk to the next.
    size_t total = 0;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t length = std::min(kChunkBytes, bytes.size() - at);
        // Only the final chunk is marked last.
        const int last = at + length == bytes.size() ? 1 : 0;
        const size_t written =
            CUtility::Base64Encode(buffer.get(), room, reinterpret_cast<const uint8_t*>(bytes.data() + at), &length,
                                   &total, last, nullptr, Base64Lines::kMime);
        // The call updates length to the number of bytes it consumed. If it consumed nothing, `at`
        // would never advance, so zero is treated as a failure rather than looped on. Empty input
        // writes nothing and succeeds.
        if (length == 0 || !file.write(std::string_view(buffer.get(), written))) {
            return false;
        }
        at += length;
    }
    return true;
}

// Keeps the part after the last '/' or '\\'; for example, C:\tmp\a"b.png becomes a_b.png.
std::string savedFileName(const std::filesystem::path& savedPath) {
    const std::string path = savedPath.string();
    const size_t slash = path.find_last_of("/\\");
    return headerSafe(slash == std::string::npos ? path : path.substr(slash + 1), true);
}

}  // namespace

// Builds a single encoded word with unbroken Base64. The buffer is sized with 4 spare bytes and
// then cut to the length the encoder reports. For example, "Hi" becomes "=?utf-8?b?SGk=?=".
std::string MIMEBody::EncodeWord(std::string_view utf8) {
    std::string encoded(CUtility::Base64EncodeGetRequiredLength(utf8.size()) + 4, '\0');
    size_t length = utf8.size();
    size_t total = 0;
    encoded.resize(CUtility::Base64Encode(encoded.data(), encoded.size(), reinterpret_cast<const uint8_t*>(utf8.data()),
                                          &length, &total, 1, nullptr, Base64Lines::kUnbroken));
    return "=?utf-8?b?" + encoded + "?=";
}

// Handles four cases. Name "Ann" with address a@x gives "=?utf-8?b?QW5u?= <a@x>". An address alone
// gives "<a@x>" and a name alone gives only the encoded word. When both are empty the result is
// empty, which BuildHeader then leaves out.
std::string MIMEBody::FormatEntry(const MIMEAddress& entry) {
    const std::string address = headerSafe(entry.address);
    if (entry.name.empty()) {
        return address.empty() ? std::string() : "<" + address + ">";
    }
    if (address.empty()) {
        return EncodeWord(entry.name);
    }
    return EncodeWord(entry.name) + " <" + address + ">";
}

// Falls back to kFixedDate when there is no time or localtime_r fails. The zone comes from
// tm_gmtoff. For example, -18000 seconds has a magnitude of 18000, which is 5 hours and 0 minutes,
// giving "-0500". 19800 gives "+0530".
std::string MIMEBody::FormatDate(std::optional<std::time_t> submitTime) {
    if (!submitTime) {
        return std::string(kFixedDate);
    }
    std::tm local{};
    if (localtime_r(&*submitTime, &local) == nullptr) {
        return std::string(kFixedDate);
    }
    const long offset = local.tm_gmtoff;
    const long magnitude = offset < 0 ? -offset : offset;
    const std::string zone = format(offset < 0 ? "-%02d%02d" : "+%02d%02d", static_cast<int>(magnitude / 3600),
                                    static_cast<int>(magnitude % 3600 / 60));
    return format("%s, %02d %s %02d %02d:%02d:%02d %s", std::string(kWeekdays[local.tm_wday % 7]).c_str(),
                  local.tm_mday, std::string(kMonths[local.tm_mon % 12]).c_str(), local.tm_year + 1900, local.tm_hour,
                  local.tm_min, local.tm_sec, zone.c_str());
}

// Gives a nested container a boundary that differs from the outer one by changing the last
// character to `digit`. If that character already is `digit`, it becomes 'A' for '1' and 'B'
// otherwise. So "...X" with '1' gives "...1", and "...1" gives "...A". The results for '1' and '2'
// end in different characters, so they never equal each other.
std::string MIMEBody::NestedBoundary(std::string_view boundary, char digit) {
    std::string out(boundary);
    if (out.empty()) {
        return out;
    }
    const char replacement = digit == '1' ? 'A' : 'B';
    out.back() = out.back() == digit ? replacement : digit;
    return out;
}

// True when any attachment has a content identifier; such attachments are written as related
// parts.
bool MIMEBody::hasInline() const {
    for (const MIMEAttachment& a : m_attachments) {
        if (!a.contentId.empty()) {
            return true;
        }
    }
    return false;
}

// True when any attachment lacks a content identifier; such attachments are written as mixed
// attachments.
bool MIMEBody::hasOrdinary() const {
    for (const MIMEAttachment& a : m_attachments) {
        if (a.contentId.empty()) {
            return true;
        }
    }
    return false;
}

// Each address or subject line is written only when its value is non-empty. The Content-Type
// choice must match the writer that writeMessage picks later. With attachments, the type is
// multipart/mixed if any attachment is ordinary, and multipart/related if all are inline. Without
// attachments, no HTML gives text/plain, HTML alone gives text/html, and both bodies give
// multipart/alternative. No Content-Transfer-Encoding line is written.
const std::string& MIMEBody::BuildHeader() {
    std::string h;
    auto line = [&h](std::string_view name, const std::string& value) {
        if (!value.empty()) {
            h.append(name).append(value).append("\r\n");
        }
    };
    auto joined = [](const std::vector<MIMEAddress>& list) {
        std::string out;
        for (const MIMEAddress& entry : list) {
            const std::string text = FormatEntry(entry);
            if (text.empty()) {
                continue;
            }
            // A comma goes only between entries that produced text, so empty entries leave no
            // stray commas.
            if (!out.empty()) {
                out += ",";
            }
            out += text;
        }
        return out;
    };
    line("From: ", FormatEntry(m_from));
    line("To: ", joined(m_to));
    line("Cc: ", joined(m_cc));
    line("Bcc: ", joined(m_bcc));
    line("Subject: ", m_strSubject.empty() ? std::string() : EncodeWord(m_strSubject));
    line("Date: ", m_strDate);
    h += "MIME-Version: 1.0\r\n";
    const std::string boundary(kBoundary);
    if (!m_attachments.empty()) {
        // Mixed is chosen as soon as any attachment lacks a content identifier. writeMessage tests
        // hasOrdinary the same way.
        h += hasOrdinary() ? "Content-Type: multipart/mixed;\t\tboundary=\""
                           : "Content-Type: multipart/related;\t\tboundary=\"";
        h += boundary + "\"\r\n\r\n";
    } else if (m_htmlBody.empty()) {
        h += "Content-Type: text/plain;\tcharset=\"utf-8\"\r\n\r\n";
    } else if (m_plainBody.empty()) {
        h += "Content-Type: text/html;\tcharset=\"utf-8\"\r\n\r\n";
    } else {
        h += "Content-Type: multipart/alternative;\tboundary=\"" + boundary + "\"\r\n\r\n";
    }
    m_strHeader = std::move(h);
    return m_strHeader;
}

namespace {

// The ".eml" file: written whole, or not at all.
class FileSink : public MIMEBody::Sink {
public:
    // Writes through an atomic writer, so the target path only gets content when commit succeeds.
    FileSink(platform::FileSystem& fs, const std::filesystem::path& path)
        // A working file, rendered again whenever the message is sent: whole or absent is
        // enough, no flush to disk.
        : m_file(fs, path, platform::AtomicWriteOptions::With(platform::Durability::kVisible)) {}
    platform::Status write(std::string_view bytes) override { return m_file.write(bytes); }
    // Not part of Sink; only WriteToFile commits, and only after a whole message was written.
    platform::Status commit() { return m_file.commit(); }

private:
    platform::AtomicFileWriter m_file;
};

// Appends to the caller's string and never reports a failure.
class TextSink : public MIMEBody::Sink {
public:
    explicit TextSink(std::string& out) : m_out(out) {}
    platform::Status write(std::string_view bytes) override {
        m_out.append(bytes);
        return {};
    }

private:
    std::string& m_out;  // the caller's
};

}  // namespace

// Commits only when writing succeeded. On failure it removes emlPath and returns the failure built
// from the debugger text.
platform::Status MIMEBody::WriteToFile(const std::filesystem::path& emlPath, platform::FileSystem& fs) {
    platform::Status result;
    {
        FileSink file(fs, emlPath);
        // An empty first write reports a file that cannot be created as a creation failure, before
        // any rendering work.
        if (!file.write({})) {
            result = failure(format("File creation failed. '%s'\n", emlPath.c_str()));
        } else {
            result = writeMessage(file);
        }
        if (result) {
            if (platform::Status committed = file.commit(); !committed) {
                result = failure(format("File creation failed. '%s'\n", emlPath.c_str()));
            }
        }
    }
    // Saved data files are deleted in every case. A second render then finds them unreadable and
    // leaves those attachments out.
    deleteSavedFiles();
    if (!result) {
        std::error_code ec;
        std::filesystem::remove(emlPath, ec);  // nothing may be left that looks like a whole message
    }
    return result;
}

// Renders into a local string and replaces *mimeText only on success. A null mimeText still
// renders, and the saved files are still deleted.
platform::Status MIMEBody::Render(std::string* mimeText) {
    std::string text;
    TextSink sink(text);
    platform::Status result = writeMessage(sink);
    deleteSavedFiles();
    if (result && mimeText != nullptr) {
        *mimeText = std::move(text);
    }
    return result;
}

// Rebuilds the header on every call and writes it converted by Utf8ToAnsi. Then it reads the
// header back to choose the body layout.
platform::Status MIMEBody::writeMessage(Sink& file) {
    BuildHeader();
    if (!file.write(platform::Utf8ToAnsi(m_strHeader))) {
        return failure("Failed to write a header part.\n");
    }
    const std::string type = headerValue(m_strHeader, "Content-Type: ");
    std::string boundary = quotedParameter(m_strHeader, "boundary=\"");
    // BuildHeader writes no such line, so this value is empty, and a single body is written as its
    // raw bytes.
    const std::string transferEncoding = headerValue(m_strHeader, "Content-Transfer-Encoding: ");
    platform::Status result;
    if (type.find("multipart") == std::string::npos) {
        result = WriteOnlyBodyPlainTextToFile(file, type, transferEncoding);
        if (!result) {
            platform::DebugOut("Failed to write a body part1.\n");
        }
    } else {
        if (boundary.empty()) {
            boundary = generatedBoundary();
        }
        // Must agree with BuildHeader's choice between mixed and related, which both rest on
        // hasOrdinary.
        result = hasOrdinary() ? WriteMultipartMixedBodyToFile(file, boundary)
                               : WriteMultipartRelatedBodyToFile(file, boundary);
        if (!result) {
            platform::DebugOut("Failed to write a body part2.\n");
        }
    }
    return result;
}

// Writes one body as the whole message body. A content type other than text/plain or text/html
// writes nothing and succeeds. An empty or "8bit" encoding writes the bytes unchanged. "base64"
// and "quoted-printable" encode them. Any other encoding also writes nothing.
platform::Status MIMEBody::WriteOnlyBodyPlainTextToFile(Sink& file, std::string_view contentType,
                                                        std::string_view transferEncoding) {
    // The header names text/html only when the plain body is empty: its HTML body is then the
    // message's one body and is written like a plain one.
    const MIMEText* body = contentType == "text/plain"  ? &m_plainBody
                           : contentType == "text/html" ? &m_htmlBody
                                                        : nullptr;
    if (body == nullptr) {
        return {};
    }
    if (transferEncoding.empty() || transferEncoding == "8bit") {
        if (!file.write(body->bytes())) {
            return failure(format("Failed to write a body. %d WriteOnlyBodyPlainTextToFile\n", lastError()));
        }
    } else if (transferEncoding == "base64") {
        if (!writeBase64(file, body->bytes())) {
            return failure(format("Failed to write a body (base64). %d WriteOnlyBodyPlainTextToFile\n", lastError()));
        }
    } else if (transferEncoding == "quoted-printable") {
        std::string encoded;
        if (!body->quotedPrintable(encoded)) {
            return failure("Encoding failed (quoted-printable)\n");
        }
        if (!file.write(encoded)) {
            return failure(
                format("Failed to write a body (quoted-printable). %d WriteOnlyBodyPlainTextToFile\n", lastError()));
        }
    }
    return {};
}

// Builds an outer mixed container. With inline parts it holds a related container (b1), which
// holds an alternative container (b2). Without inline parts it holds the alternative container
// directly. The order matters: the bodies close b2, the related data closes b1, and then the
// attachments follow under the outer boundary, which WriteAttachmentsToFile closes.
platform::Status MIMEBody::WriteMultipartMixedBodyToFile(Sink& file, const std::string& boundary) {
    const std::string b1 = NestedBoundary(boundary, '1');
    const std::string b2 = NestedBoundary(boundary, '2');
    const bool inlineParts = hasInline();
    const std::string opening =
        inlineParts ? format(
                          "--%s\r\nContent-Type: multipart/related;\r\n\tboundary=\"%s\"\r\n\r\n\r\n"
                          "--%s\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"%s\"\r\n\r\n\r\n",
                          boundary.c_str(), b1.c_str(), b1.c_str(), b2.c_str())
                    : format("--%s\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"%s\"\r\n\r\n\r\n",
                             boundary.c_str(), b2.c_str());
    if (!file.write(opening)) {
        return failure(format("Failed to write some data. %d WriteMultipartMixedBodyToFile\n", lastError()));
    }
    if (platform::Status s = WriteBodiesToFile(file, b2); !s) {
        platform::DebugOut("WriteMultipartMixedBodyToFile -Failed to WriteBodiesToFile\n");
        return s;
    }
    if (inlineParts) {
        if (platform::Status s = WriteRelatedDataToFile(file, b1); !s) {
            platform::DebugOut("WriteMultipartMixedBodyToFile -WriteRelatedDataToFile\n");
            return s;
        }
    }
    if (platform::Status s = WriteAttachmentsToFile(file, boundary); !s) {
        platform::DebugOut("WriteMultipartMixedBodyToFile -WriteAttachmentsToFile\n");
        return s;
    }
    return {};
}

// hasInline is false here only when there are no attachments, because with all attachments inline
// it is true. In that case the header declared multipart/alternative, and the bodies go directly
// under its boundary.
platform::Status MIMEBody::WriteMultipartRelatedBodyToFile(Sink& file, const std::string& boundary) {
    if (!hasInline()) {
        return WriteBodiesToFile(file, boundary);
    }
    const std::string b2 = NestedBoundary(boundary, '2');
    if (!file.write(format("--%s\r\nContent-Type: multipart/alternative;\r\n\tboundary=\"%s\"\r\n\r\n\r\n",
                           boundary.c_str(), b2.c_str()))) {
        return failure(format("Failed to write some data. %d WriteMultipartRelatedBodyToFile\n", lastError()));
    }
    if (platform::Status s = WriteBodiesToFile(file, b2); !s) {
        platform::DebugOut("WriteMultipartRelatedBodyToFile -WriteBodiesToFile\n");
        return s;
    }
    if (platform::Status s = WriteRelatedDataToFile(file, boundary); !s) {
        platform::DebugOut("WriteMultipartRelatedBodyToFile -WriteRelatedDataToFile\n");
        return s;
    }
    return {};
}

// Writes the plain body as Base64 and the HTML body as quoted-printable, each under the same
// delimiter, then closes the container. With plain empty and HTML set, only the HTML part is
// written. With both empty, only an empty plain part is written.
platform::Status MIMEBody::WriteBodiesToFile(Sink& file, const std::string& boundary) {
    const std::string delimiter = "--" + boundary + "\r\n";
    // An empty body is left out: a client that prefers HTML would show an empty HTML
    // alternative as a blank message. An alternative container with one part is valid MIME;
    // with neither body the plain one is written, empty, so the container is never empty.
    const bool html = !m_htmlBody.empty();
    const bool plain = !m_plainBody.empty() || !html;
    if (plain) {
        if (!file.write(delimiter)) {
            return failure(format("Failed to write a boundary. %d WriteBodiesToFile\n", lastError()));
        }
        if (!file.write(kPlainPartHeader) || !writeBase64(file, m_plainBody.bytes()) || !file.write("\r\n\r\n")) {
            return failure(format("Failed to write text body. %d WriteBodiesToFile\n", lastError()));
        }
    }
    if (html) {
        if (!file.write(delimiter)) {
            return failure(format("Failed to write a boundary. %d WriteBodiesToFile\n", lastError()));
        }
        std::string encoded;
        if (!m_htmlBody.quotedPrintable(encoded)) {
            return failure("Encoding failed (quoted-printable)\n");
        }
        std::string part(kHtmlPartHeader);
        part += encoded;
        part += "\r\n\r\n";
        if (!file.write(part)) {
            return failure(format("Failed to write html body. %d WriteBodiesToFile\n", lastError()));
        }
    }
    if (!file.write("--" + boundary + "--\r\n\r\n")) {
        return failure(format("Failed to write a boundary. %d WriteBodiesToFile\n", lastError()));
    }
    return {};
}

// Writes each attachment that has a content identifier. The data comes from memory or from its
// saved file. Each part carries a Content-ID in angle brackets so the HTML can refer to it. The
// closing delimiter is written even when every part was skipped.
platform::Status MIMEBody::WriteRelatedDataToFile(Sink& file, const std::string& boundary) {
    for (const MIMEAttachment& a : m_attachments) {
        if (a.contentId.empty()) {
            continue;
        }
        std::string saved;
        if (!a.data && !platform::ReadWholeFile(a.savedPath, saved)) {
            continue;  // an unreadable attachment is left out; the message still goes
        }
        const std::string& data = a.data ? *a.data : saved;
        if (!file.write("--" + boundary + "\r\n")) {
            return failure(format("Failed to write a boundary. %d WriteRelatedDataToFile\n", lastError()));
        }
        const std::string name = savedFileName(a.savedPath);
        const std::string head = "Content-Type: " + headerSafe(a.mimeType) + ";\r\n\tname=\"" + name +
                                 "\"\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <" + headerSafe(a.contentId) +
                                 ">\r\n\r\n";
        if (!file.write(head) || !writeBase64(file, data) || !file.write("\r\n\r\n")) {
            return failure(format("Failed to write a related data. %d WriteRelatedDataToFile\n", lastError()));
        }
    }
    if (!file.write("--" + boundary + "--\r\n\r\n")) {
        return failure(format("Failed to write a boundary. %d WriteRelatedDataToFile\n", lastError()));
    }
    return {};
}

// Writes each attachment without a content identifier as a Base64 part. The same file name is used
// for both name and filename. The final delimiter closes the outer mixed container.
platform::Status MIMEBody::WriteAttachmentsToFile(Sink& file, const std::string& boundary) {
    for (const MIMEAttachment& a : m_attachments) {
        if (!a.contentId.empty()) {
            continue;
        }
        std::string saved;
        if (!a.data && !platform::ReadWholeFile(a.savedPath, saved)) {
            continue;  // an unreadable attachment is left out; the message still goes
        }
        const std::string& data = a.data ? *a.data : saved;
        if (!file.write("--" + boundary + "\r\n")) {
            return failure(format("Failed to write a boundary. %d WriteAttachmentsToFile\n", lastError()));
        }
        const std::string name = savedFileName(a.savedPath);
        const std::string head = "Content-Type: " + headerSafe(a.mimeType) + ";\r\n\tname=\"" + name +
                                 "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n"
                                 "\tfilename=\"" +
                                 name + "\"\r\n\r\n";
        if (!file.write(head) || !writeBase64(file, data) || !file.write("\r\n\r\n")) {
            return failure(format("Failed to write an attachment. %d WriteAttachmentsToFile\n", lastError()));
        }
    }
    if (!file.write("--" + boundary + "--\r\n\r\n")) {
        return failure(format("Failed to write a boundary. %d WriteAttachmentsToFile\n", lastError()));
    }
    return {};
}

// Removes the saved data file of each attachment not held in memory. A failed removal is ignored
// because the error goes into ec.
void MIMEBody::deleteSavedFiles() const {
    for (const MIMEAttachment& a : m_attachments) {
        if (a.data) {
            continue;  // held in memory: no data file
        }
        std::error_code ec;
        std::filesystem::remove(a.savedPath, ec);  // a leftover data file is only clutter
    }
}

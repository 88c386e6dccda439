/*
 * Converts between Maildir message bytes and the store's message records using GMime.
 * ParseStoredMessage fills an Envelope from the headers and a depth-first walk of the MIME tree,
 * and, when asked, a MessageContent with the body text and decoded attachment data. It counts each
 * call in a process-wide counter. BuildMessage goes the other way: it sets headers from an
 * OutgoingMessage, then nests text bodies, inline related parts and mixed attachments, and
 * serializes the result with LF line ends. SafeAttachmentName turns any raw attachment name into
 * one printable, length-capped file name, for both directions. GMime is set up once, by the first
 * call to parserOptions().
 */
#include "platform/mapi/mime_message.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/win/text_codec.h"

namespace mapi::detail {
namespace {

// Nesting deeper than this is not walked: its parts are neither bodies nor attachments.
constexpr int kMaxDepth = 32;
// Byte cap for a name from SafeAttachmentName; a short extension is kept within it.
constexpr size_t kMaxNameBytes = 200;

// Deleter for GPtr: the pointer holds one GObject reference, released when it leaves scope. Null
// is allowed.
struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p) {
            g_object_unref(p);
        }
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

// Deleter for strings that GMime allocates and the caller must g_free.
struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GChars = std::unique_ptr<char, GFree>;

// Deleter for GDateTime values, which are reference-counted with their own unref rather than as
// GObjects.
struct DateUnref {
    void operator()(GDateTime* d) const {
        if (d) {
            g_date_time_unref(d);
        }
    }
};
using GDate = std::unique_ptr<GDateTime, DateUnref>;

// GMime is initialised once per process and never shut down: other threads may still parse.
// Fallback charsets are fixed here so 8-bit headers never depend on the process locale.
GMimeParserOptions* parserOptions() {
    // A function-local static is initialised exactly once even under concurrent first calls, so
    // g_mime_init runs once. The charset list must end in nullptr.
    static GMimeParserOptions* options = [] {
        g_mime_init();
        GMimeParserOptions* o = g_mime_parser_options_new();
        const char* charsets[] = {"utf-8", "windows-1252", nullptr};
        g_mime_parser_options_set_fallback_charsets(o, charsets);
        return o;
    }();
    return options;
}

// ASCII only, whatever the process locale says.
bool isAsciiAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Only ASCII A to Z change; other bytes, including UTF-8 sequences, pass through. For example
// "Text/HTML" becomes "text/html".
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Header values we write never carry a line break: a CR or LF from outside could start a
// header of its own.
std::string oneLine(std::string_view s) {
    // Each replaced character becomes one space, so the length is unchanged.
    std::string out(s);
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0') {
            c = ' ';
        }
    }
    return out;
}

// Null gives an empty string. Valid UTF-8 is kept as it is; other text is read as Windows-1252 (so
// a lone byte 0xE9 becomes "é"); RepairUtf8 is the last resort when that conversion fails.
std::string toUtf8Text(const char* text) {
    if (!text) {
        return {};
    }
    std::string_view bytes(text);
    if (platform::IsValidUtf8(bytes)) {
        return std::string(bytes);
    }
    std::string out;
    if (platform::CodePageToUtf8(bytes, 1252, out)) {
        return out;
    }
    return platform::RepairUtf8(bytes);
}

// Null gives 0. The sub-second part is passed as nanoseconds, microseconds times 1000.
FileTime fromDate(GDateTime* date) {
    if (!date) {
        return 0;
    }
    return FileTimeFromUnix(g_date_time_to_unix(date), static_cast<int64_t>(g_date_time_get_microsecond(date)) * 1000);
}

// Null gives an empty string. Only one enclosing pair is removed: "<a@b>" becomes "a@b" and "<>"
// becomes empty, while "<a@b" is kept as it is.
std::string stripAngles(const char* id) {
    std::string s = id ? oneLine(id) : std::string();
    if (s.size() >= 2 && s.front() == '<' && s.back() == '>') {
        s = s.substr(1, s.size() - 2);
    }
    return s;
}

// Appends the mailboxes of `list` (groups flattened) with the recipient type.
void collectMailboxes(InternetAddressList* list, int32_t type, std::vector<RecipientInfo>& out, int depth = 0) {
    // Groups nested more than four levels deep are skipped. Addresses that are neither mailbox nor
    // group add nothing.
    if (!list || depth > 4) {
        return;
    }
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            RecipientInfo r;
            r.type = type;
            r.name = toUtf8Text(internet_address_get_name(a));
            r.address = toUtf8Text(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
            out.push_back(std::move(r));
        } else if (INTERNET_ADDRESS_IS_GROUP(a)) {
            collectMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), type, out, depth + 1);
        }
    }
}

// Decoded content of a leaf part: into `data` when given, else only counted.
uint32_t decodePart(GMimePart* part, std::string* data) {
    // A part without content counts 0. With `data`, the decoded bytes are kept and their length
    // returned. Without it, they go to a null stream that only counts them, so a listing learns an
    // attachment's size without holding its data.
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (!wrapper) {
        return 0;
    }
    if (data) {
        GPtr<GMimeStream> mem(g_mime_stream_mem_new());
        g_mime_data_wrapper_write_to_stream(wrapper, mem.get());
        GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
        data->assign(reinterpret_cast<const char*>(array->data), array->len);
        return static_cast<uint32_t>(array->len);
    }
    GPtr<GMimeStream> counter(g_mime_stream_null_new());
    g_mime_data_wrapper_write_to_stream(wrapper, counter.get());
    return static_cast<uint32_t>(GMIME_STREAM_NULL(counter.get())->written);
}

// The whole object with its headers, as GMime writes it.
std::string serialize(GMimeObject* object) {
    GPtr<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, nullptr, mem.get());
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
    return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

// Lowercase "type/subtype". Both a missing content type and a missing type string give
// application/octet-stream.
std::string mimeTypeOf(GMimeObject* object) {
    GMimeContentType* type = g_mime_object_get_content_type(object);
    if (!type) {
        return "application/octet-stream";
    }
    GChars text(g_mime_content_type_get_mime_type(type));
    return text ? lower(text.get()) : std::string("application/octet-stream");
}

// When `content` is given, attachmentData grows in step with envelope.attachments, so the same
// index names one attachment in both.
void addAttachment(Envelope& envelope, MessageContent* content, AttachmentInfo info, std::string data) {
    envelope.attachments.push_back(std::move(info));
    if (content) {
        content->attachmentData.push_back(std::move(data));
    }
}

// Depth-first, in part order. A multipart is descended into. An embedded message becomes a single
// attachment holding its serialized bytes and is not walked further. In a leaf, the first
// non-attachment text/plain and the first text/html become the bodies, and every other leaf
// becomes an attachment.
void walk(GMimeObject* object, int depth, Envelope& envelope, MessageContent* content) {
    if (!object || depth > kMaxDepth) {
        return;
    }
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int n = g_mime_multipart_get_count(multipart);
        for (int i = 0; i < n; ++i) {
            walk(g_mime_multipart_get_part(multipart, i), depth + 1, envelope, content);
        }
        return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        // The serialized bytes are needed even without `content`, because their length is the
        // attachment size.
        std::string data = inner ? serialize(GMIME_OBJECT(inner)) : std::string();
        AttachmentInfo info;
        info.mimeTag = mimeTypeOf(object);
        info.fileName =
            SafeAttachmentName(toUtf8Text(g_mime_object_get_content_disposition_parameter(object, "filename")),
                               envelope.attachments.size(), info.mimeTag);
        info.size = static_cast<uint32_t>(data.size());
        addAttachment(envelope, content, std::move(info), content ? std::move(data) : std::string());
        return;
    }
    if (!GMIME_IS_PART(object)) {
        return;
    }
    GMimePart* part = GMIME_PART(object);
    const std::string type = mimeTypeOf(object);
    const bool attachment = g_mime_part_is_attachment(part);
    // Once a plain body is found, a later non-attachment text/plain part becomes an attachment,
    // and the same holds for HTML.
    const bool plain = !attachment && type == "text/plain" && !envelope.hasPlain;
    const bool html = !attachment && type == "text/html" && !envelope.hasHtml;
    // A text/plain or text/html part that GMime did not build as a text part falls through and is
    // listed as an attachment.
    if ((plain || html) && GMIME_IS_TEXT_PART(object)) {
        (plain ? envelope.hasPlain : envelope.hasHtml) = true;
        if (content) {
            GChars text(g_mime_text_part_get_text(GMIME_TEXT_PART(object)));
            (plain ? content->plain : content->html) = toUtf8Text(text.get());
        }
        return;
    }
    AttachmentInfo info;
    info.mimeTag = type;
    // The index passed is the number of attachments before this one, so the first unnamed
    // attachment becomes "attachment-1".
    info.fileName = SafeAttachmentName(toUtf8Text(g_mime_part_get_filename(part)), envelope.attachments.size(), type);
    info.contentId = stripAngles(g_mime_part_get_content_id(part));
    std::string data;
    info.size = decodePart(part, content ? &data : nullptr);
    addAttachment(envelope, content, std::move(info), std::move(data));
}

// Exact match on a lowercase tag; an unknown tag gives "", so a fallback name then has no
// extension.
const char* extensionFor(std::string_view mimeTag) {
    static constexpr std::pair<std::string_view, const char*> kTable[] = {
        {"text/plain", ".txt"},     {"text/html", ".htm"},  {"image/jpeg", ".jpg"},
        {"image/png", ".png"},      {"image/gif", ".gif"},  {"application/pdf", ".pdf"},
        {"message/rfc822", ".eml"}, {"audio/mpeg", ".mp3"}, {"video/mp4", ".mp4"},
    };
    for (const auto& [tag, ext] : kTable) {
        if (tag == mimeTag) {
            return ext;
        }
    }
    return "";
}

// ASCII letters, digits and the characters "!#$&^_.+-".
bool isTokenChar(char c) {
    return isAsciiAlnum(c) || std::string_view("!#$&^_.+-").find(c) != std::string_view::npos;
}

// "type/subtype" of two tokens, else application/octet-stream.
std::pair<std::string, std::string> splitMimeTag(std::string_view tag) {
    // "Image/PNG" gives {"image", "png"}. "text/", "/plain" and "text/plain; charset=x" (the ';'
    // and the space are not token characters) all give application/octet-stream.
    const size_t slash = tag.find('/');
    if (slash != std::string_view::npos && slash > 0 && slash + 1 < tag.size()) {
        const std::string_view type = tag.substr(0, slash);
        const std::string_view sub = tag.substr(slash + 1);
        if (std::all_of(type.begin(), type.end(), isTokenChar) && std::all_of(sub.begin(), sub.end(), isTokenChar)) {
            return {lower(std::string(type)), lower(std::string(sub))};
        }
    }
    return {"application", "octet-stream"};
}

// DEFAULT encoding marks the bytes as raw content, not yet transfer-encoded; the caller chooses
// the encoding afterwards.
void setContent(GMimePart* part, std::string_view bytes) {
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GPtr<GMimeDataWrapper> wrapper(g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, wrapper.get());
}

// A text body from bytes: UTF-8 is labelled so; anything else is kept byte for byte as Latin-1,
// so nothing the phone sent is lost.
GMimeObject* textPart(const char* subtype, const std::string& bytes) {
    // The charset follows the bytes. GMime picks a transfer encoding that fits 7-bit, so a
    // non-ASCII body gets encoded rather than sent as raw 8-bit. The caller owns the returned
    // reference.
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(subtype);
    setContent(GMIME_PART(part), bytes);
    g_mime_text_part_set_charset(part, platform::IsValidUtf8(bytes) ? "utf-8" : "iso-8859-1");
    g_mime_part_set_content_encoding(
        GMIME_PART(part), g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
    return GMIME_OBJECT(part);
}

// A forwarded message travels as a message/rfc822 part holding the message itself (RFC 2046
// allows no base64 there); null when the bytes are no message, which then go as an ordinary
// attachment of type application/octet-stream.
GMimeObject* messagePart(const OutgoingAttachment& a) {
    // The parser works on a memory stream over the attachment bytes, and `inner` drops this
    // function's reference on return.
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(a.data.data(), a.data.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> inner(g_mime_parser_construct_message(parser.get(), parserOptions()));
    if (!inner) {
        return nullptr;
    }
    GMimeMessagePart* part = g_mime_message_part_new_with_message("rfc822", inner.get());
    return GMIME_OBJECT(part);
}

// An attachment part; `related` makes it an inline part of a multipart/related body (the HTML
// refers to it by its Content-ID), else it is an attachment to be saved.
GMimeObject* attachmentPart(const OutgoingAttachment& a, size_t index, bool related) {
    // The name is derived from the tag before any fallback. An unnamed message/rfc822 attachment
    // at index 0 whose bytes do not parse is sent as application/octet-stream named
    // "attachment-1.eml". A Content-ID is set only on the ordinary path, and that content is
    // always base64.
    auto [type, subtype] = splitMimeTag(a.mimeTag);
    const std::string name = SafeAttachmentName(a.fileName, index, type + "/" + subtype);
    if (type == "message" && subtype == "rfc822") {
        if (GMimeObject* part = messagePart(a)) {
            g_mime_object_set_disposition(part, related ? "inline" : "attachment");
            g_mime_object_set_content_disposition_parameter(part, "filename", name.c_str());
            return part;
        }
        type = "application";
        subtype = "octet-stream";
    }
    GMimePart* part = g_mime_part_new_with_type(type.c_str(), subtype.c_str());
    setContent(part, a.data);
    g_mime_object_set_disposition(GMIME_OBJECT(part), related ? "inline" : "attachment");
    g_mime_part_set_filename(part, name.c_str());
    const std::string cid = stripAngles(a.contentId.c_str());
    if (!cid.empty()) {
        g_mime_part_set_content_id(part, cid.c_str());
    }
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return GMIME_OBJECT(part);
}

// True when the HTML body refers to the part with Content-ID `cid` ("cid:" URLs, RFC 2392).
bool htmlRefersTo(const std::optional<std::string>& html, const std::string& cid) {
    // Each occurrence of "cid:<id>" is checked. With cid "img1", "cid:img1\"" matches but
    // "cid:img12" does not. Searching again from at+1 also finds overlapping occurrences.
    if (!html || cid.empty()) {
        return false;
    }
    const std::string url = "cid:" + cid;
    for (size_t at = html->find(url); at != std::string::npos; at = html->find(url, at + 1)) {
        const size_t end = at + url.size();
        // The reference ends where the URL does: a quote, a space, ')' or '>' (not a longer id).
        if (end == html->size() || std::string_view("\"' )>").find((*html)[end]) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// Adds `part` to `multipart` and drops our reference.
void adopt(GMimeMultipart* multipart, GMimeObject* part) {
    // The multipart keeps its own reference to `part`.
    g_mime_multipart_add(multipart, part);
    g_object_unref(part);
}

// The display name to write beside `address`: none when it only repeats the address (a mailbox
// listed without a name gets its address as display name in the store's tables, and writing it
// back would turn "a@example.org" into "\"a@example.org\" <a@example.org>").
std::string displayName(const std::string& name, const std::string& address) {
    std::string trimmed = oneLine(name);
    if (trimmed.size() >= 2 && trimmed.front() == '<' && trimmed.back() == '>') {
        trimmed = trimmed.substr(1, trimmed.size() - 2);
    }
    return lower(trimmed) == lower(oneLine(address)) ? std::string() : oneLine(name);
}

// Whole seconds only; the sub-second part of `time` is not carried into the date.
GDate utcDate(FileTime time) {
    return GDate(g_date_time_new_from_unix_utc(UnixFromFileTime(time)));
}

// Atomic, so parses on any thread are counted.
std::atomic<uint64_t> g_parseCount{0};

}  // namespace

uint64_t StoredMessageParseCount() {
    return g_parseCount.load();
}

void ParseStoredMessage(std::string_view bytes, Envelope& envelope, MessageContent* content) {
    // Counted before parsing, so bytes that fail to parse count too.
    ++g_parseCount;
    // Both outputs are reset first, so unparseable bytes leave an empty envelope and content, and
    // no error is reported.
    envelope = Envelope{};
    if (content) {
        *content = MessageContent{};
    }
    GMimeParserOptions* options = parserOptions();
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
    if (!message) {
        return;
    }
    if (const char* subject = g_mime_message_get_subject(message.get())) {
        envelope.hasSubject = true;
        envelope.subject = oneLine(toUtf8Text(subject));
    }
    // Only the first From mailbox is kept, with groups flattened.
    std::vector<RecipientInfo> from;
    collectMailboxes(g_mime_message_get_from(message.get()), MAPI_ORIG, from);
    if (!from.empty()) {
        envelope.hasFrom = true;
        envelope.fromName = std::move(from.front().name);
        envelope.fromAddress = std::move(from.front().address);
    }
    envelope.messageId = stripAngles(g_mime_message_get_message_id(message.get()));
    envelope.submitTime = fromDate(g_mime_message_get_date(message.get()));
    // The time is taken from the text after the last ';'. Without a ';', receivedTime stays 0.
    if (const char* received = g_mime_object_get_header(GMIME_OBJECT(message.get()), "Received")) {
        // received = "Received:" *received-token ";" date-time: the date follows the last ";".
        const char* semicolon = std::strrchr(received, ';');
        if (semicolon) {
            GDate date(g_mime_utils_header_decode_date(semicolon + 1));
            envelope.receivedTime = fromDate(date.get());
        }
    }
    // Recipients keep header order: To first, then Cc, then Bcc.
    collectMailboxes(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_TO), MAPI_TO, envelope.recipients);
    collectMailboxes(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_CC), MAPI_CC, envelope.recipients);
    collectMailboxes(g_mime_message_get_addresses(message.get(), GMIME_ADDRESS_TYPE_BCC), MAPI_BCC,
                     envelope.recipients);
    walk(g_mime_message_get_mime_part(message.get()), 0, envelope, content);
}

std::string BuildMessage(const OutgoingMessage& m, std::string_view uniqueHint) {
    parserOptions();  // initialises GMime
    GPtr<GMimeMessage> message(g_mime_message_new(FALSE));
    GMimeObject* top = GMIME_OBJECT(message.get());
    // The From header is written when either the address or the name is non-empty.
    if (!m.fromAddress.empty() || !m.fromName.empty()) {
        const std::string name = displayName(m.fromName, m.fromAddress);
        g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, name.empty() ? nullptr : name.c_str(),
                                   oneLine(m.fromAddress).c_str());
    }
    // Only MAPI_TO, MAPI_CC and MAPI_BCC rows are written, and rows without an address are
    // skipped.
    for (const RecipientInfo& r : m.recipients) {
        GMimeAddressType type = GMIME_ADDRESS_TYPE_TO;
        if (r.type == MAPI_CC) {
            type = GMIME_ADDRESS_TYPE_CC;
        } else if (r.type == MAPI_BCC) {
            type = GMIME_ADDRESS_TYPE_BCC;
        } else if (r.type != MAPI_TO) {
            continue;  // the originator row is the From header, not a recipient
        }
        if (r.address.empty()) {
            continue;
        }
        const std::string name = displayName(r.name, r.address);
        g_mime_message_add_mailbox(message.get(), type, name.empty() ? nullptr : name.c_str(),
                                   oneLine(r.address).c_str());
    }
    if (m.subject) {
        g_mime_message_set_subject(message.get(), oneLine(*m.subject).c_str(), "utf-8");
    }
    // A submitTime of 0 means now.
    const FileTime submit = m.submitTime ? m.submitTime : FileTimeFromTimePoint(std::chrono::system_clock::now());
    GDate date = utcDate(submit);
    g_mime_message_set_date(message.get(), date.get());
    std::string messageId = stripAngles(m.messageId.c_str());
    if (messageId.empty()) {
        std::string local;
        for (char c : uniqueHint) {
            local += isTokenChar(c) && c != '&' ? c : '_';
        }
        messageId = (local.empty() ? std::string("message") : local) + "@zelwork.invalid";
    }
    g_mime_message_set_message_id(message.get(), messageId.c_str());
    // This header carries the delivery time; ParseStoredMessage reads it back as receivedTime from
    // the date after the ';'.
    if (m.deliveryTime) {
        GDate delivered = utcDate(m.deliveryTime);
        GChars text(g_mime_utils_header_format_date(delivered.get()));
        const std::string value = std::string("by zelwork (local store); ") + text.get();
        g_mime_object_prepend_header(top, "Received", value.c_str(), nullptr);
    }

    // The body as a mail client composes it: the non-empty plain and HTML bodies (an empty one
    // would show as a blank alternative), in multipart/alternative when both are there; the
    // parts the HTML refers to by Content-ID beside it in multipart/related; every other
    // attachment beside that in multipart/mixed.
    std::vector<GMimeObject*> bodies;
    if (m.plain && !m.plain->empty()) {
        bodies.push_back(textPart("plain", *m.plain));
    }
    if (m.html && !m.html->empty()) {
        bodies.push_back(textPart("html", *m.html));
    }
    // With no body and no attachment, an empty text/plain part still gives the message a body.
    if (bodies.empty() && m.attachments.empty()) {
        bodies.push_back(textPart("plain", std::string()));
    }
    // `body` stays null when there is no text body but there are attachments.
    GMimeObject* body = nullptr;
    if (bodies.size() == 1) {
        body = bodies.front();
    } else if (bodies.size() == 2) {
        GMimeMultipart* alternative = g_mime_multipart_new_with_subtype("alternative");
        for (GMimeObject* b : bodies) {
            adopt(alternative, b);
        }
        body = GMIME_OBJECT(alternative);
    }
    std::vector<size_t> related;
    std::vector<size_t> ordinary;
    for (size_t i = 0; i < m.attachments.size(); ++i) {
        // A part goes inline only when the HTML names its Content-ID. Since that needs non-empty
        // HTML, an HTML body always exists whenever `related` is non-empty.
        const bool inlined = body != nullptr && htmlRefersTo(m.html, stripAngles(m.attachments[i].contentId.c_str()));
        (inlined ? related : ordinary).push_back(i);
    }
    // When there is a single body, it is the HTML one, hence the text/html root type.
    if (!related.empty()) {
        GMimeMultipart* container = g_mime_multipart_new_with_subtype("related");
        // The root part is the HTML (or the alternative holding it).
        g_mime_object_set_content_type_parameter(GMIME_OBJECT(container), "type",
                                                 bodies.size() == 2 ? "multipart/alternative" : "text/html");
        adopt(container, body);
        for (size_t i : related) {
            adopt(container, attachmentPart(m.attachments[i], i, true));
        }
        body = GMIME_OBJECT(container);
    }
    // `root` is never null. A null body implies attachments, and all of them are then ordinary, so
    // multipart/mixed is built.
    GMimeObject* root = body;
    if (!ordinary.empty()) {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        if (body) {
            adopt(mixed, body);
        }
        for (size_t i : ordinary) {
            adopt(mixed, attachmentPart(m.attachments[i], i, false));
        }
        root = GMIME_OBJECT(mixed);
    }
    g_mime_message_set_mime_part(message.get(), root);
    // The message holds its own reference to the root; this drops the one created here.
    g_object_unref(root);

    // Lines end in a bare LF rather than CRLF.
    GMimeFormatOptions* format = g_mime_format_options_new();
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_UNIX);
    GPtr<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(top, format, out.get());
    g_mime_format_options_free(format);
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

std::string SafeAttachmentName(std::string_view raw, size_t index, std::string_view mimeTag) {
    std::string name = platform::RepairUtf8(raw);
    const size_t cut = name.find_last_of("/\\");
    if (cut != std::string::npos) {
        name = name.substr(cut + 1);
    }
    std::string clean;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above are kept, so multi-byte UTF-8 characters survive.
        if (u >= 0x20 && u != 0x7F) {
            clean += c;
        }
    }
    // Leading and trailing spaces and dots make names that some file systems and tools refuse.
    const size_t first = clean.find_first_not_of(" .");
    const size_t last = clean.find_last_not_of(" ");
    clean = first == std::string::npos ? std::string() : clean.substr(first, last - first + 1);
    // For a 300-byte name ending ".pdf", the extension is within 16 bytes of the end, so the first
    // 196 bytes are kept and ".pdf" appended, giving 200 bytes.
    if (clean.size() > kMaxNameBytes) {
        const size_t dot = clean.rfind('.');
        std::string ext = (dot != std::string::npos && clean.size() - dot <= 16) ? clean.substr(dot) : std::string();
        size_t keep = kMaxNameBytes - ext.size();
        // If the cut would fall on a UTF-8 continuation byte, it moves back to just before that
        // character's lead byte.
        while (keep > 0 && (static_cast<unsigned char>(clean[keep]) & 0xC0) == 0x80) {
            --keep;  // never split a UTF-8 sequence
        }
        clean = clean.substr(0, keep) + ext;
    }
    if (clean.empty()) {
        // Numbered from 1: index 2 with "image/png" gives "attachment-3.png".
        clean = "attachment-" + std::to_string(index + 1) + extensionFor(mimeTag);
    }
    return clean;
}

}  // namespace mapi::detail

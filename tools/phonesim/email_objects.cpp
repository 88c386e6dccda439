/*
 * Builds and reads the phone's two XML objects: an e-mail (flags, dates and the message in base64)
 * and a folder (its name). Encoding joins escaped elements by hand in a fixed order. Decoding runs
 * a callback-driven XML parser over an ObjectReader, which records the root element's name, the
 * text of each direct child of the root and the enc attribute of emailitem. The decode functions
 * then pick the values they need by name. Missing elements read as empty text, while malformed
 * XML, a wrong root or missing content give an error status.
 */
#include "tools/phonesim/email_objects.h"

#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/common/utility.h"
#include "platform/common/xml_parser.h"
#include "platform/text/xml_escape.h"

namespace phonesim {

namespace {

// Elements nested deeper than this end the parse: nothing the objects carry needs more.
constexpr size_t kMaxDepth = 32;

// Only the text is escaped, not the name, so callers pass literal names; element("read", "TRUE")
// gives "<read>TRUE</read>".
std::string element(const char* name, const std::string& text) {
    return std::string("<") + name + ">" + EscapeXml(text) + "</" + name + ">";
}

// The spelling the encoder writes for a flag, which isTrue reads back as set.
const char* boolText(bool value) {
    return value ? "TRUE" : "FALSE";
}

// Drops whitespace anywhere in the text and upper-cases the rest, so " true\n", "True" and "1" all
// count as set, while an empty or missing value counts as clear.
bool isTrue(const std::string& text) {
    std::string t;
    for (char c : text) {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return t == "TRUE" || t == "1";
}

// Puts a CR before each LF that lacks one, so mixed line ends come out as CR LF: "a\nb\r\nc"
// becomes "a\r\nb\r\nc". The reserve allows for about one added CR per 32 bytes.
std::string crlfLines(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            out += '\r';
        }
        out += text[i];
    }
    return out;
}

std::string base64(const std::string& bytes) {
    // Sizes the buffer from the library's length estimate plus 4 bytes of slack, then trims it to
    // the count Base64Encode returns.
    std::string out(CUtility::Base64EncodeGetRequiredLength(bytes.size()) + 4, '\0');
    size_t consumed = bytes.size();
    size_t total = 0;
    const size_t n = CUtility::Base64Encode(out.data(), out.size(), reinterpret_cast<const uint8_t*>(bytes.data()),
                                            &consumed, &total, 1, nullptr, Base64Lines::kMime);
    out.resize(n);
    return out;
}

// Collects the text of the elements of a flat object document (root + one level, plus the
// attribute "enc" of emailitem).
struct ObjectReader {
    // A stack of the open elements: its size is the current depth, and the root sits at index 0.
    std::vector<std::string> open;  // names of the open elements
    // The first element opened at depth zero; a later top-level element does not replace it.
    std::string root;
    std::map<std::string, std::string> values;  // child element of the root -> text
    std::string enc;
    // The name of the most recent attribute, matched with the value reported after it.
    std::string lastAttribute;
    bool sawContent = false;

    // The parser callback, with the reader as user data. The data is not taken as NUL-terminated
    // but copied by length, and a null or empty chunk becomes empty text.
    static int callback(void* user, XmlCallback_t kind, const char* data, int length) {
        auto* self = static_cast<ObjectReader*>(user);
        const std::string text = data != nullptr && length > 0 ? std::string(data, static_cast<size_t>(length)) : "";
        switch (kind) {
            case XML_CB_ELEMENT_START:
                // With 32 elements open, the 33rd is refused by returning a syntax error code
                // instead of 0.
                if (self->open.size() >= kMaxDepth) {
                    return XML_PARSER_ERR_SYNTAX;
                }
                if (self->open.empty() && self->root.empty()) {
                    self->root = text;
                }
                self->open.push_back(text);
                break;
            case XML_CB_ELEMENT_END:
                if (!self->open.empty()) {
                    self->open.pop_back();
                }
                break;
            case XML_CB_ATTRIBUTE_NAME:
                self->lastAttribute = text;
                break;
            case XML_CB_ATTRIBUTE_VALUE:
                // Only enc on an emailitem directly under the root counts. This relies on the
                // element's start being reported before its attributes, so that emailitem is
                // already on the stack at depth 2.
                if (self->open.size() == 2 && self->open[1] == "emailitem" && self->lastAttribute == "enc") {
                    self->enc = text;
                }
                break;
            case XML_CB_CDATA:
            case XML_CB_CHARACTER_DATA:
                // Only the root's direct children carry values; text of the same element that
                // arrives in pieces (text and CDATA mixed) is joined.
                if (self->open.size() == 2) {
                    self->values[self->open[1]] += text;
                }
                break;
        }
        return 0;
    }
};

platform::Status readObject(std::string_view bytes, ObjectReader& reader) {
    // The parser takes an int length, so larger inputs are refused before the cast.
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) {
        return platform::Status::Error("object too large");
    }
    // XmlParser_Clear is the deleter, so the parser is freed on every return path.
    std::unique_ptr<XmlParser, void (*)(XmlParser*)> parser(XmlParser_Create(), XmlParser_Clear);
    if (!parser) {
        return platform::Status::Error("no XML parser");
    }
    XmlParser_SetUserData(parser.get(), &reader);
    XmlParser_SetCallback(parser.get(), &ObjectReader::callback);
    const int result = XmlParser_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()));
    // Any nonzero parser result becomes an error that carries the numeric code.
    if (result != 0) {
        return platform::Status::Error("malformed object XML (" + std::to_string(result) + ")");
    }
    return platform::Status::Ok();
}

}  // namespace

std::string EscapeXml(std::string_view text) {
    return platform::text::XmlEscaped(text);
}

// Every flag is always written, but each date only when it is non-empty. The message always goes
// as base64 with enc='base64', which is the branch of DecodeEmailObject that keeps the bytes, CR
// LF included, unchanged.
std::string EncodeEmailObject(const std::string& mime, const MessageFlags& flags) {
    std::string out = "<Email>";
    if (!flags.created.empty()) {
        out += element("created", flags.created);
    }
    out += element("deleted", boolText(flags.deleted));
    out += element("flagged", boolText(flags.flagged));
    out += element("forwarded", boolText(flags.forwarded));
    if (!flags.modified.empty()) {
        out += element("modified", flags.modified);
    }
    out += element("read", boolText(flags.read));
    if (!flags.received.empty()) {
        out += element("received", flags.received);
    }
    out += element("replied", boolText(flags.replied));
    out += "<emailitem enc='base64'>" + base64(mime) + "</emailitem></Email>";
    return out;
}

platform::Status DecodeEmailObject(std::string_view bytes, EmailObject* out) {
    ObjectReader reader;
    if (platform::Status s = readObject(bytes, reader); !s) {
        return s;
    }
    if (reader.root != "Email") {
        return platform::Status::Error("not an e-mail object");
    }
    EmailObject object;
    // A missing element gives an empty string: isTrue reads it as clear, and a date stays empty.
    auto value = [&](const char* name) {
        auto it = reader.values.find(name);
        return it == reader.values.end() ? std::string() : it->second;
    };
    object.flags.read = isTrue(value("read"));
    object.flags.forwarded = isTrue(value("forwarded"));
    object.flags.replied = isTrue(value("replied"));
    object.flags.deleted = isTrue(value("deleted"));
    object.flags.flagged = isTrue(value("flagged"));
    object.flags.received = value("received");
    object.flags.created = value("created");
    object.flags.modified = value("modified");
    const std::string content = value("emailitem");
    if (reader.enc == "base64") {
        // Base64 output is never longer than its text, so the content's length is enough room; the
        // buffer is then cut to the count decoded.
        std::string decoded(content.size(), '\0');
        size_t textLength = content.size();
        const size_t n = CUtility::Base64Decode(reinterpret_cast<uint8_t*>(decoded.data()), decoded.size(),
                                                content.data(), &textLength);
        decoded.resize(n);
        object.mime = std::move(decoded);
    } else if (reader.enc == "quoted-printable") {
        // One byte more than the input as room. room goes in as the capacity and is used
        // afterwards as the decoded length; a zero return from QPDecode2 is taken as failure.
        std::string decoded(content.size() + 1, '\0');
        size_t room = decoded.size();
        if (CUtility::QPDecode2(content.data(), content.size(), reinterpret_cast<uint8_t*>(decoded.data()), &room) ==
            0) {
            return platform::Status::Error("bad quoted-printable content");
        }
        decoded.resize(room);
        object.mime = std::move(decoded);
    } else {
        // Any other enc value, or none at all, takes the element text as it stands.
        object.mime = content;
    }
    if (reader.enc != "base64") {
        // XML parsing turns every CR LF of the text into LF; a message line ends in CR LF.
        object.mime = crlfLines(object.mime);
    }
    // Content that decodes to nothing is refused, whatever the encoding.
    if (object.mime.empty()) {
        return platform::Status::Error("e-mail object without content");
    }
    *out = std::move(object);
    return platform::Status::Ok();
}

std::string EncodeFolderObject(const std::string& name) {
    // The element is spelled "name" in lower case, the same key DecodeFolderObject looks up.
    return "<Folder>" + element("name", name) + "</Folder>";
}

platform::Status DecodeFolderObject(std::string_view bytes, std::string* name) {
    ObjectReader reader;
    if (platform::Status s = readObject(bytes, reader); !s) {
        return s;
    }
    if (reader.root != "Folder") {
        return platform::Status::Error("not a folder object");
    }
    auto it = reader.values.find("name");
    // An empty name counts as missing.
    if (it == reader.values.end() || it->second.empty()) {
        return platform::Status::Error("folder object without a name");
    }
    *name = it->second;
    return platform::Status::Ok();
}

}  // namespace phonesim

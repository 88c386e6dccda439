// GMime, an independent MIME implementation, must read every file our writer produces into the
// same headers, bodies and attachments as we meant to write (and as our reader finds).
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mailstore/mime/mime_body.h"
#include "mailstore/mime/mime_message.h"
#include "mailstore/mime/tests/sample_messages.h"
#include "platform/win/testing/scoped_root.h"

namespace {

namespace fs = std::filesystem;

// One leaf part as both parsers see it: content type, file name, content identifier and decoded
// bytes. The defaulted equality compares all four members, so vectors of leaves compare element by
// element.
struct Leaf {
    std::string type;
    std::string fileName;
    std::string contentId;
    std::string data;

    bool operator==(const Leaf&) const = default;
};

// Lets gtest print a mismatch with the data's size rather than the raw bytes, which can be binary.
std::ostream& operator<<(std::ostream& os, const Leaf& l) {
    return os << "{" << l.type << ", name=" << l.fileName << ", cid=" << l.contentId << ", " << l.data.size()
              << " bytes}";
}

// What GMime read from a message. date stays 0 when GMime returns no date.
struct PeerMessage {
    std::string subject;
    std::vector<MIMEAddress> from, to, cc;
    long long date = 0;
    std::vector<Leaf> leaves;
};

// Converts a GMime address list. A null list gives an empty vector and a missing name gives an
// empty name. An entry that is not a mailbox (a group) keeps only its name.
std::vector<MIMEAddress> addresses(InternetAddressList* list) {
    std::vector<MIMEAddress> out;
    for (int i = 0; list != nullptr && i < internet_address_list_length(list); ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        MIMEAddress a;
        if (const char* name = internet_address_get_name(ia)) {
            a.name = name;
        }
        if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
            a.address = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
        }
        out.push_back(a);
    }
    return out;
}

// Callback for g_mime_message_foreach that records leaf parts (GMimePart) only. Containers are
// skipped because their children are visited on their own.
void collectLeaf(GMimeObject* /*parent*/, GMimeObject* part, gpointer userData) {
    if (!GMIME_IS_PART(part)) {
        return;
    }
    auto* leaves = static_cast<std::vector<Leaf>*>(userData);
    Leaf leaf;
    // The type string is a newly allocated copy, so it is freed right after being copied into the
    // leaf.
    char* type = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(part));
    leaf.type = type;
    g_free(type);
    if (const char* name = g_mime_part_get_filename(GMIME_PART(part))) {
        leaf.fileName = name;
    }
    if (const char* cid = g_mime_object_get_content_id(part)) {
        leaf.contentId = cid;
    }
    if (GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part))) {
        // Writing through the data wrapper undoes the transfer encoding, so `data` holds the
        // decoded bytes. The memory stream owns the byte array, so the bytes are copied before the
        // unref.
        GMimeStream* out = g_mime_stream_mem_new();
        g_mime_data_wrapper_write_to_stream(content, out);
        GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
        leaf.data.assign(reinterpret_cast<const char*>(bytes->data), bytes->len);
        g_object_unref(out);
    }
    leaves->push_back(std::move(leaf));
}

PeerMessage parseWithGMime(const std::string& text) {
    // g_mime_init runs once per process, because a function-local static's initialiser runs on the
    // first call only.
    static const bool initialised = [] {
        g_mime_init();
        return true;
    }();
    (void)initialised;
    PeerMessage out;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    // A parse failure is recorded and an empty result returned, so the caller's comparisons fail
    // without touching a null message.
    if (message == nullptr) {
        ADD_FAILURE() << "GMime could not parse:\n" << text;
        return out;
    }
    if (const char* subject = g_mime_message_get_subject(message)) {
        out.subject = subject;
    }
    out.from = addresses(g_mime_message_get_from(message));
    out.to = addresses(g_mime_message_get_to(message));
    out.cc = addresses(g_mime_message_get_cc(message));
    if (GDateTime* date = g_mime_message_get_date(message)) {
        out.date = g_date_time_to_unix(date);
    }
    // Leaves are collected depth-first, in document order, matching how our reader flattens nested
    // multiparts.
    g_mime_message_foreach(message, collectLeaf, &out.leaves);
    g_object_unref(message);
    return out;
}

// What the writer means to produce for `body`, leaf by leaf.
std::vector<Leaf> expectedLeaves(const MIMEBody& body) {
    std::vector<Leaf> out;
    // With no attachments and at most one non-empty body, the writer makes a single-part message.
    // It holds the HTML body when there is one and the plain body otherwise, so a message with no
    // bodies at all gives one empty text/plain leaf.
    if (body.m_attachments.empty() && (body.m_htmlBody.empty() || body.m_plainBody.empty())) {
        if (body.m_htmlBody.empty()) {
            out.push_back({"text/plain", "", "", body.m_plainBody.bytes()});
        } else {
            out.push_back({"text/html", "", "", body.m_htmlBody.bytes()});
        }
        return out;
    }
    // Empty bodies are left out of the alternative container (the plain one stays when both are).
    if (!body.m_plainBody.empty() || body.m_htmlBody.empty()) {
        out.push_back({"text/plain", "", "", body.m_plainBody.bytes()});
    }
    // The empty line written after the quoted-printable text is a hard line break of the part
    // (our samples' HTML has no line ends of its own).
    if (!body.m_htmlBody.empty()) {
        out.push_back({"text/html", "", "", body.m_htmlBody.bytes() + "\r\n"});
    }
    // EXPECT_TRUE records a failed read, but the leaf is still added, so the comparison also
    // reports the mismatch.
    auto data = [](const MIMEAttachment& a) {
        std::string bytes;
        EXPECT_TRUE(platform::ReadWholeFile(a.savedPath, bytes));
        return bytes;
    };
    // Inline attachments (those with a content identifier) come before ordinary ones in the
    // expected order, whatever their order in m_attachments.
    for (const MIMEAttachment& a : body.m_attachments) {
        if (!a.contentId.empty()) {
            out.push_back({a.mimeType, a.fileName, a.contentId, data(a)});
        }
    }
    for (const MIMEAttachment& a : body.m_attachments) {
        if (a.contentId.empty()) {
            out.push_back({a.mimeType, a.fileName, "", data(a)});
        }
    }
    return out;
}

TEST(GMimePeer, ReadsEveryMessageWeWrite) {
    platform::testing::ScopedZelRoot root;
    struct Case {
        const char* name;
        // Each case builds its body in the given folder. Captureless lambdas convert to this
        // function pointer type.
        MIMEBody (*make)(const fs::path&);
    };
    const Case cases[] = {
        {"plain only", [](const fs::path&) { return mimetest::plainOnly(); }},
        {"attachment", mimetest::withAttachment},
        {"inline only", mimetest::inlineOnly},
        {"everything", mimetest::everything},
        {"html only",
         [](const fs::path&) {
             MIMEBody b = mimetest::addressed();
             b.m_htmlBody.assign("<p>only</p>");
             return b;
         }},
        {"html and attachment, no plain",
         [](const fs::path& folder) {
             MIMEBody b = mimetest::addressed();
             b.m_htmlBody.assign("<p>h</p>");
             b.m_attachments.push_back({"a.txt", mimetest::saveData(folder, "a.txt", "attached\n"), "text/plain", ""});
             return b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIMEBody body = c.make(root.path());
        // This must run before WriteToFile, which deletes the attachments' saved data files that
        // expectedLeaves reads.
        const std::vector<Leaf> expected = expectedLeaves(body);
        const fs::path eml = root.path() / "peer.eml";
        ASSERT_TRUE(body.WriteToFile(eml));
        std::string text;
        ASSERT_TRUE(platform::ReadWholeFile(eml, text));

        const PeerMessage peer = parseWithGMime(text);
        EXPECT_EQ(peer.subject, body.m_strSubject);
        EXPECT_EQ(peer.from, std::vector<MIMEAddress>{body.m_from});
        EXPECT_EQ(peer.to, body.m_to);
        EXPECT_EQ(peer.cc, body.m_cc);
        // The date is compared as Unix seconds, so the written zone offset must be right for the
        // instant to match.
        EXPECT_EQ(peer.date, 1167875656) << "Thu, 04 Jan 2007 10:54:16 +0900";
        EXPECT_EQ(peer.leaves, expected);

        // Our reader agrees with the peer, leaf for leaf.
        const std::optional<MimeMessage> ours = MimeMessage::Parse(text);
        ASSERT_TRUE(ours.has_value());
        std::vector<Leaf> ourLeaves;
        // m_strName is compared with GMime's file name for every leaf, so the two must agree for
        // written attachments.
        for (const CEmailContent& part : ours->parts()) {
            ourLeaves.push_back({part.m_strContentType, part.m_strName, part.m_strContentID, part.m_data});
        }
        EXPECT_EQ(ourLeaves, peer.leaves);
    }
}

}  // namespace

// What the PC stores reads right: a Maildir of hard cases (tests/data/fidelity: nested folders
// with non-ASCII names, an HTML newsletter, an inline picture in multipart/related, a forwarded
// message, 25 recipients, binary attachments, a part without a file name, a sender without a
// display name, 8-bit and quoted-printable bodies, a folded subject, no Date header) goes to an
// empty phone and from there into a second, empty Maildir; GMime reads both and they must
// show the same mail, but for what the phone is never given (recipients after the 20th). A
// flag changed on the phone must leave every byte of the PC's messages as it was.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/testing/scoped_root.h"
#include "tools/phonesim/phone_store.h"
#include "tools/zelsync/email_session.h"

namespace {

namespace fs = std::filesystem;
using phonesim::ItemKind;
using phonesim::PhoneStore;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Line ends as LF, no trailing white space: what a reader shows of a text.
std::string shown(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

struct Mailbox {
    std::string name;
    std::string address;
    bool operator==(const Mailbox&) const = default;
};

struct Part {
    std::string type;
    std::string fileName;
    std::string contentId;
    bool inlined = false;  // Content-Disposition inline, or none with a Content-ID
    std::string data;      // decoded; a forwarded message as its text
    bool operator==(const Part&) const = default;
};

// A message as a mail client shows it.
struct Seen {
    std::string subject;
    Mailbox from;
    std::vector<Mailbox> recipients;  // To, then Cc
    long long date = 0;
    std::string plain;
    std::string html;
    std::vector<Part> parts;  // everything that is not the shown body, in file order
};

std::vector<Mailbox> mailboxes(InternetAddressList* list) {
    std::vector<Mailbox> out;
    for (int i = 0; list != nullptr && i < internet_address_list_length(list); ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (!INTERNET_ADDRESS_IS_MAILBOX(a))
            continue;
        const char* name = internet_address_get_name(a);
        out.push_back({name ? name : "", internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a))});
    }
    return out;
}

std::string bytesOf(GMimeObject* object, bool decoded) {
    GMimeStream* mem = g_mime_stream_mem_new();
    if (decoded && GMIME_IS_PART(object)) {
        if (GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object)))
            g_mime_data_wrapper_write_to_stream(content, mem);
    } else {
        g_mime_object_write_to_stream(object, nullptr, mem);
    }
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem));
    std::string out(reinterpret_cast<const char*>(array->data), array->len);
    g_object_unref(mem);
    return out;
}

void collect(GMimeObject* object, Seen& seen) {
    if (GMIME_IS_MULTIPART(object)) {
        for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(object)); ++i)
            collect(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), seen);
        return;
    }
    char* typeText = g_mime_content_type_get_mime_type(g_mime_object_get_content_type(object));
    const std::string type = typeText;
    g_free(typeText);
    GMimeContentDisposition* disposition = g_mime_object_get_content_disposition(object);
    const bool attachment = disposition != nullptr && g_mime_content_disposition_is_attachment(disposition);
    if (!attachment && GMIME_IS_TEXT_PART(object) && (type == "text/plain" || type == "text/html")) {
        std::string& body = type == "text/plain" ? seen.plain : seen.html;
        if (body.empty()) {
            char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(object));
            body = shown(text ? text : "");
            g_free(text);
            return;
        }
    }
    Part part;
    part.type = type;
    const char* name = g_mime_object_get_content_disposition_parameter(object, "filename");
    if (name == nullptr)
        name = g_mime_object_get_content_type_parameter(object, "name");
    part.fileName = name ? name : "";
    const char* cid = g_mime_object_get_content_id(object);
    part.contentId = cid ? cid : "";
    part.inlined = !attachment && (disposition != nullptr || !part.contentId.empty());
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        part.data = inner ? shown(bytesOf(GMIME_OBJECT(inner), false)) : std::string();
    } else {
        part.data = bytesOf(object, true);
    }
    seen.parts.push_back(std::move(part));
}

Seen read(const std::string& text) {
    g_mime_init();
    Seen seen;
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    g_object_unref(parser);
    g_object_unref(stream);
    if (message == nullptr)
        return seen;
    if (const char* subject = g_mime_message_get_subject(message))
        seen.subject = subject;
    const auto from = mailboxes(g_mime_message_get_from(message));
    if (!from.empty())
        seen.from = from.front();
    seen.recipients = mailboxes(g_mime_message_get_to(message));
    for (const Mailbox& m : mailboxes(g_mime_message_get_cc(message)))
        seen.recipients.push_back(m);
    if (GDateTime* date = g_mime_message_get_date(message))
        seen.date = g_date_time_to_unix(date);
    collect(g_mime_message_get_mime_part(message), seen);
    g_object_unref(message);
    return seen;
}

// Maildir folder ("" = the inbox, ".Projekte", ...) → subject → message file.
using Files = std::map<std::string, std::map<std::string, fs::path>>;

Files filesOf(const fs::path& maildir) {
    Files out;
    for (const auto& entry : fs::recursive_directory_iterator(maildir)) {
        const fs::path dir = entry.path().parent_path();
        if (!entry.is_regular_file() || (dir.filename() != "cur" && dir.filename() != "new"))
            continue;
        const fs::path folder = dir.parent_path();
        const std::string name = folder == maildir ? std::string() : folder.filename().string();
        out[name][read(readFile(entry.path())).subject] = entry.path();
    }
    return out;
}

class EmailFidelity : public ::testing::Test {
protected:
    void SetUp() override {
        m_pcA = m_root.path() / "MaildirA";
        m_pcB = m_root.path() / "MaildirB";
        const fs::path corpus = fs::path(ZEL_SOURCE_DIR) / "tools/zelsync/tests/data/fidelity";
        for (const fs::path& maildir : {m_pcA, m_pcB}) {
            for (const char* sub : {"cur", "new", "tmp"})
                fs::create_directories(maildir / sub);
        }
        for (const auto& folder : fs::directory_iterator(corpus)) {
            const std::string dir = folder.path().filename() == "INBOX" ? "" : folder.path().filename().string();
            for (const char* sub : {"cur", "new", "tmp"})
                fs::create_directories(m_pcA / dir / sub);
            int n = 0;
            for (const auto& message : fs::directory_iterator(folder.path())) {
                const std::string unique = "1765000000.M" + std::to_string(++n) + "P1." + message.path().stem().string();
                fs::copy_file(message.path(), m_pcA / dir / "cur" / (unique + ":2,S"));
            }
        }
        std::unique_ptr<PhoneStore> phone;
        ASSERT_TRUE(PhoneStore::Open(m_root.path() / "phone", &phone).ok());
        ASSERT_TRUE(phone->EnsureFolderPath("Inbox", nullptr).ok());
    }

    zelsync::EmailSessionReport run(const fs::path& maildir, const std::string& device) {
        zelsync::EmailSessionOptions options;
        options.phoneDir = m_root.path() / "phone";
        options.maildir = maildir;
        options.pairings = {{"Inbox", "Inbox"}};
        options.phone.deviceId = device;
        zelsync::EmailSessionReport report = zelsync::RunEmailSession(options);
        EXPECT_TRUE(report.error.empty()) << report.error;
        EXPECT_EQ(report.syncResult, 1) << report.phone.error;
        return report;
    }

    platform::testing::ScopedZelRoot m_root;
    fs::path m_pcA;
    fs::path m_pcB;
};

TEST_F(EmailFidelity, ToThePhoneAndBackReadsTheSameInAMailClient) {
    run(m_pcA, "IMEI:350000000000001");
    // A second PC with an empty Maildir: the phone gives it everything it holds.
    run(m_pcB, "IMEI:350000000000002");

    const Files a = filesOf(m_pcA);
    const Files b = filesOf(m_pcB);
    ASSERT_EQ(a.size(), 4u);
    for (const auto& [folder, messages] : a) {
        ASSERT_EQ(b.count(folder), 1u) << "folder " << folder << " did not arrive";
        ASSERT_EQ(b.at(folder).size(), messages.size()) << folder;
        for (const auto& [subject, file] : messages) {
            SCOPED_TRACE(folder + " / " + subject);
            ASSERT_EQ(b.at(folder).count(subject), 1u);
            const std::string bText = readFile(b.at(folder).at(subject));
            const Seen was = read(readFile(file));
            const Seen now = read(bText);
            EXPECT_EQ(now.from, was.from);
            // The phone is given the first 20 recipients.
            std::vector<Mailbox> expected = was.recipients;
            expected.resize(std::min<size_t>(expected.size(), 20));
            EXPECT_EQ(now.recipients, expected);
            // Without a Date header the phone is given a fixed date.
            EXPECT_EQ(now.date, was.date != 0 ? was.date : 1167875656);
            EXPECT_EQ(now.plain, was.plain);
            EXPECT_EQ(now.html, was.html);
            ASSERT_EQ(now.parts.size(), was.parts.size()) << bText;
            for (size_t i = 0; i < was.parts.size(); ++i) {
                Part expectedPart = was.parts[i];
                if (expectedPart.fileName.empty())
                    expectedPart.fileName = now.parts[i].fileName;  // a name is made for it
                EXPECT_EQ(now.parts[i], expectedPart) << "part " << i << " of\n" << bText;
            }
            // Never an empty body beside the real one: a client preferring HTML shows it blank.
            if (was.html.empty())
                EXPECT_EQ(bText.find("text/html"), std::string::npos) << bText;
            if (was.plain.empty())
                EXPECT_EQ(bText.find("text/plain"), std::string::npos) << bText;
        }
    }
}

TEST_F(EmailFidelity, FlagsChangedOnThePhoneLeaveThePcMessagesByteForByte) {
    run(m_pcA, "IMEI:350000000000001");
    std::map<std::string, std::string> before;  // message file name without flags → bytes
    const auto snapshot = [&] {
        std::map<std::string, std::string> out;
        for (const auto& [folder, messages] : filesOf(m_pcA)) {
            for (const auto& [subject, file] : messages) {
                const std::string name = file.filename().string();
                out[folder + "/" + name.substr(0, name.find(":2,"))] = readFile(file);
            }
        }
        return out;
    };
    before = snapshot();
    ASSERT_EQ(before.size(), 12u);

    // Every message toggled on the phone, as its user would: read off, flagged, replied.
    {
        std::unique_ptr<PhoneStore> phone;
        ASSERT_TRUE(PhoneStore::Open(m_root.path() / "phone", &phone).ok());
        int toggled = 0;
        for (const phonesim::StoreItem& item : phone->Items()) {
            if (item.kind != ItemKind::kMessage)
                continue;
            std::string mime;
            ASSERT_TRUE(phone->ReadMessage(item.luid, &mime).ok());
            phonesim::MessageFlags flags = item.flags;
            flags.read = !flags.read;
            flags.flagged = true;
            flags.replied = toggled % 2 == 0;
            ASSERT_TRUE(phone->ReplaceMessage(item.luid, mime, flags).ok());
            ++toggled;
        }
        ASSERT_EQ(toggled, 12);
    }
    const zelsync::EmailSessionReport report = run(m_pcA, "IMEI:350000000000001");
    ASSERT_EQ(report.pairings.size(), 1u);
    EXPECT_EQ(report.pairings[0].toPc.done.replaced, 12);
    EXPECT_EQ(report.pairings[0].toPhone.done.replaced, 0) << "the change echoed back to the phone";

    EXPECT_EQ(snapshot(), before) << "a message's content was rewritten";
    int flagged = 0;
    for (const auto& [folder, messages] : filesOf(m_pcA)) {
        for (const auto& [subject, file] : messages) {
            const std::string flags = file.filename().string().substr(file.filename().string().find(":2,") + 3);
            EXPECT_NE(flags.find('S'), std::string::npos) << file;  // stored as read whatever the phone said
            flagged += flags.find('F') != std::string::npos ? 1 : 0;
        }
    }
    EXPECT_EQ(flagged, 12);
}

}  // namespace

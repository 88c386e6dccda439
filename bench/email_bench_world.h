// The world the e-mail session benchmarks start from: under a fresh private ZEL_ROOT, a Maildir
// whose Inbox holds `count` PC messages and a phone store whose Inbox holds `count` others, of
// about 5 KB each, and the options of a session between the two (Inbox paired with Inbox).
//
// Ownership: owns the private root; everything below it goes with the object.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/win/testing/scoped_root.h"
#include "tools/phonesim/phone_store.h"
#include "tools/zelsync/email_session.h"

// About 5 KB: headers and a text body.
inline std::string BenchEmailMessage(const std::string& who, int n) {
    std::string body;
    while (body.size() < 4600)
        body += "Line " + std::to_string(body.size()) + " of a message that is about five kilobytes long.\r\n";
    return "From: " + who + " <" + who + "@example.com>\r\nTo: You <you@example.net>\r\nSubject: " + who + " message " +
           std::to_string(n) +
           "\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; "
           "charset=\"utf-8\"\r\n\r\n" +
           body;
}

class EmailBenchWorld {
public:
    // False when a store cannot be made or filled.
    bool fill(int count) {
        const std::filesystem::path maildir = m_root.path() / "Maildir";
        for (const char* sub : {"cur", "new", "tmp"})
            std::filesystem::create_directories(maildir / sub);
        for (int n = 0; n < count; ++n)
            std::ofstream(maildir / "cur" / ("1700000000.M" + std::to_string(n) + "P1.bench:2,S"), std::ios::binary)
                << BenchEmailMessage("pc", n);
        std::unique_ptr<phonesim::PhoneStore> phone;
        std::string inbox;
        if (!phonesim::PhoneStore::Open(m_root.path() / "phone", &phone).ok() ||
            !phone->EnsureFolderPath("Inbox", &inbox).ok())
            return false;
        for (int n = 0; n < count; ++n) {
            if (!phone->AddMessage(inbox, BenchEmailMessage("phone", n), {}, nullptr).ok())
                return false;
        }
        return true;
    }

    zelsync::EmailSessionOptions options() const {
        zelsync::EmailSessionOptions options;
        options.phoneDir = m_root.path() / "phone";
        options.maildir = m_root.path() / "Maildir";
        options.pairings = {{"Inbox", "Inbox"}};
        return options;
    }

    const std::filesystem::path& root() const { return m_root.path(); }

private:
    platform::testing::ScopedZelRoot m_root;
};

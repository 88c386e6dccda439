// Test fixture: a temporary ZEL_ROOT whose Maildir (ZEL_ROOT/Maildir) is filled with small
// message files, and helpers to read the files back. The store shows it as
// "Top of Information Store" > "Inbox" > the Maildir++ folders.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win/testing/scoped_root.h"

namespace mailtest {

// A small RFC 5322 message; `extraHeaders` lines end in "\r\n".
inline std::string PlainMessage(const std::string& subject, const std::string& body = "Hello there.\r\n",
                                const std::string& extraHeaders = {}) {
    return "From: Alice Example <alice@example.com>\r\n"
           "To: Bob <bob@example.com>\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "Date: Thu, 04 Jan 2007 10:54:16 +0900\r\n" +
           extraHeaders +
           "MIME-Version: 1.0\r\n"
           "Content-Type: text/plain; charset=\"utf-8\"\r\n"
           "\r\n" +
           body;
}

// A message with one attachment of `attachmentBytes` bytes named `fileName`.
inline std::string MessageWithAttachment(const std::string& subject, const std::string& fileName,
                                         size_t attachmentBytes) {
    std::string data(attachmentBytes, 'x');
    return "From: Alice Example <alice@example.com>\r\n"
           "To: Bob <bob@example.com>\r\n"
           "Subject: " +
           subject +
           "\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"BOUND\"\r\n"
           "\r\n"
           "--BOUND\r\n"
           "Content-Type: text/plain; charset=\"utf-8\"\r\n"
           "\r\n"
           "See the file.\r\n"
           "--BOUND\r\n"
           "Content-Type: application/octet-stream; name=\"" +
           fileName +
           "\"\r\n"
           "Content-Disposition: attachment; filename=\"" +
           fileName +
           "\"\r\n"
           "\r\n" +
           data +
           "\r\n"
           "--BOUND--\r\n";
}

class MailFixture : public ::testing::Test {
protected:
    MailFixture() {
        if (const char* old = std::getenv("ZEL_MAILDIR"))
            m_oldMaildir = old;
        ::unsetenv("ZEL_MAILDIR");
        m_maildir = m_root.path() / "Maildir";
        std::filesystem::create_directories(m_maildir / "cur");
        std::filesystem::create_directories(m_maildir / "new");
        std::filesystem::create_directories(m_maildir / "tmp");
    }
    ~MailFixture() override {
        if (m_oldMaildir)
            ::setenv("ZEL_MAILDIR", m_oldMaildir->c_str(), 1);
    }

    // A Maildir++ folder ".A.B" (empty dir name: the Inbox).
    std::filesystem::path folderDir(const std::string& dir) const { return dir.empty() ? m_maildir : m_maildir / dir; }
    void makeFolder(const std::string& dir) {
        for (const char* sub : {"cur", "new", "tmp"})
            std::filesystem::create_directories(folderDir(dir) / sub);
    }
    // Writes a message file as another mail program would.
    void drop(const std::string& dir, const std::string& unique, const std::string& bytes,
              const std::string& flags = "S") {
        makeFolder(dir);
        std::ofstream(folderDir(dir) / "cur" / (unique + ":2," + flags), std::ios::binary) << bytes;
    }
    // Every message file of a folder (cur/ and new/), contents.
    std::vector<std::string> messagesIn(const std::string& dir) const {
        std::vector<std::string> out;
        for (const char* sub : {"cur", "new"}) {
            const auto d = folderDir(dir) / sub;
            if (!std::filesystem::is_directory(d))
                continue;
            for (const auto& e : std::filesystem::directory_iterator(d)) {
                std::ifstream in(e.path(), std::ios::binary);
                std::stringstream ss;
                ss << in.rdbuf();
                out.push_back(ss.str());
            }
        }
        return out;
    }
    std::vector<std::string> fileNamesIn(const std::string& dir, const char* sub = "cur") const {
        std::vector<std::string> out;
        const auto d = folderDir(dir) / sub;
        if (std::filesystem::is_directory(d)) {
            for (const auto& e : std::filesystem::directory_iterator(d))
                out.push_back(e.path().filename().string());
        }
        return out;
    }
    std::filesystem::path dataDir() const { return m_root.path() / "data" / "Orvane" / "Zelwork" / "EmailSync"; }

    platform::testing::ScopedZelRoot m_root;
    std::filesystem::path m_maildir;

private:
    std::optional<std::string> m_oldMaildir;
};

}  // namespace mailtest

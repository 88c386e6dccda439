// Test fixture piece: the two stores an e-mail session runs between, under a private ZEL_ROOT
// (a Maildir with its Inbox and a "Work" folder, a phone store with an Inbox), and what tests
// compare after sessions: every phone item and every PC message, each as a line of text.
//
// Ownership: owns the private root; everything below it goes with the object.
// Threads: one thread at a time.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "mailstore/mail/testing/mail_fixture.h"
#include "platform/win/testing/scoped_root.h"
#include "tools/phonesim/message_subject.h"
#include "tools/phonesim/phone_store.h"
#include "tools/zelsync/email_session.h"

namespace zelsync::testing {

class EmailWorld {
public:
    EmailWorld() : m_maildir(m_root.path() / "Maildir"), m_phoneDir(m_root.path() / "phone") {
        for (const char* dir : {"", ".Work"}) {
            for (const char* sub : {"cur", "new", "tmp"})
                std::filesystem::create_directories(m_maildir / dir / sub);
        }
        std::unique_ptr<phonesim::PhoneStore> store;
        EXPECT_TRUE(phonesim::PhoneStore::Open(m_phoneDir, &store).ok());
        EXPECT_TRUE(store->EnsureFolderPath("Inbox", nullptr).ok());
    }

    // A read PC message numbered `n` in the Maildir folder `dir` ("" the Inbox, ".Work").
    void dropOnPc(const std::string& dir, int n, const std::string& subject) {
        std::ofstream(m_maildir / dir / "cur" / ("17000000" + std::to_string(10 + n) + ".M1P1.pc:2,S"),
                      std::ios::binary)
            << mailtest::PlainMessage(subject);
    }

    void addOnPhone(const std::string& subject) {
        std::unique_ptr<phonesim::PhoneStore> store;
        ASSERT_TRUE(phonesim::PhoneStore::Open(m_phoneDir, &store).ok());
        ASSERT_TRUE(
            store->AddMessage(store->FindFolder("Inbox")->luid, mailtest::PlainMessage(subject), {}, nullptr).ok());
    }

    // An in-process session between the two, Inbox with Inbox, messages small enough that
    // several go each way.
    EmailSessionOptions options() const {
        EmailSessionOptions o;
        o.phoneDir = m_phoneDir;
        o.maildir = m_maildir;
        o.pairings = {{"Inbox", "Inbox"}};
        o.phone.maxMsgSize = 4096;
        return o;
    }

    // Every phone item: LUID, path, and for a message its subject and read flag.
    std::set<std::string> phoneSide() const {
        std::unique_ptr<phonesim::PhoneStore> store;
        EXPECT_TRUE(phonesim::PhoneStore::Open(m_phoneDir, &store).ok());
        std::set<std::string> out;
        for (const phonesim::StoreItem& item : store->Items()) {
            std::string line = item.luid + " " + item.path;
            if (item.kind == phonesim::ItemKind::kMessage) {
                std::string mime;
                EXPECT_TRUE(store->ReadMessage(item.luid, &mime).ok());
                line += " \"" + phonesim::MessageSubject(mime) + "\"" + (item.flags.read ? " read" : "");
            }
            out.insert(line);
        }
        return out;
    }

    // Every PC message: folder, subject and Maildir flags.
    std::set<std::string> pcSide() const {
        std::set<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_maildir)) {
            const std::filesystem::path dir = entry.path().parent_path();
            if (!entry.is_regular_file() || (dir.filename() != "cur" && dir.filename() != "new"))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string name = entry.path().filename().string();
            const size_t info = name.find(":2,");
            out.insert(std::filesystem::relative(dir.parent_path(), m_maildir).string() + " \"" +
                       phonesim::MessageSubject(text) + "\" " +
                       (info == std::string::npos ? "" : name.substr(info + 3)));
        }
        return out;
    }

    const std::filesystem::path& phoneDir() const { return m_phoneDir; }
    const std::filesystem::path& maildir() const { return m_maildir; }

private:
    platform::testing::ScopedZelRoot m_root;
    std::filesystem::path m_maildir;
    std::filesystem::path m_phoneDir;
};

}  // namespace zelsync::testing

// Test fixture: a session over a fresh Maildir in a temporary ZEL_ROOT, reached through a
// fault-injecting file system (m_files; it changes nothing until a test adds a fault), with
// helpers that find folders the way the mail manager does and put message files in place as
// another mail program would.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/mapi/mapi_session.h"
#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"

namespace mapi::testing {

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_maildir = m_root.path() / "Maildir";
        logOn();
    }

    void logOn() {
        ASSERT_EQ(Session::Create({{"Mailbox", m_maildir, &m_files}}, m_session), S_OK);
        std::unique_ptr<Table> stores;
        ASSERT_EQ(m_session->GetMsgStoresTable(0, stores), S_OK);
        RowSet rows;
        ASSERT_EQ(HrQueryAllRows(*stores, {PR_ENTRYID}, 0, rows), S_OK);
        ASSERT_EQ(rows.size(), 1u);
        ASSERT_EQ(
            m_session->OpenMsgStore(0, rows[0][0].asBinary(), MDB_WRITE | MAPI_BEST_ACCESS | MDB_NO_MAIL, m_store),
            S_OK);
    }

    // A new session over the same Maildir (caches written back, indexes rebuilt).
    void relogOn() {
        m_store.reset();
        ASSERT_EQ(m_session->Logoff(0, LOGOFF_ORDERLY, 0), S_OK);
        m_session.reset();
        logOn();
    }

    // The mail manager's root-path search: depth 1 compares no name, names from depth 2.
    std::string findPath(const std::string& path) {
        std::unique_ptr<Folder> root;
        EXPECT_EQ(m_store->OpenFolder("", 0, root), S_OK);
        std::string found;
        search(*root, 1, path, "", found);
        return found;
    }

    std::unique_ptr<Folder> openPath(const std::string& path) {
        const std::string id = findPath(path);
        EXPECT_FALSE(id.empty()) << path;
        std::unique_ptr<Folder> folder;
        EXPECT_EQ(m_store->OpenFolder(id, MAPI_BEST_ACCESS, folder), S_OK);
        return folder;
    }

    // Writes a message file as another program would (straight into cur/ or new/).
    std::filesystem::path drop(const std::string& dir, const std::string& fileName, const std::string& bytes,
                               const char* sub = "cur") {
        const auto folder = (dir.empty() ? m_maildir : m_maildir / dir) / sub;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / fileName, std::ios::binary) << bytes;
        return folder / fileName;
    }

    std::vector<std::string> contents(Folder& folder, PropTag column = PR_ENTRYID) {
        std::unique_ptr<Table> table;
        EXPECT_EQ(folder.GetContentsTable(0, table), S_OK);
        RowSet rows;
        EXPECT_EQ(HrQueryAllRows(*table, {column}, 0, rows), S_OK);
        std::vector<std::string> out;
        for (const Row& r : rows)
            out.push_back(r[0].asString());
        return out;
    }

    std::vector<std::string> filesIn(const std::filesystem::path& dir) {
        std::vector<std::string> out;
        if (std::filesystem::is_directory(dir)) {
            for (const auto& e : std::filesystem::directory_iterator(dir))
                out.push_back(e.path().filename().string());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string prop(MapiProp& object, PropTag tag) {
        PropValue v;
        EXPECT_EQ(HrGetOneProp(object, tag, v), S_OK) << std::hex << tag;
        return v.asString();
    }

    platform::testing::ScopedZelRoot m_root;
    platform::testing::FaultFileSystem m_files;  // outlives the session below
    std::filesystem::path m_maildir;
    std::shared_ptr<Session> m_session;
    std::unique_ptr<MsgStore> m_store;

private:
    bool search(Folder& parent, int depth, const std::string& path, const std::string& matched, std::string& found) {
        std::unique_ptr<Table> table;
        EXPECT_EQ(parent.GetHierarchyTable(0, table), S_OK);
        RowSet rows;
        EXPECT_EQ(HrQueryAllRows(*table, {PR_ENTRYID, PR_DISPLAY_NAME, PR_SUBFOLDERS, PR_FOLDER_TYPE}, 0, rows), S_OK);
        for (const Row& row : rows) {
            std::string m = matched;
            if (depth >= 2 && row[3].asLong() == static_cast<int32_t>(FOLDER_GENERIC)) {
                const std::string rest = path.substr(m.size());
                const std::string expected = rest.substr(0, rest.find('\\'));
                if (row[1].asString() == expected) {
                    m += expected;
                    if (m == path) {
                        found = row[0].asBinary();
                        return true;
                    }
                    m += "\\";
                } else {
                    m = matched;
                }
            }
            if (row[2].asBool()) {
                std::unique_ptr<Folder> child;
                EXPECT_EQ(m_store->OpenFolder(row[0].asBinary(), 0, child), S_OK);
                if (search(*child, depth + 1, path, m, found))
                    return true;
            }
        }
        return false;
    }
};

}  // namespace mapi::testing

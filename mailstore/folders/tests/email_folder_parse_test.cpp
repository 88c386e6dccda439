/*
 * Tests of EMailFolderParse through whole documents, covering tree shape, derived paths, access
 * rights, type markers, result codes and partial trees. Also tests EMailFolderTree's search, Print
 * output and depth addressing.
 */
#include "mailstore/folders/email_folder_parse.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/common/xml_parser.h"
#include "platform/win/debug_out.h"

namespace {

struct Parsed {
    uint16_t result;
    std::unique_ptr<EMailFolderTree> root;
};

Parsed parse(const std::string& doc) {
    // Seeding root with a non-null value checks that the parse resets it, since the no-tree cases
    // expect null back.
    EMailFolderTree* root = reinterpret_cast<EMailFolderTree*>(0x1);  // must be reset to null first
    const uint16_t result = EMailFolderParse(doc.data(), doc.size(), &root);
    // The unique_ptr takes ownership of whatever tree came back, partial trees included.
    return {result, std::unique_ptr<EMailFolderTree>(root)};
}

// The document mixes in an unknown Note element, an entity, and CDATA whose Name text must not
// become the folder's name.
constexpr char kPhoneFolders[] =
    "<Folder><Name>/</Name><ACL>RMD</ACL>"
    "  <Folder><Name>Inbox</Name><ACL>rm</ACL><Modified>20070104T015416Z</Modified><Received/>"
    "    <Folder><Name>Work</Name><Note>skipped</Note></Folder>"
    "  </Folder>"
    "  <Folder><Name>Outbox</Name><Sent></Sent><UnSent>yes</UnSent></Folder>"
    "  <Folder><Name>Drafts &amp; Notes</Name><ACL>xCx</ACL><![CDATA[<Name>no</Name>]]></Folder>"
    "</Folder>";

TEST(EMailFolderParse, BuildsTheTreeWithPaths) {
    Parsed p = parse(kPhoneFolders);
    ASSERT_EQ(p.result, 0);
    ASSERT_NE(p.root, nullptr);
    const EMailFolderTree& root = *p.root;
    EXPECT_EQ(root.m_folder.name, "/");
    EXPECT_EQ(root.m_folder.path, "");
    // "RMD" sets some bits, while the lower-case "rm" on Inbox sets none.
    EXPECT_EQ(root.m_folder.ACL, 0x0B);
    ASSERT_EQ(root.m_children.size(), 3u);

    const EMailFolder& inbox = root.m_children[0]->m_folder;
    EXPECT_EQ(inbox.path, "/Inbox");
    EXPECT_EQ(inbox.ACL, 0) << "letters are case-sensitive";
    EXPECT_EQ(inbox.modified, "20070104T015416Z");
    EXPECT_EQ(inbox.type, EMFOLDER_TYPE_RECEIVED) << "an empty marker counts";
    ASSERT_EQ(root.m_children[0]->m_children.size(), 1u);
    const EMailFolder& work = root.m_children[0]->m_children[0]->m_folder;
    // Each path is built from the ancestors' names: Work's path is "/Inbox/Work".
    EXPECT_EQ(work.path, "/Inbox/Work");
    EXPECT_EQ(work.name, "Work") << "text inside an unknown element is skipped";

    EXPECT_EQ(root.m_children[1]->m_folder.type, EMFOLDER_TYPE_SENT | EMFOLDER_TYPE_UNSENT);
    const EMailFolder& drafts = root.m_children[2]->m_folder;
    EXPECT_EQ(drafts.name, "Drafts & Notes");
    EXPECT_EQ(drafts.ACL, EMFOLDER_ACL_C);

    EXPECT_EQ(root.FindPath("", 0), 1);
    EXPECT_EQ(root.FindPath("/Inbox", EMFOLDER_TYPE_RECEIVED), 1);
    EXPECT_EQ(root.FindPath("/Inbox", 0), 0) << "the type must match exactly";
    EXPECT_EQ(root.FindPath("/Inbox/Work", 0), 1);
    EXPECT_EQ(root.FindPath("/inbox/work", 0), 0);

    EMailFolderList list;
    EXPECT_EQ(root.FindDefaultEMFolder(list, EMFOLDER_TYPE_UNSENT | EMFOLDER_TYPE_RECEIVED, 0), 1);
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.GetAt(0).path, "/Inbox") << "pre-order: the first match";
    // The failed search leaves the list at the one entry appended before.
    EXPECT_EQ(root.FindDefaultEMFolder(list, 0x08, 0), 0);
    EXPECT_EQ(list.GetCount(), 1u);
}

TEST(EMailFolderParse, Results) {
    struct Case {
        const char* name;
        const char* doc;
        uint16_t result;
        bool tree;
    };
    const Case cases[] = {
        {"no Folder element", "<Folders><Name>x</Name></Folders>", 8211, false},
        {"not XML", "nothing", XML_PARSER_ERR_SYNTAX, false},
        {"broken after a Folder began", "<Folder><Name>/</Name><Folder><Name>A</Name></Folder><Folder>",
         XML_PARSER_ERR_SYNTAX, true},
        {"Folder nested below another element", "<Root><Folder><Name>/</Name></Folder></Root>", 0, true},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.doc);
        EXPECT_EQ(p.result, c.result) << c.name;
        EXPECT_EQ(p.root != nullptr, c.tree) << c.name;
    }
    Parsed partial = parse(cases[2].doc);
    ASSERT_NE(partial.root, nullptr);
    ASSERT_GE(partial.root->m_children.size(), 1u);
    // The tree built before the syntax error stays with the caller, including child "/A" with its
    // path.
    EXPECT_EQ(partial.root->m_children[0]->m_folder.path, "/A");
}

TEST(EMailFolderParse, OrderAndSecondRoot) {
    // A name after the sub-folders is not part of their paths; a second outermost Folder
    // replaces the root's record and adds its children to the root's.
    Parsed p = parse(
        "<Folders><Folder><Folder><Name>Child</Name></Folder><Name>Late</Name></Folder>"
        "<Folder><Name>Second</Name><Folder><Name>Kid</Name></Folder></Folder></Folders>");
    ASSERT_EQ(p.result, 0);
    EXPECT_EQ(p.root->m_folder.name, "Second");
    ASSERT_EQ(p.root->m_children.size(), 2u);
    EXPECT_EQ(p.root->m_children[0]->m_folder.path, "/Child");
    EXPECT_EQ(p.root->m_children[1]->m_folder.path, "/Second/Kid");
}

TEST(EMailFolderParse, DeepNestingStopsWithThePartialTree) {
    std::string doc;
    // 1000 levels is well beyond kEMailFolderMaxDepth, so the parse stops and only the tree built
    // so far is returned.
    for (int i = 0; i < 1000; ++i) {
        doc += "<Folder><Name>n</Name>";
    }
    for (int i = 0; i < 1000; ++i) {
        doc += "</Folder>";
    }
    Parsed p = parse(doc);
    EXPECT_EQ(p.result, XML_PARSER_ERR_SYNTAX);
    EXPECT_NE(p.root, nullptr);
}

TEST(EMailFolderTree, PrintListsThePreOrderWithIndentation) {
    Parsed p = parse(kPhoneFolders);
    ASSERT_EQ(p.result, 0);
    platform::DebugCapture capture;
    // Print(1) resets the shared indentation counter first, so the root line starts with no tabs.
    p.root->Print(1);
    const std::string text = capture.text();
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Path: Name:/  ACL:11  ModifyDate:  Type:0\n");
    EXPECT_TRUE(capture.contains("\tPath:/Inbox Name:Inbox  ACL:0  ModifyDate:20070104T015416Z  Type:1\n"));
    EXPECT_TRUE(capture.contains("\t\tPath:/Inbox/Work Name:Work  ACL:0  ModifyDate:  Type:0\n"));
    // The leading newline pins the Outbox line to exactly one tab, at depth 1.
    EXPECT_TRUE(capture.contains("\n\tPath:/Outbox Name:Outbox  ACL:0  ModifyDate:  Type:6\n"));
}

TEST(EMailFolderTree, AddressingByDepth) {
    EMailFolderTree root;
    EMailFolder folder;
    folder.name = "x";
    // Content at depth 1 needs a child that does not exist yet, and AddEMailFolder(2) needs a node
    // at depth 1.
    EXPECT_EQ(root.AddEMailFolderContent(1, folder), 0) << "no child at depth 1 yet";
    EXPECT_EQ(root.AddEMailFolder(2), 0);
    EXPECT_EQ(root.AddEMailFolder(1), 1);
    EXPECT_EQ(root.AddEMailFolder(2), 1);
    EXPECT_EQ(root.AddEMailFolderContent(2, folder), 1);
    EXPECT_EQ(root.m_children[0]->m_children[0]->m_folder.name, "x");
    folder.Init();
    EXPECT_EQ(folder.name, "");
    EXPECT_EQ(folder.ACL, 0);
}

}  // namespace

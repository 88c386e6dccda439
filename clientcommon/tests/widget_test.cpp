// Widget records: the request text, the service reply in its escapings, the two list files
// written exactly and read back (also by Python's XML parser), the shortcut images, and the
// write rules after update, install, removal and search.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "clientcommon/widget_list_file.h"
#include "clientcommon/widget_list_rules.h"
#include "clientcommon/widget_service.h"
#include "platform/win/testing/scoped_root.h"
#include "tools/mockserver/mock_update_server.h"

namespace clientcommon {
namespace {

namespace fs = std::filesystem;
using F = CZELWidgetInfo::Field;

// Builds a record with the three fields that the list code matches and writes on: GUID, GROUP_NAME
// and GROUP_VERSION.
std::unique_ptr<CZELWidgetInfo> widget(std::string guid, std::string name, std::string version) {
    auto w = std::make_unique<CZELWidgetInfo>();
    w->Set(F::GUID, std::move(guid));
    w->Set(F::GROUP_NAME, std::move(name));
    w->Set(F::GROUP_VERSION, std::move(version));
    return w;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Wraps the groups list in the service's string element. With escapes 0 the list stays as raw
// markup, with 1 it is escaped once, and with 2 the escaped text goes through EscapeMarkupAgain,
// as if the service had escaped it twice.
std::string reply(const std::string& groups, int escapes) {
    std::string inner = escapes > 0 ? mockserver::XmlEscape(groups) : groups;
    if (escapes > 1) {
        inner = mockserver::EscapeMarkupAgain(inner);
    }
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://tempuri.org/\">" + inner + "</string>";
}

TEST(WidgetService, RequestTextNamesEveryInstalledWidget) {
    CZELWidgetList installed;
    installed.push_back(widget("g1", "A", "1.0"));
    installed.push_back(widget("g2", "B", "2.1"));
    // Each widget gives "<first argument>|GROUP_NAME|GROUP_VERSION#", with the first argument
    // repeated for every widget and a # after each one; an empty list gives "" rather than a lone
    // separator.
    EXPECT_EQ(InstalledWidgetRequest("4.0.0.1", installed), "4.0.0.1|A|1.0#4.0.0.1|B|2.1#");
    EXPECT_EQ(InstalledWidgetRequest("4.0.0.1", {}), "");
}

TEST(WidgetService, ReplyEscapedOnceOrTwiceGivesTheSameList) {
    // The GUID is padded with spaces to test trimming, "&amp;" must decode to a single "&"
    // whatever the outer escaping, and the second Group lacks most fields.
    const std::string groups =
        "<Groups><Group><GUID> 0f8fad5b-d9cb-469f-a165-70867728950e </GUID><GROUP_NAME>clock</GROUP_NAME>"
        "<GROUP_VERSION>1.2</GROUP_VERSION><FILE_URL>http://h/clock_1.2.zip</FILE_URL>"
        "<RELEASENOTE_BODY>Tom &amp; Jerry#line</RELEASENOTE_BODY><EXE_FILENAME>clock_1.2.zip</EXE_FILENAME>"
        "</Group><Group><GROUP_NAME>weather</GROUP_NAME></Group></Groups>";
    struct Case {
        const char* name;
        std::string reply;
    };
    // Four wrappings of the same list, each of which must yield the same two widgets. In the last
    // case the second string element is the one used, not the first one or the one after the empty
    // element.
    const Case cases[] = {
        {"escaped once", reply(groups, 1)},
        {"escaped twice", reply(groups, 2)},
        {"CDATA", "<string><![CDATA[" + groups + "]]></string>"},
        {"last non-empty string before an empty one",
         "<string>" + mockserver::XmlEscape("<Groups/>") + "</string><string>" + mockserver::XmlEscape(groups) +
             "</string><string/><string>" + mockserver::XmlEscape("<Groups/>") + "</string>"},
    };
    for (const Case& c : cases) {
        CZELWidgetList list;
        ASSERT_TRUE(ParseServiceReply(c.reply, ValueTrim::kTrim, list)) << c.name;
        ASSERT_EQ(list.size(), 2u) << c.name;
        // kTrim has dropped the spaces around the GUID.
        EXPECT_EQ(list[0]->Get(F::GUID), "0f8fad5b-d9cb-469f-a165-70867728950e") << c.name;
        EXPECT_EQ(list[0]->Get(F::RELEASENOTE_BODY), "Tom & Jerry#line") << c.name;
        EXPECT_EQ(list[0]->Get(F::EXE_FILENAME), "clock_1.2.zip") << c.name;
        EXPECT_EQ(list[1]->Get(F::GROUP_NAME), "weather") << c.name;
        // A field missing from a Group reads back as an empty string.
        EXPECT_EQ(list[1]->Get(F::FILE_URL), "") << c.name;
    }
    CZELWidgetList untrimmed;
    ASSERT_TRUE(ParseServiceReply(reply(groups, 1), ValueTrim::kKeep, untrimmed));
    // kKeep leaves the padding in place.
    EXPECT_EQ(untrimmed[0]->Get(F::GUID), " 0f8fad5b-d9cb-469f-a165-70867728950e ");
}

TEST(WidgetService, RepliesWithoutAListGiveNoWidgets) {
    struct Case {
        const char* name;
        std::string reply;
        bool parsed;
    };
    // ParseServiceReply returns false when there is no usable string element or the list inside
    // does not parse. It returns true with nothing when the list parses but holds no Group, or
    // when every Group is dropped for an unsafe GROUP_NAME: "..", one with a slash, an empty one,
    // or one with a newline decoded from &#10;.
    const Case cases[] = {
        {"empty string element", "<string xmlns=\"http://tempuri.org/\" />", false},
        {"no string element", "<other>&lt;Groups/&gt;</other>", false},
        {"not XML", "Server Error in '/' Application.", false},
        {"list does not parse", reply("<Groups><Group>", 1), false},
        {"no Group", reply("<Groups><Item/></Groups>", 1), true},
        {"unsafe names left out",
         reply("<Groups><Group><GROUP_NAME>..</GROUP_NAME></Group><Group><GROUP_NAME>a/b</GROUP_NAME></Group>"
               "<Group><GROUP_NAME></GROUP_NAME></Group><Group><GROUP_NAME>a&#10;b</GROUP_NAME></Group></Groups>",
               1),
         true},
    };
    for (const Case& c : cases) {
        CZELWidgetList list;
        EXPECT_EQ(ParseServiceReply(c.reply, ValueTrim::kTrim, list), c.parsed) << c.name;
        // The list stays empty in every case, whether or not the reply parsed.
        EXPECT_TRUE(list.empty()) << c.name;
    }
}

TEST(WidgetService, ShortcutBase64SkipsForeignCharacters) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    // Padding is optional, so "QUJ" gives "AB" just as "QUI=" does. A single leftover character
    // such as "Q" holds fewer than 8 bits and gives nothing. Whitespace and "!" are skipped.
    // "////" is four 63s, 24 set bits, so three 0xFF bytes.
    const Case cases[] = {
        {"QUJD", "ABC"},         {"QUI=", "AB"}, {"QQ==", "A"},
        {"QUJ", "AB"},           {"QQ", "A"},    {"Q", ""},
        {"Q U\r\nJ\tD!", "ABC"}, {"", ""},       {"////", "\xFF\xFF\xFF"},
    };
    for (const Case& c : cases) {
        const auto bytes = DecodeShortcutBase64(c.text);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.text;
    }
}

class WidgetListTest : public ::testing::Test {
protected:
    // Ends in "/" because the list functions append names straight onto it.
    std::string folder() const { return (m_root.path() / "Widgets").string() + "/"; }
    platform::testing::ScopedZelRoot m_root;
};

TEST_F(WidgetListTest, InstalledListIsWrittenExactlyAndReadsBack) {
    auto clock = widget("0f8fad5b-d9cb-469f-a165-70867728950e", "clock", "1.2");
    clock->Set(F::CRC, "1234");
    clock->Set(F::SIZE, "1048576");
    // EXE_FILENAME holds the download address here; the written list replaces it with a local
    // path.
    clock->Set(F::EXE_FILENAME, "http://h/pkg/clock_1.2.zip");
    // Given with a backslash, to show that only its last name part reaches the written SHORTCUT.
    clock->Set(F::SHORTCUT_IMAGE, "img\\clock.png");
    clock->Set(F::WIDTH, "200");
    clock->Set(F::HEIGHT, "100");
    clock->Set(F::TOOLTIP_TITLE, "Clock <&>");
    clock->Set(F::TOOLTIP_BODY, "\xED\x95\x9C\xEA\xB8\x80");
    clock->Set(F::RELEASENOTE_TITLE, "New");
    // Ends in a control byte, which the written list leaves out.
    clock->Set(F::RELEASENOTE_BODY, "a#b\x01");
    CZELWidgetList list;
    list.push_back(std::move(clock));
    const std::string path = folder() + "ZEL_Installed_App.xml";
    fs::create_directories(folder());
    ASSERT_TRUE(WriteWidgetList(path, list, ListKind::kInstalled, folder()));
    const std::string w = folder() + "clock/";
    // The exact bytes: a UTF-8 byte-order mark, the declaration, CRLF, and a final CRLF. EXEC_URL
    // is the folder, then GROUP_NAME, then the download's file name with .zip turned into .dat.
    // SHORTCUT is the same folder plus "clock.png". The tooltip's <&> is escaped and the \x01 is
    // dropped.
    EXPECT_EQ(readAll(path),
              "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Groups><Group>"
              "<GUID>0f8fad5b-d9cb-469f-a165-70867728950e</GUID><GROUP_NAME>clock</GROUP_NAME>"
              "<GROUP_VERSION>1.2</GROUP_VERSION><CRC>1234</CRC><SIZE>1048576</SIZE>"
              "<EXEC_URL>" +
                  w + "clock_1.2.dat</EXEC_URL><SHORTCUT>" + w +
                  "clock.png</SHORTCUT>"
                  "<WIDTH>200</WIDTH><HEIGHT>100</HEIGHT><TOOLTIP_TITLE>Clock &lt;&amp;&gt;</TOOLTIP_TITLE>"
                  "<TOOLTIP_BODY>\xED\x95\x9C\xEA\xB8\x80</TOOLTIP_BODY><RELEASENOTE_TITLE>New</RELEASENOTE_TITLE>"
                  "<RELEASENOTE_BODY>a#b</RELEASENOTE_BODY></Group></Groups>\r\n");

    // Python's XML parser reads it and sees the 13 children in order.
    const std::string check =
        "python3 -c \"import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); "
        "g = d.getElementsByTagName('Group')[0]; "
        "names = [c.tagName for c in g.childNodes if c.nodeType == 1]; "
        "sys.exit(0 if names == ['GUID','GROUP_NAME','GROUP_VERSION','CRC','SIZE','EXEC_URL','SHORTCUT','WIDTH',"
        "'HEIGHT','TOOLTIP_TITLE','TOOLTIP_BODY','RELEASENOTE_TITLE','RELEASENOTE_BODY'] else 1)\" '" +
        path + "'";
    // The script exits 0 only when the Group's element children carry these 13 tag names in this
    // order.
    EXPECT_EQ(std::system(check.c_str()), 0);

    struct Case {
        ListReader reader;
        bool tooltips;
    };
    // Each reader returns the stored paths, but only kAllChildren reads the tooltip fields.
    for (const Case& c : {Case{ListReader::kAllChildren, true}, Case{ListReader::kLiveUpdateChecker, false},
                          Case{ListReader::kToolboxSearch, false}}) {
        CZELWidgetList back;
        ASSERT_EQ(ReadWidgetList(path, c.reader, back), ListReadResult::kRead);
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0]->Get(F::EXE_FILENAME), w + "clock_1.2.dat");
        EXPECT_EQ(back[0]->Get(F::SHORTCUT_IMAGE), w + "clock.png");
        EXPECT_EQ(back[0]->Get(F::TOOLTIP_TITLE), c.tooltips ? "Clock <&>" : "");
        // Written again, the derived paths come back unchanged.
        EXPECT_EQ(
            WidgetListDocument(back, ListKind::kInstalled, folder()).find(w + "clock_1.2.dat") != std::string::npos,
            true);
    }
    CZELWidgetList none;
    // A missing file and a file that does not parse give different results, and neither adds to
    // the list.
    EXPECT_EQ(ReadWidgetList(folder() + "missing.xml", ListReader::kAllChildren, none), ListReadResult::kMissing);
    std::ofstream(folder() + "bad.xml") << "<Groups><Group>";
    EXPECT_EQ(ReadWidgetList(folder() + "bad.xml", ListReader::kAllChildren, none), ListReadResult::kUnparsable);
    EXPECT_TRUE(none.empty());
}

TEST_F(WidgetListTest, ExecUrlOfTheInstalledListComesFromTheDownloadedFile) {
    auto clock = widget("g", "clock", "1.2");
    clock->Set(F::EXE_FILENAME, "http://h/a/clock_1.2.zip");
    // The last part of the address, clock_1.2.zip, becomes clock_1.2.dat in a folder named after
    // GROUP_NAME.
    EXPECT_EQ(InstalledExecUrl(folder(), *clock), folder() + "clock/clock_1.2.dat");
    clock->Set(F::SHORTCUT_IMAGE, "../../evil.png");
    EXPECT_EQ(ShortcutPath(folder(), *clock), folder() + "clock/evil.png") << "only the file-name part is used";
    clock->Set(F::SHORTCUT_IMAGE, "img/..");
    // The last part of "img/.." is "..", which gives no path at all.
    EXPECT_EQ(ShortcutPath(folder(), *clock), "");
    clock->Set(F::SHORTCUT_BINARY, "QUJD");
    // Without a path the image is not written, even though SHORTCUT_BINARY holds data.
    EXPECT_FALSE(WriteShortcutImage(folder(), *clock));
    clock->Set(F::SHORTCUT_IMAGE, "http://h/img/clock.png");
    // For an address, only its file name clock.png is used, and "QUJD" decodes to "ABC".
    ASSERT_TRUE(WriteShortcutImage(folder(), *clock));
    EXPECT_EQ(readAll(folder() + "clock/clock.png"), "ABC");
}

TEST_F(WidgetListTest, SearchListsOfferedWidgetsNotInstalledWithCaseMattering) {
    CZELWidgetList installed;
    installed.push_back(widget("g1", "Widget", "1.0"));
    CZELWidgetList offered;
    offered.push_back(widget("g1", "Widget", "1.1"));
    offered.push_back(widget("g2", "widget", "1.0"));
    offered[1]->Set(F::FILE_URL, "http://h/widget_1.0.zip");
    offered[1]->Set(F::SHORTCUT_IMAGE, "w.png");
    offered[1]->Set(F::SHORTCUT_BINARY, "QUI=");
    // Offered widgets are matched to installed ones by GROUP_NAME with case mattering: "Widget"
    // counts as installed despite its newer version, while "widget" does not.
    ASSERT_TRUE(WriteNewListAfterSearch(folder(), offered, installed));
    EXPECT_EQ(offered[0]->m_nInstalled, 1);
    EXPECT_EQ(offered[1]->m_nInstalled, 0);
    // The image of the widget that is not installed is written under its own folder, with "QUI="
    // decoded to "AB".
    EXPECT_EQ(readAll(folder() + "widget/w.png"), "AB");
    CZELWidgetList fresh;
    ASSERT_EQ(ReadWidgetList(folder() + "ZEL_New_App.xml", ListReader::kAllChildren, fresh), ListReadResult::kRead);
    // The new list holds only the offered widget that is not installed.
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh[0]->Get(F::GROUP_NAME), "widget");
    EXPECT_EQ(fresh[0]->Get(F::EXE_FILENAME), "http://h/widget_1.0.zip") << "the new list's EXEC_URL is the address";

    // Installing it: the installed list gains it (a second install replaces it), the new list
    // keeps the others with their addresses.
    fresh.push_back(widget("g3", "other", "2.0"));
    fresh[1]->Set(F::EXE_FILENAME, "http://h/other.zip");
    // A copy, so both rounds below pass the same record whatever becomes of fresh's elements.
    const CZELWidgetInfo chosen = *fresh[0];
    for (int round = 0; round < 2; ++round) {
        CZELWidgetList current;
        (void)ReadWidgetList(folder() + "ZEL_Installed_App.xml", ListReader::kAllChildren, current);
        if (current.empty()) {
            current.push_back(widget("g1", "Widget", "1.0"));
        }
        // The last argument is the downloaded archive, whose name gives the installed EXEC_URL.
        ASSERT_TRUE(WriteListsAfterInstall(folder(), current, fresh, chosen, folder() + "widget/widget_1.0.zip"));
    }
    CZELWidgetList now;
    ASSERT_EQ(ReadWidgetList(folder() + "ZEL_Installed_App.xml", ListReader::kAllChildren, now), ListReadResult::kRead);
    // Two entries after two rounds: the second install replaced g2 instead of adding it again.
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[1]->Get(F::GUID), "g2");
    // widget_1.0.zip becomes widget_1.0.dat in the widget's folder.
    EXPECT_EQ(now[1]->Get(F::EXE_FILENAME), folder() + "widget/widget_1.0.dat");
    CZELWidgetList left;
    ASSERT_EQ(ReadWidgetList(folder() + "ZEL_New_App.xml", ListReader::kAllChildren, left), ListReadResult::kRead);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->Get(F::EXE_FILENAME), "http://h/other.zip") << "a rewritten new list keeps the addresses";

    // Removing it again.
    ASSERT_TRUE(WriteInstalledListAfterRemoval(folder(), now, "g2"));
    CZELWidgetList after;
    ASSERT_EQ(ReadWidgetList(folder() + "ZEL_Installed_App.xml", ListReader::kAllChildren, after),
              ListReadResult::kRead);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]->Get(F::GROUP_NAME), "Widget");
}

TEST_F(WidgetListTest, UpdateTakesTheNewValuesForMatchingNamesOnly) {
    CZELWidgetList installed;
    installed.push_back(widget("g1", "clock", "1.0"));
    installed[0]->Set(F::EXE_FILENAME, folder() + "clock/clock_1.0.dat");
    installed.push_back(widget("g2", "weather", "3.0"));
    installed[1]->Set(F::EXE_FILENAME, folder() + "weather/weather_3.0.dat");
    installed[1]->Set(F::SHORTCUT_IMAGE, folder() + "weather/sun.png");
    CZELWidgetList updated;
    updated.push_back(widget("g1b", "clock", "1.2"));
    updated[0]->Set(F::FILE_URL, "http://h/clock_1.2.zip");
    updated[0]->Set(F::SHORTCUT_IMAGE, "clock.png");
    updated[0]->Set(F::SHORTCUT_BINARY, "QUJD");
    updated[0]->Set(F::IS_ZIPPED, "YES");
    // Records are matched by GROUP_NAME: the updated clock brings a new GUID, version, address and
    // image, while weather has no counterpart and is written as it was.
    ASSERT_TRUE(WriteInstalledListAfterUpdate(folder(), installed, updated));
    // The in-memory installed list is changed as well, taking the GUID and IS_ZIPPED from the
    // update.
    EXPECT_EQ(installed[0]->Get(F::GUID), "g1b");
    EXPECT_EQ(installed[0]->Get(F::IS_ZIPPED), "YES");
    EXPECT_EQ(readAll(folder() + "clock/clock.png"), "ABC");
    CZELWidgetList back;
    ASSERT_EQ(ReadWidgetList(folder() + "ZEL_Installed_App.xml", ListReader::kAllChildren, back),
              ListReadResult::kRead);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->Get(F::GROUP_VERSION), "1.2");
    // The new EXEC_URL comes from the updated FILE_URL: clock_1.2.zip becomes clock_1.2.dat.
    EXPECT_EQ(back[0]->Get(F::EXE_FILENAME), folder() + "clock/clock_1.2.dat");
    EXPECT_EQ(back[1]->Get(F::EXE_FILENAME), folder() + "weather/weather_3.0.dat") << "not updated: path kept";
    EXPECT_EQ(back[1]->Get(F::SHORTCUT_IMAGE), folder() + "weather/sun.png");
}

}  // namespace
}  // namespace clientcommon

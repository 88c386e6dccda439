// The widget check: the service's request from the installed-application list, the reply's
// offered widgets, and the details text of the offered widgets' notes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win/testing/scoped_root.h"
#include "updatecheck/core/check_steps.h"
#include "updatecheck/core/update_details.h"

namespace watchtower {
namespace {

using F = clientcommon::CZELWidgetInfo::Field;

// Escapes markup once, as a web service puts a document into its "string" element.
std::string escaped(const std::string& text) {
    // Each character is replaced at most once, so "&lt;" passed in again becomes "&amp;lt;". That
    // is how the "escaped twice" case is built.
    std::string out;
    for (char c : text) {
        out += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
    }
    return out;
}

// Wraps the groups in an XML declaration and a "string" element in the tempuri namespace, the
// shape of the service's reply.
std::string reply(const std::string& groups) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<string xmlns=\"http://tempuri.org/\">" + escaped(groups) +
           "</string>";
}

// Each test gets a scoped ZEL root, and the app's widget folder, service address, package version
// and locale are set under or beside it.
class WidgetCheck : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing "/" matters because writeInstalled appends the file name directly.
        m_app.m_strWidgetsFolder = (m_root.path() / "Widgets").string() + "/";
        m_app.m_strWidgetService = "http://127.0.0.1:1/ZELRegisterWidget/ZELRegisterWidget.aspx";
        m_app.m_strPackageVersion = "4.0.1.10815";
        // This locale reappears unchanged as the request's LCID field.
        m_app.m_strLocale = "1042";
    }
    void writeInstalled(const std::string& xml) {
        std::filesystem::create_directories(m_app.m_strWidgetsFolder);
        // The list is written with a UTF-8 byte-order mark first, and in binary mode so its "\r\n"
        // stays as written.
        std::ofstream(m_app.m_strWidgetsFolder + "ZEL_Installed_App.xml", std::ios::binary) << "\xEF\xBB\xBF" << xml;
    }
    platform::testing::ScopedZelRoot m_root;
    CWatchtowerApp m_app;
};

// Each installed Group adds "packageVersion|name|version#" in file order, so two groups give
// "4.0.1.10815|Clock|1.0#4.0.1.10815|Weather|2.1#". The GUID is not sent.
TEST_F(WidgetCheck, TheRequestNamesEveryInstalledWidgetWithThePackageVersion) {
    writeInstalled(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Groups>"
        "<Group><GUID>g1</GUID><GROUP_NAME>Clock</GROUP_NAME><GROUP_VERSION>1.0</GROUP_VERSION></Group>"
        "<Group><GUID>g2</GUID><GROUP_NAME>Weather</GROUP_NAME><GROUP_VERSION>2.1</GROUP_VERSION></Group>"
        "</Groups>\r\n");
    const std::optional<WidgetRequest> request = PrepareWidgetRequest(m_app);
    ASSERT_TRUE(request.has_value());
    // The expected address is the service root plus "/GetAvailableWidgetList " with its trailing
    // space.
    EXPECT_EQ(request->address, m_app.m_strWidgetService + "/GetAvailableWidgetList ");
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"strClientInstalledWidget", "4.0.1.10815|Clock|1.0#4.0.1.10815|Weather|2.1#"}, {"LCID", "1042"}};
    EXPECT_EQ(request->fields, fields);
    // Preparing the request also fills m_installedWidgets.
    EXPECT_EQ(m_app.m_installedWidgets.size(), 2u);
}

// No request is made when the list file is missing, has no Group, or is cut short. In the last
// case the installed list stays empty.
TEST_F(WidgetCheck, NothingIsAskedWithoutInstalledWidgets) {
    EXPECT_FALSE(PrepareWidgetRequest(m_app).has_value());  // no list
    writeInstalled("<Groups></Groups>");
    EXPECT_FALSE(PrepareWidgetRequest(m_app).has_value());
    writeInstalled("<Groups><Group>");
    EXPECT_FALSE(PrepareWidgetRequest(m_app).has_value());
    EXPECT_TRUE(m_app.m_installedWidgets.empty());
}

// TakeWidgetReply returns the panel form and fills m_offeredWidgets. Only a reply that yields
// widgets gives kUpdateAvailable.
TEST_F(WidgetCheck, TheReplysWidgetsAreOffered) {
    struct Case {
        const char* name;
        std::string reply;
        PanelForm form;
        size_t widgets;
    };
    const std::string two =
        "<Groups><Group><GROUP_NAME> Clock </GROUP_NAME><GROUP_VERSION>1.1</GROUP_VERSION>"
        "<RELEASENOTE_TITLE>Clock 1.1</RELEASENOTE_TITLE><RELEASENOTE_BODY>Alarms#Snooze</RELEASENOTE_BODY></Group>"
        "<Group><GROUP_NAME>Weather</GROUP_NAME><GROUP_VERSION>2.2</GROUP_VERSION></Group></Groups>";
    // A doubly escaped reply still yields both widgets. An empty string, Groups without a Group,
    // plain non-XML text and a truncated list all give the up-to-date form with no widgets.
    const Case cases[] = {
        {"two widgets", reply(two), PanelForm::kUpdateAvailable, 2},
        {"escaped twice", "<string>" + escaped(escaped(two)) + "</string>", PanelForm::kUpdateAvailable, 2},
        {"empty string", reply(""), PanelForm::kUpToDate, 0},
        {"no Group", reply("<Groups/>"), PanelForm::kUpToDate, 0},
        {"not a reply", "Server Error", PanelForm::kUpToDate, 0},
        {"list cut short", reply("<Groups><Group><GROUP_NAME>Clock"), PanelForm::kUpToDate, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TakeWidgetReply(m_app, c.reply), c.form);
        // The same m_app serves every case, so a zero count after the two-widget cases shows that
        // each reply replaces the offered list rather than adding to it.
        ASSERT_EQ(m_app.m_offeredWidgets.size(), c.widgets);
        if (c.widgets == 2) {
            EXPECT_EQ(m_app.m_offeredWidgets[0]->Get(F::GROUP_NAME), "Clock");  // trimmed
            EXPECT_EQ(m_app.m_offeredWidgets[1]->Get(F::GROUP_VERSION), "2.2");
        }
    }
}

// Starts with an empty list, then adds an untitled widget, and checks that neither gives any text.
TEST(UpdateDetails, WidgetNotesAreTitledAndOnlyTitledOnesCount) {
    clientcommon::CZELWidgetList offered;
    auto add = [&](const char* title, const char* body) {
        auto w = std::make_unique<clientcommon::CZELWidgetInfo>();
        w->Set(F::RELEASENOTE_TITLE, title);
        w->Set(F::RELEASENOTE_BODY, body);
        offered.push_back(std::move(w));
    };
    EXPECT_EQ(WidgetUpdateDetails(offered), "");
    add("", "untitled is left out");
    EXPECT_EQ(WidgetUpdateDetails(offered), "");
    add("Clock 1.1", "Alarms#Snooze");
    add("Weather 2.2", "");
    // The joined text is "[Clock 1.1]\r\nAlarms#Snooze\r\n[Weather 2.2]\r\n\r\n", and trimming
    // removes the final line breaks. The "#" stays, because converting it is DetailDisplayText's
    // job.
    EXPECT_EQ(WidgetUpdateDetails(offered), "[Clock 1.1]\r\nAlarms#Snooze\r\n[Weather 2.2]");
}

// Each "#" becomes its own CR LF, so "##" gives two. FullUpdateDetails trims only the ends and
// keeps any inner "#".
TEST(UpdateDetails, HashMarksLineBreaksAndTheNoteIsTrimmed) {
    EXPECT_EQ(DetailDisplayText("first#second"), "first\r\nsecond");
    EXPECT_EQ(DetailDisplayText("##"), "\r\n\r\n");
    EXPECT_EQ(FullUpdateDetails("  note#more \r\n"), "note#more");
    EXPECT_EQ(FullUpdateDetails(" \t"), "");
}

}  // namespace
}  // namespace watchtower

// The update's rules between the steps: the service asked about the installed widgets, its
// answer taken trimmed, the ticked widgets' total size, and the summary.
#include "appupdate/core/update_steps.h"

#include <gtest/gtest.h>

#include "platform/win/string_table.h"
#include "platform/win/testing/scoped_root.h"
#include "widgetinstall/testing/zip_fixtures.h"

namespace tidewater {
namespace {

using F = clientcommon::CZELWidgetInfo::Field;

// Builds a bare record with only a name, a version and a size. The size stays text, "0" by
// default, so a test can also pass one that is not a number.
std::unique_ptr<clientcommon::CZELWidgetInfo> widget(const std::string& name, const std::string& version,
                                                     const std::string& size = "0") {
    auto w = std::make_unique<clientcommon::CZELWidgetInfo>();
    w->Set(F::GROUP_NAME, name);
    w->Set(F::GROUP_VERSION, version);
    w->Set(F::SIZE, size);
    return w;
}

class UpdateStepsTest : public ::testing::Test {
protected:
    // Each test gets its own root and string table. The destructor uninstalls the table before
    // m_strings frees it.
    UpdateStepsTest() {
        EXPECT_TRUE(platform::StringTable::Load(":/zel/strings", "tidewater", m_strings).ok());
        platform::InstallStringTable(m_strings.get());
        app.LoadSettings();
    }
    ~UpdateStepsTest() override { platform::InstallStringTable(nullptr); }

    platform::testing::ScopedZelRoot m_root;
    std::unique_ptr<platform::StringTable> m_strings;
    CTidewaterApp app;
};

TEST_F(UpdateStepsTest, TheServiceIsAskedAboutTheInstalledWidgetsOnly) {
    // This is checked before the list file is written: with no installed list there is no call to
    // make.
    EXPECT_FALSE(PrepareServiceCall(app).has_value()) << "no list: nothing to ask";
    widgetinstall::testing::WriteBytes(app.m_strWidgetsFolder + "ZEL_Installed_App.xml",
                                       "<Groups><Group><GUID>g1</GUID><GROUP_NAME>A</GROUP_NAME><GROUP_VERSION>1.0"
                                       "</GROUP_VERSION></Group><Group><GROUP_NAME>B</GROUP_NAME><GROUP_VERSION>2.1"
                                       "</GROUP_VERSION></Group></Groups>");
    app.m_strPackageVersion = "4.0.0.1";
    app.m_strLocale = "1042";
    const auto call = PrepareServiceCall(app);
    ASSERT_TRUE(call.has_value());
    EXPECT_EQ(call->address, app.m_strWidgetService + "/GetAvailableWidgetList ");
    // Each installed widget adds "<package version>|<name>|<version>#" in list order. B has no
    // GUID yet is still sent. The locale goes out as LCID.
    EXPECT_EQ(call->fields, (std::vector<std::pair<std::string, std::string>>{
                                {"strClientInstalledWidget", "4.0.0.1|A|1.0#4.0.0.1|B|2.1#"}, {"LCID", "1042"}}));
    // Preparing the call also reads the list into m_installedWidgets.
    EXPECT_EQ(app.m_installedWidgets.size(), 2u);
}

TEST_F(UpdateStepsTest, TheAnswerIsTakenTrimmed) {
    // The list arrives XML-escaped inside <string>, with spaces around the name and the size that
    // must be trimmed before use.
    const std::string reply =
        "<?xml version=\"1.0\"?><string>&lt;Groups&gt;&lt;Group&gt;&lt;GROUP_NAME&gt; Clock "
        "&lt;/GROUP_NAME&gt;&lt;SIZE&gt; 1048576 &lt;/SIZE&gt;&lt;/Group&gt;&lt;/Groups&gt;</string>";
    ASSERT_TRUE(TakeServiceReply(app, reply));
    ASSERT_EQ(app.m_offeredWidgets.size(), 1u);
    EXPECT_EQ(app.m_offeredWidgets[0]->Get(F::GROUP_NAME), "Clock");
    EXPECT_EQ(WidgetSize(*app.m_offeredWidgets[0]), 1048576u);
    // An empty answer and text that is not XML are both rejected. The failure leaves no offered
    // widget behind, even though the first reply had put one there.
    EXPECT_FALSE(TakeServiceReply(app, "<string></string>"));
    EXPECT_FALSE(TakeServiceReply(app, "not xml"));
    EXPECT_TRUE(app.m_offeredWidgets.empty());
}

// Sums the sizes of the offered widgets whose names are ticked. For example, 1048576 + 2048 =
// 1050624, and the 6 GiB widget needs more than 32 bits. A size that is not a number counts as 0,
// and "clock" does not match "Clock".
TEST_F(UpdateStepsTest, TheTickedWidgetsSizesAddUpIn64Bits) {
    clientcommon::CZELWidgetList offered;
    offered.push_back(widget("Clock", "1.1", "1048576"));
    offered.push_back(widget("Weather", "2.2", "2048"));
    offered.push_back(widget("Maps", "3.0", "6442450944"));  // 6 GiB
    offered.push_back(widget("Broken", "1.0", "lots"));
    EXPECT_EQ(ChosenTotal(offered, {"Clock", "Weather"}), 1050624u);
    EXPECT_EQ(ChosenTotal(offered, {"Maps", "Clock"}), 6442450944u + 1048576u);
    EXPECT_EQ(ChosenTotal(offered, {"Broken", "clock"}), 0u) << "no number, and names match exactly";
}

TEST_F(UpdateStepsTest, TheSummaryNamesEveryChosenWidgetAndWhatBecameOfIt) {
    clientcommon::CZELWidgetList chosen;
    chosen.push_back(widget("Clock", "1.1"));
    chosen.push_back(widget("Weather", "2.2"));
    chosen.push_back(widget("Radar", "0.9"));
    chosen.push_back(widget("Maps", "3.0"));
    chosen.push_back(widget("Notes", "1.5"));
    // Results run parallel to the chosen list. The default result adds nothing after
    // "name:version", while the others add " - " and their text. Every line, the heading included,
    // ends in CRLF.
    const std::vector<WidgetResult> results = {
        {},
        {WidgetResult::Kind::kDeferred, "busy"},
        {WidgetResult::Kind::kRefused, "../x: relative path part"},
        {WidgetResult::Kind::kFailed, "No space left on device"},
        {WidgetResult::Kind::kUnusableName, ""},
    };
    EXPECT_EQ(UpdateSummary(chosen, results),
              "[Update details]\r\nClock:1.1\r\nWeather:2.2 - completed when ZEL starts next\r\n"
              "Radar:0.9 - refused, the package is not safe to install: ../x: relative path part\r\n"
              "Maps:3.0 - not installed: No space left on device\r\n"
              "Notes:1.5 - not installed: its file name cannot be used here\r\n");
}

}  // namespace
}  // namespace tidewater

// The toolbox installer as the main program runs it: `cobble` started with a mode and
// "WND:<window>" of the stand-in host (`zelwork`), which prints each completion message and the
// widgets the lists then name. Search lists one new widget with its shortcut image, install
// puts it in (and again: replaced, not doubled), remove takes it and nothing else; an unknown
// GUID removes nothing and tells nothing; no mode is "Invalid Mode param".
#include <gtest/gtest.h>

#include "tools/zelwork/testing/host_process.h"
#include "widgetinstall/testing/widget_suite.h"

namespace cobble {
namespace {

namespace fs = std::filesystem;
using widgetinstall::testing::ReadBytes;
using widgetinstall::testing::ScopedWidgetSuite;
using widgetinstall::testing::Tree;
using zelwork::testing::HostProcess;

constexpr const char* kRadarGuid = "3f2b7c1e-9a4d-4e8b-b6f0-1c2d3e4f5a6b";

class CobbleProgram : public ::testing::Test {
protected:
    CobbleProgram() : suite("cobble") {
        suite.InstallWidgets({{"Clock", "1.0"}});
        const fs::path zip = suite.root() / "radar.zip";
        widgetinstall::testing::MakeZip(zip, {{"radar.html", "<p>radar</p>"}, {"js/", ""}, {"js/radar.js", "rain();"}});
        const std::string radar = ReadBytes(zip);
        suite.ServeFile("/pkg/radar_0.9.zip", radar);
        suite.ServeWidgets({{kRadarGuid, "Radar", "0.9", std::to_string(radar.size()), "/pkg/radar_0.9.zip", true,
                             "radar_0.9.zip", "radar.png", "cmFkYXI="},
                            {"Clock-guid", "Clock", "1.0", "10", "/pkg/clock.zip", true, "clock.zip", "", ""}});
    }

    // Starts the host; false when it does not come up.
    bool startHost() {
        host = std::make_unique<HostProcess>(ZELWORK_EXE, std::vector<std::string>{});
        const std::optional<std::string> window = host->lineStarting("zelwork window ");
        if (!window) {
            return false;
        }
        wnd = "WND:" + window->substr(15);
        return true;
    }

    // Runs cobble with `args` and the host's window to its end; its exit code.
    std::optional<int> cobble(std::vector<std::string> args) {
        args.push_back(wnd);
        HostProcess program(COBBLE_EXE, args);
        return program.exitCode();
    }

    // Every line the host printed from now until it answers a command of its own.
    std::vector<std::string> hostLinesUntilNow() {
        const size_t before = host->lines().size();
        host->command("phones");
        EXPECT_TRUE(host->lineStarting("no phone attached").has_value());
        return {host->lines().begin() + static_cast<long>(before), host->lines().end() - 1};
    }

    ScopedWidgetSuite suite;
    std::unique_ptr<HostProcess> host;
    std::string wnd;
};

TEST_F(CobbleProgram, SearchInstallInstallAgainAndRemoveUnderTheHost) {
    ASSERT_TRUE(startHost());
    const fs::path widgets = ScopedWidgetSuite::widgets();

    EXPECT_EQ(cobble({"-SEARCHMODE"}), 0);
    EXPECT_TRUE(host->lineStarting("received ZEL_WIDGET_SEARCH_COMPLETE").has_value());
    EXPECT_EQ(host->lineStarting("widgets installed: "), "widgets installed: Clock 1.0; offered: Radar 0.9");
    EXPECT_EQ(ReadBytes(widgets / "Radar/radar.png"), "radar");
    const std::string offered = ReadBytes(ScopedWidgetSuite::newList());

    EXPECT_EQ(cobble({"-INSTALLMODE", std::string("GUID=") + kRadarGuid}), 0);
    EXPECT_TRUE(host->lineStarting("received WM_APP wParam=").has_value()) << "its window was announced";
    EXPECT_TRUE(host->lineStarting("received ZEL_WIDGET_ADD_COMPLETE").has_value());
    EXPECT_EQ(host->lineStarting("widgets installed: "), "widgets installed: Clock 1.0, Radar 0.9; offered: none");
    EXPECT_EQ(ReadBytes(widgets / "Radar/js/radar.js"), "rain();");

    // The new list names it again: installing it again replaces its entry.
    widgetinstall::testing::WriteBytes(ScopedWidgetSuite::newList(), offered);
    EXPECT_EQ(cobble({"-INSTALLMODE", std::string("GUID=") + kRadarGuid}), 0);
    EXPECT_EQ(host->lineStarting("widgets installed: "), "widgets installed: Clock 1.0, Radar 0.9; offered: none");

    const auto clock = Tree(widgets / "Clock");
    EXPECT_EQ(cobble({"-REMOVEMODE", std::string("GUID=") + kRadarGuid}), 0);  // the question's default: Yes
    EXPECT_TRUE(host->lineStarting("received ZEL_WIDGET_REMOVE_COMPLETE").has_value());
    EXPECT_EQ(host->lineStarting("widgets installed: "), "widgets installed: Clock 1.0; offered: none");
    EXPECT_FALSE(fs::exists(widgets / "Radar"));
    EXPECT_EQ(Tree(widgets / "Clock"), clock);
}

TEST_F(CobbleProgram, AnUnknownGuidRemovesNothingAndNoModeIsRefused) {
    ASSERT_TRUE(startHost());
    const auto before = Tree(ScopedWidgetSuite::widgets());
    EXPECT_EQ(cobble({"-REMOVEMODE", "GUID=0b1c2d3e-0000-4000-8000-000000000000"}), 0);
    EXPECT_EQ(cobble({"-REMOVEMODE"}), 0);
    EXPECT_EQ(cobble({"GUID=Clock-guid"}), 0);  // no mode: "Invalid Mode param", nothing done
    EXPECT_EQ(Tree(ScopedWidgetSuite::widgets()), before);
    for (const std::string& line : hostLinesUntilNow()) {
        EXPECT_EQ(line.find("ZEL_WIDGET_"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace cobble

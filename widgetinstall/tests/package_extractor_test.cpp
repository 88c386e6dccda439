// The staged extraction of widget packages: a good package laid out exactly as `unzip -d` lays
// it out, over the widget's older files; hostile and damaged packages leave the widgets folder
// as it was and nothing outside it; queued packages come out one after another.
#include "widgetinstall/package_extractor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "platform/win/testing/scoped_root.h"
#include "widgetinstall/testing/zip_fixtures.h"

namespace widgetinstall {
namespace {

namespace fs = std::filesystem;
using testing::Tree;
using testing::ZipEntry;

class PackageExtractorTest : public ::testing::Test {
protected:
    fs::path widgets() const { return m_root.path() / "Widgets"; }

    // Extracts `archive` into the widget folder `name` and waits for the result.
    PackageExtractor::Result extract(const fs::path& archive, const std::string& name) {
        // A fresh extractor for each call. The result comes only through the callback, so qWaitFor
        // pumps events until it has been set.
        PackageExtractor extractor;
        std::optional<PackageExtractor::Result> result;
        // The trailing "/" marks the destination as a folder; the queue test passes destinations
        // without one.
        extractor.Enqueue({archive.string(), (widgets() / name).string() + "/"},
                          [&](const PackageExtractor::Result& r) { result = r; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20000));
        EXPECT_TRUE(extractor.Idle());
        // value_or keeps a timed-out wait from throwing bad_optional_access, so the caller's
        // checks report the failure instead.
        return result.value_or(PackageExtractor::Result{});
    }

    platform::testing::ScopedZelRoot m_root;
};

TEST_F(PackageExtractorTest, AGoodPackageIsLaidOutAsUnzipLaysItOut) {
    const std::vector<ZipEntry> entries = {
        {"widget.html", "<p>clock 1.2</p>"},
        {"img/", ""},
        {"img/face.png", std::string(70000, 'p')},
        {"js/a/b/c/deep.js", "deep();"},  // its folders have no entries of their own
        {"empty/", ""},
        {"\xED\x95\x9C\xEA\xB8\x80/\xC3\xA9t\xC3\xA9 notes.txt", "utf-8 names"},
    };
    const fs::path zip = m_root.path() / "clock_1.2.zip";
    testing::MakeZip(zip, entries);
    const fs::path peer = m_root.path() / "peer";
    // unzip is the reference. Its layout in peer/ is what Clock must match entry for entry,
    // including the folders that only deep.js's path implies.
    ASSERT_EQ(testing::Run("unzip -q '" + zip.string() + "' -d '" + peer.string() + "'"), 0);
    // The widget had an older version: its files are replaced, others it has stay.
    testing::WriteBytes(widgets() / "Clock/widget.html", "<p>clock 1.1</p>");
    testing::WriteBytes(widgets() / "Clock/settings.ini", "alarm=7:00");
    testing::WriteBytes(widgets() / "Weather/weather.html", "sun");
    // A snapshot of the neighbouring widget, which must come through byte for byte unchanged.
    const auto weather = Tree(widgets() / "Weather");

    const PackageExtractor::Result result = extract(zip, "Clock");
    EXPECT_EQ(result.outcome, PackageExtractor::Outcome::kExtracted) << result.reason;
    // unzip's layout plus the file the package does not touch. The old widget.html must now read
    // 1.2.
    auto expected = Tree(peer);
    expected["settings.ini"] = "alarm=7:00";
    EXPECT_EQ(Tree(widgets() / "Clock"), expected);
    EXPECT_EQ(Tree(widgets() / "Weather"), weather);
    // Any staging folder left at the top of Widgets would show up in this set.
    std::set<std::string> top;
    for (const auto& entry : fs::directory_iterator(widgets())) {
        top.insert(entry.path().filename().string());
    }
    EXPECT_EQ(top, (std::set<std::string>{"Clock", "Weather"})) << "no staging folder stays behind";
}

TEST_F(PackageExtractorTest, HostileAndDamagedPackagesLeaveTheWidgetsFolderAsItWas) {
    testing::WriteBytes(widgets() / "Clock/widget.html", "<p>clock 1.1</p>");
    testing::WriteBytes(widgets() / "ZEL_Installed_App.xml", "<Groups/>");
    testing::WriteBytes(m_root.path() / "outside/keep.txt", "keep");
    // A snapshot of the whole root, outside/ included, so any write outside Widgets or into Clock
    // breaks the later comparisons.
    const auto before = Tree(m_root.path());
    const ZipEntry good{"widget.html", "<p>clock 1.2</p>"};
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
        PackageExtractor::Outcome outcome;
    };
    // Each case pairs a good widget.html with one hostile entry. The package is refused whole, so
    // even the good file must not replace version 1.1.
    const Case cases[] = {
        {"../", {good, {"../../outside/evil.txt", "x"}}, PackageExtractor::Outcome::kRefused},
        {"absolute", {good, {(m_root.path() / "outside/evil.txt").string(), "x"}}, PackageExtractor::Outcome::kRefused},
        {"backslashes", {good, {"..\\..\\outside\\evil.txt", "x"}}, PackageExtractor::Outcome::kRefused},
        {"symbolic link",
         {good, {"out", "../../outside", 0120777}, {"out/evil.txt", "x"}},
         PackageExtractor::Outcome::kRefused},
        {"device name", {good, {"NUL", "x"}}, PackageExtractor::Outcome::kRefused},
        {"empty name", {good, {"", "x"}}, PackageExtractor::Outcome::kRefused},
        {"duplicate", {good, {"widget.html", "evil"}}, PackageExtractor::Outcome::kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Archives go into pkg/, which is removed after each case. The snapshot has no pkg/, so it
        // can match again.
        const fs::path zip = m_root.path() / "pkg" / "hostile.zip";
        fs::create_directories(zip.parent_path());
        testing::MakeZip(zip, c.entries);
        const PackageExtractor::Result result = extract(zip, "Clock");
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_FALSE(result.reason.empty());
        fs::remove_all(zip.parent_path());
        EXPECT_EQ(Tree(m_root.path()), before);
    }

    // A bomb, and a package whose second entry's data is damaged after the first came out
    // whole: the first entry never reaches the widget's folder either.
    const fs::path bomb = m_root.path() / "pkg/bomb.zip";
    fs::create_directories(bomb.parent_path());
    // 100 MiB of zeros under the widget's own file name.
    testing::MakeZipBomb(bomb, "widget.html", 100);
    EXPECT_EQ(extract(bomb, "Clock").outcome, PackageExtractor::Outcome::kRefused);
    const fs::path damaged = m_root.path() / "pkg/damaged.zip";
    testing::MakeZip(damaged, {good, {"big.bin", std::string(100000, 'b')}});
    std::string bytes = testing::ReadBytes(damaged);
    // The first "big.bin" found is the name in the entry's local header, which precedes its data.
    // 7 skips the name and 10 more lands in the deflated bytes, so flipping bits there breaks
    // inflation or the CRC check.
    const size_t data = bytes.find("big.bin") + 7 + 10;  // inside the second entry's deflated data
    bytes[data] = static_cast<char>(bytes[data] ^ 0x5A);
    testing::WriteBytes(damaged, bytes);
    const PackageExtractor::Result broken = extract(damaged, "Clock");
    // kFailed rather than kRefused: the headers pass the check, and the damage only appears while
    // big.bin is inflated, so the reason names that entry.
    EXPECT_EQ(broken.outcome, PackageExtractor::Outcome::kFailed);
    EXPECT_NE(broken.reason.find("big.bin"), std::string::npos) << broken.reason;
    // pkg/ is removed before the final comparison. Both outcomes must leave Clock at 1.1.
    fs::remove_all(bomb.parent_path());
    EXPECT_EQ(Tree(m_root.path()), before);
}

TEST_F(PackageExtractorTest, QueuedPackagesComeOutOneAfterAnother) {
    const fs::path clock = m_root.path() / "clock.zip";
    const fs::path weather = m_root.path() / "weather.zip";
    const fs::path hostile = m_root.path() / "hostile.zip";
    // 300000 bytes makes clock the longest job, so results out of order would show if jobs
    // overlapped.
    testing::MakeZip(clock, {{"clock.html", std::string(300000, 'c')}});
    testing::MakeZip(weather, {{"weather.html", "w"}});
    testing::MakeZip(hostile, {{"../x", "x"}});
    PackageExtractor extractor;
    std::vector<std::string> order;
    auto record = [&](const char* name) {
        return [&order, name, &extractor](const PackageExtractor::Result& r) {
            order.push_back(std::string(name) + (r.outcome == PackageExtractor::Outcome::kExtracted ? " in" : " out"));
            // An idle extractor with fewer than three results in would mean the queue stopped, for
            // instance after the refusal.
            EXPECT_FALSE(extractor.Idle() && order.size() < 3) << "the queue goes on";
        };
    };
    // All three jobs are queued before any event is handled.
    extractor.Enqueue({clock.string(), (widgets() / "Clock").string()}, record("clock"));
    extractor.Enqueue({hostile.string(), (widgets() / "Evil").string()}, record("hostile"));
    extractor.Enqueue({weather.string(), (widgets() / "Weather").string()}, record("weather"));
    EXPECT_TRUE(order.empty()) << "nothing is told inside Enqueue";
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 20000));
    // The refused package sits between two extractions and does not stop the one after it.
    EXPECT_EQ(order, (std::vector<std::string>{"clock in", "hostile out", "weather in"}));
    EXPECT_EQ(testing::ReadBytes(widgets() / "Weather/weather.html"), "w");
    // The refused job creates no folder of its own.
    EXPECT_FALSE(fs::exists(widgets() / "Evil"));
}

}  // namespace
}  // namespace widgetinstall

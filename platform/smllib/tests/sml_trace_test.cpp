/*
 * Tests MessageTrace, which writes each kept message into a folder as its own file, and
 * testLabelOf, which derives a file name prefix from a process's arguments. A file name joins the
 * label, a three-digit counter, the direction and an extension that follows the message's
 * encoding. The counter belongs to each trace object, so plain starts again at 001.
 */
#include "platform/smllib/sml_trace.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses keep the declaration from being parsed as a function declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(MessageTraceTest, KeepsEveryMessageNumberedWithItsDirectionAndEncoding) {
    std::string pattern = (fs::temp_directory_path() / "smllib-trace-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then holds the path of the created folder.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const std::string wbxml("\x02\x00\x00\x6a\x00", 5);  // binary, with a NUL inside
    const std::string xml = "<SyncML/>";

    // The two messages become 001 and 002, so the counter advances whatever the direction.
    smllib::MessageTrace labelled(root / "made", "Suite.Name");
    labelled.keep(smllib::TraceDirection::kFromPc, wbxml);
    labelled.keep(smllib::TraceDirection::kFromPhone, xml);
    // An empty label drops both the prefix and its dash, giving names such as 001-phone.wbxml.
    smllib::MessageTrace plain(root / "plain", "");
    plain.keep(smllib::TraceDirection::kFromPhone, wbxml);

    EXPECT_EQ(namesIn(root / "made"), (std::set<std::string>{"Suite.Name-001-pc.wbxml", "Suite.Name-002-phone.xml"}));
    EXPECT_EQ(readFile(root / "made" / "Suite.Name-001-pc.wbxml"), wbxml);
    EXPECT_EQ(readFile(root / "made" / "Suite.Name-002-phone.xml"), xml);
    EXPECT_EQ(namesIn(root / "plain"), (std::set<std::string>{"001-phone.wbxml"}));
    std::error_code ignored;  // best effort: a leftover temp folder harms nothing
    fs::remove_all(root, ignored);
}

TEST(MessageTraceTest, TheLabelIsTheOneTestAProcessRuns) {
    struct Case {
        std::vector<std::string> args;
        std::string label;
    };
    // Only a filter that names exactly one test gives a label. A wildcard, several patterns joined
    // by a colon, an empty filter, no filter or no arguments all give "". Slashes become
    // underscores, so Codes/ByEncoding.Round/1 becomes Codes_ByEncoding.Round_1.
    const Case cases[] = {
        {{"keelson_tests", "--gtest_filter=SessionTest.Slow", "--gtest_also_run_disabled_tests"}, "SessionTest.Slow"},
        {{"t", "--gtest_filter=Codes/ByEncoding.Round/1"}, "Codes_ByEncoding.Round_1"},
        {{"t", "--gtest_filter=SessionTest.*"}, ""},
        {{"t", "--gtest_filter=A.B:C.D"}, ""},
        {{"t", "--gtest_filter="}, ""},
        {{"zelsync", "email", "--phone", "/tmp/p"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // The last argument names the case in failure output, or "(none)" when there are no
        // arguments.
        SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args.back());
        EXPECT_EQ(smllib::testLabelOf(c.args), c.label);
    }
}

}  // namespace

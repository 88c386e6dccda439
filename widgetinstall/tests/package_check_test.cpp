// The package check: every kind of hostile zip the widget installers may be handed, made with
// Python's zipfile and read back by `zipinfo` to show what it really holds, is refused whole
// with its reason; plain packages pass.
#include "widgetinstall/package_check.h"

#include <gtest/gtest.h>

#include "platform/win/testing/scoped_root.h"
#include "widgetinstall/testing/zip_fixtures.h"

namespace widgetinstall {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntry;

struct HostileCase {
    const char* what;
    std::vector<ZipEntry> entries;
    const char* reason;  // part of the refusal's text
};

// Every case holds a good file besides the hostile entry: the package is refused whole.
std::vector<HostileCase> HostileCases() {
    const ZipEntry good{"widget.html", "<p>clock</p>"};
    return {
        {"a ../ entry", {good, {"../evil.txt", "x"}}, "relative path part"},
        {"a ../ deeper down", {good, {"sub/../../evil.txt", "x"}}, "relative path part"},
        {"an absolute path", {good, {"/tmp/evil.txt", "x"}}, "absolute path"},
        {"backslashes", {good, {"..\\..\\evil.txt", "x"}}, "backslash"},
        {"a drive prefix", {good, {"C:evil.txt", "x"}}, "drive prefix"},
        {"a symbolic link", {good, {"link", "/etc", 0120777}}, "symbolic link"},
        {"a device name", {good, {"CON", "x"}}, "device name"},
        {"a device entry", {good, {"tty", "", 0020644}}, "device"},
        {"a pipe entry", {good, {"fifo", "", 0010644}}, "device, pipe"},
        {"an empty name", {good, {"", "x"}}, "empty name"},
        {"an empty path part", {good, {"a//b.txt", "x"}}, "empty path part"},
        {"a duplicate entry", {good, {"widget.html", "<p>evil</p>"}}, "second entry"},
        {"a file used as a folder", {good, {"widget.html/inner.txt", "x"}}, "is a file of the package"},
    };
}

TEST(PackageCheck, HostilePackagesAreRefusedWhole) {
    platform::testing::ScopedZelRoot root;
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.what);
        const fs::path zip = root.path() / "hostile.zip";
        testing::MakeZip(zip, c.entries);
        // The peer sees every entry, the hostile one as it was made (zipinfo repeats the name
        // before an empty one).
        const std::vector<std::string> listed = testing::ZipNames(zip);
        ASSERT_EQ(listed.size(), c.entries.size());
        if (!c.entries.back().name.empty()) {
            EXPECT_EQ(listed.back(), c.entries.back().name);
        }
        const PackageVerdict verdict = CheckPackage(zip.string());
        EXPECT_FALSE(verdict.accepted);
        EXPECT_NE(verdict.Describe().find(c.reason), std::string::npos) << verdict.Describe();
    }
}

TEST(PackageCheck, ABombIsRefusedByWhatItWouldUnpackTo) {
    platform::testing::ScopedZelRoot root;
    const fs::path bomb = root.path() / "bomb.zip";
    testing::MakeZipBomb(bomb, "zeros.bin", 200);
    ASSERT_LT(fs::file_size(bomb), 1u << 20) << "a tiny archive";
    const PackageVerdict verdict = CheckPackage(bomb.string());
    EXPECT_FALSE(verdict.accepted);
    EXPECT_EQ(verdict.declaredBytes, uint64_t{200} << 20);
    EXPECT_NE(verdict.Describe().find("zip bomb"), std::string::npos) << verdict.Describe();

    // Declared sizes beyond the limit refuse a package whatever its own size.
    const fs::path lying = root.path() / "lying.zip";
    testing::MakeZip(lying, {{"a.bin", "a"}, {"b.bin", "b"}});
    std::string bytes = testing::ReadBytes(lying);
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
        bytes.replace(at + 24, 4, "\xFE\xFF\xFF\xFF");  // each entry now declares 4 GiB
    }
    testing::WriteBytes(lying, bytes);
    const PackageVerdict big = CheckPackage(lying.string());
    EXPECT_FALSE(big.accepted);
    EXPECT_NE(big.Describe().find("more than 1024 MiB"), std::string::npos) << big.Describe();
}

TEST(PackageCheck, PlainPackagesPass) {
    platform::testing::ScopedZelRoot root;
    struct Case {
        const char* what;
        std::vector<ZipEntry> entries;
    };
    const Case cases[] = {
        {"files and folders", {{"widget.html", "x"}, {"img/", ""}, {"img/face.png", "png"}, {"js/a/b/c.js", "js"}}},
        {"UTF-8 names", {{"\xED\x95\x9C\xEA\xB8\x80/\xC3\xA9t\xC3\xA9.txt", "utf-8"}}},
        {"made on Unix", {{"run.sh", "#!/bin/sh", 0100755}, {"lib/", "", 0040755}}},
        {"names close to device names", {{"console.txt", "x"}, {"COM10", "x"}, {"nul_table.txt", "x"}}},
        {"no entries at all", {}},
    };
    for (const Case& c : cases) {
        const fs::path zip = root.path() / "plain.zip";
        testing::MakeZip(zip, c.entries);
        const PackageVerdict verdict = CheckPackage(zip.string());
        EXPECT_TRUE(verdict.accepted) << c.what << ": " << verdict.Describe();
        EXPECT_EQ(verdict.entries, c.entries.size()) << c.what;
    }
    EXPECT_FALSE(CheckPackage((root.path() / "missing.zip").string()).accepted);
    testing::WriteBytes(root.path() / "text.zip", "not a zip at all");
    EXPECT_NE(CheckPackage((root.path() / "text.zip").string()).Describe().find("cannot be read"), std::string::npos);
}

}  // namespace
}  // namespace widgetinstall

// The command line of `zelsync serve`.
#include "tools/zelsync/serve_command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "syncml/engine/device_profile.h"

namespace {

// A full command line in which every value is carried over as written: the credential keeps every
// colon after the first, and "vcard:" selects the vCard MIME type.
TEST(ServeCommandLineTest, ParsesAFullCommandLine) {
    std::string error;
    const auto line =
        ParseServeCommandLine({"--listen", "127.0.0.1:8080", "--store", "vcard:/tmp/cards", "--uri", "Contacts",
                               "--user", "me:se:cret", "--auth", "basic", "--once", "--timeout", "5"},
                              &error);
    // Parsing returns an empty result on failure and writes the reason to error, so the assertion
    // prints that reason.
    ASSERT_TRUE(line) << error;
    EXPECT_EQ(line->host, "127.0.0.1");
    EXPECT_EQ(line->port, 8080);
    EXPECT_EQ(line->config.folder, "/tmp/cards");
    EXPECT_EQ(line->config.mimeType, "text/x-vcard");
    EXPECT_EQ(line->config.uri, "Contacts");
    EXPECT_EQ(line->config.clientCredential, "me:se:cret");
    EXPECT_TRUE(line->userGiven);
    EXPECT_EQ(line->config.authType, kAuthBasic);
    EXPECT_TRUE(line->once);
    EXPECT_EQ(line->idleTimeout.count(), 5);

    // The smallest accepted line needs only --listen, --store and --uri, and port 0 is accepted.
    const auto minimal = ParseServeCommandLine({"--listen", "[::1]:0", "--store", "vcard:d", "--uri", "u"}, &error);
    ASSERT_TRUE(minimal) << error;
    // The host is kept with its brackets, so an IPv6 address is split from the port at the last
    // colon.
    EXPECT_EQ(minimal->host, "[::1]");
    EXPECT_EQ(minimal->port, 0);
    EXPECT_FALSE(minimal->userGiven);
    // Without --auth the type defaults to MD5, and without --user userGiven stays false.
    EXPECT_EQ(minimal->config.authType, kAuthMD5);
}

TEST(ServeCommandLineTest, RefusesBadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        const char* error;
    };
    // Each case lists the bad arguments and a substring the error must contain. Examples are a
    // port above 65535, an empty host, a store not of the form vcard:DIR, a credential with no
    // colon, a timeout of 0 seconds and a session count outside 1..16.
    const std::vector<Case> cases = {
        {{"--store", "vcard:d", "--uri", "u"}, "required"},
        {{"--listen", "127.0.0.1", "--store", "vcard:d", "--uri", "u"}, "HOST:PORT"},
        {{"--listen", "127.0.0.1:65536", "--store", "vcard:d", "--uri", "u"}, "HOST:PORT"},
        {{"--listen", ":80", "--store", "vcard:d", "--uri", "u"}, "HOST:PORT"},
        {{"--listen", "h:1", "--store", "ical:d", "--uri", "u"}, "vcard:DIR"},
        {{"--listen", "h:1", "--store", "vcard:", "--uri", "u"}, "vcard:DIR"},
        {{"--listen", "h:1", "--store", "vcard:d"}, "required"},
        {{"--listen", "h:1", "--store", "vcard:d", "--uri", "u", "--user", "nopassword"}, "USER:PASS"},
        {{"--listen", "h:1", "--store", "vcard:d", "--uri", "u", "--auth", "none"}, "md5 or basic"},
        {{"--listen", "h:1", "--store", "vcard:d", "--uri", "u", "--timeout", "0"}, "seconds"},
        {{"--listen", "h:1", "--store", "vcard:d", "--uri", "u", "--max-sessions", "17"}, "1..16"},
        {{"--listen", "h:1", "--store", "vcard:d", "--uri"}, "needs a value"},
        {{"--listen", "h:1", "--store", "vcard:d", "--uri", "u", "--verbose"}, "unknown argument"},
    };
    for (const Case& c : cases) {
        // The joined arguments label any failing case in the test output.
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        std::string error;
        EXPECT_FALSE(ParseServeCommandLine(c.args, &error)) << joined;
        EXPECT_NE(error.find(c.error), std::string::npos) << joined << "-> " << error;
    }
}

// What a killed write leaves is removed at start; nothing else is.
TEST(ServeCommandLineTest, LeftoverTemporaryFilesAreRemoved) {
    // The process id keeps concurrent runs of this test in separate folders.
    const auto folder = std::filesystem::temp_directory_path() / ("zelsync-leftovers-" + std::to_string(::getpid()));
    // A directory with the prefix and six characters must survive, so only regular files are
    // removed.
    std::filesystem::create_directories(folder / ".zelsync-dir123");
    const std::vector<std::string> leftovers = {".zelsync-a1B2c3", ".zelsync-XXXXXX"};
    // Names are kept when they have the wrong number of characters after the prefix, lack the
    // leading dot, or lack the prefix.
    const std::vector<std::string> kept = {"card.vcf", ".zelsync-notes.txt", ".zelsync-abc", ".hidden", "zelsync-abcdef"};
    for (const std::string& name : leftovers)
        std::ofstream(folder / name) << "half a card";
    for (const std::string& name : kept)
        std::ofstream(folder / name) << "BEGIN:VCARD";
    // A symlink that matches the name pattern is not removed, and neither is the card it points
    // to.
    std::filesystem::create_symlink(folder / "card.vcf", folder / ".zelsync-link01");
    // The return value counts only the removed files, two here.
    EXPECT_EQ(RemoveLeftoverTemporaryFiles(folder), leftovers.size());
    for (const std::string& name : leftovers)
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(std::filesystem::exists(folder / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(folder / ".zelsync-dir123"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / ".zelsync-link01"));
    std::filesystem::remove_all(folder);
}

}  // namespace

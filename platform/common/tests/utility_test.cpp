/*
 * Tests assorted CUtility helpers: MD5 against the RFC 1321 vectors, generated anchors, UTF-8 and
 * code-page conversions, a UTF-8 comparison that returns nonzero only on an exact match, and
 * creation of the data directory under a scoped root.
 */
#include "platform/common/utility.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/win/testing/scoped_root.h"

namespace {

// Two lower-case hex digits per byte; b has room for the two digits and the terminator.
std::string hex(const uint8_t* d, size_t n) {
    std::string s;
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

TEST(Utility, Md5MatchesRfc1321Vectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    for (const auto& [text, digest] : cases) {
        MD5Context ctx;
        CUtility::MD5Init(&ctx);
        CUtility::MD5Update(&ctx, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
        uint8_t out[16];
        CUtility::MD5Final(out, &ctx);
        EXPECT_EQ(hex(out, 16), digest) << text;
    }
}

TEST(Utility, AnchorsAreFreshShortAndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        // The buffer is filled with 'x', so reading it as a string works only if MakeNextAnchor
        // writes its own terminator within the 25 bytes; each anchor must have 'T' at index 8, and
        // 2000 in a row must never repeat.
        char anchor[25];
        std::memset(anchor, 'x', sizeof anchor);
        CUtility::MakeNextAnchor(anchor);
        const std::string a(anchor);
        EXPECT_LE(a.size(), 24u);
        EXPECT_EQ(a[8], 'T');
        EXPECT_TRUE(seen.insert(a).second) << "repeated anchor " << a;
    }
}

TEST(Utility, TextConversions) {
    EXPECT_EQ(CUtility::UTF8Encoding(u"\uD55C\uAE00"), "\xED\x95\x9C\xEA\xB8\x80");
    EXPECT_EQ(CUtility::UTF8Decoding(std::u16string(u"\u00C3\u00A9")), "\xC3\xA9") << "bytes carried in wide chars";
    std::string out;
    // From code page 1252, each of the two high bytes becomes two UTF-8 bytes, so 2 + 1 + 2 = 5 is
    // the returned length.
    EXPECT_EQ(CUtility::UTF8EncodingEXT("\xE9t\xE9", 1252, out), 5);
    EXPECT_EQ(out, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(CUtility::UTF8EncodingEXT("ok", -1, out), 2);
    // A code page that cannot be used returns -1.
    EXPECT_EQ(CUtility::UTF8EncodingEXT("\xE9", 999999, out), -1);
    EXPECT_EQ(out, "\xEF\xBF\xBD") << "failure still leaves usable text";
    // Nonzero means equal; a difference only in case still counts as a mismatch.
    EXPECT_NE(CUtility::CompareUTF8String("Inbox/Work", "Inbox/Work"), 0);
    EXPECT_EQ(CUtility::CompareUTF8String("Inbox/Work", "Inbox/work"), 0);
    const std::string longA(2000, 'a');
    std::string longB = longA;
    longB.back() = 'b';
    EXPECT_EQ(CUtility::CompareUTF8String(longA.c_str(), longB.c_str(), 1024), 0) << "no false match past the limit";
}

// The directory path ends in '/', starts with the scoped root path and already exists when it is
// returned.
TEST(Utility, DataDirectoryIsCreatedUnderZelRoot) {
    platform::testing::ScopedZelRoot root;
    const std::string dir = CUtility::GetFileDirectory();
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(dir.rfind(root.path().string(), 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

}  // namespace

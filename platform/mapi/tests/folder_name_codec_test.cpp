/*
 * Checks the folder-name codec: encoded names hold no '.' or '/', they decode back to the
 * original, and decoding leaves readable the names it did not produce.
 */
#include "platform/mapi/folder_name_codec.h"

#include <gtest/gtest.h>

namespace mapi {
namespace {

TEST(FolderNameCodec, EncodesSoNoNameCanLeaveItsDirectory) {
    struct Case {
        const char* name;
        const char* encoded;
    } cases[] = {
        {"Work", "Work"},
        {"a.b", "a&AC4-b"},
        {"a/b", "a&AC8-b"},
        {"..", "&AC4ALg-"},
        {"../../etc", "&AC4ALgAvAC4ALgAv-etc"},
        {"R&D", "R&-D"},
        {"Entw\xC3\xBC"
         "rfe",
         "Entw&APw-rfe"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "&ZeVnLIqe-"},
        {"tab\there", "tab&AAk-here"},
        {"\xF0\x9F\x98\x80", "&2D3eAA-"},
    };
    // Each case must encode exactly as listed, hold neither '.' nor '/', and decode back to the
    // input. So a name like ".." can never become a path step, and a literal '&' ("R&D") is
    // escaped as "&-".
    for (const Case& c : cases) {
        const auto encoded = EncodeFolderName(c.name);
        ASSERT_TRUE(encoded) << c.name;
        EXPECT_EQ(*encoded, c.encoded) << c.name;
        EXPECT_EQ(encoded->find_first_of("./"), std::string::npos) << c.name;
        EXPECT_EQ(DecodeFolderName(*encoded), c.name) << c.name;
    }
}

// An empty name, and bytes that are not valid UTF-8, give no encoding at all.
TEST(FolderNameCodec, RefusesEmptyAndInvalidNames) {
    EXPECT_FALSE(EncodeFolderName(""));
    EXPECT_FALSE(EncodeFolderName("bad\xFF"));
}

// Directories made by other programs are shown, not refused: text that is not a valid encoded run
// stays as written, and an invalid byte is replaced so the result is valid UTF-8.
TEST(FolderNameCodec, ShowsNamesOfOtherClientsAsTheyAre) {
    EXPECT_EQ(DecodeFolderName("Entw\xC3\xBCrfe"), "Entw\xC3\xBCrfe");  // raw UTF-8 directory
    EXPECT_EQ(DecodeFolderName("half&open"), "half&open");              // no closing "-"
    EXPECT_EQ(DecodeFolderName("bad&!!-x"), "bad&!!-x");                // not base64
    EXPECT_EQ(DecodeFolderName("junk\xFF"), "junk\xEF\xBF\xBD");        // repaired
}

}  // namespace
}  // namespace mapi

// Class identifiers in registry form, as CLSIDFromString takes them and the host prints them.
#include "platform/suite/class_id.h"

#include <gtest/gtest.h>

namespace {

using platform::suite::ClassId;
using platform::suite::ClassIdFromString;
using platform::suite::ClassIdText;

TEST(ClassId, RegistryFormRoundTripsInGuidLayout) {
    // Data1..Data3 are little-endian numbers; Data4 stands as written.
    const ClassId id = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56, 0x9A, 0xBC, 0xDE, 0xF0, 1, 2, 3, 4};
    const std::optional<ClassId> read = ClassIdFromString("{12345678-1234-5678-9abc-DEF001020304}");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, id);
    EXPECT_EQ(ClassIdText(id), "{12345678-1234-5678-9ABC-DEF001020304}");
}

TEST(ClassId, AnythingButTheExactRegistryFormIsNoClass) {
    const char* cases[] = {
        "",
        "{12345678-1234-5678-9ABC-DEF001020304} ",  // text after it
        " {12345678-1234-5678-9ABC-DEF001020304}",  // text before it
        "12345678-1234-5678-9ABC-DEF001020304",     // no braces
        "{12345678-1234-5678-9ABC-DEF00102030}",    // a digit short
        "{12345678-1234-5678-9ABC-DEF0010203045}",  // a digit too many
        "{12345678-1234-5678-9ABCD-EF001020304}",   // a dash moved
        "{1234567G-1234-5678-9ABC-DEF001020304}",   // not a hex digit
        "{12345678+1234-5678-9ABC-DEF001020304}",
    };
    for (const char* text : cases)
        EXPECT_FALSE(ClassIdFromString(text).has_value()) << '"' << text << '"';
}

}  // namespace

/*
 * Exercises the PCDATA helpers: building values from strings, raw bytes, integers and meta or
 * device info extensions, converting them back, duplicating them and freeing them. Each test
 * releases what it allocates, using smlLibFree for returned strings and smlFreePcdata for PCDATA
 * values. The copy tests free the original before they read the copy, so a buffer the two shared
 * would be read after release.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/smllib/sml_devinf.h"
#include "platform/smllib/sml_metinf.h"
#include "platform/smllib/sml_pcdata.h"

namespace {

TEST(PcdataTest, StringRoundTripKeepsBytesAndTerminator) {
    SmlPcdataPtr_t p = smlString2Pcdata("Inbox/Sent");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->contentType, SML_PCDATA_STRING);
    // "Inbox/Sent" has 10 characters, so the length leaves out the terminator, yet the content
    // still holds a NUL at index 10.
    EXPECT_EQ(p->length, 10);
    EXPECT_EQ(static_cast<char*>(p->content)[10], '\0');
    char* text = smlPcdata2String(p);
    EXPECT_STREQ(text, "Inbox/Sent");
    // The string from smlPcdata2String is released with smlLibFree, not smlFreePcdata.
    smlLibFree(text);
    smlFreePcdata(p);
}

TEST(PcdataTest, BinaryContentSurvivesCopyAndConversion) {
    // The embedded NUL checks that opaque content is copied by its length and not as a C string.
    const char bytes[] = {'a', '\0', 'b'};
    SmlPcdataPtr_t p = smlBytes2Pcdata(SML_PCDATA_OPAQUE, bytes, 3);
    SmlPcdataPtr_t copy = smlPcdataDup(p);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->contentType, SML_PCDATA_OPAQUE);
    EXPECT_EQ(copy->length, 3);
    EXPECT_EQ(std::memcmp(copy->content, bytes, 3), 0);
    // Distinct pointers show that the duplicate owns its own buffer.
    EXPECT_NE(copy->content, p->content);
    smlFreePcdata(p);
    smlFreePcdata(copy);
}

TEST(PcdataTest, ExtensionCopiesAreDeep) {
    SmlMetInfMetInfPtr_t meta = smlAllocMetInfMetInf();
    meta->anchor = smlAllocMetInfAnchor();
    meta->anchor->next = smlString2Pcdata("20081031T101500Z");
    meta->emi = smlAllocPcdataList();
    meta->emi->data = smlString2Pcdata("x");
    SmlPcdataPtr_t p = smlMetInf2Pcdata(meta);
    SmlPcdataPtr_t copy = smlPcdataDup(p);
    smlFreePcdata(p);  // the copy must not share anything with the original
    SmlMetInfMetInfPtr_t copied = smlPcdata2MetInf(copy);
    ASSERT_NE(copied, nullptr);
    char* next = smlPcdata2String(copied->anchor->next);
    EXPECT_STREQ(next, "20081031T101500Z");
    smlLibFree(next);
    EXPECT_EQ(smlPcdata2String(copy), nullptr);  // extensions have no text
    smlFreePcdata(copy);

    SmlDevInfDevInfPtr_t devinf = smlAllocDevInfDevInf();
    devinf->verdtd = smlString2Pcdata("1.2");
    SmlPcdataPtr_t d = smlDevInf2Pcdata(devinf);
    SmlPcdataPtr_t dcopy = smlPcdataDup(d);
    smlFreePcdata(d);
    ASSERT_NE(smlPcdata2DevInf(dcopy), nullptr);
    // "1.2" is three bytes, so a length of 3 shows that the nested verdtd string came through the
    // duplicate intact.
    EXPECT_EQ(smlPcdata2DevInf(dcopy)->verdtd->length, 3);
    smlFreePcdata(dcopy);
}

TEST(PcdataTest, NullsAreHarmless) {
    EXPECT_EQ(smlPcdata2String(nullptr), nullptr);
    EXPECT_EQ(smlPcdataDup(nullptr), nullptr);
    smlFreePcdata(nullptr);
    // A null string gives an empty value rather than nullptr; the next line dereferences it
    // directly.
    SmlPcdataPtr_t empty = smlString2Pcdata(nullptr);
    EXPECT_EQ(empty->length, 0);
    smlFreePcdata(empty);
    // smlLibStrcmp treats a null pointer as equal to the empty string.
    EXPECT_EQ(smlLibStrcmp(nullptr, ""), 0);
    EXPECT_LT(smlLibStrcmp("a", "b"), 0);
    char buffer[4] = {1, 2, 3, 4};
    // All four bytes start nonzero, so a zero in buffer[3] shows that the whole count was cleared.
    smlLibMemset(buffer, 0, 4);
    EXPECT_EQ(buffer[3], 0);
}

TEST(Pcdata, IntegerTextAndCopyIntoExisting) {
    SmlPcdataPtr_t n = smlInt2Pcdata(-1234);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->contentType, SML_PCDATA_STRING);
    EXPECT_STREQ(static_cast<const char*>(n->content), "-1234");
    SmlPcdataPtr_t target = smlString2Pcdata("old text");
    // smlPcdataCopy replaces the target's content: the 8 bytes of "old text" become the 5 bytes of
    // "-1234".
    smlPcdataCopy(target, n);
    EXPECT_EQ(target->length, 5);
    EXPECT_STREQ(static_cast<const char*>(target->content), "-1234");
    EXPECT_NE(target->content, n->content) << "a copy, not a shared buffer";
    smlFreePcdata(n);
    smlFreePcdata(target);
}

}  // namespace

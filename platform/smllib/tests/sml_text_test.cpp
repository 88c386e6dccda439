/*
 * Checks the text accessors for PCDATA and for source and target elements, the lookup of command
 * names, and the kind-checked access that SmlCommand::as gives to a command's structure.
 * pcdataText returns bytes only for string, opaque and CDATA content and an empty string for
 * anything else. locUri and commandName likewise fall back to an empty string for absent input or
 * for kinds without a name. as hands out a pointer only when the requested type matches the stored
 * kind.
 */
#include "platform/smllib/sml_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/smllib/sml_message.h"

namespace {

TEST(SmlTextTest, PcdataTextReadsByteContentOnly) {
    // The explicit length of 3 keeps the inner NUL, so the comparison covers the whole opaque
    // content.
    const std::string binary("a\0b", 3);
    SmlPcdataPtr_t str = smlString2Pcdata("Inbox");
    SmlPcdataPtr_t opaque = smlBytes2Pcdata(SML_PCDATA_OPAQUE, binary.data(), 3);
    SmlPcdataPtr_t cdata = smlBytes2Pcdata(SML_PCDATA_CDATA, "<x/>", 4);
    SmlPcdataPtr_t meta = smlMetInf2Pcdata(smlAllocMetInfMetInf());
    SmlPcdataPtr_t undefined = smlAllocPcdata();
    EXPECT_EQ(smllib::pcdataText(str), "Inbox");
    EXPECT_EQ(smllib::pcdataText(opaque), binary);
    EXPECT_EQ(smllib::pcdataText(cdata), "<x/>");
    // A meta info extension, an undefined value and nullptr all read as empty text.
    EXPECT_EQ(smllib::pcdataText(meta), "");
    EXPECT_EQ(smllib::pcdataText(undefined), "");
    EXPECT_EQ(smllib::pcdataText(nullptr), "");
    // A length that disagrees with the content (a hand-built value) never reads past it.
    str->length = -1;
    EXPECT_EQ(smllib::pcdataText(str), "");
    // Every value built above is freed here, including str whose length was altered.
    for (SmlPcdataPtr_t p : {str, opaque, cdata, meta, undefined})
        smlFreePcdata(p);
}

TEST(SmlTextTest, LocUriOfPresentAndAbsentElements) {
    SmlTargetPtr_t target = smlAllocTarget();
    target->locURI = smlString2Pcdata("./Inbox");
    SmlSourceParentPtr_t parent = smlAllocSourceParent();
    EXPECT_EQ(smllib::locUri(target), "./Inbox");
    // The cast picks the SmlSource_t overload for a null pointer.
    EXPECT_EQ(smllib::locUri(static_cast<const SmlSource_t*>(nullptr)), "");
    // A freshly allocated SourceParent has no locURI, so the result is empty.
    EXPECT_EQ(smllib::locUri(parent), "");
    smlFreeSourceTargetPtr(target);
    smlFreeSourceTargetParentPtr(parent);
}

TEST(SmlTextTest, CommandNamesAreTheElementNames) {
    const struct {
        SmlProtoElement_t type;
        const char* name;
    } cases[] = {
        {SML_PE_ADD, "Add"},
        {SML_PE_ALERT, "Alert"},
        {SML_PE_COPY, "Copy"},
        {SML_PE_DELETE, "Delete"},
        {SML_PE_EXEC, "Exec"},
        {SML_PE_GET, "Get"},
        {SML_PE_MAP, "Map"},
        {SML_PE_PUT, "Put"},
        {SML_PE_RESULTS, "Results"},
        {SML_PE_SEARCH, "Search"},
        {SML_PE_REPLACE, "Replace"},
        {SML_PE_MOVE, "Move"},
        {SML_PE_SYNC_START, "Sync"},
        {SML_PE_ATOMIC_START, "Atomic"},
        {SML_PE_SEQUENCE_START, "Sequence"},
        // Nothing answers these with a Status.
        {SML_PE_STATUS, ""},
        {SML_PE_HEADER, ""},
        {SML_PE_SYNC_END, ""},
        {SML_PE_UNDEF, ""},
    };
    // The kind is streamed on failure so that the failing row shows.
    for (const auto& c : cases)
        EXPECT_STREQ(smllib::commandName(c.type), c.name) << "kind " << c.type;
}

// Each kind hands out its own structure and nothing else.
TEST(SmlCommandTest, AsChecksTheStructureAgainstTheKind) {
    SmlMessage message;
    message.add(SML_PE_DELETE, smlAllocDelete());
    message.add(SML_PE_PUT, smlAllocPut());
    message.add(SML_PE_SEQUENCE_START, smlAllocSequence());
    message.add(SML_PE_STATUS, smlAllocStatus());
    SmlCommand& del = message.body[0];
    SmlCommand& put = message.body[1];
    SmlCommand& seq = message.body[2];
    SmlCommand& status = message.body[3];

    // A Delete is handed out as SmlGenericCmd_t, which returns the stored element itself; any
    // other type gives nullptr.
    EXPECT_EQ(del.as<SmlGenericCmd_t>(), del.element);
    EXPECT_EQ(del.as<SmlAlert_t>(), nullptr);
    EXPECT_EQ(del.as<SmlGetPut_t>(), nullptr);
    EXPECT_EQ(put.as<SmlGetPut_t>(), put.element);
    EXPECT_EQ(put.as<SmlGenericCmd_t>(), nullptr);
    EXPECT_EQ(put.as<SmlResults_t>(), nullptr);
    // A Sequence is handed out as SmlAtomic_t but not as SmlSync_t.
    EXPECT_EQ(seq.as<SmlAtomic_t>(), seq.element);
    EXPECT_EQ(seq.as<SmlSync_t>(), nullptr);
    const SmlCommand& constStatus = status;
    EXPECT_EQ(constStatus.as<SmlStatus_t>(), status.element);
    // On a const command, as accepts both SmlStatus_t and const SmlStatus_t.
    EXPECT_EQ(constStatus.as<const SmlStatus_t>(), status.element);
    EXPECT_EQ(constStatus.as<SmlMap_t>(), nullptr);

    // With the kind SML_PE_UNDEF, as refuses even the type the element was built as, so the kind
    // alone decides.
    SmlCommand unknown{SML_PE_UNDEF, del.element, {}};
    EXPECT_EQ(unknown.as<SmlGenericCmd_t>(), nullptr);
}

}  // namespace

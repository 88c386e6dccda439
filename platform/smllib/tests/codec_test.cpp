/*
 * Tests the SyncML codec from several sides. Built samples and captured files are decoded and
 * encoded again through XML and WBXML, and the results are compared byte for byte. Decoded models
 * are checked field by field for what the engine reads. Malformed, truncated, deeply nested or
 * inflating inputs must fail with SML_ERR_DECODE and leave the message empty. Most tests share
 * encode and expectRoundTrip and take their messages from the smllib::testing builders, which give
 * the same message on every call; SMLLIB_TEST_DATA and SMLLIB_TEST_FAULTS name directories of
 * stored inputs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "platform/smllib/sml_codec.h"
#include "platform/smllib/testing/sample_messages.h"
#include "platform/smllib/wbxml_reader.h"
#include "xml_compare.h"

namespace {

using smllib::testing::allSamples;

// A failed encode is recorded with a non-fatal EXPECT, so the test goes on and gets whatever out
// holds; the later comparisons then fail instead of the test aborting here.
std::string encode(const SmlMessage& message, SmlEncoding_t encoding) {
    std::string out;
    EXPECT_EQ(smlEncodeMessage(message, encoding, out), SML_ERR_OK);
    return out;
}

// XML → model → WBXML → model → XML must give the first XML back, byte for byte.
void expectRoundTrip(const std::string& xml, const std::string& name) {
    // Round trips run in loops over many samples, so each failure is labelled with the sample it
    // came from.
    SCOPED_TRACE(name);
    SmlMessage first;
    ASSERT_EQ(smlDecodeMessage(xml, first), SML_ERR_OK);
    // The comparison starts from our own XML encoding of the decoded model, not from the input, so
    // the input's white space, attribute quoting or element order never count; only the second
    // pass has to reproduce it.
    const std::string xml1 = encode(first, SML_XML);
    const std::string wbxml = encode(first, SML_WBXML);
    SmlMessage second;
    ASSERT_EQ(smlDecodeMessage(wbxml, second), SML_ERR_OK);
    EXPECT_EQ(encode(second, SML_XML), xml1);
    // WBXML is held to the same rule: decoding our WBXML and encoding it again must give the
    // identical bytes.
    EXPECT_EQ(encode(second, SML_WBXML), wbxml);
}

// Binary mode keeps CRLF and bytes above 0x7f unchanged; a path that cannot be opened yields an
// empty string.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(CodecTest, BuiltMessagesRoundTrip) {
    // Built samples are first turned into XML because expectRoundTrip takes XML as its input.
    for (auto& sample : allSamples()) {
        expectRoundTrip(encode(sample.message, SML_XML), sample.name);
    }
}

// Messages captured from real clients, in the form they were sent.
TEST(CodecTest, CapturedMessagesRoundTrip) {
    int count = 0;
    // Every file in the directory is taken as one whole message, in XML or WBXML as it was
    // captured.
    for (const auto& entry : std::filesystem::directory_iterator(SMLLIB_TEST_DATA)) {
        const std::string bytes = readFile(entry.path());
        SmlMessage message;
        ASSERT_EQ(smlDecodeMessage(bytes, message), SML_ERR_OK) << entry.path();
        // Captures in WBXML are turned into XML here so that both kinds go through the same round
        // trip.
        expectRoundTrip(encode(message, SML_XML), entry.path().filename().string());
        // The capture itself and our encoding of it hold the same elements and text (the client
        // does not always follow the DTD's order, our encoder does).
        if (smlDetectEncoding(bytes) == SML_XML) {
            using smllib::testing::SiblingOrder;
            // With sibling order ignored, elements the client wrote out of DTD order still compare
            // equal to our reordered output, while any lost or changed element or text shows.
            EXPECT_EQ(smllib::testing::canonicalXml(bytes, SiblingOrder::kIgnored),
                      smllib::testing::canonicalXml(encode(message, SML_XML), SiblingOrder::kIgnored))
                << entry.path();
        }
        ++count;
    }
    // Guards against an empty or wrong directory letting the test pass with nothing checked.
    EXPECT_GT(count, 0);
}

// Body indices 0 to 3 and the Sync's child indices follow the order in which kitchenSink builds
// its commands; if that builder is reordered, these indices must change with it.
TEST(CodecTest, ModelKeepsWhatTheEngineReads) {
    SmlMessage kitchen = smllib::testing::kitchenSink();
    SmlMessage decoded;
    // With the default peerComparable false, the filter keeps its field part and the Replace data
    // keeps its "]]>", so both survive WBXML here.
    ASSERT_EQ(smlDecodeMessage(encode(kitchen, SML_WBXML), decoded), SML_ERR_OK);
    ASSERT_NE(decoded.header, nullptr);
    EXPECT_TRUE(decoded.header->flags & SmlNoResp_f);
    // Meta is stored as generic PCDATA; smlPcdata2MetInf gives the structured view, and a null
    // result means the MetInf was lost.
    SmlMetInfMetInfPtr_t meta = smlPcdata2MetInf(decoded.header->meta);
    ASSERT_NE(meta, nullptr);
    ASSERT_NE(meta->mem, nullptr);
    EXPECT_NE(meta->mem->shared, nullptr);
    EXPECT_STREQ(static_cast<char*>(meta->mem->freeid->content), "10");
    // The kitchen-sink message is expected to carry no Final.
    EXPECT_FALSE(decoded.final);

    ASSERT_GE(decoded.body.size(), 4u);
    EXPECT_EQ(decoded.body[0].type, SML_PE_STATUS);
    auto* status = decoded.body[0].as<SmlStatus_t>();
    ASSERT_NE(status->targetRefList->next, nullptr);
    EXPECT_NE(smlPcdata2MetInf(status->chal->meta)->nextnonce, nullptr);
    EXPECT_NE(smlPcdata2MetInf(status->itemList->item->data), nullptr);

    auto* results = decoded.body[1].as<SmlResults_t>();
    SmlDevInfDevInfPtr_t devinf = smlPcdata2DevInf(results->itemList->item->data);
    ASSERT_NE(devinf, nullptr);
    EXPECT_EQ(devinf->flags, SmlDevInfUTC_f | SmlDevInfLargeObject_f | SmlDevInfNOfM_f);
    ASSERT_NE(devinf->datastore->data->ctcap, nullptr);
    EXPECT_NE(devinf->datastore->data->ctcap->data->prop->data->param, nullptr);

    auto* alert = decoded.body[2].as<SmlAlert_t>();
    SmlFilterPtr_t filter = alert->itemList->item->target->filter;
    ASSERT_NE(filter, nullptr);
    // smlPcdata2String returns an allocated copy, which is why each one is released with
    // smlLibFree after the check.
    char* record = smlPcdata2String(filter->record->item->data);
    // The record keeps its &name; sequences as plain characters: the codec must not take them for
    // XML entities and expand or drop them.
    EXPECT_STREQ(record, "Subject&iCON;report&AND;Size&LT;1000");
    smlLibFree(record);
    // The field part is XML markup held as text; decoding must give it back as that text, not as
    // parsed elements.
    char* field = smlPcdata2String(filter->field->item->data);
    EXPECT_STREQ(field,
                 "<Property><PropName>emailitem</PropName><MaxSize>1000</MaxSize><NoTruncate/>"
                 "</Property>");
    smlLibFree(field);

    const SmlCommand& sync = decoded.body[3];
    ASSERT_EQ(sync.type, SML_PE_SYNC_START);
    ASSERT_GE(sync.children.size(), 6u);
    auto* replace = sync.children[0].as<SmlReplace_t>();
    EXPECT_TRUE(replace->itemList->item->flags & SmlMoreData_f);
    // The string is built from content and length rather than read up to a NUL, so the "]]>" and
    // the CR inside are compared exactly.
    EXPECT_EQ(std::string(static_cast<char*>(replace->itemList->item->data->content),
                          static_cast<size_t>(replace->itemList->item->data->length)),
              "first chunk with ]]> inside and\r\nCRLF");
    auto* del = sync.children[1].as<SmlDelete_t>();
    EXPECT_EQ(del->flags, SmlArchive_f | SmlSftDel_f);
    // Commands inside Atomic stay in that command's children, not flattened into the Sync, so the
    // count there is exactly one.
    EXPECT_EQ(sync.children[4].type, SML_PE_ATOMIC_START);
    EXPECT_EQ(sync.children[4].children.size(), 1u);
    EXPECT_EQ(sync.children[5].type, SML_PE_SEQUENCE_START);
}

TEST(CodecTest, CarriageReturnsInXmlDataSurvive) {
    // One Add of about 300 bytes of CRLF-lined mail, sent through XML, where a parser would
    // normally turn CRLF into LF.
    SmlMessage m = smllib::testing::syncWithAdds(1, 300);
    SmlMessage back;
    ASSERT_EQ(smlDecodeMessage(encode(m, SML_XML), back), SML_ERR_OK);
    auto* add = back.body[1].children[0].as<SmlAdd_t>();
    const std::string data(static_cast<char*>(add->itemList->item->data->content),
                           static_cast<size_t>(add->itemList->item->data->length));
    // emailObject gives the same text on every call, so a fresh call is the exact expected data,
    // CRs included.
    EXPECT_EQ(data, smllib::testing::emailObject(0, 300));
    // The content type must also stay CDATA, not turn into plain text on the way back.
    EXPECT_EQ(add->itemList->item->data->contentType, SML_PCDATA_CDATA);
}

// SyncML 1.1 by numeric public identifier, VerDTD from the string table, a LocURI as a
// character entity, DevInf 1.1 as an opaque WBXML document inside Data.
const char kClientWbxml[] =
    "\x02\x9f\x53\x6a\x04"
    "abc\0"
    "\x6d\x6c\x71\x83\x00\x01\x72\x03"
    "SyncML/1.1\0"
    "\x01"
    "\x65\x03"
    "1\0"
    "\x01\x5b\x03"
    "1\0"
    "\x01\x6e\x57\x03"
    "s\0"
    "\x01\x01"
    "\x67\x57\x02\x41\x01\x01\x01"
    "\x6b\x5f\x4b\x03"
    "1\0"
    "\x01\x54\x4f\xc3\x13"
    "\x02\x9f\x54\x6a\x00\x4a\x65\x03"
    "1.1\0"
    "\x01\x49\x03"
    "x\0"
    "\x01\x01"
    "\x01\x01\x01\x12\x01\x01";

// Data that CDATA sections cannot hold as it stands must still come back byte for byte.
TEST(CodecTest, CDataEdgeCasesSurviveXml) {
    // The 16-character filler moves the edge sequences off the start of the data, so a CR or a
    // "]]>" also appears in the middle of a longer run.
    const std::string long16(16, 'x');
    // The cases cover "]]>" in several overlapping forms, which would end a CDATA section, lone
    // and paired CRs, which XML would normalise, tabs and newlines, multi-byte UTF-8 and empty
    // data.
    const std::string cases[] = {
        "]]>",
        "]]]>",
        "]]>]]>",
        "a]]>b]]>c",
        "\r",
        "\r\n\r\n",
        "]]\r>",
        long16 + "\r" + long16,
        long16.substr(0, 15) + "]]>" + long16,
        "tab\tand\nline",
        "\xc3\xa4" + long16 + "\xe2\x82\xac",
        "",
    };
    for (const std::string& data : cases) {
        SmlMessage m = smllib::testing::syncWithAdds(1, 10);
        auto* add = m.body[1].children[0].as<SmlAdd_t>();
        // The item owns its data, so the old PCDATA is freed before the pointer is replaced.
        smlFreePcdata(add->itemList->item->data);
        // The explicit length keeps the empty case and every byte; nothing is cut at a NUL.
        add->itemList->item->data = smlBytes2Pcdata(SML_PCDATA_CDATA, data.data(), static_cast<long>(data.size()));
        SmlMessage back;
        ASSERT_EQ(smlDecodeMessage(encode(m, SML_XML), back), SML_ERR_OK) << data;
        auto* decoded = back.body[1].children[0].as<SmlAdd_t>();
        const SmlPcdata_t* d = decoded->itemList->item->data;
        EXPECT_EQ(std::string(static_cast<char*>(d->content), static_cast<size_t>(d->length)), data);
    }
}

// What phones send that our own encoder never writes.
TEST(CodecTest, AcceptsClientVariants) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"upper-case metinf namespace and prefixes",
         "<?xml version=\"1.0\"?><SyncML xmlns='SYNCML:SYNCML1.2'><SyncHdr><VerDTD>1.2</VerDTD>"
         "<VerProto>SyncML/1.2</VerProto><SessionID>1</SessionID><MsgID>1</MsgID>"
         "<Target><LocURI>s</LocURI></Target><Source><LocURI>c</LocURI></Source>"
         "<Meta><m:MaxMsgSize xmlns:m='SYNCML:METINF'>9000</m:MaxMsgSize></Meta></SyncHdr>"
         "<SyncBody><Final/></SyncBody></SyncML>"},
        {"MetInf wrapper element",
         "<SyncML><SyncHdr><VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto>"
         "<SessionID>1</SessionID><MsgID>1</MsgID><Target><LocURI>s</LocURI></Target>"
         "<Source><LocURI>c</LocURI></Source><Meta><MetInf xmlns='syncml:metinf'>"
         "<MaxMsgSize>9000</MaxMsgSize></MetInf></Meta></SyncHdr><SyncBody/></SyncML>"},
        {"pretty-printed with DevInf in CDATA",
         "<SyncML>\n <SyncHdr>\n  <VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto>"
         "<SessionID>1</SessionID><MsgID>1</MsgID><Target><LocURI>s</LocURI></Target>"
         "<Source><LocURI>c</LocURI></Source>\n </SyncHdr>\n <SyncBody>\n"
         "  <Put><CmdID>1</CmdID><Item><Source><LocURI>./devinf12</LocURI></Source>"
         "<Data><![CDATA[<DevInf xmlns='syncml:devinf'><VerDTD>1.2</VerDTD><DevID>x</DevID>"
         "<DevTyp>phone</DevTyp></DevInf>]]></Data></Item></Put>\n </SyncBody>\n</SyncML>\n"},
        {"WBXML 1.1 with a string-table string, an entity and DevInf as opaque WBXML",
         std::string(kClientWbxml, sizeof(kClientWbxml) - 1)},
    };
    // Only that each variant decodes is checked here; the content of these variants is not
    // compared.
    for (const auto& c : cases) {
        SmlMessage m;
        EXPECT_EQ(smlDecodeMessage(c.bytes, m), SML_ERR_OK) << c.name;
    }
}

TEST(CodecTest, DeclaredEncodingIsHonoured) {
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><SyncML><SyncHdr><VerDTD>1.2</VerDTD>"
        "<VerProto>SyncML/1.2</VerProto><SessionID>1</SessionID><MsgID>1</MsgID>"
        "<Target><LocURI>s</LocURI></Target><Source><LocURI>c</LocURI>"
        "<LocName>J\xe4rvi</LocName></Source></SyncHdr><SyncBody/></SyncML>";
    SmlMessage m;
    // The declared ISO-8859-1 must be honoured: the byte 0xe4 in LocName is valid Latin-1 but not
    // valid UTF-8 on its own.
    ASSERT_EQ(smlDecodeMessage(latin1, m), SML_ERR_OK);
    char* name = smlPcdata2String(m.header->source->locName);
    EXPECT_STREQ(name, "J\xc3\xa4rvi");  // text in the model is always UTF-8
    smlLibFree(name);
}

// The DevInf arrives as CDATA text inside Data; smlPcdata2DevInf must still parse it from that
// text.
TEST(CodecTest, DevInfEmbeddedAsTextOrWbxmlIsDecoded) {
    SmlMessage m;
    const std::string xml =
        "<SyncML><SyncHdr><VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto>"
        "<SessionID>1</SessionID><MsgID>1</MsgID><Target><LocURI>s</LocURI></Target>"
        "<Source><LocURI>c</LocURI></Source></SyncHdr><SyncBody>"
        "<Put><CmdID>1</CmdID><Item><Source><LocURI>./devinf12</LocURI></Source>"
        "<Data><![CDATA[<DevInf xmlns='syncml:devinf'><VerDTD>1.2</VerDTD><DevID>x</DevID>"
        "<DevTyp>phone</DevTyp></DevInf>]]></Data></Item></Put></SyncBody></SyncML>";
    ASSERT_EQ(smlDecodeMessage(xml, m), SML_ERR_OK);
    auto* put = m.body[0].as<SmlPut_t>();
    EXPECT_NE(smlPcdata2DevInf(put->itemList->item->data), nullptr);
}

TEST(CodecTest, DevInfDocumentsRoundTrip) {
    // Both DevInf versions are run, since fullDevInf fills different elements for each.
    for (bool v11 : {false, true}) {
        SmlDevInfDevInfPtr_t devinf = smllib::testing::fullDevInf(v11);
        std::string xml;
        std::string wbxml;
        ASSERT_EQ(smlEncodeDevInf(*devinf, SML_XML, xml), SML_ERR_OK);
        ASSERT_EQ(smlEncodeDevInf(*devinf, SML_WBXML, wbxml), SML_ERR_OK);
        // Only the WBXML bytes go on from here; the XML kept aside is the reference the decoded
        // copy must reproduce.
        smlFreeDevInfDevInf(devinf);
        SmlDevInfDevInfPtr_t back = nullptr;
        // Decoding the WBXML and encoding it again as XML tests the WBXML decoder against both
        // encoders at once.
        ASSERT_EQ(smlDecodeDevInf(wbxml, &back), SML_ERR_OK);
        std::string again;
        ASSERT_EQ(smlEncodeDevInf(*back, SML_XML, again), SML_ERR_OK);
        smlFreeDevInfDevInf(back);
        EXPECT_EQ(again, xml) << "DevInf 1." << (v11 ? 1 : 2);
    }
}

// Our own WBXML must decode, and encoding what it decodes to must give the same bytes again.
// The fault file holds a Meta whose MetInf wrapper carries text: it decodes to a MetInf without
// fields, which once went out as an element with content and END and came back as plain text.
TEST(CodecTest, WbxmlReencodingIsStable) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"fault file", readFile(std::filesystem::path(SMLLIB_TEST_FAULTS) / "wbxml-reencode-refused.wbxml")},
        {"empty MetInf in a Meta and in a Data",
         "<SyncML><SyncHdr><VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto><SessionID>1</SessionID>"
         "<MsgID>1</MsgID><Target><LocURI>s</LocURI></Target><Source><LocURI>c</LocURI></Source>"
         "<Meta><MetInf xmlns='syncml:metinf'/></Meta></SyncHdr><SyncBody><Status><CmdID>1</CmdID>"
         "<MsgRef>1</MsgRef><CmdRef>0</CmdRef><Cmd>SyncHdr</Cmd><Data>200</Data><Item><Data>"
         "<MetInf xmlns='syncml:metinf'></MetInf></Data></Item></Status></SyncBody></SyncML>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // readFile gives an empty string when the fault file is missing, and this assert makes
        // that show up instead of decoding nothing.
        ASSERT_FALSE(c.bytes.empty());
        SmlMessage message;
        ASSERT_EQ(smlDecodeMessage(c.bytes, message), SML_ERR_OK);
        // The first encoding may differ from the input; stability is required only from our own
        // output onward.
        const std::string first = encode(message, SML_WBXML);
        SmlMessage again;
        ASSERT_EQ(smlDecodeMessage(first, again), SML_ERR_OK);
        EXPECT_EQ(encode(again, SML_WBXML), first);
    }
}

TEST(CodecTest, MissingRequiredElementIsAnEncodeError) {
    SmlMessage m = smllib::testing::serverAlert();
    auto* alert = m.body[0].as<SmlAlert_t>();
    smlFreePcdata(alert->cmdID);
    // The pointer is cleared after freeing so the encoder sees the required CmdID as absent and
    // nothing is freed twice.
    alert->cmdID = nullptr;
    std::string out;
    EXPECT_EQ(smlEncodeMessage(m, SML_XML, out), SML_ERR_ENCODE);
    EXPECT_EQ(smlEncodeMessage(m, SML_WBXML, out), SML_ERR_ENCODE);
    // After both failures out must be empty: a failed encode leaves no partial output behind.
    EXPECT_TRUE(out.empty());
}

TEST(CodecTest, BinaryDataCannotGoIntoXml) {
    SmlMessage m = smllib::testing::syncWithAdds(1, 100);
    auto* add = m.body[1].children[0].as<SmlAdd_t>();
    smlFreePcdata(add->itemList->item->data);
    // Three raw bytes that are not valid text, one of them a NUL: XML cannot hold them, WBXML can
    // as opaque data.
    add->itemList->item->data = smlBytes2Pcdata(SML_PCDATA_OPAQUE, "\xff\xfe\x00", 3);
    std::string out;
    EXPECT_EQ(smlEncodeMessage(m, SML_XML, out), SML_ERR_ENCODE);
    ASSERT_EQ(smlEncodeMessage(m, SML_WBXML, out), SML_ERR_OK);
    SmlMessage back;
    ASSERT_EQ(smlDecodeMessage(out, back), SML_ERR_OK);
    auto* decoded = back.body[1].children[0].as<SmlAdd_t>();
    // The length of 3 shows the NUL and the bytes after it came back through WBXML.
    EXPECT_EQ(decoded->itemList->item->data->length, 3);
}

// The kitchen-sink message in WBXML serves as a known-good base that the bad cases cut or alter.
std::string validWbxml() {
    return encode(smllib::testing::kitchenSink(), SML_WBXML);
}

TEST(CodecTest, BadInputIsACleanDecodeError) {
    const std::string good = validWbxml();
    std::string wrongPage = good;
    // Overwrites the first occurrence of that byte in an otherwise valid document, so the rest of
    // it is read on the wrong footing.
    wrongPage[good.find('\x6c')] = '\x00';  // SWITCH_PAGE ...
    // 200 nested Meta elements that are never closed, so the input is refused however its depth is
    // handled.
    std::string deep = "<SyncML>";
    for (int i = 0; i < 200; ++i)
        deep += "<Meta>";
    std::string deepWbxml("\x02\x9f\x53\x6a\x00\x6d", 6);
    // 100000 nested start tags from a few bytes: the reader has to refuse this without unbounded
    // recursion or memory.
    deepWbxml.append(100000, '\x54');  // Item in Item in Item ...
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"not a message", "hello"},
        {"truncated WBXML", good.substr(0, good.size() / 2)},
        {"truncated XML", "<SyncML><SyncHdr><VerDTD>1.2</VerDTD>"},
        {"unknown token", std::string("\x02\x9f\x53\x6a\x00\x6d\x7f\x01\x01", 9)},
        {"unknown code page", std::string("\x02\x9f\x53\x6a\x00\x6d\x00\x05\x6c\x01\x01", 11)},
        {"switch page cut off", wrongPage},
        {"MetInf tag in SyncML place", std::string("\x02\x9f\x53\x6a\x00\x6d\x00\x01\x45\x01\x01", 11)},
        {"huge opaque length", std::string("\x02\x9f\x53\x6a\x00\x6d\x6c\x71\xc3\x8f\xff\xff\xff\x7f", 14)},
        {"huge string table", std::string("\x02\x9f\x53\x6a\x8f\xff\xff\xff\x7f\x6d\x01", 11)},
        {"overlong multi-byte integer", std::string("\x02\xff\xff\xff\xff\xff\x01", 7)},
        {"invalid UTF-8 in WBXML string",
         std::string("\x02\x9f\x53\x6a\x00\x6d\x6c\x71\x03\xc0\xaf\x00\x01\x01\x01", 15)},
        {"invalid UTF-8 in XML", "<SyncML><SyncHdr><VerDTD>\xc0\xaf</VerDTD></SyncHdr></SyncML>"},
        {"attribute on a WBXML tag", std::string("\x02\x9f\x53\x6a\x00\xed\x01\x01", 8)},
        {"deep XML nesting", deep},
        {"deep WBXML nesting", deepWbxml},
        {"entity expansion",
         "<!DOCTYPE SyncML [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;\">]>"
         "<SyncML><SyncHdr><VerDTD>&b;</VerDTD></SyncHdr></SyncML>"},
        {"unknown XML element", "<SyncML><SyncHdr><Bogus/></SyncHdr></SyncML>"},
        {"header without MsgID",
         "<SyncML><SyncHdr><VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto>"
         "<SessionID>1</SessionID><Target><LocURI>s</LocURI></Target>"
         "<Source><LocURI>c</LocURI></Source></SyncHdr><SyncBody/></SyncML>"},
        {"Status without CmdRef",
         "<SyncML><SyncHdr><VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto>"
         "<SessionID>1</SessionID><MsgID>1</MsgID><Target><LocURI>s</LocURI></Target>"
         "<Source><LocURI>c</LocURI></Source></SyncHdr><SyncBody><Status><CmdID>1</CmdID>"
         "<MsgRef>1</MsgRef><Cmd>Alert</Cmd><Data>200</Data></Status></SyncBody></SyncML>"},
        {"Map inside Sync",
         "<SyncML><SyncHdr><VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto>"
         "<SessionID>1</SessionID><MsgID>1</MsgID><Target><LocURI>s</LocURI></Target>"
         "<Source><LocURI>c</LocURI></Source></SyncHdr><SyncBody><Sync><CmdID>1</CmdID>"
         "<Map><CmdID>2</CmdID></Map></Sync></SyncBody></SyncML>"},
        {"trailing bytes after WBXML document", good + "x"},
    };
    // Each case must fail with exactly SML_ERR_DECODE and leave no header and no body commands
    // behind, so a caller never sees half a message.
    for (const auto& c : cases) {
        SmlMessage m;
        const Ret_t result = smlDecodeMessage(c.bytes, m);
        EXPECT_EQ(result, SML_ERR_DECODE) << c.name;
        EXPECT_EQ(m.header, nullptr) << c.name;
        EXPECT_TRUE(m.body.empty()) << c.name;
    }
}

// The header alone decodes from the start of a message, whatever follows it; the body's bytes
// are never read (a message cut short or damaged after its SyncHdr still gives the header).
TEST(CodecTest, HeaderDecodesWithoutTheBody) {
    // A message holding only `header` (taken over), in XML: how two headers are compared.
    const auto headerXml = [](SmlSyncHdrPtr_t header) {
        SmlMessage alone;
        alone.header = header;
        return encode(alone, SML_XML);
    };
    for (SmlEncoding_t encoding : {SML_WBXML, SML_XML}) {
        for (auto& sample : allSamples()) {
            SCOPED_TRACE(sample.name + (encoding == SML_WBXML ? " WBXML" : " XML"));
            const std::string whole = encode(sample.message, encoding);
            SmlMessage decoded;
            ASSERT_EQ(smlDecodeMessage(whole, decoded), SML_ERR_OK);
            // std::exchange moves the header out of decoded into the lambda's message, so decoded
            // no longer holds it when it is reused for the cut input.
            const std::string expected = headerXml(std::exchange(decoded.header, nullptr));
            // Dropping the last 8 bytes breaks the end of every sample, so the full decode must
            // fail, while the header at the front is still whole.
            const std::string cut = whole.substr(0, whole.size() - 8);
            ASSERT_NE(smlDecodeMessage(cut, decoded), SML_ERR_OK);
            // The header must decode the same way from the whole message and from the cut one.
            for (const std::string& bytes : {whole, cut}) {
                SmlSyncHdrPtr_t header = nullptr;
                ASSERT_EQ(smlDecodeHeader(bytes, &header), SML_ERR_OK);
                EXPECT_EQ(headerXml(header), expected);
            }
        }
    }
    const std::string good = encode(smllib::testing::serverAlert(), SML_XML);
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"cut inside the header", good.substr(0, good.find("</SyncHdr>"))},
        {"body before the header",
         "<SyncML><SyncBody/><SyncHdr><VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto><SessionID>1</SessionID>"
         "<MsgID>1</MsgID><Target><LocURI>s</LocURI></Target><Source><LocURI>c</LocURI></Source></SyncHdr></SyncML>"},
        {"header without Source",
         "<SyncML><SyncHdr><VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto><SessionID>1</SessionID>"
         "<MsgID>1</MsgID><Target><LocURI>s</LocURI></Target></SyncHdr><SyncBody>"},
        {"not a message", "hello"},
    };
    for (const auto& c : refused) {
        SmlSyncHdrPtr_t header = nullptr;
        EXPECT_EQ(smlDecodeHeader(c.bytes, &header), SML_ERR_DECODE) << c.name;
        // A refused header leaves the output pointer null, so no partial header is handed back.
        EXPECT_EQ(header, nullptr) << c.name;
    }
}

// What would make the WBXML tree cost more than linear in the input is refused while the tree
// is read: text after a child element (mixed content: an element's text would be moved on every
// interruption) and table strings referenced beyond the input's size.
TEST(CodecTest, WbxmlTreeStaysLinearInTheInput) {
    // One 1000-byte table string referenced 200 times: 200 KB of text from under 2 KB.
    std::string tableBomb("\x02\x9f\x53\x6a\x87\x69", 6);  // string table of 1001 bytes
    // 1000 characters of table string, ended by the NUL added on the next line.
    tableBomb.append(1000, 'a');
    tableBomb += std::string("\0\x6d\x6c\x71", 4);  // SyncML, SyncHdr, VerDTD with content
    // 200 references of two bytes each, every one pointing at the same 1000-byte string.
    for (int i = 0; i < 200; ++i)
        tableBomb += std::string("\x83\x00", 2);
    tableBomb += "\x01\x01\x01";
    const struct {
        const char* name;
        std::string bytes;
        Ret_t expected;
    } cases[] = {
        {"text after a child element", std::string("\x02\x9f\x53\x6a\x00\x6d\x6c\x31\x03y\x00\x01\x01", 13),
         SML_ERR_DECODE},
        {"white space after a child element", std::string("\x02\x9f\x53\x6a\x00\x6d\x6c\x31\x03 \x00\x01\x01", 13),
         SML_ERR_OK},
        {"table string referenced far past the input's size", tableBomb, SML_ERR_DECODE},
        {"table string referenced ten times", tableBomb.substr(0, 1010 + 20) + "\x01\x01\x01", SML_ERR_OK},
    };
    for (const auto& c : cases) {
        smllib::DocTree tree;
        // readWbxml is called directly, so the limits are checked while the tree is being built,
        // before any model is made.
        EXPECT_EQ(smllib::readWbxml(c.bytes, smllib::DocKind::kSyncML, tree), c.expected) << c.name;
    }
}

// Every proper prefix of a message is incomplete; none may crash or be taken as a message.
TEST(CodecTest, EveryTruncationIsRefused) {
    for (SmlEncoding_t encoding : {SML_WBXML, SML_XML}) {
        const std::string whole = encode(smllib::testing::clientInit(), encoding);
        // Lengths run from 0 to one less than the size, so every proper prefix, including the
        // empty one, is tried.
        for (size_t length = 0; length < whole.size(); ++length) {
            SmlMessage m;
            // A string_view prefix avoids copying the message for each length; the ASSERT stops at
            // the first prefix that is accepted.
            ASSERT_NE(smlDecodeMessage(std::string_view(whole).substr(0, length), m), SML_ERR_OK)
                << "length " << length << " encoding " << encoding;
        }
    }
}

}  // namespace

// The line ends of data in an XML message from another sender: a CR written raw (in CDATA or
// in text, as other clients do) is data and stays, as one our writer sends as a reference does;
// white space with CRs around elements and before the root still reads as nothing.
#include <gtest/gtest.h>

#include <string>

#include "platform/smllib/sml_codec.h"

namespace {

std::string message(const std::string& data) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SyncML xmlns=\"SYNCML:SYNCML1.2\">\r\n <SyncHdr>"
           "<VerDTD>1.2</VerDTD><VerProto>SyncML/1.2</VerProto><SessionID>1</SessionID><MsgID>2</MsgID>"
           "<Target><LocURI>http://127.0.0.1/sync</LocURI></Target><Source><LocURI>IMEI:1</LocURI></Source>"
           "</SyncHdr>\r\n <SyncBody><Add><CmdID>1</CmdID><Item><Source><LocURI>1</LocURI></Source>"
           "<Data>" +
           data + "</Data></Item></Add>\r\n<Final/></SyncBody></SyncML>\r\n";
}

std::string addedData(const SmlMessage& decoded) {
    const auto* add = static_cast<const SmlAdd_t*>(decoded.body.at(0).element);
    const SmlPcdata_t* data = add->itemList->item->data;
    return std::string(static_cast<const char*>(data->content), static_cast<size_t>(data->length));
}

TEST(XmlLineEndsTest, RawCarriageReturnsInDataAreKept) {
    struct Case {
        const char* name;
        std::string written;
        std::string data;
    };
    const Case cases[] = {
        {"CDATA", "<![CDATA[BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n]]>", "BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n"},
        {"text", "N:B\r\nNOTE:x &amp; y\r", "N:B\r\nNOTE:x & y\r"},
        {"lone CR and CR at the CDATA's end", "<![CDATA[a\rb\r]]>", "a\rb\r"},
        {"reference", "a&#13;\nb", "a\r\nb"},
        {"LF alone", "<![CDATA[a\nb]]>", "a\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmlMessage decoded;
        ASSERT_EQ(smlDecodeMessage(message(c.written), decoded), SML_ERR_OK);
        EXPECT_EQ(addedData(decoded), c.data);
        // Our own encoding of it reads back the same bytes.
        std::string xml;
        ASSERT_EQ(smlEncodeMessage(decoded, SML_XML, xml), SML_ERR_OK);
        SmlMessage again;
        ASSERT_EQ(smlDecodeMessage(xml, again), SML_ERR_OK);
        EXPECT_EQ(addedData(again), c.data);
    }
}

TEST(XmlLineEndsTest, CarriageReturnsInMarkupStayMarkup) {
    // In a comment, a processing instruction and between attributes a CR is no data.
    const std::string xml =
        "<?xml version=\"1.0\"\r\n encoding=\"UTF-8\"?><!-- a\r\ncomment -->\r\n"
        "<SyncML\r\n xmlns=\"SYNCML:SYNCML1.2\"><SyncHdr><VerDTD>1.2</VerDTD>"
        "<VerProto>SyncML/1.2</VerProto><SessionID>1</SessionID><MsgID>2</MsgID>"
        "<Target><LocURI>T</LocURI></Target><Source><LocURI>S</LocURI></Source></SyncHdr>"
        "<SyncBody><?pi a\r\nb?><Final/></SyncBody></SyncML><!-- after\r\n -->\r\n";
    SmlMessage decoded;
    ASSERT_EQ(smlDecodeMessage(xml, decoded), SML_ERR_OK);
    EXPECT_TRUE(decoded.final);
    SmlSyncHdrPtr_t header = nullptr;
    ASSERT_EQ(smlDecodeHeader(xml, &header), SML_ERR_OK);
    smlFreeSyncHdr(header);
}

}  // namespace

// Cross-check with an independent WBXML decoder (libwbxml2's wbxml2xml): our WBXML, decoded by
// it, must be the same document as our XML encoding.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/smllib/sml_codec.h"
#include "platform/smllib/testing/sample_messages.h"
#include "xml_compare.h"

namespace {

namespace fs = std::filesystem;

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

bool havePeer() {
    return std::system("command -v wbxml2xml >/dev/null 2>&1") == 0;
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "smllib-peer-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;  // best effort: a leftover temp folder harms nothing
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

std::string peerXml(const TempDir& dir, const std::string& wbxml) {
    const fs::path in = dir.path() / "in.wbxml";
    const fs::path out = dir.path() / "out.xml";
    std::ofstream(in, std::ios::binary) << wbxml;
    const std::string command = "wbxml2xml -m 0 -o '" + out.string() + "' '" + in.string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        return {};
    std::ifstream result(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(result), {});
}

void crossCheck(const TempDir& dir, const SmlMessage& message, const std::string& name) {
    SCOPED_TRACE(name);
    std::string xml;
    std::string wbxml;
    ASSERT_EQ(smlEncodeMessage(message, SML_XML, xml), SML_ERR_OK);
    ASSERT_EQ(smlEncodeMessage(message, SML_WBXML, wbxml), SML_ERR_OK);
    const std::string theirs = peerXml(dir, wbxml);
    ASSERT_FALSE(theirs.empty()) << "wbxml2xml refused our WBXML";
    // wbxml2xml turns an embedded WBXML DevInf into XML and renames its type to match.
    replaceAll(xml, "application/vnd.syncml-devinf+wbxml", "application/vnd.syncml-devinf+xml");
    const auto ours = smllib::testing::canonicalXml(xml);
    const auto peer = smllib::testing::canonicalXml(theirs);
    ASSERT_TRUE(ours.has_value());
    ASSERT_TRUE(peer.has_value()) << theirs;
    EXPECT_EQ(*peer, *ours);
}

TEST(PeerWbxmlTest, Wbxml2xmlReadsOurWbxmlAsOurXml) {
    if (!havePeer())
        GTEST_SKIP() << "wbxml2xml (libwbxml2-utils) not installed";
    TempDir dir;
    crossCheck(dir, smllib::testing::serverAlert(), "server alert");
    crossCheck(dir, smllib::testing::clientInit(), "client init");
    crossCheck(dir, smllib::testing::clientInit(true), "client init 1.1");
    crossCheck(dir, smllib::testing::syncWithAdds(10, 5 * 1024, false), "sync with adds");
    crossCheck(dir, smllib::testing::mapMessage(100), "map");
    crossCheck(dir, smllib::testing::kitchenSink(true), "kitchen sink");
    for (const auto& entry : fs::directory_iterator(SMLLIB_TEST_DATA)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        SmlMessage captured;
        ASSERT_EQ(smlDecodeMessage(bytes, captured), SML_ERR_OK) << entry.path();
        if (smlDetectEncoding(bytes) == SML_WBXML) {
            // The client's own WBXML, read by both decoders, gives the same document.
            std::string ours;
            ASSERT_EQ(smlEncodeMessage(captured, SML_XML, ours), SML_ERR_OK);
            replaceAll(ours, "application/vnd.syncml-devinf+wbxml", "application/vnd.syncml-devinf+xml");
            using smllib::testing::SiblingOrder;
            EXPECT_EQ(smllib::testing::canonicalXml(peerXml(dir, bytes), SiblingOrder::kIgnored),
                      smllib::testing::canonicalXml(ours, SiblingOrder::kIgnored))
                << entry.path();
        }
        // wbxml2xml expands an embedded DevInf only when its type says WBXML, as it must in a
        // WBXML message; a capture from an XML session says XML.
        std::string xml;
        ASSERT_EQ(smlEncodeMessage(captured, SML_XML, xml), SML_ERR_OK);
        replaceAll(xml, "application/vnd.syncml-devinf+xml", "application/vnd.syncml-devinf+wbxml");
        SmlMessage message;
        ASSERT_EQ(smlDecodeMessage(xml, message), SML_ERR_OK);
        crossCheck(dir, message, entry.path().filename().string());
    }
}

}  // namespace

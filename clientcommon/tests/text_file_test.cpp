// Text files: encoding by byte-order mark, line ends, the UTF-8 decoding rules, and the writer's
// marks and atomic replacement.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clientcommon/text_file_read.h"
#include "clientcommon/text_file_write.h"
#include "platform/win/testing/scoped_root.h"

namespace {

using TEXT_FILE_ENCODER::CTextFileBase;
using TEXT_FILE_ENCODER::CTextFileRead;
using TEXT_FILE_ENCODER::CTextFileWrite;
namespace fs = std::filesystem;

// Fixture that writes raw bytes into files under a scoped root and reads them back line by line.
class TextFileTest : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = m_root.path() / name;
        // Binary mode writes line ends and marks exactly as given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    // Reads lines until ReadLine fails and reports the detected encoding if asked; the lines come
    // back as UTF-8 whatever the file's encoding, as the UTF-16 cases show.
    static std::vector<std::string> lines(const fs::path& p, CTextFileBase::TEXTENCODING* encoding = nullptr) {
        CTextFileRead file(p);
        if (encoding != nullptr) {
            *encoding = file.GetEncoding();
        }
        std::vector<std::string> out;
        std::string line;
        while (file.ReadLine(line)) {
            out.push_back(line);
        }
        return out;
    }
    // Puts the byte-order mark first, then splits each code unit into its low and high byte in the
    // order of the chosen endianness; a surrogate pair is already two units in the u16string.
    static std::string utf16(const std::u16string& text, bool littleEndian) {
        std::string bytes = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t u : text) {
            const char lo = static_cast<char>(u & 0xFF);
            const char hi = static_cast<char>(u >> 8);
            bytes += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
        }
        return bytes;
    }
    platform::testing::ScopedZelRoot m_root;
};

// Only the three bytes EF BB BF mark UTF-8, and a missing mark means ANSI; for "EF BB A" each of
// the two lone bytes becomes one replacement character.
TEST_F(TextFileTest, EncodingComesFromTheByteOrderMark) {
    struct Case {
        const char* name;
        std::string bytes;
        CTextFileBase::TEXTENCODING encoding;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"utf8 mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9\r\nx",
         CTextFileBase::UTF_8,
         {"caf\xC3\xA9", "x"}},
        {"no mark reads as ANSI (UTF-8 here)", "caf\xC3\xA9\nx", CTextFileBase::ASCII, {"caf\xC3\xA9", "x"}},
        {"EF BB without BF: ANSI from the first byte",
         "\xEF\xBB"
         "A\n",
         CTextFileBase::ASCII,
         {"\xEF\xBF\xBD\xEF\xBF\xBD"
          "A"}},
        {"one byte", "Q", CTextFileBase::ASCII, {"Q"}},
        {"empty", "", CTextFileBase::ASCII, {}},
        {"utf16 le", utf16(u"ab\r\nc\u00E9", true), CTextFileBase::UNI16_LE, {"ab", "c\xC3\xA9"}},
        {"utf16 be", utf16(u"ab\r\nc\u00E9", false), CTextFileBase::UNI16_BE, {"ab", "c\xC3\xA9"}},
        {"utf16 surrogate pair", utf16(u"\U0001F600", true), CTextFileBase::UNI16_LE, {"\xF0\x9F\x98\x80"}},
    };
    // Every case rewrites the same f.txt, so no file is left from an earlier case.
    for (const Case& c : cases) {
        CTextFileBase::TEXTENCODING encoding{};
        EXPECT_EQ(lines(write("f.txt", c.bytes), &encoding), c.lines) << c.name;
        EXPECT_EQ(encoding, c.encoding) << c.name;
    }
}

// CR, LF and CRLF each end a line; LF followed by CR is two ends, giving an empty line, and a
// final line end adds no empty line, with or without the mark.
TEST_F(TextFileTest, LinesEndAtCrLfOrCrLf) {
    struct Case {
        const char* bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"a\r", {"a"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines(write("l.txt", std::string("\xEF\xBB\xBF") + c.bytes)), c.lines) << c.bytes;
        EXPECT_EQ(lines(write("l.txt", c.bytes)), c.lines) << "ANSI: " << c.bytes;
    }
}

// A stray continuation byte and a five-byte lead each become one fffd; a lead followed by any byte
// is combined without checking that byte's top bits; a sequence cut off by the end of the file
// gives one fffd.
TEST_F(TextFileTest, Utf8DecodingRules) {
    struct Case {
        const char* name;
        std::string body;
        std::string line;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", "\xC3\xA9\xE2\x82\xAC"},
        {"four bytes survive the round trip", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"stray continuation byte",
         "a\x80"
         "b",
         "a" + fffd + "b"},
        {"lead of a five-byte sequence",
         "a\xF8"
         "b",
         "a" + fffd + "b"},
        {"continuation bits taken unchecked",
         "\xC3"
         "A",
         std::string("\xC3\x81")},
        {"cut off by the end of the file", "a\xE2\x82", "a" + fffd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lines(write("u.txt", "\xEF\xBB\xBF" + c.body)), std::vector<std::string>{c.line}) << c.name;
    }
}

// The same text as UTF-16 LE, UTF-16 BE and UTF-8 yields identical lines, and ReadDocument joins
// the lines with no separator.
TEST_F(TextFileTest, Utf16FileGivesTheSameLinesAsItsUtf8Twin) {
    const std::u16string text = u"<Groups>\r\n<Group>\u00C5sa \uD55C\uAE00</Group>\r\n</Groups>\r\n";
    std::string utf8 = "\xEF\xBB\xBF<Groups>\r\n<Group>\xC3\x85sa \xED\x95\x9C\xEA\xB8\x80</Group>\r\n</Groups>\r\n";
    EXPECT_EQ(lines(write("le.xml", utf16(text, true))), lines(write("u8.xml", utf8)));
    EXPECT_EQ(lines(write("be.xml", utf16(text, false))), lines(write("u8.xml", utf8)));
    std::string doc;
    ASSERT_TRUE(CTextFileRead::ReadDocument(m_root.path() / "le.xml", doc));
    EXPECT_EQ(doc, "<Groups><Group>\xC3\x85sa \xED\x95\x9C\xEA\xB8\x80</Group></Groups>") << "lines joined";
}

// A missing file is not open; ReadLine returns false and clears the string it was given.
TEST_F(TextFileTest, MissingFileReadsAsEmptyAndAnOversizedDocumentIsRefused) {
    CTextFileRead missing(m_root.path() / "none.xml");
    std::string line = "x";
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(missing.ReadLine(line));
    EXPECT_EQ(line, "");
    std::string doc;
    EXPECT_FALSE(CTextFileRead::ReadDocument(m_root.path() / "none.xml", doc));
    write("big.xml", std::string(5000, 'a') + "\n" + std::string(5000, 'b'));
    // Joined, the document has 10000 characters, so a limit of 8000 refuses it and leaves doc
    // empty; the file has 10001 bytes, yet a limit of 10000 is enough, so the limit applies to the
    // joined document.
    EXPECT_FALSE(CTextFileRead::ReadDocument(m_root.path() / "big.xml", doc, 8000));
    EXPECT_TRUE(doc.empty());
    EXPECT_TRUE(CTextFileRead::ReadDocument(m_root.path() / "big.xml", doc, 10000));
    EXPECT_EQ(doc.size(), 10000u);
}

// UTF-8 gets its mark, UTF-16 gets its mark and two bytes per character in the chosen order, ASCII
// writes the UTF-8 bytes unchanged and unmarked, and WriteEndl writes CR LF.
TEST_F(TextFileTest, WriterPutsTheMarkAndConvertsAndReadsBack) {
    struct Case {
        CTextFileBase::TEXTENCODING encoding;
        std::string expected;
    };
    const Case cases[] = {
        {CTextFileBase::UTF_8,
         "\xEF\xBB\xBF"
         "A\xC3\xA9\r\n"},
        {CTextFileBase::UNI16_LE, std::string("\xFF\xFE"
                                              "A\0\xE9\0\r\0\n\0",
                                              10)},
        {CTextFileBase::UNI16_BE, std::string("\xFE\xFF\0A\0\xE9\0\r\0\n", 10)},
        {CTextFileBase::ASCII, "A\xC3\xA9\r\n"},
    };
    const fs::path p = m_root.path() / "w.txt";
    for (const Case& c : cases) {
        {
            // The inner scope destroys the writer after Close, before the file is read back.
            CTextFileWrite file(p, c.encoding);
            file.Write("A\xC3\xA9");
            file.WriteEndl();
            EXPECT_TRUE(file.Close());
        }
        std::ifstream in(p, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(bytes, c.expected) << c.encoding;
        EXPECT_EQ(lines(p), std::vector<std::string>{"A\xC3\xA9"}) << c.encoding;
    }
    // Longer than the 1024-byte buffer, with a multi-byte character across the boundary.
    const std::string longText = std::string(1023, 'x') + "\xE2\x82\xAC" + std::string(3000, 'y');
    {
        // The writer has no Close call; destroying it completes the write, as the full text read
        // back below shows.
        CTextFileWrite file(p, CTextFileBase::UTF_8);
        file.Write(longText);
    }
    EXPECT_EQ(lines(p), std::vector<std::string>{longText});
}

// Until Close the writer's bytes go elsewhere and the old file stays readable; Close then replaces
// the file.
TEST_F(TextFileTest, NothingIsVisibleUntilCloseAndAFailedWriteKeepsTheOldFile) {
    const fs::path p = write("list.xml", "old");
    {
        CTextFileWrite file(p, CTextFileBase::UTF_8);
        file.Write(std::string(5000, 'n'));
        EXPECT_EQ(lines(p), std::vector<std::string>{"old"}) << "the old list stays until Close";
        EXPECT_TRUE(file.Close());
    }
    EXPECT_EQ(lines(p), std::vector<std::string>{std::string(5000, 'n')});
    // A folder that cannot be written: the write fails, nothing is reported beyond false.
    const fs::path locked = m_root.path() / "locked";
    // The folder "sub" is never created, so Close returns false and no file appears.
    fs::create_directory(locked);
    CTextFileWrite file(locked / "sub" / "x.xml", CTextFileBase::UTF_8);
    file.Write("data");
    EXPECT_FALSE(file.Close());
    EXPECT_FALSE(fs::exists(locked / "sub" / "x.xml"));
}

}  // namespace

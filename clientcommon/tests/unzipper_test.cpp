// The zip extractor: archives made by Debian's zip extracted as unzip extracts them, hostile
// archives (escaping names, symbolic links, a bomb's declared sizes, a cut directory) refused
// without writing outside the folder, and the progress and completion messages.
#include "clientcommon/unzipper.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "clientcommon/tests/pump.h"
#include "clientcommon/tests/recording_window.h"
#include "clientcommon/zip_entry_name.h"
#include "platform/win/testing/scoped_root.h"

namespace clientcommon {
namespace {

namespace fs = std::filesystem;
using testing::PumpUntil;
using testing::RecordingWindow;

// Reads the whole file as raw bytes, with no newline translation, so archive bytes and extracted
// content compare exactly.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Parent folders are made first so that deep paths such as a/b/c/d/e/f/g/deep.bin can be written
// in one call; an existing file is truncated, which is how the bomb test puts its patched bytes
// back.
void writeFile(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// Every path below `root` with its content ("/" for folders), for comparing two trees.
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
        // Keys are relative to root and use forward slashes, so trees under two different roots
        // give equal maps when their contents match.
        const std::string rel = fs::relative(it->path(), root).generic_string();
        out[rel] = it->is_directory() ? "/" : readAll(it->path());
    }
    return out;
}

// One entry for makeZip: the name as stored, and the content, which for a symbolic link is the
// link target.
struct RawEntry {
    std::string name;
    std::string data;
    unsigned unixMode = 0;  // when set: made on Unix with these mode bits (symbolic links)
};

// An archive written with minizip, for names and kinds zip(1) would not produce.
void makeZip(const fs::path& path, const std::vector<RawEntry>& entries) {
    // Append mode 0 creates a new archive rather than adding to an existing one.
    zipFile z = zipOpen64(path.c_str(), 0);
    ASSERT_NE(z, nullptr);
    for (const RawEntry& e : entries) {
        zip_fileinfo info{};
        // Unix mode bits go in the high 16 bits of the external attributes, where zip tools look
        // for them; 0120777 is the mode of a symbolic link.
        info.external_fa = static_cast<uLong>(e.unixMode) << 16;
        // Deflate at level 6 with raw streams (-MAX_WBITS) and no zip64. The version-made-by value
        // (3 << 8) | 20 names Unix (3) as the host with version 2.0, so the mode bits count; plain
        // 20 is used otherwise.
        ASSERT_EQ(zipOpenNewFileInZip4_64(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0,
                                          -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                                          e.unixMode != 0 ? (3u << 8) | 20 : 20, 0, 0),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    // zipClose writes the central directory and end record, without which the file is not a
    // readable archive.
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

class UnzipTest : public ::testing::Test {
protected:
    // Extracts `archive` into `folder` and waits for 2031.
    void extract(CUnzipper& unzipper, const fs::path& archive, const fs::path& folder) {
        // The two recording windows belong to the fixture and are reused across loop rounds and
        // cases, so they are cleared first to make counts describe this run only.
        owner.received.clear();
        owner.finals = 0;
        progress.received.clear();
        unzipper.SetArchive(archive.string());
        unzipper.SetDestination(folder.string());
        unzipper.SetProgressWindow(progress.handle());
        unzipper.SetOwnerWindow(owner.handle());
        unzipper.Start();
        // Waits both for the owner's final message and for the worker to stop, so the checks that
        // follow never run while extraction is still going.
        ASSERT_TRUE(PumpUntil([&] { return owner.finals > 0 && !unzipper.IsAlive(); }));
        // Exactly one done message per run, also for archives that fail, as the broken-archive
        // test relies on.
        EXPECT_EQ(owner.count(CUnzipper::kMsgDone), 1);
    }
    // std::system gives the shell's exit status, so 0 means zip or unzip succeeded; the callers
    // quote every path in single quotes.
    int run(const std::string& command) { return std::system(command.c_str()); }

    platform::testing::ScopedZelRoot m_root;
    RecordingWindow owner{{CUnzipper::kMsgDone}, {}, {CUnzipper::kMsgDone}};
    RecordingWindow progress{
        {CUnzipper::kMsgProgressRange, CUnzipper::kMsgProgressStep, CUnzipper::kMsgProgressPos}, {}, {}};
};

TEST_F(UnzipTest, ArchivesMadeByZipComeOutAsUnzipExtractsThem) {
    const fs::path src = m_root.path() / "src";
    std::string pattern;
    // 200000 letters that change with position, giving deflate real work at -9 and a large stored
    // entry at -0.
    for (int i = 0; i < 200000; ++i) {
        pattern += static_cast<char>('a' + (i * 7 + i / 13) % 26);
    }
    writeFile(src / "top.txt", "top\n");
    writeFile(src / "empty.dat", "");
    writeFile(src / "a/b/c/d/e/f/g/deep.bin", pattern);  // deeper than one folder-creation call makes
    writeFile(src / "a/b/mid.txt", "mid");
    // A folder and file name given as UTF-8 bytes, with a space, to check that names come out byte
    // for byte as unzip writes them.
    writeFile(src / "\xED\x95\x9C\xEA\xB8\x80/\xC3\xA9t\xC3\xA9 file.txt", "utf-8 names");
    // An empty folder reaches the archive only as a folder entry, since no file inside it names
    // it.
    fs::create_directories(src / "emptydir");
    // -0 stores every entry and -9 deflates at the highest level, so both ways of reading entry
    // data are covered.
    for (const char* level : {"-0", "-9"}) {
        SCOPED_TRACE(level);
        const fs::path zip = m_root.path() / (std::string("pkg") + level + ".zip");
        // Zipping "." from inside src keeps every stored name relative.
        ASSERT_EQ(run("cd '" + src.string() + "' && zip -q -r " + level + " '" + zip.string() + "' ."), 0);
        const fs::path ours = m_root.path() / (std::string("ours") + level);
        const fs::path peer = m_root.path() / (std::string("peer") + level);
        // unzip's extraction is the reference that our tree must equal.
        ASSERT_EQ(run("unzip -q '" + zip.string() + "' -d '" + peer.string() + "'"), 0);
        CUnzipper unzipper;
        extract(unzipper, zip, ours);
        // The streamed entry name is only built when the expectation fails, that is, when
        // Problems() is non-empty, so front() has an element.
        EXPECT_TRUE(unzipper.Problems().empty()) << unzipper.Problems().front().entry;
        // Map equality covers every name, every folder including emptydir, and every byte of
        // content.
        EXPECT_TRUE(tree(ours) == tree(peer));
        EXPECT_EQ(tree(ours).size(), tree(src).size());
        // The progress window first gets a range whose lParam is 100 (a percent scale), then a
        // step message, and the last position sent is 100.
        ASSERT_GE(progress.received.size(), 3u);
        EXPECT_EQ(progress.received[0].message, CUnzipper::kMsgProgressRange);
        EXPECT_EQ(progress.received[0].lParam, 100);
        EXPECT_EQ(progress.received[1].message, CUnzipper::kMsgProgressStep);
        EXPECT_EQ(progress.last(CUnzipper::kMsgProgressPos)->wParam, 100u);
        // Total is the sum of the uncompressed file sizes: 4 ("top\n") + 0 (empty.dat) + 200000 +
        // 3 ("mid") + 11 ("utf-8 names") = 200018; folders add nothing.
        EXPECT_EQ(unzipper.Total(), 4u + 200000 + 3 + 11);
    }
}

TEST_F(UnzipTest, AHundredMegabyteEntryMatchesUnzip) {
    const fs::path src = m_root.path() / "big";
    fs::create_directories(src);
    {
        std::ofstream out(src / "big.bin", std::ios::binary);
        // One 1 MiB block reused for all 100 megabytes; every 64th byte is set from the megabyte
        // and offset (mb 1, i 128 gives 31 + 2 = 33, as a char), so each megabyte differs while
        // the zeros keep -1 output small.
        std::string block(1 << 20, '\0');
        for (int mb = 0; mb < 100; ++mb) {
            for (size_t i = 0; i < block.size(); i += 64) {
                block[i] = static_cast<char>(mb * 31 + i / 64);
            }
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }
    const fs::path zip = m_root.path() / "big.zip";
    ASSERT_EQ(run("cd '" + src.string() + "' && zip -q -1 '" + zip.string() + "' big.bin"), 0);
    fs::remove(src / "big.bin");
    ASSERT_EQ(run("unzip -q '" + zip.string() + "' -d '" + (m_root.path() / "peer").string() + "'"), 0);
    CUnzipper unzipper;
    extract(unzipper, zip, m_root.path() / "ours");
    EXPECT_TRUE(unzipper.Problems().empty());
    // 100u << 20 is 104857600 bytes, the full 100 MiB.
    EXPECT_EQ(fs::file_size(m_root.path() / "ours/big.bin"), 100u << 20);
    EXPECT_TRUE(readAll(m_root.path() / "ours/big.bin") == readAll(m_root.path() / "peer/big.bin"));
    // One position message per percent (0 to 100), not one per piece.
    EXPECT_EQ(progress.count(CUnzipper::kMsgProgressPos), 101);
}

TEST_F(UnzipTest, HostileEntriesAreRefusedAndNothingLeavesTheFolder) {
    const fs::path zip = m_root.path() / "hostile.zip";
    // Names that climb out with "..", an absolute path, a drive prefix, backslash separators, a
    // symbolic link pointing two folders up, and then a file stored under the link's name.
    makeZip(zip, {
                     {"good.txt", "good"},
                     {"../evil1.txt", "x"},
                     {"/tmp/evil2.txt", "x"},
                     {"sub/../../evil3.txt", "x"},
                     {"C:evil4.txt", "x"},
                     {"sub\\..\\..\\evil5.txt", "x"},
                     {"link", "../..", 0120777},
                     {"link/evil6.txt", "x"},
                     {"sub/ok.txt", "ok"},
                 });
    // Two levels below the test root, so the link's "../.." would lead back to m_root.path(),
    // which the scan below still covers.
    const fs::path out = m_root.path() / "out" / "inner";
    CUnzipper unzipper;
    extract(unzipper, zip, out);
    EXPECT_EQ(readAll(out / "good.txt"), "good");
    EXPECT_EQ(readAll(out / "sub/ok.txt"), "ok");
    // With the link refused, "link/evil6.txt" is an ordinary relative name and makes a real folder
    // named link inside out, so out/link/evil6.txt is the one evil file allowed.
    EXPECT_TRUE(fs::is_directory(out / "link")) << "link/evil6.txt made a real folder named link, inside";
    // Scans the whole test root: a file whose name starts with "evil" anywhere except out/link
    // means an entry was written outside the folder.
    for (const auto& entry : fs::recursive_directory_iterator(m_root.path())) {
        EXPECT_EQ(entry.path().filename().string().rfind("evil", 0) == 0 && entry.path().parent_path() != out / "link",
                  false)
            << entry.path();
    }
    std::set<std::string> refused;
    for (const auto& p : unzipper.Problems()) {
        refused.insert(p.entry);
    }
    // Exactly six names are refused; "link/evil6.txt" is not among them because its name alone is
    // harmless.
    EXPECT_EQ(refused, (std::set<std::string>{"../evil1.txt", "/tmp/evil2.txt", "sub/../../evil3.txt", "C:evil4.txt",
                                              "sub\\..\\..\\evil5.txt", "link"}));
}

TEST_F(UnzipTest, DeclaredSizesBeyondTheLimitRefuseTheWholeArchive) {
    const fs::path zip = m_root.path() / "bomb.zip";
    makeZip(zip, {{"a.bin", "a"}, {"b.bin", "b"}, {"c.bin", "c"}});
    // Every central directory record now declares 0xFFFFFFFE bytes: 12 GiB in all.
    std::string bytes = readAll(zip);
    // "PK\x01\x02" starts each central directory record, and the 4 bytes at offset 24 hold the
    // uncompressed size, little-endian; the search resumes 4 bytes past each hit.
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
        bytes.replace(at + 24, 4, "\xFE\xFF\xFF\xFF");
    }
    writeFile(zip, bytes);
    CUnzipper unzipper;
    extract(unzipper, zip, m_root.path() / "out");
    // The sizes are judged before any entry is written, so the folder stays empty.
    EXPECT_TRUE(fs::is_empty(m_root.path() / "out")) << "nothing is written";
    ASSERT_FALSE(unzipper.Problems().empty());
    // An empty entry name marks a problem with the whole archive rather than with one entry.
    EXPECT_EQ(unzipper.Problems().front().entry, "");
}

TEST_F(UnzipTest, UnreadableEmptyAndCutArchivesStillFinish) {
    const fs::path good = m_root.path() / "good.zip";
    makeZip(good, {{"one.txt", std::string(5000, 'x')}});
    const std::string bytes = readAll(good);
    // Dropping the last 30 bytes removes the 22-byte end-of-central-directory record (no archive
    // comment was written) and 8 bytes of the directory before it.
    writeFile(m_root.path() / "cut.zip", bytes.substr(0, bytes.size() - 30));  // directory cut short
    writeFile(m_root.path() / "flipped.zip", [&] {
        std::string b = bytes;
        b[40] = static_cast<char>(b[40] ^ 0x55);  // inside the deflated data
        return b;
    }());
    // A lone 22-byte end record with every count and offset zero: a valid archive with no entries,
    // so it is expected to give no problems.
    writeFile(m_root.path() / "empty.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    struct Case {
        const char* archive;
        bool problems;
    };
    // missing.zip is never written, so that case fails at opening.
    for (const Case& c :
         {Case{"missing.zip", true}, Case{"cut.zip", true}, Case{"flipped.zip", true}, Case{"empty.zip", false}}) {
        SCOPED_TRACE(c.archive);
        // Each case extracts into its own folder, so a file left by one case cannot satisfy
        // another's check.
        const fs::path out = m_root.path() / "out" / c.archive;
        CUnzipper unzipper;
        extract(unzipper, m_root.path() / c.archive, out);
        EXPECT_EQ(!unzipper.Problems().empty(), c.problems)
            << (unzipper.Problems().empty() ? "" : unzipper.Problems().front().reason);
        // The flipped archive's data cannot be inflated and checked, yet no partly written one.txt
        // may remain.
        EXPECT_FALSE(fs::exists(out / "one.txt")) << "a broken entry leaves no file";
        // None of these runs sends a position message, the empty archive included, since it has no
        // bytes to count.
        EXPECT_EQ(progress.count(CUnzipper::kMsgProgressPos), 0);
    }
}

TEST(ZipEntryName, VerdictsByTable) {
    struct Case {
        std::string name;
        ZipNameVerdict verdict;
    };
    // "..a/b..c" passes because dots are refused only as a whole component, as are "." and empty
    // components. Backslashes, a drive colon, control characters and a 256-character component are
    // refused. CON, NUL, COMn and LPTn for n from 1 to 9 are refused in any letter case, with an
    // extension or as a folder, while "console", "COM10" and "LPT0" are ordinary names.
    const Case cases[] = {
        {"a.txt", ZipNameVerdict::kFile},
        {"a/b/c.txt", ZipNameVerdict::kFile},
        {"a/b/", ZipNameVerdict::kFolder},
        {"..a/b..c", ZipNameVerdict::kFile},
        {"\xED\x95\x9C/\xC3\xA9", ZipNameVerdict::kFile},
        {"", ZipNameVerdict::kRefused},
        {"/", ZipNameVerdict::kRefused},
        {"/etc/passwd", ZipNameVerdict::kRefused},
        {"..", ZipNameVerdict::kRefused},
        {"../x", ZipNameVerdict::kRefused},
        {"a/../x", ZipNameVerdict::kRefused},
        {"a/./x", ZipNameVerdict::kRefused},
        {"a//x", ZipNameVerdict::kRefused},
        {"a\\x", ZipNameVerdict::kRefused},
        {"C:x", ZipNameVerdict::kRefused},
        {"a\nb", ZipNameVerdict::kRefused},
        {"a/" + std::string(256, 'x'), ZipNameVerdict::kRefused},
        {"CON", ZipNameVerdict::kRefused},
        {"sub/nul.txt", ZipNameVerdict::kRefused},
        {"Com1/", ZipNameVerdict::kRefused},
        {"lpt9.log", ZipNameVerdict::kRefused},
        {"console.txt", ZipNameVerdict::kFile},
        {"COM10", ZipNameVerdict::kFile},
        {"LPT0", ZipNameVerdict::kFile},
    };
    for (const Case& c : cases) {
        // The name is streamed so that a failing row identifies itself.
        EXPECT_EQ(CheckZipEntryName(c.name), c.verdict) << c.name;
    }
}

}  // namespace
}  // namespace clientcommon

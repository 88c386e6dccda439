/*
 * Tests the FileSystem interface both through DefaultFileSystem, which works on the real disk, and
 * through FaultFileSystem. FaultFileSystem records every call it makes and can fail chosen calls,
 * shorten writes or stop at the Nth call; with loseUnsynced it also drops whatever no flush
 * covered. Rules added with addFault stay until clearFaults, and recorded calls stay until
 * clearCalls. contentOf and namesIn always look through the real file system, so they show what a
 * fault or a power cut left on disk. Each test runs in its own ScopedZelRoot folder.
 */
#include "platform/win/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <set>

#include "platform/win/testing/fault_file_system.h"
#include "platform/win/testing/scoped_root.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using testing::FaultFileSystem;
using testing::FsCall;

// A failed read is recorded as a test failure naming the path and yields an empty string, so the
// caller's comparison fails as well.
std::string contentOf(const fs::path& path) {
    std::string text;
    EXPECT_TRUE(DefaultFileSystem().readFile(path, text).ok()) << path;
    return text;
}

// A set makes comparisons independent of the order in which the folder lists its entries.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(FileSystem, NotFoundIsToldFromEveryOtherFailure) {
    testing::ScopedZelRoot root;
    FileSystem& files = DefaultFileSystem();
    // The temporary stream is closed at the end of this statement, so "plain" exists with its
    // content before the cases below run.
    std::ofstream(root.path() / "plain") << "x";
    std::string text;
    std::vector<std::string> names;
    std::vector<FolderEntry> entries;
    FileInfo info;
    struct Case {
        const char* name;
        Status status;
        bool notFound;
    };
    // Every call runs while the array is built, before any check. All of them must fail, and only
    // those whose name does not exist count as notFound. Reading a folder, listing a file, and a
    // path that runs through the regular file "plain" all fail without being notFound.
    const Case cases[] = {
        {"read a missing file", files.readFile(root.path() / "missing", text), true},
        {"read a folder", files.readFile(root.path(), text), false},
        {"list a missing folder", files.listFolder(root.path() / "missing", names), true},
        {"list a file", files.listFolder(root.path() / "plain", names), false},
        {"list below a file", files.listFolder(root.path() / "plain" / "cur", names), false},
        {"list the entries of a missing folder", files.listFolderEntries(root.path() / "missing", entries), true},
        {"list the entries of a file", files.listFolderEntries(root.path() / "plain", entries), false},
        {"look at a missing file", files.stat(root.path() / "missing", info), true},
        {"remove a missing file", files.remove(root.path() / "missing"), true},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.status.ok()) << c.name;
        EXPECT_EQ(c.status.notFound(), c.notFound) << c.name << ": " << c.status.reason();
        EXPECT_FALSE(c.status.reason().empty()) << c.name;
    }
    ASSERT_TRUE(files.listFolder(root.path(), names).ok());
    EXPECT_EQ(names, std::vector<std::string>{"plain"}) << "no . or ..";
}

// Entries come with the type their folder records, links not followed; through the fault file
// system the listing is a listFolder call that a rule can fail.
TEST(FileSystem, FolderEntriesComeWithTheirTypes) {
    testing::ScopedZelRoot root;
    const fs::path folder = root.path() / "store";
    fs::create_directories(folder / "Work");
    std::ofstream(folder / "a.eml") << "x";
    // A link to a file is listed as kSymlink rather than kRegular, because links are not followed.
    fs::create_symlink(folder / "a.eml", folder / "link.eml");
    fs::create_directory_symlink(folder / "Work", folder / "Loop");
    // A FIFO is neither file, folder nor link, so it is listed as kOther.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const std::map<std::string, FileType> expected{{"Work", FileType::kDirectory},
                                                   {"a.eml", FileType::kRegular},
                                                   {"link.eml", FileType::kSymlink},
                                                   {"Loop", FileType::kSymlink},
                                                   {"pipe", FileType::kOther}};
    FaultFileSystem faults;
    // The same expectation holds for both file systems, so the fault layer passes the listed types
    // through unchanged.
    for (FileSystem* files : {&DefaultFileSystem(), static_cast<FileSystem*>(&faults)}) {
        std::vector<FolderEntry> entries;
        ASSERT_TRUE(files->listFolderEntries(folder, entries).ok());
        std::map<std::string, FileType> listed;
        for (const FolderEntry& entry : entries)
            listed[entry.name] = entry.type;
        EXPECT_EQ(listed, expected) << (files == &faults ? "through the fault file system" : "POSIX");
    }
    // Only the listing made through faults is recorded, and it counts as a single kListFolder
    // call.
    ASSERT_EQ(faults.calls().size(), 1u);
    EXPECT_EQ(faults.calls()[0].call, FsCall::kListFolder);
    // The third argument limits the rule to calls whose path matches "store".
    faults.addFault(testing::FaultRule::Fail(FsCall::kListFolder, EIO, "store"));
    // The vector starts with a stale entry so the check below can see that a failed call clears
    // it.
    std::vector<FolderEntry> entries{{"stale", FileType::kRegular}};
    EXPECT_EQ(faults.listFolderEntries(folder, entries).sysError(), EIO);
    EXPECT_TRUE(entries.empty()) << "a failed listing is never a partial one";
}

// Stopping an atomic write at each of its calls (a kill), then also losing what was not
// flushed (a power cut): the file is always the old content or the new one, whole.
TEST(FileSystem, AnAtomicWriteStoppedAtAnyCallLeavesTheOldOrTheNewContent) {
    for (const Durability durability : {Durability::kFlushed, Durability::kVisible}) {
        testing::ScopedZelRoot root;
        const fs::path file = root.path() / "data" / "state.dat";
        ASSERT_TRUE(DefaultFileSystem().makeFolders(file.parent_path()).ok());
        const std::string oldContent(3000, 'o');
        const std::string newContent(5000, 'n');
        // A first complete, counted run learns how many file calls one atomic write makes; the
        // stop loop then tries every one of them.
        FaultFileSystem counting;
        ASSERT_TRUE(counting.writeFileAtomically(file, oldContent).ok());
        // Drops the calls of the first write so that callCount covers only the replacing write.
        counting.clearCalls();
        ASSERT_TRUE(counting.writeFileAtomically(file, newContent, AtomicWriteOptions::With(durability)).ok());
        const size_t calls = counting.callCount();
        ASSERT_GE(calls, 4u);
        // stop goes one past calls. At stop = calls + 1 no call is stopped, so the write completes
        // and serves as the control round.
        for (size_t stop = 1; stop <= calls + 1; ++stop) {
            for (const bool powerCut : {false, true}) {
                SCOPED_TRACE("durability " + std::to_string(static_cast<int>(durability)) + ", stop at call " +
                             std::to_string(stop) + (powerCut ? ", power cut" : ""));
                // Each round starts again from the old content, written through the real file
                // system so that this write is neither recorded nor stopped.
                ASSERT_TRUE(DefaultFileSystem().writeFileAtomically(file, oldContent).ok());
                FaultFileSystem faults;
                faults.stopAtCall(stop);
                const Status written =
                    faults.writeFileAtomically(file, newContent, AtomicWriteOptions::With(durability));
                // Stopped at a call, the process is gone: what the write would have said is lost
                // with it. Only a write that made all its calls has told anyone it is done.
                const bool completed = stop > calls;
                // Only a write that completed must report success; a stopped one may report
                // anything.
                EXPECT_EQ(written.ok() || !completed, true) << written.reason();
                if (powerCut) {
                    faults.loseUnsynced();
                }
                const std::string now = contentOf(file);
                EXPECT_TRUE(now == oldContent || now == newContent) << now.size() << " bytes";
                // A completed write must show the new content, unless a power cut hit a kVisible
                // write, whose data was never promised to be flushed.
                if (completed && (!powerCut || durability == Durability::kFlushed)) {
                    EXPECT_EQ(now, newContent) << "a flushed write that said so survives the power cut";
                }
                // A stopped write may leave a temporary file behind, but only under a name
                // containing ".tmp", never one that could be taken for the file.
                for (const std::string& name : namesIn(file.parent_path()))
                    EXPECT_TRUE(name == "state.dat" || name.find(".tmp") != std::string::npos) << name;
            }
        }
    }
}

// A batch of flushes: with flushes waiting at once every file is still flushed and the first
// failure in the batch's order is the result; one after the other, the flushes stop there.
TEST(FileSystem, SyncFilesFlushesEveryFileAndTellsTheFirstFailure) {
    // Raising concurrentFlushes to 8 sends syncFiles down its concurrent path for this subclass,
    // while the plain FaultFileSystem flushes one file after another.
    struct ConcurrentFaults : FaultFileSystem {
        size_t concurrentFlushes() const override { return 8; }
    };
    testing::ScopedZelRoot root;
    ConcurrentFaults concurrent;
    FaultFileSystem sequential;
    struct Case {
        FaultFileSystem* files;
        size_t flushesTried;
    };
    // With f7 failing, the concurrent case still flushes all 20 files, while the sequential one
    // stops after f0 to f7, which is 8 flushes.
    for (const Case& c : {Case{&concurrent, 20}, Case{&sequential, 8}}) {
        SCOPED_TRACE(c.files->concurrentFlushes());
        std::vector<std::unique_ptr<WritableFile>> open;
        std::vector<WritableFile*> batch;
        for (int i = 0; i < 20; ++i) {
            std::unique_ptr<WritableFile> file;
            // Names carry the case's flush count so the two cases never share files. "-f7.card"
            // matches f7 but not f17, whose name has "1" before the "7".
            const fs::path path =
                root.path() / ("c" + std::to_string(c.files->concurrentFlushes()) + "-f" + std::to_string(i) + ".card");
            ASSERT_TRUE(c.files->createFile(path, CreateMode::kTruncate, 0600, file).ok());
            ASSERT_TRUE(file->append("card " + std::to_string(i)).ok());
            batch.push_back(file.get());
            open.push_back(std::move(file));
        }
        // f7 fails with EIO and f12 with ENOSPC. The result must be EIO, the first failure in
        // batch order, even in the concurrent case where both files are flushed.
        c.files->addFault(testing::FaultRule::Fail(FsCall::kSync, EIO, "-f7.card"));
        c.files->addFault(testing::FaultRule::Fail(FsCall::kSync, ENOSPC, "-f12.card"));
        // Clears the create and append calls so that only the flushes made by syncFiles are
        // counted below.
        c.files->clearCalls();
        const Status result = c.files->syncFiles(batch);
        EXPECT_EQ(result.sysError(), EIO) << result.reason();
        size_t flushes = 0;
        for (const auto& call : c.files->calls())
            flushes += call.call == FsCall::kSync;
        EXPECT_EQ(flushes, c.flushesTried);
        c.files->clearFaults();
    }
    // The real thing: a batch larger than the flushes it lets wait at once.
    std::vector<std::unique_ptr<WritableFile>> open;
    std::vector<WritableFile*> batch;
    for (int i = 0; i < 50; ++i) {
        std::unique_ptr<WritableFile> file;
        ASSERT_TRUE(
            DefaultFileSystem().createFile(root.path() / ("p" + std::to_string(i)), CreateMode::kNew, 0600, file).ok());
        ASSERT_TRUE(file->append("x").ok());
        batch.push_back(file.get());
        open.push_back(std::move(file));
    }
    EXPECT_GT(DefaultFileSystem().concurrentFlushes(), 1u);
    EXPECT_TRUE(DefaultFileSystem().syncFiles(batch).ok());
    // An empty batch is a success.
    EXPECT_TRUE(DefaultFileSystem().syncFiles({}).ok());
}

TEST(FileSystem, ShortWritesStillWriteEverything) {
    testing::ScopedZelRoot root;
    FaultFileSystem faults;
    // Every write call is made to write fewer bytes than it was given.
    faults.addFault(testing::FaultRule::ShortWrites());
    const std::string content(10000, 'x');
    ASSERT_TRUE(faults.writeFileAtomically(root.path() / "a", content).ok());
    EXPECT_EQ(contentOf(root.path() / "a"), content);
    size_t writes = 0;
    for (const testing::FsCallRecord& call : faults.calls())
        writes += call.call == FsCall::kWrite;
    // 10000 bytes taking more than ten write calls shows that the writer keeps writing the rest
    // until all of it is out.
    EXPECT_GT(writes, 10u) << "every write was cut short";
}

TEST(FileSystem, ANoReplaceWriteNeverTakesAnExistingName) {
    testing::ScopedZelRoot root;
    FileSystem& files = DefaultFileSystem();
    const fs::path card = root.path() / "a.vcf";
    ASSERT_TRUE(files.writeFileAtomically(card, "first", AtomicWriteOptions::With(RenameMode::kNoReplace)).ok());
    // The second kNoReplace write finds the name already taken.
    const Status again = files.writeFileAtomically(card, "second", AtomicWriteOptions::With(RenameMode::kNoReplace));
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(again.sysError(), EEXIST) << again.reason();
    EXPECT_EQ(contentOf(card), "first");
    // The failed rename also removed the temporary file, leaving only the first file.
    EXPECT_EQ(namesIn(root.path()), std::set<std::string>{"a.vcf"}) << "the temporary file is gone";
}

TEST(FileSystem, KeepingAsideNeverOverwritesAnEarlierCopy) {
    testing::ScopedZelRoot root;
    FileSystem& files = DefaultFileSystem();
    const fs::path file = root.path() / "x.clg";
    // Each round writes the file anew and then moves it aside. The first copy takes the plain
    // suffix, and later ones add .1, .2 and so on.
    for (const char* content : {"one", "two", "three"}) {
        ASSERT_TRUE(files.writeFileAtomically(file, content).ok());
        ASSERT_TRUE(files.keepAside(file, ".damaged").ok());
    }
    EXPECT_EQ(contentOf(root.path() / "x.clg.damaged"), "one");
    EXPECT_EQ(contentOf(root.path() / "x.clg.damaged.1"), "two");
    EXPECT_EQ(contentOf(root.path() / "x.clg.damaged.2"), "three");
    // After the last round the file itself is gone, so keepAside moved it rather than copied it,
    // and a missing file gives notFound.
    EXPECT_TRUE(files.keepAside(file, ".damaged").notFound());
}

TEST(FileSystem, MakeFoldersAndRemoveTree) {
    testing::ScopedZelRoot root;
    FileSystem& files = DefaultFileSystem();
    const fs::path deep = root.path() / "a" / "b" / "c";
    ASSERT_TRUE(files.makeFolders(deep).ok());
    ASSERT_TRUE(files.makeFolders(deep).ok()) << "an existing folder is fine";
    ASSERT_TRUE(files.writeFileAtomically(deep / "f", "x").ok());
    // A regular file standing where a folder should be gives ENOTDIR.
    EXPECT_EQ(files.makeFolders(deep / "f").sysError(), ENOTDIR);
    ASSERT_TRUE(files.removeTree(root.path() / "a").ok());
    EXPECT_FALSE(fs::exists(root.path() / "a"));
    EXPECT_TRUE(files.removeTree(root.path() / "a").ok()) << "nothing to remove is success";
}

TEST(FileSystem, PermissionsChangeOnFilesAndFoldersButNeverThroughALink) {
    testing::ScopedZelRoot root;
    FileSystem& files = DefaultFileSystem();
    const fs::path file = root.path() / "f";
    const fs::path folder = root.path() / "d";
    ASSERT_TRUE(files.writeFileAtomically(file, "x").ok());
    ASSERT_TRUE(files.makeFolders(folder).ok());
    fs::create_symlink(file, root.path() / "link");
    ASSERT_TRUE(files.changePermissions(file, 0444).ok());
    ASSERT_TRUE(files.changePermissions(folder, 0555).ok());
    FileInfo info;
    ASSERT_TRUE(files.stat(file, info).ok());
    EXPECT_EQ(info.permissions, 0444u);
    ASSERT_TRUE(files.stat(folder, info).ok());
    EXPECT_EQ(info.permissions, 0555u);
    // Through a link the change is refused rather than applied to the link's target.
    EXPECT_FALSE(files.changePermissions(root.path() / "link", 0777).ok());
    ASSERT_TRUE(files.stat(file, info).ok());
    EXPECT_EQ(info.permissions, 0444u) << "the link's target keeps its mode";
    EXPECT_TRUE(files.changePermissions(root.path() / "missing", 0644).notFound());
}

TEST(FileSystem, AFileReadPieceByPieceAndAReadFailingMidway) {
    testing::ScopedZelRoot root;
    const fs::path file = root.path() / "f";
    const std::string content(3000, 'x');
    ASSERT_TRUE(DefaultFileSystem().writeFileAtomically(file, content).ok());
    FaultFileSystem faults;
    // The last argument makes the rule fire on the third matching read only.
    faults.addFault(testing::FaultRule::Fail(FsCall::kRead, EIO, "f", 3));
    std::unique_ptr<ReadableFile> in;
    ASSERT_TRUE(faults.openForReading(file, in).ok());
    char buffer[1024];
    size_t got = 0;
    std::string read;
    // 3000 bytes read in 1024-byte pieces: the first two reads give 1024 bytes each, 2048 in all.
    for (int piece = 1; piece <= 2; ++piece) {
        ASSERT_TRUE(in->readSome(buffer, sizeof buffer, got).ok());
        read.append(buffer, got);
    }
    EXPECT_EQ(read, content.substr(0, 2048));
    // The third read fails with EIO even though 952 bytes remain, and it reports 0 bytes got.
    EXPECT_EQ(in->readSome(buffer, sizeof buffer, got).sysError(), EIO);
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(faults.openForReading(root.path() / "missing", in).notFound());
}

TEST(FaultFileSystem, APowerCutUndoesWhatNoFlushCovered) {
    testing::ScopedZelRoot root;
    FaultFileSystem faults;
    const fs::path folder = root.path() / "f";
    ASSERT_TRUE(faults.makeFolder(folder, 0700).ok());
    // Flushing the root first keeps the folder f itself through the power cut.
    ASSERT_TRUE(faults.syncFolder(root.path()).ok());
    // Flushed content and name: kept. Unflushed name: gone. Flushed name, unflushed content:
    // there, empty.
    ASSERT_TRUE(faults.writeFileAtomically(folder / "kept", "k").ok());
    std::unique_ptr<WritableFile> file;
    // "empty" is written and closed without a flush of its own. The folder flush below keeps its
    // name but not its content.
    ASSERT_TRUE(faults.createFile(folder / "empty", CreateMode::kNew, 0600, file).ok());
    ASSERT_TRUE(file->append("data").ok());
    ASSERT_TRUE(file->close().ok());
    file.reset();
    ASSERT_TRUE(faults.syncFolder(folder).ok());
    // A kVisible write does not flush its new name, so "lost" disappears with the power cut.
    ASSERT_TRUE(faults.writeFileAtomically(folder / "lost", "l", AtomicWriteOptions::With(Durability::kVisible)).ok());
    ASSERT_TRUE(faults.remove(folder / "kept").ok());  // not flushed: comes back
    faults.loseUnsynced();
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"kept", "empty"}));
    EXPECT_EQ(contentOf(folder / "kept"), "k");
    EXPECT_EQ(contentOf(folder / "empty"), "");
}

TEST(FaultFileSystem, FailsTheNthMatchingCallWithItsError) {
    testing::ScopedZelRoot root;
    FaultFileSystem faults;
    // Fails only the second listFolder call whose path matches "cur", with EACCES.
    faults.addFault(testing::FaultRule::Fail(FsCall::kListFolder, EACCES, "cur", 2));
    // With no path given, the rule applies to readFile of any path.
    faults.addFault(testing::FaultRule::Fail(FsCall::kReadFile, ENOENT));
    ASSERT_TRUE(faults.makeFolder(root.path() / "cur", 0700).ok());
    std::vector<std::string> names;
    EXPECT_TRUE(faults.listFolder(root.path() / "cur", names).ok());
    EXPECT_TRUE(faults.listFolder(root.path(), names).ok()) << "another path does not count";
    const Status second = faults.listFolder(root.path() / "cur", names);
    EXPECT_EQ(second.sysError(), EACCES);
    EXPECT_FALSE(second.notFound());
    // The third matching call succeeds again, so the rule fires only once.
    EXPECT_TRUE(faults.listFolder(root.path() / "cur", names).ok()) << "only the second";
    std::string text;
    // An injected ENOENT reads as notFound.
    EXPECT_TRUE(faults.readFile(root.path() / "anything", text).notFound());
}

}  // namespace
}  // namespace platform

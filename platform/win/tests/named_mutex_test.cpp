/*
 * Tests NamedMutex, a lock shared by name across processes. Create gives kCreated and ownership
 * when the name is free, kAlreadyExists while someone holds it, or kFailed. Ownership ends on
 * release or when the holding process dies, and IsHeld asks about the lock without taking it. A
 * helper program run as a child process holds the mutex from another process and prints "created"
 * or "exists". MutexFileName escapes a name into the name of a lock file inside MutexFolder.
 */
#include "platform/win/named_mutex.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <random>

#include "platform/win/testing/child_process.h"
#include "platform/win/testing/scoped_root.h"

namespace platform {
namespace {

// A random suffix keeps the name from meeting one left by an earlier or parallel run.
std::string randomName(const char* stem) {
    std::random_device rd;
    return std::string(stem) + std::to_string(rd());
}

TEST(NamedMutex, SecondCreateInTheSameProcessSeesItExistUntilReleased) {
    testing::ScopedZelRoot root;
    const std::string name = randomName("WATCHTOWER_");
    NamedMutex first = NamedMutex::Create(name);
    ASSERT_EQ(first.outcome(), NamedMutex::Outcome::kCreated) << first.reason();
    EXPECT_TRUE(NamedMutex::IsHeld(name));
    // Holding the name in this process does not let a second Create take it; that Create reports
    // exists and owns nothing.
    NamedMutex second = NamedMutex::Create(name);
    EXPECT_EQ(second.outcome(), NamedMutex::Outcome::kAlreadyExists);
    EXPECT_FALSE(second.owned());
    EXPECT_EQ(NamedMutex::Create(name + "x").outcome(), NamedMutex::Outcome::kCreated) << "names are distinct";

    // release ends ownership at once, so the name can be created again straight away.
    first.release();
    EXPECT_FALSE(first.owned());
    EXPECT_FALSE(NamedMutex::IsHeld(name));
    EXPECT_TRUE(NamedMutex::Create(name).owned());
}

TEST(NamedMutex, HeldUntilItsProcessDiesEvenByKillNine) {
    testing::ScopedZelRoot root;
    const std::string name = randomName("GATEKEEP_");
    testing::ChildProcess holder(WIN_TEST_HELPER, {"hold-mutex", name});
    ASSERT_GT(holder.pid(), 0);
    // The helper reports the outcome of its own Create as one line.
    ASSERT_EQ(holder.readLine(), "created");

    testing::ChildProcess second(WIN_TEST_HELPER, {"hold-mutex", name});
    EXPECT_EQ(second.readLine(), "exists") << "another process holds it";
    EXPECT_EQ(NamedMutex::Create(name).outcome(), NamedMutex::Outcome::kAlreadyExists);
    EXPECT_TRUE(NamedMutex::IsHeld(name));

    // SIGKILL lets no cleanup run in the child, so only the end of the process can free the name.
    holder.kill(SIGKILL);
    const auto status = holder.wait();
    // The child must have been reaped, and it must have ended by a signal.
    ASSERT_TRUE(status && WIFSIGNALED(*status));
    // The kernel closed the dead process's descriptors before it could be reaped.
    EXPECT_FALSE(NamedMutex::IsHeld(name));
    EXPECT_EQ(NamedMutex::Create(name).outcome(), NamedMutex::Outcome::kCreated);
}

TEST(NamedMutex, NamesNeverLeaveTheMutexFolder) {
    struct Case {
        const char* name;
        const char* file;
    };
    // Letters, digits, "{", "}", "-", "_" and any dot after the first character stay as they are.
    // "/", "\\", space, a leading dot and each byte of a multibyte name become %XX. In
    // "../../etc/passwd" only the first dot is escaped, because with every "/" escaped the later
    // ".." cannot leave the folder.
    const Case cases[] = {
        {"SKYLOFT_CLIENT", "SKYLOFT_CLIENT.lock"},
        {"{6F1B-22}.v2", "{6F1B-22}.v2.lock"},
        {"../../etc/passwd", "%2E.%2F..%2Fetc%2Fpasswd.lock"},
        {"Global\\Name", "Global%5CName.lock"},
        {".hidden", "%2Ehidden.lock"},
        {"a b", "a%20b.lock"},
        {"\xC3\xA9", "%C3%A9.lock"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MutexFileName(c.name), c.file) << c.name;
    }
    testing::ScopedZelRoot root;
    NamedMutex m = NamedMutex::Create("../escape");
    ASSERT_TRUE(m.owned()) << m.reason();
    // The lock file is created inside MutexFolder under the escaped name.
    EXPECT_TRUE(std::filesystem::exists(MutexFolder() / "%2E.%2Fescape.lock"));
    // An empty name fails.
    EXPECT_EQ(NamedMutex::Create("").outcome(), NamedMutex::Outcome::kFailed);
}

}  // namespace
}  // namespace platform

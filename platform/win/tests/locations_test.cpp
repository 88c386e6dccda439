/*
 * Checks that every location helper resolves below the folder ScopedZelRoot sets up, and that the
 * ZEL_MAILDIR environment variable overrides the default maildir.
 */
#include "platform/win/locations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/win/testing/scoped_root.h"

namespace platform {
namespace {

TEST(Locations, EverythingLivesUnderZelRoot) {
    testing::ScopedZelRoot root;
    ::unsetenv("ZEL_MAILDIR");
    // With ZEL_MAILDIR unset, the maildir also falls back below the root, so all seven paths must
    // start with it.
    const std::string r = root.path().string();
    for (const auto& p : {UserHivePath(), MachineHivePath(), DataFolder(), CommonDataDirectory(), RuntimeFolder(),
                          CrashFolder(), DefaultMaildir()}) {
        // rfind from position 0 is a prefix test.
        EXPECT_EQ(p.string().rfind(r, 0), 0u) << p;
    }
    EXPECT_EQ(UserHivePath(), root.path() / "config/Orvane/Zelwork/user.reg");
    EXPECT_EQ(CommonDataDirectory().string(), (root.path() / "data/Orvane/Zelwork/EmailSync/").string());
    EXPECT_EQ(CommonDataDirectory().string().back(), '/') << "callers append file names directly";
    struct stat st {};
    ASSERT_EQ(::stat(RuntimeFolder().c_str(), &st), 0);
    // The runtime folder exists, and only its owner may enter, read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Locations, MaildirSettingWins) {
    testing::ScopedZelRoot root;
    ::setenv("ZEL_MAILDIR", "/srv/mail/user", 1);
    EXPECT_EQ(DefaultMaildir(), "/srv/mail/user");
    ::unsetenv("ZEL_MAILDIR");
    EXPECT_EQ(DefaultMaildir(), root.path() / "Maildir");
}

}  // namespace
}  // namespace platform

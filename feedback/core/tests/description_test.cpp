// Murmur's description of a fixture machine and the suite's settings, the os-release and
// mount-table readers it stands on, and the form chosen by the country.
#include <gtest/gtest.h>

#include "feedback/core/feedback_description.h"
#include "feedback/core/feedback_form.h"
#include "feedback/core/feedback_settings.h"
#include "feedback/core/mount_table.h"
#include "feedback/core/sys_info.h"
#include "feedback/core/testing/fixture_machine.h"
#include "platform/win/registry.h"
#include "platform/win/testing/scoped_root.h"

namespace murmur {
namespace {

using platform::Hive;
using platform::RegistryKey;

// The fixture's suite values in the registry, where the suite keeps them.
void writeSuiteSettings(const SuiteFacts& suite, uint32_t country) {
    // Writes where feedback_settings reads: the version and install folder under the machine hive,
    // Locale and Country under the user's. A failing ASSERT here returns only from this helper.
    auto machine = RegistryKey::Create(Hive::kLocalMachine, "Software\\Orvane\\Zelwork");
    ASSERT_TRUE(machine);
    ASSERT_TRUE(machine->writeString("PackageVersion", suite.packageVersion).ok());
    ASSERT_TRUE(machine->writeString("install", suite.installFolder).ok());
    auto user = RegistryKey::Create(Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Setting");
    ASSERT_TRUE(user);
    ASSERT_TRUE(user->writeDword("Locale", suite.locale).ok());
    ASSERT_TRUE(user->writeDword("Country", country).ok());
}

TEST(FeedbackDescription, DescribesTheFixtureMachineExactly) {
    // The expected empty values in these tests assume that, inside `root`, none of the suite's
    // values are set until a test writes them.
    platform::testing::ScopedZelRoot root;
    writeSuiteSettings(testing::FixtureMachine::Suite(), 1031);
    const testing::FixtureMachine machine;
    const std::string text = BuildDescription(CSysInfo(machine).Collect(), ReadSuiteFacts());
    // Traced through the fixture: "/" and "/srv/A&B 100%+1=2" (its \040 decoded) are the only
    // disks. /media/usb is removable and /dev/loop0 is a loop device. The NFS share and the
    // virtual systems have no /dev/ device, and /var/lib/bound repeats /dev/sda1 after "/" in
    // mount-point order.
    EXPECT_EQ(text, testing::FixtureMachine::Description());
}

TEST(FeedbackDescription, MissingFactsReadAsEmptyOrZero) {
    platform::testing::ScopedZelRoot root;
    testing::FixtureMachine machine;
    machine.m_files.clear();  // no os-release, no mount table, no meminfo
    // With no files, Collect falls back to "Linux" and reads no disks or swap, while the kernel
    // and the system folder still come from the fixture. administrator is then forced false to
    // check the other wording.
    SystemFacts facts = CSysInfo(machine).Collect();
    facts.administrator = false;
    EXPECT_EQ(BuildDescription(facts, ReadSuiteFacts()),
              "O.S:Linux 6.1.0-18-amd64 Build Number:#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)\n"
              "System:/usr/lib/x86_64-linux-gnu\n"
              "Page File :Total 0KB,Free 0KB\n"
              "--------------------------------------\n"
              "ZEL Version:\n"
              "ZEL Language Code:0\n"
              "ZEL Root dir:\n"
              "Current Authority:Not Administrator.\n");
}

TEST(FeedbackDescription, TheUsersLocaleWinsOverTheMachines) {
    platform::testing::ScopedZelRoot root;
    auto machine = RegistryKey::Create(Hive::kLocalMachine, "Software\\Orvane\\Zelwork\\Setting");
    ASSERT_TRUE(machine && machine->writeDword("Locale", 1040).ok());
    // Only the machine has a Locale here, so its value is used; once the user's is written, 1042
    // replaces it.
    EXPECT_EQ(ReadSuiteFacts().locale, 1040u) << "the user has none";
    auto user = RegistryKey::Create(Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Setting");
    ASSERT_TRUE(user && user->writeDword("Locale", 1042).ok());
    EXPECT_EQ(ReadSuiteFacts().locale, 1042u);
}

TEST(OsRelease, ValuesBareOrQuoted) {
    const char* text =
        "NAME=Plain\n"
        "PRETTY_NAME=\"Some \\\"Quoted\\\" OS\"\n"
        "VERSION='12 (x)'\n"
        "ID_LIKE=\n"
        "BROKEN\n";
    // Traced: NAME is bare, and PRETTY_NAME loses the backslashes before its inner quotes.
    // VERSION's single quotes are stripped, and ID_LIKE= is present but empty. No line starts with
    // "VERSION_ID=", and BROKEN has no '=', so both read as absent.
    EXPECT_EQ(OsReleaseValue(text, "NAME"), "Plain");
    EXPECT_EQ(OsReleaseValue(text, "PRETTY_NAME"), "Some \"Quoted\" OS");
    EXPECT_EQ(OsReleaseValue(text, "VERSION"), "12 (x)");
    EXPECT_EQ(OsReleaseValue(text, "ID_LIKE"), "");
    EXPECT_EQ(OsReleaseValue(text, "VERSION_ID"), "");
    EXPECT_EQ(OsReleaseValue(text, "BROKEN"), "");
}

TEST(MountTable, EscapedNamesAreDecodedAndShortLinesSkipped) {
    const std::vector<MountEntry> entries =
        ParseMountTable("/dev/sda1 /a\\040b\\011c\\134d ext4 rw 0 0\n"
                        "short line\n"
                        "\n"
                        "/dev/sdc1\t/x\\04 ext4 rw 0 0");
    // \040, \011 and \134 decode to a blank, a tab and a backslash. "short line" has two fields
    // and the empty line has none, so both are skipped. The last line, split by a tab and with no
    // final line break, still parses.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mountPoint, "/a b\tc\\d");
    EXPECT_EQ(entries[0].type, "ext4");
    EXPECT_EQ(entries[1].device, "/dev/sdc1");
    EXPECT_EQ(entries[1].mountPoint, "/x\\04") << "an escape cut short stays as it is";
}

TEST(FeedbackForm, TheCountryChoosesTheForm) {
    struct Case {
        uint32_t country;
        const char* name;
        const char* url;
    };
    const Case cases[] = {
        {1042, "Korean", "https://www.orvane.co.kr/support/feedback.aspx?SITE_ID=2&PROD_ID=35"},
        {2052, "Chinese", "https://www.orvane.com.cn/support/feedback.aspx?SITE_ID=92&PROD_ID=79"},
        {1031, "German", "https://www.orvane.de/support/feedback.aspx?SITE_ID=94&PROD_ID=79"},
        {1040, "Italian", "https://www.orvane.it/support/feedback.aspx?SITE_ID=97&PROD_ID=79"},
        {0, "common", "https://www.orvane.com/support/feedback.aspx?SITE_ID=112&PROD_ID=79"},
        {1033, "common", "https://www.orvane.com/support/feedback.aspx?SITE_ID=112&PROD_ID=79"},
    };
    platform::testing::ScopedZelRoot root;
    for (const Case& c : cases) {
        // 1033 has no form of its own and, like 0, gets the common one; with no address setting
        // written, each URL starts from the form's built-in address.
        const FeedbackForm& form = FormForCountry(c.country);
        EXPECT_STREQ(form.name, c.name) << c.country;
        EXPECT_EQ(FormUrl(ReadFormAddress(form), form), c.url) << c.country;
    }
}

TEST(FeedbackForm, TheCountrySettingAndAnAddressSettingChooseWhereItGoes) {
    platform::testing::ScopedZelRoot root;
    // With Country missing, ReadCountry gives 0.
    EXPECT_EQ(ReadCountry(), 0u) << "missing: the common form";
    auto user = RegistryKey::Create(Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Setting");
    ASSERT_TRUE(user && user->writeDword("Country", 1031).ok());
    const FeedbackForm& german = FormForCountry(ReadCountry());
    EXPECT_STREQ(german.name, "German");
    auto machine = RegistryKey::Create(Hive::kLocalMachine, "Software\\Orvane\\Zelwork");
    // FeedbackForm1031 is the German form's address setting; the expected URL shows the form's
    // SITE_ID and PROD_ID appended with "&" after the address's own query.
    ASSERT_TRUE(machine && machine->writeString("FeedbackForm1031", "http://127.0.0.1:8080/form.aspx?lang=de").ok());
    EXPECT_EQ(FormUrl(ReadFormAddress(german), german), "http://127.0.0.1:8080/form.aspx?lang=de&SITE_ID=94&PROD_ID=79");
}

}  // namespace
}  // namespace murmur

// The page that posts the description: what it carries and how, and where it lies.
#include "feedback/core/feedback_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/win/locations.h"
#include "platform/win/testing/scoped_root.h"

namespace murmur {
namespace {

namespace fs = std::filesystem;

// Masks st_mode with 07777 so the file-type bits drop out and a folder compares directly with
// 0700; a failed stat is recorded as a test failure and yields 0.
uint32_t modeOf(const fs::path& path) {
    struct stat s {};
    EXPECT_EQ(::stat(path.c_str(), &s), 0) << path;
    return s.st_mode & 07777;
}

TEST(FeedbackPage, TheMessageIsOneAttributeWithEveryCharacterKept) {
    const std::string html = FeedbackPage::Html("http://h/f.aspx?SITE_ID=94&PROD_ID=79",
                                                "a&b+c%d=e \"q\" <t>\nline\ttab\r\xC3\xA9 bad\xFF\x01!");
    // The action attribute is HTML-escaped too, so the query's & appears as &amp;.
    EXPECT_NE(html.find("action=\"http://h/f.aspx?SITE_ID=94&amp;PROD_ID=79\""), std::string::npos) << html;
    // Only HTML escaping applies: +, % and = stay as they are, newline, tab and carriage return
    // become numeric references, the valid UTF-8 é passes through, and the bytes 0xFF and 0x01
    // each become U+FFFD.
    EXPECT_NE(html.find("name=\"MESSAGE\" value=\"a&amp;b+c%d=e &quot;q&quot; &lt;t&gt;&#10;line&#9;tab&#13;"
                        "\xC3\xA9 bad\xEF\xBF\xBD\xEF\xBF\xBD!\">"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("onload=\"document.forms[0].submit()\""), std::string::npos);
}

TEST(FeedbackPage, LiesInAPrivateFolderThatGoesWithIt) {
    platform::testing::ScopedZelRoot root;
    fs::path folder;
    {
        std::unique_ptr<FeedbackPage> page;
        ASSERT_TRUE(FeedbackPage::Write("http://h/f", "text", &page).ok());
        folder = page->folder();
        EXPECT_EQ(folder.parent_path(), fs::path(platform::RuntimeFolder()).parent_path());
        // Owner-only access: the folder is 0700 and every file in it 0600.
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(modeOf(page->page()), 0600u);
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_EQ(modeOf(entry.path()), 0600u) << entry.path();
        std::ifstream in(page->page());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, FeedbackPage::Html("http://h/f", "text"));
        // With a zero wait the call returns false at once, since no browser has read the page.
        EXPECT_FALSE(page->waitLoaded(std::chrono::milliseconds(0))) << "nobody loaded it";
    }
    // The inner block ends the page's lifetime, and the folder goes with it.
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace murmur

// Murmur with a real browser: the desktop opens the page through xdg-open, which starts
// headless Chromium (Debian's chromium, the test's $BROWSER); the page posts itself to a form
// server on a loopback port that the test runs. The form must receive one POST whose decoded
// "MESSAGE" is the description -- with "&", "%", "+" and "=" in paths and names -- and the page
// must be gone afterwards. First with the fixture machine through the program's core, then the
// murmur program on this machine.
//
// A form submission ends every line of a field with CRLF (HTML's rule for form data), so the
// description's "\n" arrive as "\r\n".
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "feedback/core/feedback_description.h"
#include "feedback/core/feedback_settings.h"
#include "feedback/core/linux_machine.h"
#include "feedback/core/murmur_app.h"
#include "feedback/core/sys_info.h"
#include "feedback/core/testing/fixture_machine.h"
#include "platform/win/locations.h"
#include "platform/win/process_start.h"
#include "platform/win/registry.h"
#include "platform/win/testing/child_process.h"
#include "platform/win/testing/scoped_root.h"

namespace murmur {
namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::RegistryKey;

constexpr auto kBound = std::chrono::seconds(60);

template <typename F>
bool waitUntil(F done) {
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// application/x-www-form-urlencoded: the value of `name`.
std::string formField(const std::string& body, const std::string& name) {
    size_t at = 0;
    while (at <= body.size()) {
        const size_t end = std::min(body.find('&', at), body.size());
        const std::string pair = body.substr(at, end - at);
        at = end + 1;
        const size_t eq = pair.find('=');
        if (pair.substr(0, eq) != name)
            continue;
        std::string value;
        for (size_t i = eq + 1; i < pair.size(); ++i) {
            if (pair[i] == '+') {
                value += ' ';
            } else if (pair[i] == '%' && i + 2 < pair.size()) {
                value += static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                value += pair[i];
            }
        }
        return value;
    }
    return "<no field " + name + ">";
}

std::string withCrlf(const std::string& text) {
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The feedback form's server on a loopback port: notes every POST.
class FormServer {
public:
    struct Post {
        std::string path;
        std::string contentType;
        std::string siteId;
        std::string body;
    };
    FormServer() {
        m_server.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(m_mutex);
            m_posts.push_back({req.path, req.get_header_value("Content-Type"), req.get_param_value("SITE_ID"), req.body});
            res.set_content("<html><body>Thank you</body></html>", "text/html");
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~FormServer() {
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }
    std::vector<Post> posts() const {
        std::lock_guard lock(m_mutex);
        return m_posts;
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Post> m_posts;
};

// The test's desktop: no display and no desktop environment, so xdg-open hands every document
// to $BROWSER, here headless Chromium with a fresh profile; the script notes when the browser
// has ended. D-Bus lookups by xdg-open and the browser go nowhere (never the machine's bus).
class HeadlessDesktop {
public:
    explicit HeadlessDesktop(const fs::path& folder) : m_folder(folder) {
        fs::create_directories(folder / "home");
        const fs::path script = folder / "browser.sh";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "HOME='" << (folder / "home").string() << "' chromium --headless --no-sandbox "
                              << "--disable-gpu --no-first-run --disable-background-networking "
                              << "--disable-component-update --disable-sync --user-data-dir='"
                              << (folder / "profile").string() << "' --virtual-time-budget=10000 --dump-dom \"$1\" "
                              << ">/dev/null 2>'" << (folder / "chromium.log").string() << "'\n"
                              << "echo $? > '" << (folder / "done.tmp").string() << "'\n"
                              << "mv '" << (folder / "done.tmp").string() << "' '" << done().string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        ::setenv("BROWSER", script.c_str(), 1);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
            ::unsetenv(name);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
    }
    // The browser ended (its exit status written).
    fs::path done() const { return m_folder / "done"; }
    std::string log() const {
        std::ifstream in(m_folder / "chromium.log");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    fs::path m_folder;
};

bool noPageLeft() {
    for (const auto& entry : fs::directory_iterator(platform::RuntimeFolder())) {
        if (entry.path().filename().string().rfind("murmur-", 0) == 0)
            return false;
    }
    return true;
}

class MurmurBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(platform::FindExecutable("chromium").empty()) << "chromium missing: bash scripts/setup";
        ASSERT_FALSE(platform::FindExecutable("xdg-open").empty()) << "xdg-open missing: bash scripts/setup";
        m_desktop = std::make_unique<HeadlessDesktop>(m_root.path() / "desktop");
    }
    void writeSettings(const SuiteFacts& suite, uint32_t country, const char* formSetting, const std::string& form) {
        auto machine = RegistryKey::Create(Hive::kLocalMachine, "Software\\Orvane\\Zelwork");
        ASSERT_TRUE(machine);
        ASSERT_TRUE(machine->writeString("PackageVersion", suite.packageVersion).ok());
        ASSERT_TRUE(machine->writeString("install", suite.installFolder).ok());
        ASSERT_TRUE(machine->writeString(formSetting, form).ok());
        auto user = RegistryKey::Create(Hive::kCurrentUser, "Software\\Orvane\\Zelwork\\Setting");
        ASSERT_TRUE(user);
        ASSERT_TRUE(user->writeDword("Locale", suite.locale).ok());
        ASSERT_TRUE(user->writeDword("Country", country).ok());
    }
    // The one POST the form got, once the browser has ended.
    FormServer::Post thePost() {
        EXPECT_TRUE(waitUntil([&] { return fs::exists(m_desktop->done()); })) << "the browser did not end";
        const std::vector<FormServer::Post> posts = m_form.posts();
        EXPECT_EQ(posts.size(), 1u) << m_desktop->log();
        return posts.empty() ? FormServer::Post{} : posts[0];
    }

    platform::testing::ScopedZelRoot m_root;
    std::unique_ptr<HeadlessDesktop> m_desktop;
    FormServer m_form;
};

TEST_F(MurmurBrowserTest, TheBrowserPostsTheFixtureDescriptionToTheGermanForm) {
    const std::string address = "http://127.0.0.1:" + std::to_string(m_form.port()) + "/de/feedback.aspx";
    writeSettings(testing::FixtureMachine::Suite(), 1031, "FeedbackForm1031", address);
    const testing::FixtureMachine machine;
    MurmurParts parts;
    parts.machine = &machine;
    parts.loadWait = kBound;
    CMurmurApp app(parts);
    const platform::Status done = app.InitInstance();
    ASSERT_TRUE(done.ok()) << done.reason();
    EXPECT_TRUE(noPageLeft()) << "the page goes once the browser has it";

    const FormServer::Post post = thePost();
    EXPECT_EQ(post.path, "/de/feedback.aspx");
    EXPECT_EQ(post.siteId, "94");
    EXPECT_EQ(post.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(formField(post.body, "MESSAGE"), withCrlf(testing::FixtureMachine::Description())) << post.body;
}

TEST_F(MurmurBrowserTest, TheProgramPostsThisMachinesDescriptionToTheCommonForm) {
    const std::string address = "http://127.0.0.1:" + std::to_string(m_form.port()) + "/feedback.aspx";
    writeSettings(testing::FixtureMachine::Suite(), 0, "FeedbackForm", address);
    platform::testing::ChildProcess murmur(MURMUR_EXE, {});
    const std::optional<int> status = murmur.waitFor(kBound);
    ASSERT_TRUE(status && WIFEXITED(*status)) << "murmur did not end";
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_TRUE(noPageLeft());

    const FormServer::Post post = thePost();
    EXPECT_EQ(post.siteId, "112");
    // Free space and free swap may change between the program's look and the test's: their
    // figures are left out of the comparison.
    const std::regex figures("(Free:|Free )[0-9.]+");
    const std::string expected = withCrlf(BuildDescription(CSysInfo(LinuxMachine()).Collect(), ReadSuiteFacts()));
    const std::string message = formField(post.body, "MESSAGE");
    EXPECT_EQ(std::regex_replace(message, figures, "$1#"), std::regex_replace(expected, figures, "$1#")) << post.body;
    EXPECT_NE(message.find("ZEL Root dir:/opt/Orvane & Co/Zel 100%+1=2/\r\n"), std::string::npos);
}

}  // namespace
}  // namespace murmur

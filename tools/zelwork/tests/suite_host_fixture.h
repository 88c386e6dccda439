// Test fixture pieces for the host's components on a private session bus: a phone whose far
// end the test plays on a Unix socket, and a host serving on a connection of its own, its log
// printed when a test fails.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/zelwork/suite_host.h"

namespace zelwork::testing {

namespace fs = std::filesystem;

// The far end of a phone's line, played by the test: a listening Unix socket the host connects
// to, and the accepted stream.
class SocketPhone {
public:
    SocketPhone() {
        char dir[] = "/tmp/zelphone-XXXXXX";
        EXPECT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        m_path = m_dir + "/phone";
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, m_path.data(), m_path.size());
        EXPECT_EQ(::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_listener, 4), 0);
    }
    ~SocketPhone() {
        if (m_stream >= 0)
            ::close(m_stream);
        ::close(m_listener);
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const std::string& path() const { return m_path; }
    // The host's connection (it connects at attach time).
    void accept() { m_stream = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC); }
    void send(const std::string& bytes) {
        ASSERT_EQ(::write(m_stream, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    std::string receive(size_t n) {
        std::string out(n, '\0');
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(m_stream, out.data() + got, n - got);
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        out.resize(got);
        return out;
    }

private:
    std::string m_dir;
    std::string m_path;
    int m_listener = -1;
    int m_stream = -1;
};

class SuiteHostFixture : public ::testing::Test {
protected:
    void SetUp() override {
        zelwork::SuiteHostOptions options;
        options.ownConnection = true;
        options.log = [this](const std::string& line) {
            std::lock_guard lock(m_logMutex);
            m_log.push_back(line);
        };
        const platform::Status started = zelwork::SuiteHost::Start(std::move(options), &m_host);
        ASSERT_TRUE(started.ok()) << started.reason();
    }
    void TearDown() override {
        m_host.reset();
        if (HasFailure()) {
            for (const std::string& line : m_log)
                std::fprintf(stderr, "host: %s\n", line.c_str());
        }
    }

    int32_t attach(SocketPhone& phone, std::vector<std::string> settings = {}) {
        zelwork::PhoneConfig config = zelwork::DefaultPhoneConfig({zelwork::LineKind::kUnixSocket, phone.path()});
        for (const std::string& s : settings)
            EXPECT_TRUE(zelwork::ApplyPhoneSetting(s, &config).ok());
        int32_t id = 0;
        EXPECT_TRUE(m_host->Attach(config, &id).ok());
        phone.accept();
        return id;
    }

    std::unique_ptr<zelwork::SuiteHost> m_host;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

}  // namespace zelwork::testing

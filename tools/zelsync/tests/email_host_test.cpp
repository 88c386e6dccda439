// Whole e-mail sessions through the main program's stand-in host, as the e-mail program runs
// them: the host's connection manager, a port, CmAdaptor and OBEX, to a phone served by
// `phonesim serve` on a Unix socket or a pseudo-terminal (probed with AT commands first, as a
// start-up agent probes a USB phone's modem port). They end as the same sessions run
// in-process; a phone detached mid-session leaves both stores for the next session to recover.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mailstore/mail/testing/mail_fixture.h"
#include "platform/obex/fd_obex_transport.h"
#include "platform/win/testing/child_process.h"
#include "platform/win/testing/scoped_root.h"
#include "tools/phonesim/message_subject.h"
#include "tools/phonesim/phone_store.h"
#include "tools/zelsync/email_session.h"
#include "tools/zelsync/host_phone_link.h"
#include "tools/zelsync/testing/email_world.h"
#include "tools/zelwork/suite_host.h"

namespace {

namespace fs = std::filesystem;
using phonesim::PhoneStore;

using World = zelsync::testing::EmailWorld;

// What the PC's engine reported, without the phone's own counts.
std::string pcSummary(const zelsync::EmailSessionReport& r) {
    if (!r.error.empty())
        return "error: " + r.error;
    const zelsync::PairingReport& p = r.pairings.at(0);
    return std::to_string(r.syncResult) + " to phone " + std::to_string(p.toPhone.done.total()) + "/" +
           std::to_string(p.toPhone.failed) + " to pc " + std::to_string(p.toPc.done.total()) + "/" +
           std::to_string(p.toPc.failed);
}

// `phonesim serve` on a line of `kind` ("--socket" or "--pty"), and the host with it attached.
class ServedPhone {
public:
    ServedPhone(const World& world, const std::string& kind, const std::string& txmtu) {
        std::vector<std::string> args = {"serve", world.phoneDir().string(), kind};
        if (kind == "--socket")
            args.push_back((world.phoneDir().parent_path() / "phone.sock").string());
        m_phonesim = std::make_unique<platform::testing::ChildProcess>(PHONESIM_EXE, args);
        const std::optional<std::string> serving = m_phonesim->readLine();
        EXPECT_TRUE(serving && serving->rfind("serving on ", 0) == 0) << serving.value_or("(nothing)");
        m_line = serving ? serving->substr(11) : "";
        if (kind == "--pty")
            probe();
        zelwork::SuiteHostOptions options;
        options.ownConnection = true;
        EXPECT_TRUE(zelwork::SuiteHost::Start(std::move(options), &m_host).ok());
        m_txmtu = txmtu;
        attach();
    }
    ~ServedPhone() {
        m_host.reset();
        m_phonesim->kill(SIGTERM);  // it serves until stopped
    }

    void attach() {
        zelwork::LineSpec spec;
        ASSERT_TRUE(zelwork::ParseLineSpec(m_line, &spec).ok());
        zelwork::PhoneConfig config = zelwork::DefaultPhoneConfig(spec);
        config.properties["TXMTU"] = m_txmtu;
        ASSERT_TRUE(m_host->Attach(config, &m_connection).ok());
    }
    void detach() { EXPECT_TRUE(m_host->Detach(m_connection)); }

    // What a start-up agent does on the phone's modem port before the main program takes it:
    // reset, ask the model, switch the phone into PC mode.
    void probe() {
        std::unique_ptr<platform::obex::FdObexTransport> port;
        ASSERT_TRUE(platform::obex::FdObexTransport::OpenSerial(m_line, &port).ok());
        const std::pair<std::string, std::string> exchanges[] = {
            {"ATZ\r\n", "\r\nOK\r\n"},
            {"AT+GMM\r", "\r\n+GMM: ORVANE ZX-1\r\n\r\nOK\r\n"},
            {"AT+CGTEMR=Zelwork,1.4 AIF\r\n", "\r\nOK\r\n"},
        };
        for (const auto& [command, reply] : exchanges) {
            ASSERT_EQ(
                port->Write(reinterpret_cast<const uint8_t*>(command.data()), static_cast<uint32_t>(command.size())),
                1);
            std::string got(reply.size(), '\0');
            ASSERT_EQ(port->Read(reinterpret_cast<uint8_t*>(got.data()), static_cast<uint32_t>(got.size())), 1);
            EXPECT_EQ(got, reply) << command;
            EXPECT_EQ(m_phonesim->readLine(), "AT command: " + command.substr(0, command.find('\r')));
        }
    }

    // One session through the host; `beforeSend` sees each PC message's number first.
    zelsync::EmailSessionReport run(const World& world, std::function<void(int)> beforeSend = nullptr) {
        std::unique_ptr<zelsync::HostPhoneLink> link;
        if (platform::Status s = zelsync::HostPhoneLink::Open(-1, &link); !s) {
            zelsync::EmailSessionReport failed;
            failed.error = s.reason();
            return failed;
        }
        EXPECT_EQ(link->packetSize(), zelsync::PacketSizeOf(m_txmtu));
        link->beforeSend = std::move(beforeSend);
        zelsync::EmailSessionOptions options = world.options();
        options.reach = zelsync::PhoneReach::kTransport;
        options.transport = &link->transport();
        zelsync::EmailSessionReport report = zelsync::RunEmailSession(options);
        // The phone's own line about the connection that ended.
        const std::optional<std::string> ended = m_phonesim->readLine();
        m_phoneReports.push_back(ended.value_or("(no report)"));
        return report;
    }

    const std::vector<std::string>& phoneReports() const { return m_phoneReports; }

private:
    std::unique_ptr<platform::testing::ChildProcess> m_phonesim;
    std::unique_ptr<zelwork::SuiteHost> m_host;
    std::string m_line;
    std::string m_txmtu;
    int32_t m_connection = 0;
    std::vector<std::string> m_phoneReports;
};

void prepare(World& world) {
    for (int i = 0; i < 5; ++i)
        world.dropOnPc("", i, "pc " + std::to_string(i));
    for (int i = 0; i < 3; ++i)
        world.addOnPhone("phone " + std::to_string(i));
}

TEST(EmailHostTest, SessionsThroughTheHostEndAsTheInProcessOnes) {
    World reference;
    prepare(reference);
    std::vector<std::string> expected;
    expected.push_back(pcSummary(zelsync::RunEmailSession(reference.options())));
    reference.dropOnPc("", 9, "pc later");
    reference.addOnPhone("phone later");
    expected.push_back(pcSummary(zelsync::RunEmailSession(reference.options())));
    ASSERT_EQ(expected[0].substr(0, 2), "1 ");

    struct Line {
        const char* kind;
        const char* txmtu;
    };
    for (const Line& line : {Line{"--socket", "65535"}, Line{"--pty", "512"}}) {
        SCOPED_TRACE(line.kind);
        World world;
        prepare(world);
        ServedPhone phone(world, line.kind, line.txmtu);
        std::vector<std::string> got;
        got.push_back(pcSummary(phone.run(world)));
        world.dropOnPc("", 9, "pc later");
        world.addOnPhone("phone later");
        got.push_back(pcSummary(phone.run(world)));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(world.phoneSide(), reference.phoneSide());
        EXPECT_EQ(world.pcSide(), reference.pcSide());
        for (const std::string& report : phone.phoneReports())
            EXPECT_NE(report.find("SyncML session completed"), std::string::npos) << report;
    }
}

// The phone is detached before the PC's third message; once attached again, the next session
// runs whole, and both stores end as after the same two sessions in-process with the cable
// pulled at the same point.
TEST(EmailHostTest, APhoneDetachedMidSessionLeavesTheNextSessionToRecover) {
    World reference;
    prepare(reference);
    zelsync::EmailSessionOptions broken = reference.options();
    broken.beforeDelivery = [](int message) { return message < 3; };
    std::vector<std::string> expected;
    expected.push_back(pcSummary(zelsync::RunEmailSession(broken)));
    expected.push_back(pcSummary(zelsync::RunEmailSession(reference.options())));
    ASSERT_EQ(expected[0].substr(0, 2), "0 ");
    ASSERT_EQ(expected[1].substr(0, 2), "1 ");

    World world;
    prepare(world);
    ServedPhone phone(world, "--socket", "4096");
    std::vector<std::string> got;
    got.push_back(pcSummary(phone.run(world, [&](int message) {
        if (message == 3)
            phone.detach();
    })));
    phone.attach();
    got.push_back(pcSummary(phone.run(world)));
    EXPECT_EQ(got, expected);
    ASSERT_EQ(phone.phoneReports().size(), 2u);
    EXPECT_NE(phone.phoneReports()[0].find("SyncML session aborted"), std::string::npos) << phone.phoneReports()[0];
    EXPECT_NE(phone.phoneReports()[1].find("SyncML session completed"), std::string::npos) << phone.phoneReports()[1];
    EXPECT_EQ(world.phoneSide(), reference.phoneSide());
    EXPECT_EQ(world.pcSide(), reference.pcSide());
}

}  // namespace

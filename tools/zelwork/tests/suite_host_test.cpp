// The host's components reached as the programs reach them: through the suite's client on a
// private session bus, with phones on Unix sockets the test plays itself.
#include "tools/zelwork/suite_host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/suite/cm_adaptor.h"
#include "platform/suite/suite_client.h"
#include "platform/win/testing/child_process.h"
#include "tools/zelwork/tests/suite_host_fixture.h"

namespace {

using namespace platform::suite;
using zelwork::testing::SocketPhone;

using SuiteHostTest = zelwork::testing::SuiteHostFixture;

// The settings fix the IMEI, TXMTU and identity. The port properties below echo them, and both
// Application entries are built from the identity text. Model Name is not among the settings, so
// the host supplies it.
TEST_F(SuiteHostTest, ProgramsSeeThePhonesTheirPropertiesAndTheCatalogue) {
    SocketPhone phone;
    const int32_t id = attach(phone, {"IMEI=351111111111111", "TXMTU=4096", "identity=EmailSync-1"});

    std::unique_ptr<IConnectionManager> manager = ConnectConnectionManager();
    ASSERT_NE(manager, nullptr);
    std::unique_ptr<ICmClient> client;
    // The client is created for this test's own process id, as a program would ask for itself.
    ASSERT_EQ(manager->CreateClient(static_cast<uint32_t>(::getpid()), &client), kSuiteOk);
    std::vector<int32_t> ids;
    ASSERT_EQ(client->GetConnectionIds(&ids), kSuiteOk);
    // Only one phone is attached, so the list holds exactly its id.
    EXPECT_EQ(ids, std::vector<int32_t>{id});
    std::string text;
    EXPECT_EQ(client->GetIdentity(id, &text), kSuiteOk);
    EXPECT_EQ(text, "EmailSync-1");
    // No phone has id+1, so the call reports kSuiteNoConnection rather than an empty identity.
    EXPECT_EQ(client->GetIdentity(id + 1, &text), kSuiteNoConnection);
    std::unique_ptr<ICmPort> port;
    ASSERT_EQ(client->GetPort(id, 1, &port), kSuiteOk);
    struct Property {
        const char* name;
        SuiteResult result;
        const char* value;
    };
    // The last row also checks that a failed lookup leaves the text empty rather than holding the
    // previous property's value.
    const Property properties[] = {{"TXMTU", kSuiteOk, "4096"},
                                   {"IMEI", kSuiteOk, "351111111111111"},
                                   {"Application.EmailSync", kSuiteOk, "true"},
                                   {"Application.EmailSyncType", kSuiteOk, "EmailSync-1"},
                                   {"Model Name", kSuiteOk, "ZX-1"},
                                   {"No Such Property", kSuiteNotFound, ""}};
    for (const Property& p : properties) {
        EXPECT_EQ(port->GetProperty(p.name, &text), p.result) << p.name;
        EXPECT_EQ(text, p.value) << p.name;
    }

    std::unique_ptr<IDeviceList> devices = ConnectDeviceList();
    ASSERT_NE(devices, nullptr);
    ASSERT_EQ(devices->GetDevices(1, &ids), kSuiteOk);
    ASSERT_EQ(ids, std::vector<int32_t>{id});
    uint32_t type = 0;
    EXPECT_EQ(devices->GetConnectionType(id, &type), kSuiteOk);
    // The phone sits on a Unix socket, yet it is reported with the USB connection type, one of the
    // two types EnumerateUpdatableDevices keeps.
    EXPECT_EQ(type, kConnectionTypeUsb);
    std::unique_ptr<IDevice> device;
    ASSERT_EQ(devices->GetDevice(id, 1, &device), kSuiteOk);
    int32_t status = -1;
    EXPECT_EQ(device->GetStatus(&status), kSuiteOk);
    // Status 0, TYPE PHONE and a non-empty model name are together what EnumerateUpdatableDevices
    // needs before it asks the catalogue about a device.
    EXPECT_EQ(status, 0);
    for (const auto& [name, value] : {std::pair{"TYPE", "PHONE"}, std::pair{"Name", "ZX-1"}}) {
        EXPECT_EQ(device->GetProperty(name, &text), kSuiteOk);
        EXPECT_EQ(text, value);
    }
    EXPECT_EQ(devices->GetDevice(id + 5, 1, &device), kSuiteNotFound);

    std::unique_ptr<IModelCatalogue> catalogue = ConnectModelCatalogue();
    ASSERT_NE(catalogue, nullptr);
    std::unique_ptr<IModelRecord> model;
    ASSERT_EQ(catalogue->LookupModel("ZX-1", &model), kSuiteOk);
    for (const char* attribute : {"Approval", "Supply ModeChange"}) {
        EXPECT_EQ(model->GetAttribute(attribute, &text), kSuiteOk);
        EXPECT_EQ(text, "true");
    }
    EXPECT_EQ(model->GetAttribute("DCAProgID", &text), kSuiteOk);
    // servesDeviceUpdate tests this attribute by substring, so only containment is checked here.
    EXPECT_NE(text.find("ZELDCADU"), std::string::npos);
    // A model name the catalogue does not know gives kSuiteNotFound.
    EXPECT_EQ(catalogue->LookupModel("ZX-1/unknown", &model), kSuiteNotFound);
}

TEST_F(SuiteHostTest, TheConnectionComponentTakesOneObjectPerOpenConnection) {
    std::unique_ptr<IConnectionComponent> component = ConnectConnectionComponent();
    ASSERT_NE(component, nullptr);
    // The announced process id is what AnnouncedProcesses reports at the end of the test.
    EXPECT_EQ(component->Announce(4242), kSuiteOk);
    std::unique_ptr<IConnectionObject> connection;
    // Before OpenConnection(5) the lookup fails and leaves the output pointer null.
    EXPECT_EQ(component->GetConnection(5, 4242, &connection), kSuiteNoConnection) << "not opened yet";
    EXPECT_EQ(connection, nullptr);
    m_host->OpenConnection(5);
    EXPECT_EQ(component->GetConnection(4294967295u, 4242, &connection), kSuiteNoConnection);
    ASSERT_EQ(component->GetConnection(5, 4242, &connection), kSuiteOk);
    const ClassId clsid = {0x78, 0x56, 0x34, 0x12, 0x34, 0x12, 0x78, 0x56, 0x9A, 0xBC, 0xDE, 0xF0, 1, 2, 3, 4};
    EXPECT_EQ(connection->HandOver(clsid, "/org/example/Thing"), kSuiteOk);
    // The refusal keeps the first object, so HandedOver below lists only the Thing path.
    EXPECT_EQ(connection->HandOver(clsid, "/org/example/Other"), kSuiteRefused) << "the connection has its object";
    const std::vector<zelwork::HandedOverObject> handed = m_host->HandedOver();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].connection, 5u);
    // The host reports the class id as braced, upper-case hexadecimal text.
    EXPECT_EQ(handed[0].classId, "{12345678-1234-5678-9ABC-DEF001020304}");
    EXPECT_EQ(handed[0].path, "/org/example/Thing");
    EXPECT_EQ(m_host->AnnouncedProcesses(), std::vector<uint32_t>{4242});
}

TEST_F(SuiteHostTest, CmAdaptorWritesAndReadsThePhoneExactly) {
    SocketPhone phone;
    const int32_t id = attach(phone);
    CmAdaptor adaptor;
    ASSERT_TRUE(adaptor.usable());
    // The adaptor's calls report success as 1 and failure as 0.
    ASSERT_EQ(adaptor.Bind(id), 1);
    // The length is given explicitly because the bytes include a zero, which would end a C string
    // early.
    const std::string request("\x80\x00\x07\x10\x00\xff\xff", 7);
    ASSERT_EQ(adaptor.Write(reinterpret_cast<const uint8_t*>(request.data()), 7), 1);
    // receive keeps reading until all 7 bytes arrive, so a write split on the socket still
    // compares whole.
    EXPECT_EQ(phone.receive(7), request);
    phone.send("answer-and-more");
    uint8_t buffer[16] = {};
    // The phone sent 15 bytes, and a 6-byte read must take only the first 6.
    ASSERT_EQ(adaptor.Read(buffer, 6), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "answer");
    ASSERT_EQ(adaptor.Read(buffer, 9), 1);  // the rest stayed on the line for the next read
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 9), "-and-more");
    std::string mtu;
    EXPECT_EQ(adaptor.GetProperty("TXMTU", &mtu), 1);
    // No TXMTU setting was given here, so this is the host's value without one, unlike the 4096
    // set in the first test.
    EXPECT_EQ(mtu, "65535");
}

TEST_F(SuiteHostTest, ADetachedPhoneFailsEveryTransfer) {
    SocketPhone phone;
    const int32_t id = attach(phone);
    CmAdaptor adaptor(CmAdaptorOptions{.acquireTimeoutMs = 5000, .transferTimeoutMs = 60000});
    // Bind succeeds while the phone is attached; the last line checks that the same call fails
    // once it is detached.
    ASSERT_EQ(adaptor.Bind(id), 1);
    // A read waiting for the phone is broken off by the detach, long before its own time runs out.
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(m_host->Detach(id));
    });
    uint8_t byte = 0;
    // The read returns 0 on the detach rather than after 60 s. The join follows so that the detach
    // has finished before the next checks.
    EXPECT_EQ(adaptor.Read(&byte, 1), 0);
    unplug.join();
    EXPECT_EQ(adaptor.Write(&byte, 1), 0);
    // Seeded with 99 so that an empty result proves the list is replaced, not appended to.
    std::vector<int32_t> ids = {99};
    EXPECT_EQ(adaptor.GetConnectionIds(&ids), 1);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(adaptor.Bind(id), 0);
}

// Another program holds the phone: the adaptor's wait for the port (made short here) runs out
// and its Write fails; once that program ends, however abruptly, the phone is free again.
TEST_F(SuiteHostTest, APortHeldByAnotherProgramFailsTheWriteUntilThatProgramEnds) {
    SocketPhone phone;
    const int32_t id = attach(phone);
    // The child process holds the port of this phone id and prints held once it has it. Waiting
    // for that line makes the checks below run after the hold.
    platform::testing::ChildProcess holder(PORT_HOLDER_EXE, {std::to_string(id)});
    ASSERT_EQ(holder.readLine(), std::optional<std::string>("held"));

    // The 100 ms acquire wait lets the blocked Write and Read fail quickly.
    CmAdaptor adaptor(CmAdaptorOptions{.acquireTimeoutMs = 100});
    ASSERT_EQ(adaptor.Bind(id), 1);
    const uint8_t byte = 0x42;
    EXPECT_EQ(adaptor.Write(&byte, 1), 0);
    uint8_t in = 0;
    EXPECT_EQ(adaptor.Read(&in, 1), 0);

    // SIGKILL gives the holder no chance to release the port itself, so only the host's cleanup
    // can free it.
    holder.kill(SIGKILL);
    holder.wait();
    // The host frees the port when the holder's bus connection goes; the adaptor's normal wait
    // covers the moment that takes.
    CmAdaptor patient;
    ASSERT_EQ(patient.Bind(id), 1);
    EXPECT_EQ(patient.Write(&byte, 1), 1);
    EXPECT_EQ(phone.receive(1), "\x42");
}

// Two ports of one program: the second waits in line and gets the phone when the first gives it
// back.
TEST_F(SuiteHostTest, AWaitingPortGetsThePhoneWhenItIsGivenBack) {
    SocketPhone phone;
    const int32_t id = attach(phone);
    std::unique_ptr<IConnectionManager> manager = ConnectConnectionManager();
    std::unique_ptr<ICmClient> client;
    ASSERT_EQ(manager->CreateClient(1, &client), kSuiteOk);
    std::unique_ptr<ICmPort> first;
    std::unique_ptr<ICmPort> second;
    ASSERT_EQ(client->GetPort(id, 1, &first), kSuiteOk);
    ASSERT_EQ(client->GetPort(id, 1, &second), kSuiteOk);
    // An acquire timeout of 0 means no waiting: the call succeeds at once or returns
    // kSuiteTimedOut.
    ASSERT_EQ(first->Acquire(0), kSuiteOk);
    EXPECT_EQ(second->Acquire(0), kSuiteTimedOut);
    const uint8_t byte = 1;
    // A port that does not hold the phone gets kSuiteNotAcquired from Write, Read and Unacquire
    // alike.
    EXPECT_EQ(second->Write(&byte, 1, 1000), kSuiteNotAcquired);
    std::vector<uint8_t> chunk;
    EXPECT_EQ(second->Read(&chunk, 1, 10), kSuiteNotAcquired);
    EXPECT_EQ(second->Unacquire(), kSuiteNotAcquired);
    std::thread giveBack([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // From another thread, so this one can wait in its Acquire meanwhile.
        EXPECT_EQ(first->Unacquire(), kSuiteOk);
    });
    // This blocks until first's Unacquire about 100 ms later, well inside the 60 s limit.
    EXPECT_EQ(second->Acquire(60000), kSuiteOk);
    giveBack.join();
    // The phone has moved to the second port, so now the first is the one that cannot acquire.
    EXPECT_EQ(first->Acquire(0), kSuiteTimedOut);
    EXPECT_EQ(second->Unacquire(), kSuiteOk);
}

}  // namespace

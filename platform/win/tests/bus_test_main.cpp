// main() of the tests that need the session bus and a Qt event loop: a private bus (never the
// machine's) and a QCoreApplication for the whole test process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>

#include "platform/win/testing/private_bus.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();  // listing needs no bus
    }
    platform::testing::PrivateSessionBus bus;
    if (!bus.ok()) {
        std::fprintf(stderr, "cannot start a private session bus (is dbus-daemon installed?)\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

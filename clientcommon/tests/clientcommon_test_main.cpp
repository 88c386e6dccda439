// main() of the client code's tests: a private session bus (never the machine's) and a
// QCoreApplication, because the workers report to windows by window messages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>

#include "platform/win/testing/private_bus.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();
    }
    platform::testing::PrivateSessionBus bus;
    if (!bus.ok()) {
        std::fprintf(stderr, "cannot start a private session bus (is dbus-daemon installed?)\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

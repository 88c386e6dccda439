// main() of the UI tests: a private session bus and a QApplication on Qt's offscreen platform,
// so the tests need no display and never touch the machine's bus.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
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
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

// Who holds a phone: first come, first served; a wait ends granted or cancelled, exactly once.
#include "tools/zelwork/port_lock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using zelwork::PortLock;

TEST(PortLockTest, WaitingPortsGetThePhoneInTurn) {
    PortLock lock;
    std::vector<std::string> events;
    ASSERT_TRUE(lock.TryTake(1));
    EXPECT_TRUE(lock.TryTake(1));  // again while holding it
    EXPECT_FALSE(lock.TryTake(2));
    lock.Wait(2, [&](bool got) { events.push_back(std::string("2 ") + (got ? "got" : "gave up")); });
    EXPECT_FALSE(lock.TryTake(3));
    lock.Wait(3, [&](bool got) { events.push_back(std::string("3 ") + (got ? "got" : "gave up")); });
    EXPECT_FALSE(lock.Give(2));  // not the holder
    EXPECT_TRUE(lock.Give(1));
    EXPECT_EQ(lock.holder(), 2u);
    lock.Cancel(3);
    lock.Cancel(3);  // a second cancel finds no wait
    EXPECT_TRUE(lock.Give(2));
    EXPECT_EQ(lock.holder(), 0u);
    EXPECT_EQ(events, (std::vector<std::string>{"2 got", "3 gave up"}));
}

TEST(PortLockTest, AFreePhoneGoesToThePortsAlreadyInLine) {
    PortLock lock;
    ASSERT_TRUE(lock.TryTake(1));
    bool granted = false;
    lock.Wait(2, [&](bool got) { granted = got; });
    lock.Drop(1);  // the holder's program went
    EXPECT_TRUE(granted);
    EXPECT_FALSE(lock.TryTake(3));
}

TEST(PortLockTest, APhoneThatGoesEndsEveryWait) {
    PortLock lock;
    ASSERT_TRUE(lock.TryTake(1));
    int ended = 0;
    lock.Wait(2, [&](bool got) { ended += got ? 100 : 1; });
    lock.Wait(3, [&](bool got) { ended += got ? 100 : 1; });
    lock.Clear();
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(lock.holder(), 0u);
    EXPECT_TRUE(lock.TryTake(4));
}

}  // namespace

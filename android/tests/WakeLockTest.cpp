/*
 * Checks that acquiring and releasing wake locks updates the two power nodes under the device
 * root, and that bad requests come back as negative errno values. The nodes are plain files which
 * each test creates itself.
 */
#include <hardware_legacy/power.h>

#include <android_host/temp_device_root.h>

#include <gtest/gtest.h>

#include <errno.h>

using android_host::TempDeviceRoot;

TEST(WakeLockTest, TheNodeListsTheLocksHeld)
{
    TempDeviceRoot root;
    root.Write("/sys/power/wake_lock", "");
    root.Write("/sys/power/wake_unlock", "");
    // Success returns the length of the lock's name: 15 for "gps_native_test", 2 for "bt".
    EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, "gps_native_test"), 15);
    EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, "bt"), 2);
    EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, "bt"), 2);  // held once
    EXPECT_EQ(root.Read("/sys/power/wake_lock"), "gps_native_test bt\n");
    EXPECT_EQ(release_wake_lock("gps_native_test"), 15);
    EXPECT_EQ(root.Read("/sys/power/wake_lock"), "bt\n");
    EXPECT_EQ(root.Read("/sys/power/wake_unlock"), "gps_native_test\n");
    EXPECT_EQ(release_wake_lock("gps_native_test"), -EINVAL);  // not held
    EXPECT_EQ(release_wake_lock("bt"), 2);
    EXPECT_EQ(root.Read("/sys/power/wake_lock"), "");
}

TEST(WakeLockTest, RefusesWhatTheKernelRefuses)
{
    TempDeviceRoot root;
    // Has to run before the node is written below, because the missing file is what yields
    // -ENOENT.
    EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, "x"), -ENOENT);  // no wake-lock nodes
    root.Write("/sys/power/wake_lock", "");
    EXPECT_EQ(acquire_wake_lock(FULL_WAKE_LOCK, "x"), -EINVAL);
    EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, nullptr), -EINVAL);
    EXPECT_EQ(acquire_wake_lock(PARTIAL_WAKE_LOCK, "two words"), -EINVAL);
    EXPECT_EQ(release_wake_lock(""), -EINVAL);
}

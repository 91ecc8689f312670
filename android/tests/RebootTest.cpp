/*
 * Checks that android_reboot writes one line about the request under the device root and then ends
 * the process, while an unknown command returns an error and writes nothing. Every case runs on
 * its own temporary root.
 */
#include <cutils/android_reboot.h>

#include <android_host/temp_device_root.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

using android_host::TempDeviceRoot;

// The request is recorded and the process ends at once, without running exit handlers, as a
// reboot ends it.
TEST(RebootTest, RecordsTheRequestAndEndsTheProcess)
{
    // With ANDROID_RB_RESTART2 a null argument still leaves the separating space, "restart2 \n".
    struct {
        unsigned cmd;
        const char* arg;
        const char* recorded;
    } const table[] = {
        {ANDROID_RB_RESTART2, "normal", "restart2 normal\n"},
        {ANDROID_RB_RESTART2, "recovery", "restart2 recovery\n"},
        {ANDROID_RB_RESTART2, nullptr, "restart2 \n"},
        {ANDROID_RB_RESTART, nullptr, "restart\n"},
        {ANDROID_RB_POWEROFF, nullptr, "poweroff\n"},
    };
    for (const auto& row : table) {
        TempDeviceRoot root;
        // The block runs in a child process, so the request can only be seen through the file it
        // leaves. An empty stderr shows that neither the exit handler nor the line after the call
        // ran.
        EXPECT_EXIT(
            {
                atexit([] { fprintf(stderr, "exit handler ran"); });
                android_reboot(row.cmd, 0, row.arg);
                fprintf(stderr, "returned");
            },
            ::testing::ExitedWithCode(0), "^$")
            << row.recorded;
        EXPECT_EQ(root.Read(ANDROID_HOST_REBOOT_RECORD), row.recorded);
    }
}

TEST(RebootTest, UnknownCommandsReturn)
{
    TempDeviceRoot root;
    errno = 0;
    EXPECT_EQ(android_reboot(0x1234, 0, "normal"), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(root.Read(ANDROID_HOST_REBOOT_RECORD), "<missing>");
}

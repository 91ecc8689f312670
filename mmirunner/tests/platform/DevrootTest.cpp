/*
 * Checks how device paths resolve below a settable root and that paths too long are refused. The
 * root outlives a test, so the fixture empties it afterwards.
 */
#include "platform/devroot.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <string>

class DevrootTest : public ::testing::Test {
protected:
    void TearDown() override { devroot_set(""); }
};

TEST_F(DevrootTest, ResolvesUnderTheRootOrAsItStands)
{
    // One slash joins root and path, whether both, one or neither brings it; with an empty root a
    // relative path still gains a leading slash.
    struct {
        const char* root;
        const char* path;
        const char* expected;
    } const table[] = {
        {"", "/dev/graphics/fb0", "/dev/graphics/fb0"},
        {"/tmp/phone", "/dev/graphics/fb0", "/tmp/phone/dev/graphics/fb0"},
        {"/tmp/phone/", "/productinfo/PCBA.conf", "/tmp/phone/productinfo/PCBA.conf"},
        {"/tmp/phone", "sys/class/leds", "/tmp/phone/sys/class/leds"},
        {"", "sys/class/leds", "/sys/class/leds"},
    };
    for (const auto& row : table) {
        devroot_set(row.root);
        char buf[DEVROOT_PATH_MAX];
        ASSERT_NE(devroot_path(row.path, buf, sizeof buf), nullptr) << row.path;
        EXPECT_STREQ(buf, row.expected) << row.root << " " << row.path;
    }
}

TEST_F(DevrootTest, PathsThatDoNotFitFail)
{
    devroot_set("/tmp/phone");
    char buf[16];
    errno = 0;
    // The joined path has 10 + 17 = 27 characters, too many for 16 bytes.
    EXPECT_EQ(devroot_path("/dev/graphics/fb0", buf, sizeof buf), nullptr);
    EXPECT_EQ(errno, ENAMETOOLONG);
    std::string longPath(DEVROOT_PATH_MAX, 'x');
    EXPECT_EQ(dev_open(longPath.c_str(), 0, 0), -1);
}

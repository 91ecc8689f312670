/*
 * Checks that escaping turns arbitrary bytes into text without newlines, that unescaping restores
 * them, and that short buffers and malformed escapes return -1.
 */
#include <android_host/devsim.h>

#include <gtest/gtest.h>

#include <string.h>

TEST(DevsimEscapeTest, RoundTripsEveryByte)
{
    char value[256];
    for (int i = 0; i < 256; ++i)
        value[i] = (char)i;
    // At four characters per byte, 256 bytes need 1024 plus a terminator, which fits in 1100.
    char escaped[1100], back[300];
    int n = devsim_escape(value, sizeof value, escaped, sizeof escaped);
    ASSERT_GT(n, 0);
    EXPECT_EQ(strchr(escaped, '\n'), nullptr);
    EXPECT_EQ(devsim_unescape(escaped, back, sizeof back), 256);
    EXPECT_EQ(memcmp(value, back, 256), 0);
    EXPECT_EQ(devsim_escape(value, sizeof value, escaped, 10), -1) << "too small";
    EXPECT_EQ(devsim_unescape("\\q", back, sizeof back), -1);
    EXPECT_EQ(devsim_unescape("\\x4", back, sizeof back), -1);
}

/*
 * Tests property_get against a property file written into a temporary device root. Most checks go
 * through one helper that returns the value as a string and, on request, the length reported.
 * Together they cover how lines are parsed, when the default is used and how overlong input is
 * handled.
 */
#include <cutils/properties.h>

#include <android_host/temp_device_root.h>

#include <gtest/gtest.h>

#include <string.h>
#include <string>

using android_host::TempDeviceRoot;

namespace {

// The buffer is filled with 'x' first, so a stray zero byte cannot pass for a terminator that
// property_get failed to write.
std::string Get(const char* key, const char* def, int* len = nullptr)
{
    char value[PROPERTY_VALUE_MAX];
    memset(value, 'x', sizeof value);
    int n = property_get(key, value, def);
    if (len)
        *len = n;
    return value;
}

}  // namespace

TEST(PropertiesTest, ReadsTheFileUnderTheDeviceRoot)
{
    TempDeviceRoot root;
    root.Write(ANDROID_HOST_PROPERTY_FILE,
               "# build properties\n"
               "ro.product.model=Phone X1\n"
               "  ro.board.platform =  simboard \r\n"
               "persist.modem.l.enable=0\n"
               "persist.modem.l.enable=1\n"
               "#ro.modem.l.count=9\n"
               "no equals sign here\n"
               "ro.empty=\n"
               "ro.a=b=c\n"
               "ro.build.version.release=8.1");  // last line without newline
    // The default serves only for keys that are absent: ro.empty is present, so it yields "" and
    // not "d". A null default acts as an empty one. A value starts after the first equals sign, so
    // ro.a gives "b=c", and spaces and the carriage return around ro.board.platform are trimmed.
    struct {
        const char* key;
        const char* def;
        const char* expected;
    } const table[] = {
        {"ro.product.model", "none", "Phone X1"},
        {"ro.board.platform", "none", "simboard"},
        {"persist.modem.l.enable", "not_find", "1"},  // the later line wins
        {"ro.modem.l.count", "2", "2"},              // commented out
        {"ro.modem.w.count", nullptr, ""},
        {"ro.empty", "d", ""},
        {"ro.a", "", "b=c"},
        {"ro.build.version.release", "", "8.1"},
        {"ro.product", "none", "none"},  // a prefix of a key is not that key
    };
    for (const auto& row : table) {
        // Starts at -1, a length no row expects, so a count that was never stored shows up.
        int len = -1;
        EXPECT_EQ(Get(row.key, row.def, &len), row.expected) << row.key;
        EXPECT_EQ(len, (int)strlen(row.expected)) << row.key;
    }
}

TEST(PropertiesTest, LongValuesAreCutAndLongLinesSkipped)
{
    TempDeviceRoot root;
    std::string longValue(200, 'v');
    // Placed between two ordinary lines to show that reading picks up again at the next real line.
    std::string hugeLine = "ro.huge=" + std::string(5000, 'h') + "\n";
    root.Write(ANDROID_HOST_PROPERTY_FILE,
               "ro.long=" + longValue + "\n" + hugeLine + "ro.after=ok\n");
    int len = 0;
    // PROPERTY_VALUE_MAX includes the terminator, so one character fewer survives, and the length
    // returned is that of the cut value, not 200.
    EXPECT_EQ(Get("ro.long", "", &len), longValue.substr(0, PROPERTY_VALUE_MAX - 1));
    EXPECT_EQ(len, PROPERTY_VALUE_MAX - 1);
    EXPECT_EQ(Get("ro.after", ""), "ok");  // the tail of the huge line is not read as a line
    // A default is held to the same limit as a value read from the file.
    EXPECT_EQ(Get("ro.missing", std::string(300, 'd').c_str(), &len).size(),
              (size_t)PROPERTY_VALUE_MAX - 1);
}

TEST(PropertiesTest, NoFileGivesTheDefault)
{
    TempDeviceRoot root;
    int len = -1;
    EXPECT_EQ(Get("persist.modem.l.enable", "not_find", &len), "not_find");
    EXPECT_EQ(len, 8);
    EXPECT_EQ(Get("persist.modem.l.enable", nullptr, &len), "");
    EXPECT_EQ(len, 0);
}

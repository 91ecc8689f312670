/*
 * Runs the MAC address code against temporary device roots and compares both the address it
 * returns and the files it leaves behind. The precedence table gives every row a fresh root
 * through ExpectPrecedence, while the parsing and random-address tests use the fixture's root.
 * devroot_set changes one setting shared by the whole process, so whoever points it elsewhere has
 * to point it back before the fixture's root is used again.
 */
#include "platform/devroot.h"
#include "info/mac_address.h"

#include <android_host/temp_device_root.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

using android_host::TempDeviceRoot;

namespace {

// Stands for a file that is not written beforehand, and is also the text expected from Read when
// the file is still absent afterwards.
const char kMissing[] = "<missing>";
const char kRandom[] = "<random>";

std::string Text(const unsigned char mac[MAC_SIZE])
{
    char text[MAC_TEXT_SIZE];
    mac_to_text(mac, text);
    return text;
}

class MacAddressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        devroot_set(m_root.Root().c_str());
        m_root.MakeDirs("/data/misc");
    }
    void TearDown() override { devroot_set(""); }
    TempDeviceRoot m_root;
};

struct PrecedenceRow {
    bool bluetooth;
    std::string runtime;       // the files before; kMissing: none
    std::string factory;
    std::string address;       // kRandom: a made-up one
    std::string runtimeAfter;  // kRandom: the made-up address
};

// One phone with the row's files: the address shown and the files it leaves behind.
void ExpectPrecedence(const PrecedenceRow& row)
{
    const char* runtime = row.bluetooth ? BT_MAC_RUNTIME_FILE : WIFI_MAC_RUNTIME_FILE;
    const char* factory = row.bluetooth ? BT_MAC_FACTORY_FILE : WIFI_MAC_FACTORY_FILE;
    // A root per row keeps a runtime file written for one row from being found by the next.
    TempDeviceRoot root;
    devroot_set(root.Root().c_str());
    root.MakeDirs("/data/misc");
    if (row.runtime != kMissing)
        root.Write(runtime, row.runtime);
    if (row.factory != kMissing)
        root.Write(factory, row.factory);
    unsigned char mac[MAC_SIZE];
    (row.bluetooth ? generate_bt_mac : generate_wifi_mac)(mac);
    std::string shown = Text(mac);
    // A made-up address is known only by its first three bytes, nine characters with the colons;
    // the other three vary, so the comparison stops there.
    EXPECT_EQ(row.address == kRandom ? shown.substr(0, 9) : shown, row.address == kRandom ? "02:4d:4d:" : row.address);
    // A made-up address must also be the one stored, or the next call would come up with a
    // different one.
    EXPECT_EQ(root.Read(runtime), row.runtimeAfter == kRandom ? shown : row.runtimeAfter);
    EXPECT_EQ(root.Read(factory), row.factory);  // never changed
    // Where the content stays the same, the file still has the mode the test itself gave it, so
    // there is nothing to check.
    if (row.runtimeAfter != row.runtime) {  // written here: readable to all
        struct stat st;
        ASSERT_EQ(stat(root.Path(runtime).c_str(), &st), 0);
        // The mode must not depend on the umask: with 022, a plain create asking for 0666 would
        // end up as 0644.
        EXPECT_EQ(st.st_mode & 0777, 0666u);
    }
}

TEST_F(MacAddressTest, BluetoothPrefersTheRuntimeFileWifiTheFactoryFile)
{
    // An all-zero, malformed or five-field address counts as absent, and the next source is tried.
    // The second row shows that the factory file is copied as it stands, newline included, not
    // rewritten from the parsed bytes.
    const PrecedenceRow table[] = {
        {true, "00:11:22:33:44:55", "66:77:88:99:aa:bb", "00:11:22:33:44:55", "00:11:22:33:44:55"},
        {true, kMissing, "66:77:88:99:aa:bb\n", "66:77:88:99:aa:bb", "66:77:88:99:aa:bb\n"},
        {true, "00:00:00:00:00:00", "66:77:88:99:aa:bb", "66:77:88:99:aa:bb", "66:77:88:99:aa:bb"},
        {true, "garbage", kMissing, kRandom, kRandom},
        {true, kMissing, kMissing, kRandom, kRandom},
        {false, "00:11:22:33:44:55", "66:77:88:99:aa:bb", "66:77:88:99:aa:bb", "66:77:88:99:aa:bb"},
        {false, kMissing, "66:77:88:99:aa:bb", "66:77:88:99:aa:bb", "66:77:88:99:aa:bb"},
        {false, "00:11:22:33:44:55", "00:00:00:00:00:00", "00:11:22:33:44:55", "00:11:22:33:44:55"},
        {false, "00:11:22:33:44:55", "66:77:88:99:aa", "00:11:22:33:44:55", "00:11:22:33:44:55"},
        {false, kMissing, "00:00:00:00:00:00", kRandom, kRandom},
        {false, kMissing, kMissing, kRandom, kRandom},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.bluetooth ? "bt " : "wifi ") + row.runtime + " / " + row.factory);
        ExpectPrecedence(row);
    }
    // The last row's root is gone by now, so the setting goes back to the fixture's.
    devroot_set(m_root.Root().c_str());
}

TEST_F(MacAddressTest, FilesAreParsedIntoSixCheckedFields)
{
    // Fields may have one or two hex digits in either case, and a line end may follow the sixth.
    // 0a1:b has the right total length but three digits in one field, and -1 would get past a
    // plain strtol, so both have to be refused explicitly.
    struct {
        const char* content;
        const char* address;  // nullptr: refused, all zero
    } const table[] = {
        {"0a:1b:2c:3d:4e:5f", "0a:1b:2c:3d:4e:5f"},
        {"0A:1B:2C:3D:4E:5F\r\n", "0a:1b:2c:3d:4e:5f"},
        {"a:b:c:d:e:f", "0a:0b:0c:0d:0e:0f"},
        {"0a:1b:2c:3d:4e", nullptr},
        {"0a:1b:2c:3d:4e:5f:60", nullptr},
        {"0a1:b:2c:3d:4e:5f", nullptr},
        {"0a:1b:2c:3d:4e:5g", nullptr},
        {"0a:-1:2c:3d:4e:5f", nullptr},
        {"0a:1b:2c:3d:4e:", nullptr},
        {"", nullptr},
    };
    for (const auto& row : table) {
        m_root.Write("/productinfo/mac.txt", row.content);
        unsigned char mac[MAC_SIZE];
        // The filler shows that a refused file really clears the address instead of leaving the
        // caller's bytes alone.
        memset(mac, 0x77, sizeof mac);
        EXPECT_EQ(read_mac_from_file("/productinfo/mac.txt", mac), row.address ? 0 : -1) << row.content;
        EXPECT_EQ(Text(mac), row.address ? row.address : "00:00:00:00:00:00") << row.content;
    }
    unsigned char mac[MAC_SIZE];
    EXPECT_EQ(read_mac_from_file("/productinfo/none.txt", mac), -1);
}

TEST_F(MacAddressTest, RandomAddressesAreLocallyAdministered)
{
    unsigned char mac[MAC_SIZE];
    create_random_mac(mac);
    EXPECT_EQ(Text(mac).substr(0, 9), "02:4d:4d:");
    // In 0x02 the locally administered bit is set and the group bit is clear, so the address
    // cannot clash with a vendor-assigned one and is still valid for a single station.
    unsigned char written[MAC_SIZE] = {0x02, 0x4d, 0x4d, 1, 2, 3};
    write_mac_to_file(WIFI_MAC_RUNTIME_FILE, written);
    EXPECT_EQ(m_root.Read(WIFI_MAC_RUNTIME_FILE), "02:4d:4d:01:02:03");
}

}  // namespace

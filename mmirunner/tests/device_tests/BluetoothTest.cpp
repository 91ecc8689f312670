#include "support/RadioFixture.h"

#include "device_tests/bt.h"

#include <string>
#include <thread>

namespace {

class BluetoothTest : public RadioTest {
protected:
    void SetUp() override
    {
        RadioTest::SetUp();
        Install("bluetooth");
        // Cleared so that a verdict read back later can only come from the test that is running.
        ClearStored(21);
    }
    // Joins address and name with one space, so a device without a name gives a string that ends
    // in a space. A count of zero or below gives an empty vector.
    std::vector<std::string> Found()
    {
        bt_found_device list[BT_MAX_DEVICES];
        int n = eng_bt_found_devices(list, BT_MAX_DEVICES);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(std::string(list[i].address_text) + " " + list[i].name);
        return out;
    }
};

TEST_F(BluetoothTest, ScanListsEachNewDeviceOnce)
{
    std::string long_name(300, 'n');
    struct {
        const char* what;
        std::string script;
        std::vector<std::string> found;
    } cases[] = {
        {"first device stops discovery", "device 100 11:22:33:44:55:66 Phone\ndevice 900 22:22:22:22:22:22 Late\n",
         {"11:22:33:44:55:66 Phone"}},
        {"a device reported twice is listed once",
         "cancel_delay 300\ndevice 100 0a:0b:0c:0d:0e:0f Twice\ndevice 150 0a:0b:0c:0d:0e:0f Twice\n"
         "device 200 01:02:03:04:05:06 Other\n",
         {"0A:0B:0C:0D:0E:0F Twice", "01:02:03:04:05:06 Other"}},
        {"an address of five bytes is not taken",
         "cancel_delay 300\ndevice 100 11:22:33:44:55:66/5 Short\ndevice 200 aa:bb:cc:dd:ee:ff Whole\n",
         {"AA:BB:CC:DD:EE:FF Whole"}},
        {"a name is cut at 248 bytes", "device 100 11:22:33:44:55:66 " + long_name + "\n",
         {"11:22:33:44:55:66 " + long_name.substr(0, 248)}},
        {"a device without a name", "device 100 11:22:33:44:55:66\n", {"11:22:33:44:55:66 "}},
        {"the adapter never comes on", "silent enable\ndevice 100 11:22:33:44:55:66 Phone\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Script("bluetooth", c.script);
        // The call returns when the scan is over, so the list is complete on the next line. It
        // returns 0 even when the adapter never comes on; that case shows only as an empty list.
        ASSERT_EQ(eng_bt_scan_start(), 0);
        EXPECT_EQ(Found(), c.found);
        EXPECT_EQ(eng_bt_scanning(), 0);
    }
    std::vector<std::string> journal = Journal("bluetooth");
    EXPECT_EQ(Count(journal, "cleanup"), 6);  // every scan unloads its stack
    // One fewer than the scans: the case with the silent enable never reaches the point where this
    // property is set.
    EXPECT_EQ(Count(journal, "set_adapter_property 7 2"), 5);
}

TEST_F(BluetoothTest, VerdictOfTheTest)
{
    Script("bluetooth", "device 100 11:22:33:44:55:66 Phone\n");
    EXPECT_EQ(test_bt_start(), 1);
    EXPECT_EQ(Stored(21), 1);
    EXPECT_EQ(eng_bt_device_count(), 0);  // the test's list is its own
    EXPECT_EQ(LogsStarting("test_bt_start: ").size(), 1u);
    std::vector<std::string> shown = LogsStarting("eng_bt_display: Display->Number:00  MAC: 11:22:33:44:55:66 Name: Phone");
    EXPECT_EQ(shown.size(), 1u);

    // The slot still holds 1 from the passing run, so reading 2 proves that the failure was
    // written over it.
    Script("bluetooth", "fail enable\n");
    EXPECT_EQ(test_bt_start(), 2);
    EXPECT_EQ(Stored(21), 2);
}

TEST_F(BluetoothTest, NoModuleFailsWithoutAStack)
{
    unlink(m_sim.Path("/system/lib/hw/bluetooth.default.so").c_str());
    EXPECT_EQ(test_bt_start(), 2);
    EXPECT_EQ(LogsStarting("eng_bt_open: mmitest BT MMI:HAL failed to initialize, exit").size(), 1u);
    // The closing path runs even after a failed open, and finds nothing to switch off.
    EXPECT_EQ(LogsStarting("eng_bt_disable: Bluetooth is already disabled").size(), 1u);
}

TEST_F(BluetoothTest, NoDeviceFailsAfterTheDiscoveryTimeOut)
{
    Script("bluetooth", "silent discovery\n");
    EXPECT_EQ(test_bt_start(), 2);
    EXPECT_EQ(LogsStarting("scan_discover: wait for sem eng_bt_open timout[").size(), 1u);
    std::vector<std::string> journal = Journal("bluetooth");
    // The state line must exist before its place is compared, and the adapter has to be off before
    // the stack is unloaded.
    EXPECT_GE(Find(journal, "state off"), 0);
    EXPECT_GE(Find(journal, "cleanup"), Find(journal, "state off"));
}

TEST_F(BluetoothTest, WakeAlarmRunsTheLatestCallback)
{
    // Two requests before the first is due: the timer is armed again with the second's callback.
    Script("bluetooth", "alarm 0 400\nalarm 50 100\ndevice 100 11:22:33:44:55:66 Phone\n");
    ASSERT_EQ(eng_bt_scan_start(), 0);
    std::vector<std::string> journal = Journal("bluetooth");
    // The first request would be due at 400, the second at 50 + 100 = 150. Both are recorded as
    // set, but only the second may fire.
    EXPECT_EQ(Count(journal, "alarm 1 set 400"), 1);
    EXPECT_EQ(Count(journal, "alarm 2 set 100"), 1);
    EXPECT_EQ(Count(journal, "alarm 2 fired"), 1);
    EXPECT_EQ(Count(journal, "alarm 1 fired"), 0);
}

TEST_F(BluetoothTest, OneScanAtATime)
{
    // The slow switch-on keeps the first scan busy while the calls below run into it.
    Script("bluetooth", "on_delay 300\ndevice 100 11:22:33:44:55:66 Phone\n");
    std::thread background([] { eng_bt_scan_start(); });
    // Without this wait the call below could win the race and become the scan that runs.
    while (!eng_bt_scanning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(eng_bt_scan_start(), -1);
    EXPECT_EQ(test_bt_start(), 0);  // the operator comes back later
    EXPECT_EQ(Stored(21), 0);
    // The pre-test waits for the scan under way and judges its list.
    EXPECT_EQ(test_bt_pretest(), 1);
    EXPECT_EQ(Stored(21), 1);
    background.join();
    // A single init shows that the refused calls did not open a second stack.
    EXPECT_EQ(Count(Journal("bluetooth"), "init"), 1);
    EXPECT_EQ(LogsStarting("test_bt_start: ").size(), 1u);
}

TEST_F(BluetoothTest, PretestWithoutDevices)
{
    Script("bluetooth", "discovery_time 200\n");
    // A scan that finds nothing still returns 0; it is the pre-test that turns the empty list into
    // a fail.
    ASSERT_EQ(eng_bt_scan_start(), 0);
    EXPECT_EQ(test_bt_pretest(), 2);
    EXPECT_EQ(Stored(21), 2);
}

}  // namespace

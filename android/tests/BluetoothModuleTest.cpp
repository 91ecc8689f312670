/*
 * Runs the Bluetooth module through its public interface against a scripted device in a temporary
 * root. A fixture test writes a script, initialises and usually enables the stack, then compares
 * the callbacks it gets, and in places the journal, with what the script should cause. The
 * callbacks are plain functions without a context argument, so they reach the running test through
 * g_reports, which SetUp sets and TearDown clears. They arrive on the stack's thread while the
 * test thread waits on Reports for a line to appear. The layout test checks structure sizes only.
 */
#include <hardware/bluetooth.h>
#include <hardware/hardware.h>

#include <android_host/hwsim_install.h>
#include <android_host/temp_device_root.h>

#include "hwsim_test_util.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using android_host::TempDeviceRoot;
using hwsim_test::JournalLines;

namespace {

// What the stack reported, in order, and from which thread.
struct Reports {
    // Guards lines and threads, which the stack's thread appends to while the test reads.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
    std::vector<std::thread::id> threads;
    bool cancel_on_found = false;
    int scan_mode_status = -1;
    const bt_interface_t* bt = nullptr;

    void Add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(line);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
    }
    // Looks through every line since the test began, so one reported earlier satisfies it at once.
    // It cannot wait for a second occurrence of the same text.
    bool WaitFor(const std::string& line, int ms = 3000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (const std::string& l : lines)
                if (l == line)
                    return true;
            return false;
        });
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return lines;
    }
};

Reports* g_reports;

std::string PropertyText(const bt_property_t& p)
{
    const uint8_t* v = (const uint8_t*)p.val;
    // The value is taken by its length, without relying on a terminator.
    if (p.type == BT_PROPERTY_BDNAME)
        return "name=" + std::string((const char*)v, p.len);
    // Other property types give an empty text, which OnFound leaves out of its line.
    if (p.type != BT_PROPERTY_BDADDR)
        return "";
    std::string text = "addr=";
    for (int i = 0; i < p.len; ++i) {
        char b[4];
        // Two hex digits a byte with a colon before all but the first; four chars hold ":ff" and
        // its terminator.
        snprintf(b, sizeof b, i ? ":%02x" : "%02x", v[i]);
        text += b;
    }
    return text;
}

// Sets the scan mode from inside the callback, as the factory test does.
void OnState(bt_state_t state)
{
    if (state == BT_STATE_ON) {
        bt_scan_mode_t mode = BT_SCAN_MODE_CONNECTABLE_DISCOVERABLE;
        bt_property_t prop = {BT_PROPERTY_ADAPTER_SCAN_MODE, 1, &mode};
        // Stored before "on" is added, so a test that has waited for "on" reads the finished
        // status.
        g_reports->scan_mode_status = g_reports->bt->set_adapter_property(&prop);
    }
    g_reports->Add(state == BT_STATE_ON ? "on" : "off");
}

void OnDiscovery(bt_discovery_state_t state)
{
    g_reports->Add(state == BT_DISCOVERY_STARTED ? "discovery started" : "discovery stopped");
}

void OnFound(int count, bt_property_t* props)
{
    std::string line = "found";
    for (int i = 0; i < count; ++i) {
        std::string text = PropertyText(props[i]);
        if (!text.empty())
            line += " " + text;
    }
    g_reports->Add(line);
    // Comes after Add, which has released the mutex by then, so "found" is on record before the
    // cancel can have an effect.
    if (g_reports->cancel_on_found)
        g_reports->bt->cancel_discovery();
}

void OnThread(bt_cb_thread_evt evt)
{
    g_reports->Add(evt == ASSOCIATE_JVM ? "thread start" : "thread end");
}

// Alarms as the operating system would give them: callback on a thread of its own.
bool SetAlarm(uint64_t delay_ms, bool, alarm_cb cb, void* data)
{
    // Captures by value, because the callback runs after SetAlarm has returned.
    std::thread([=] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        cb(data);
    }).detach();
    return true;
}

int NoLock(const char*)
{
    return 0;
}

class BluetoothModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_reports = &reports;
        device = (bluetooth_device_t*)hwsim_test::OpenModuleDevice(root, BT_HARDWARE_MODULE_ID);
        ASSERT_NE(device, nullptr);
        bt = device->get_bluetooth_interface();
        ASSERT_NE(bt, nullptr);
        EXPECT_EQ(bt->size, sizeof(bt_interface_t));
        reports.bt = bt;
    }

    void TearDown() override
    {
        // Some tests have already cleaned up by now, so this relies on a second cleanup being
        // accepted. g_reports is cleared last because cleanup still brings a "thread end"
        // callback.
        bt->cleanup();
        device->common.close(&device->common);
        g_reports = nullptr;
    }

    void Init(const std::string& script)
    {
        // The script has to be in place before init, which can itself be scripted to fail.
        root.Write("/.sim/hw/bluetooth.script", script);
        ASSERT_EQ(bt->init(&callbacks), BT_STATUS_SUCCESS);
        ASSERT_EQ(bt->set_os_callouts(&callouts), BT_STATUS_SUCCESS);
    }

    void EnableAndWait()
    {
        // Success here only means that the request was accepted; the adapter is on when the
        // callback says so.
        ASSERT_EQ(bt->enable(false), BT_STATUS_SUCCESS);
        ASSERT_TRUE(reports.WaitFor("on"));
    }

    TempDeviceRoot root;
    Reports reports;
    bluetooth_device_t* device = nullptr;
    const bt_interface_t* bt = nullptr;
    bt_callbacks_t callbacks = {sizeof(bt_callbacks_t), OnState, nullptr, nullptr, OnFound, OnDiscovery,
                                nullptr, nullptr, nullptr, nullptr, OnThread, nullptr, nullptr,
                                nullptr, nullptr};
    bt_os_callouts_t callouts = {sizeof(bt_os_callouts_t), SetAlarm, NoLock, NoLock};
};

}  // namespace

TEST(BluetoothLayoutTest, TablesHoldTheirSizeAndSlots)
{
    // One size field and 14 callback slots, so 120 bytes with 64-bit pointers and 60 with 32-bit
    // ones. An added or lost slot would shift the ones after it.
    EXPECT_EQ(sizeof(bt_callbacks_t), sizeof(size_t) + 14 * sizeof(void*));
    EXPECT_EQ(sizeof(bt_os_callouts_t), sizeof(size_t) + 3 * sizeof(void*));
    EXPECT_EQ(sizeof(bt_bdaddr_t), 6u);
    EXPECT_EQ(sizeof(bt_bdname_t), 249u);
}

// One scan as the factory test runs it: on, discovery, stop at the first device, off, cleanup;
// every callback from the stack's own thread.
TEST_F(BluetoothModuleTest, DiscoveryStopsAtTheFirstDeviceWhenCancelled)
{
    Init("on_delay 10\noff_delay 10\n"
         "device 30 11:22:33:44:55:66 Phone A\n"
         "device 300 aa:bb:cc:dd:ee:ff Phone B\n");
    EXPECT_EQ(bt->start_discovery(), BT_STATUS_NOT_READY);  // not on yet
    EnableAndWait();
    EXPECT_EQ(reports.scan_mode_status, BT_STATUS_SUCCESS);
    reports.cancel_on_found = true;
    ASSERT_EQ(bt->start_discovery(), BT_STATUS_SUCCESS);
    ASSERT_TRUE(reports.WaitFor("discovery stopped"));
    // Phone B is due at 300 ms, so waiting 350 ms more shows that the cancel at the first device
    // really kept it from being reported.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    ASSERT_EQ(bt->disable(), BT_STATUS_SUCCESS);
    ASSERT_TRUE(reports.WaitFor("off"));
    bt->cleanup();
    ASSERT_TRUE(reports.WaitFor("thread end"));

    std::vector<std::string> expected = {"thread start", "on", "discovery started",
                                         "found name=Phone A addr=11:22:33:44:55:66",
                                         "discovery stopped", "off", "thread end"};
    EXPECT_EQ(reports.Lines(), expected);
    // Read without the mutex: "thread end" has been seen, and it is the last report expected.
    for (std::thread::id id : reports.threads)
        EXPECT_NE(id, std::this_thread::get_id());
    auto journal = JournalLines(root, "bluetooth");
    // Shows that the property set from inside OnState reached the module.
    EXPECT_TRUE(hwsim_test::Contains(journal, "set_adapter_property 7 2"));
    EXPECT_TRUE(hwsim_test::Contains(journal, "cancel_discovery"));
}

// Devices due before a cancel takes effect are still reported; without a cancel discovery
// ends by itself.
TEST_F(BluetoothModuleTest, CancelTakesEffectAfterItsDelay)
{
    // A at 20 ms triggers the cancel, which takes effect at about 120 ms: B at 40 still gets
    // through, C at 300 does not.
    Init("on_delay 0\ncancel_delay 100\ndiscovery_time 400\n"
         "device 20 11:22:33:44:55:66 A\n"
         "device 40 11:22:33:44:55:77 B\n"
         "device 300 11:22:33:44:55:88 C\n");
    EnableAndWait();
    reports.cancel_on_found = true;
    ASSERT_EQ(bt->start_discovery(), BT_STATUS_SUCCESS);
    ASSERT_TRUE(reports.WaitFor("discovery stopped"));
    auto lines = reports.Lines();
    // Thread start, on, discovery started, A, B and discovery stopped.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "found name=A addr=11:22:33:44:55:66");
    EXPECT_EQ(lines[4], "found name=B addr=11:22:33:44:55:77");

    reports.cancel_on_found = false;
    ASSERT_EQ(bt->start_discovery(), BT_STATUS_SUCCESS);
    // Counts lines because "discovery stopped" is already there from the first scan. The second
    // adds five: started, A, B, C and stopped, making 11. Its 400 ms leave room for C at 300.
    ASSERT_TRUE(hwsim_test::WaitFor([&] { return reports.Lines().size() >= 11; }));
    lines = reports.Lines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[9], "found name=C addr=11:22:33:44:55:88");
    EXPECT_EQ(lines[10], "discovery stopped");
}

// Property values are exactly as long as they say: a short address, a name past 248 bytes.
TEST_F(BluetoothModuleTest, ReportsPropertiesOfTheScriptedLength)
{
    std::string long_name(300, 'n');
    // The "/4" cuts the address to its first four bytes, while the 300-character name must come
    // through whole.
    Init("on_delay 0\ndevice 0 11:22:33:44:55:66/4 " + long_name + "\ndevice 5 11:22:33:44:55:67\n");
    EnableAndWait();
    ASSERT_EQ(bt->start_discovery(), BT_STATUS_SUCCESS);
    ASSERT_TRUE(reports.WaitFor("found name=" + long_name + " addr=11:22:33:44"));
    ASSERT_TRUE(reports.WaitFor("found addr=11:22:33:44:55:67"));  // no name property
}

TEST_F(BluetoothModuleTest, WakeAlarmsGoThroughTheCallouts)
{
    Init("on_delay 0\nalarm 10 30\nalarm 20 10\n");
    EnableAndWait();
    // Alarms cause no Bluetooth callback here, so the journal is polled. The order in which the
    // two fire is left open.
    ASSERT_TRUE(hwsim_test::WaitFor([&] {
        auto journal = JournalLines(root, "bluetooth");
        return hwsim_test::Contains(journal, "alarm 1 fired") && hwsim_test::Contains(journal, "alarm 2 fired");
    }));
    auto journal = JournalLines(root, "bluetooth");
    // The second number of a script's alarm line is the delay handed to SetAlarm.
    EXPECT_TRUE(hwsim_test::Contains(journal, "alarm 1 set 30"));
    EXPECT_TRUE(hwsim_test::Contains(journal, "alarm 2 set 10"));
}

TEST_F(BluetoothModuleTest, ScriptedFailuresAndSilence)
{
    Init("fail enable\n");
    // A scripted failure shows in the return value, while a silent call below reports success and
    // its callback never comes.
    EXPECT_EQ(bt->enable(false), BT_STATUS_FAIL);
    bt->cleanup();

    Init("silent enable\n");
    EXPECT_EQ(bt->enable(false), BT_STATUS_SUCCESS);
    // Holds only while no earlier step of this test has turned the adapter on: cleanup does not
    // empty the recorded lines.
    EXPECT_FALSE(reports.WaitFor("on", 300));
    bt->cleanup();

    Init("on_delay 0\nfail discovery\nsilent disable\n");
    EnableAndWait();
    EXPECT_EQ(bt->start_discovery(), BT_STATUS_FAIL);
    EXPECT_EQ(bt->disable(), BT_STATUS_SUCCESS);
    EXPECT_FALSE(reports.WaitFor("off", 300));
    bt->cleanup();

    // Init is not used because it asserts that init succeeds.
    root.Write("/.sim/hw/bluetooth.script", "fail init\n");
    EXPECT_EQ(bt->init(&callbacks), BT_STATUS_FAIL);
    // A failed init leaves the stack unready, so enable is refused.
    EXPECT_EQ(bt->enable(false), BT_STATUS_NOT_READY);
}

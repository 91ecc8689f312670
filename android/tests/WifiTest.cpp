/*
 * Drives the simulated Wi-Fi driver and supplicant through the legacy Wi-Fi calls, with a script
 * in the device root deciding replies, events and failures. The calls build on each other: load
 * the driver, start the supplicant, connect, and then send commands and wait for events. The
 * fixture's helpers bring up that stack and turn replies and events into strings, and its teardown
 * takes the stack down again.
 */
#include <hardware_legacy/wifi.h>

#include <android_host/temp_device_root.h>

#include "hwsim_test_util.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <future>
#include <string>

using android_host::TempDeviceRoot;
using hwsim_test::JournalLines;

namespace {

class WifiTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Undoes Open in reverse order. The results are ignored because some tests end with the
        // stack only partly up or already stopped. The root member still exists here, so the calls
        // find this test's files.
        wifi_stop_supplicant(0);
        wifi_close_supplicant_connection();
        wifi_unload_driver();
    }

    void Open(const std::string& script)
    {
        // The script comes first because even loading the driver can be scripted to fail.
        root.Write("/.sim/hw/wifi.script", script);
        ASSERT_EQ(wifi_load_driver(), 0);
        ASSERT_EQ(wifi_start_supplicant(0), 0);
        ASSERT_EQ(wifi_connect_to_supplicant(), 0);
    }

    // The reply, or "<fail>".
    static std::string Command(const char* command, size_t size = 4096)
    {
        // The length goes in as the buffer's capacity and comes back as the reply's size. No room
        // is kept for a terminator: with a size of 10 the cut reply "bssid / fr" fills all ten
        // bytes.
        std::string reply(size, '\0');
        size_t len = size;
        if (wifi_command(command, &reply[0], &len) != 0)
            return "<fail>";
        EXPECT_LE(len, size);
        reply.resize(len);
        return reply;
    }

    static std::string Event(size_t size = 128)
    {
        // The buffer is filled with 'x' so that a zero at buf[n] must have been written by the
        // wait. The size passed on includes the terminator: Event(9) offers 8 bytes and gets the 7
        // characters "CTRL-EV".
        std::string buf(size, 'x');
        int n = wifi_wait_for_event(&buf[0], size - 1);
        EXPECT_GE(n, 0);
        EXPECT_EQ(buf[n], '\0');
        return buf.substr(0, n);
    }

    TempDeviceRoot root;
};

// An access point's network name is the rest of its line, so "Office AP" keeps its space.
const char kHealthy[] =
    "ap 00:11:22:33:44:55 2412 -45 [WPA2-PSK-CCMP][ESS] Office AP\n"
    "ap 66:77:88:99:aa:bb 5180 -70 [ESS] guest\n"
    "scan_event 20\n";

}  // namespace

TEST_F(WifiTest, ScanGivesTheEventAndTheResults)
{
    EXPECT_EQ(is_wifi_driver_loaded(), 0);
    Open(kHealthy);
    EXPECT_EQ(is_wifi_driver_loaded(), 1);
    EXPECT_EQ(Command("IFNAME=wlan0 DRIVER SCAN-ACTIVE"), "OK\n");
    EXPECT_EQ(Command("IFNAME=wlan0 PING"), "PONG\n");
    EXPECT_EQ(Command("IFNAME=wlan0 SCAN"), "OK\n");
    // The trailing space belongs to the event text, here and in the journal.
    EXPECT_EQ(Event(), "CTRL-EVENT-SCAN-RESULTS ");
    EXPECT_EQ(Command("IFNAME=wlan0 SCAN_RESULTS"),
              "bssid / frequency / signal level / flags / ssid\n"
              "00:11:22:33:44:55\t2412\t-45\t[WPA2-PSK-CCMP][ESS]\tOffice AP\n"
              "66:77:88:99:aa:bb\t5180\t-70\t[ESS]\tguest\n");
    EXPECT_EQ(Command("IFNAME=wlan0 BOGUS"), "UNKNOWN COMMAND\n");
    // A reply is cut to the caller's buffer.
    EXPECT_EQ(Command("IFNAME=wlan0 SCAN_RESULTS", 10), "bssid / fr");

    auto journal = JournalLines(root, "wifi");
    EXPECT_EQ(journal[0], "load");
    EXPECT_EQ(journal[1], "start");
    EXPECT_EQ(journal[2], "connect");
    EXPECT_TRUE(hwsim_test::Contains(journal, "command IFNAME=wlan0 SCAN"));
    EXPECT_TRUE(hwsim_test::Contains(journal, "event CTRL-EVENT-SCAN-RESULTS "));
}

// Stopping wakes a reader blocked in the event wait; later waits see the closed connection.
TEST_F(WifiTest, StoppingTheSupplicantEndsTheEventWait)
{
    Open(kHealthy);
    auto waiting = std::async(std::launch::async, [] { return Event(); });
    // The timeout shows that the reader is really blocked, so the event it gets below is due to
    // the stop.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ASSERT_EQ(wifi_stop_supplicant(0), 0);
    EXPECT_EQ(waiting.get(), "CTRL-EVENT-TERMINATING - signal 15 received");
    EXPECT_EQ(Event(), "CTRL-EVENT-TERMINATING - connection closed");
    EXPECT_EQ(Command("IFNAME=wlan0 SCAN"), "<fail>");
    wifi_close_supplicant_connection();
    EXPECT_EQ(Event(), "CTRL-EVENT-TERMINATING - connection closed");
}

TEST_F(WifiTest, ScriptedEventsAndTermination)
{
    // With "scan_event never" a scan is accepted but yields no results event, so the first event
    // to arrive is the scripted connection.
    Open("scan_event never\nevent 10 CTRL-EVENT-CONNECTED - Connection to 00:11 completed\n"
         "terminate 100\n");
    EXPECT_EQ(Command("SCAN"), "OK\n");
    EXPECT_EQ(Event(), "CTRL-EVENT-CONNECTED - Connection to 00:11 completed");
    EXPECT_EQ(Event(), "CTRL-EVENT-TERMINATING - signal 15 received");
    EXPECT_EQ(Command("PING"), "<fail>");
    // A small buffer takes what fits, terminated.
    EXPECT_EQ(Event(9), "CTRL-EV");
}

TEST_F(WifiTest, ScriptedRepliesAndFailures)
{
    // Two levels of escapes meet here: "\\n" reaches the script as a backslash and an n, which the
    // module turns into a newline in the reply, while a plain "\n" ends the script line.
    Open("reply DRIVER SCAN-ACTIVE | FAIL\\n\n"
         "reply SCAN_RESULTS | bssid / frequency\\n11:22\\t\\t-50\\t[ESS]\\tx\\n\n"
         "fail command SCAN\n");
    EXPECT_EQ(Command("IFNAME=wlan0 DRIVER SCAN-ACTIVE"), "FAIL\n");
    // The scripted failure matches the whole command after the interface prefix, so SCAN fails
    // while SCAN_RESULTS still gets its reply.
    EXPECT_EQ(Command("IFNAME=wlan0 SCAN"), "<fail>");
    EXPECT_EQ(Command("IFNAME=wlan0 SCAN_RESULTS"), "bssid / frequency\n11:22\t\t-50\t[ESS]\tx\n");
    EXPECT_EQ(Command(nullptr), "<fail>");
    EXPECT_TRUE(hwsim_test::Contains(JournalLines(root, "wifi"), "command IFNAME=wlan0 SCAN failed"));
}

TEST_F(WifiTest, ScriptedOpenFailures)
{
    root.Write("/.sim/hw/wifi.script", "fail load\n");
    EXPECT_EQ(wifi_load_driver(), -1);
    EXPECT_EQ(is_wifi_driver_loaded(), 0);

    // Start picks up the script as it is now, so the failures can be changed between steps without
    // reloading the driver.
    root.Write("/.sim/hw/wifi.script", "fail start\n");
    ASSERT_EQ(wifi_load_driver(), 0);
    EXPECT_EQ(wifi_start_supplicant(0), -1);
    EXPECT_EQ(wifi_connect_to_supplicant(), -1);

    // The number is how often the step fails: two connects are refused and the third succeeds.
    root.Write("/.sim/hw/wifi.script", "fail connect 2\n");
    ASSERT_EQ(wifi_start_supplicant(0), 0);
    EXPECT_EQ(wifi_connect_to_supplicant(), -1);
    EXPECT_EQ(wifi_connect_to_supplicant(), -1);
    EXPECT_EQ(wifi_connect_to_supplicant(), 0);
}

TEST_F(WifiTest, TheSupplicantNeedsTheDriver)
{
    EXPECT_EQ(wifi_start_supplicant(0), -1);
    // A driver left loaded by an earlier program is seen as loaded.
    root.Write("/.sim/hw/wifi.driver", "");
    // The loaded state is kept as a file in the device root, so creating it by hand has the same
    // effect as loading the driver.
    EXPECT_EQ(is_wifi_driver_loaded(), 1);
    EXPECT_EQ(wifi_start_supplicant(0), 0);
    ASSERT_EQ(wifi_unload_driver(), 0);
    EXPECT_EQ(is_wifi_driver_loaded(), 0);
}

// Each simulated phone has its own supplicant: one left running by an earlier test is gone.
TEST_F(WifiTest, ASupplicantStaysWithItsPhone)
{
    Open(kHealthy);
    {
        TempDeviceRoot other;
        other.Write("/.sim/hw/wifi.script", "reply PING | PONG2\\n\n");
        // The newer root is current now, and neither a driver nor a supplicant has been started
        // there, so the first phone's connection does not answer.
        EXPECT_EQ(Command("PING"), "<fail>");
        EXPECT_EQ(wifi_start_supplicant(0), -1);  // its driver is not loaded
        ASSERT_EQ(wifi_load_driver(), 0);
        ASSERT_EQ(wifi_start_supplicant(0), 0);
        ASSERT_EQ(wifi_connect_to_supplicant(), 0);
        EXPECT_EQ(Command("PING"), "PONG2\n");
        wifi_stop_supplicant(0);
    }
    // Makes the first root current again, so that the teardown acts on the phone that Open brought
    // up.
    setenv("MMI_DEVICE_ROOT", root.Root().c_str(), 1);
}

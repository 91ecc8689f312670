/*
 * Drives the Wi-Fi scan test against a simulated radio: a script sets how the driver, the
 * supplicant and the scan behave, and the journal and log show which calls were made and in which
 * order. A background scan begins with eng_wifi_scan_start, and test_wifi_pretest then waits for
 * its end and gives the verdict; test_wifi_start does the whole run by itself and closes Wi-Fi
 * afterwards. Verdicts are 1 with access points found and 2 without, and are stored in record 22.
 * The pre-test leaves Wi-Fi open, so TearDown closes it for the next test.
 */
#include "support/RadioFixture.h"

#include "device_tests/wifi.h"

#include <string>
#include <thread>

namespace {

class WifiScanTest : public RadioTest {
protected:
    void SetUp() override
    {
        RadioTest::SetUp();
        ClearStored(22);
    }
    void TearDown() override
    {
        eng_wifi_close();
        RadioTest::TearDown();
    }
    // Builds n access points that can be told apart by their index: i = 1 gives a BSSID ending in
    // 11, signal -41 and the name net1.
    static std::string Aps(int n)
    {
        std::string script;
        for (int i = 0; i < n; ++i)
            script += "ap 00:11:22:33:44:" + std::to_string(10 + i) + " 2412 -" + std::to_string(40 + i) +
                      " [ESS] net" + std::to_string(i) + "\n";
        return script;
    }
    // Starts a scan and waits for its end as the pre-test does.
    int Scan(const std::string& script)
    {
        Script("wifi", script);
        if (eng_wifi_scan_start() != 0)
            return -100;
        test_wifi_pretest();
        return wifi_ap_count();
    }
    std::vector<wifi_ap> List()
    {
        wifi_ap list[WIFI_MAX_APS];
        int n = wifi_ap_list(list, WIFI_MAX_APS);
        return std::vector<wifi_ap>(list, list + n);
    }
};

TEST_F(WifiScanTest, ParseLineFields)
{
    std::string long_ssid(70, 's');
    // An empty field is skipped and the later ones move up: with no frequency, -40 is read as the
    // frequency, the flags as the signal, which gives 0, and nothing is left for the SSID.
    struct {
        const char* what;
        std::string line;
        const char* bssid;
        int freq, sig;
        std::string ssid;
    } cases[] = {
        {"all fields", "00:11:22:33:44:55\t2437\t-52\t[WPA2-PSK-CCMP][ESS]\thome", "00:11:22:33:44:55", 2437, -52,
         "home"},
        {"an SSID with blanks", "aa:bb:cc:dd:ee:ff\t5180\t-70\t[ESS]\tmy net 5G", "aa:bb:cc:dd:ee:ff", 5180, -70,
         "my net 5G"},
        {"a long SSID is cut at 63", "aa:bb:cc:dd:ee:ff\t2412\t-40\t[ESS]\t" + long_ssid, "aa:bb:cc:dd:ee:ff",
         2412, -40, long_ssid.substr(0, 63)},
        {"the line ends after the flags", "aa:bb:cc:dd:ee:ff\t2412\t-40\t[ESS]", "aa:bb:cc:dd:ee:ff", 2412, -40,
         ""},
        {"an empty frequency: the signal is read as it", "aa:bb:cc:dd:ee:ff\t\t-40\t[ESS]\tnet",
         "aa:bb:cc:dd:ee:ff", -40, 0, ""},
        {"a BSSID longer than 31", std::string(40, 'b') + "\t2412\t-40\t[ESS]\tnet",
         "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", 2412, -40, "net"},
        {"an empty line", "", "", 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wifi_ap ap;
        // Fills the record with a non-zero pattern, so a field that the parser leaves untouched
        // shows up and can't pass as 0 or an empty string.
        memset(&ap, 0x55, sizeof ap);
        // The parser gets the start of the line and the position just past its end.
        wifiParseLine(c.line.data(), c.line.data() + c.line.size(), &ap);
        EXPECT_STREQ(ap.bssid, c.bssid);
        EXPECT_EQ(ap.freq, c.freq);
        EXPECT_EQ(ap.sig, c.sig);
        EXPECT_EQ(std::string(ap.ssid), c.ssid);
    }
}

TEST_F(WifiScanTest, ScanResults)
{
    EXPECT_EQ(Scan(Aps(2)), 2);
    std::vector<wifi_ap> list = List();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[1].bssid, "00:11:22:33:44:11");
    EXPECT_EQ(list[1].sig, -41);
    EXPECT_EQ(list[1].freq, 2412);
    EXPECT_STREQ(list[1].ssid, "net1");
    EXPECT_EQ(wifiGetStatus(), WIFI_STATUS_OPEN | WIFI_STATUS_FOUND);
    EXPECT_EQ(Count(Journal("wifi"), "command IFNAME=wlan0 SCAN"), 1);

    // The list holds 20 entries; of 25 access points the first 20 stay, net0 to net19.
    EXPECT_EQ(Scan(Aps(25)), 20);
    EXPECT_STREQ(List()[19].ssid, "net19");

    // No completion event: the results are read after the wait.
    EXPECT_EQ(Scan("scan_event never\n" + Aps(1)), 1);
    EXPECT_EQ(LogsStarting("wifiSyncScanAP: wait timeout or error![").size(), 1u);
}

TEST_F(WifiScanTest, EmptyResultsAreScannedThreeTimes)
{
    Script("wifi", "");
    EXPECT_EQ(test_wifi_start(), 2);
    EXPECT_EQ(Stored(22), 2);
    std::vector<std::string> journal = Journal("wifi");
    EXPECT_EQ(Count(journal, "command IFNAME=wlan0 SCAN"), 3);
    EXPECT_EQ(Count(journal, "command IFNAME=wlan0 SCAN_RESULTS"), 3);
    // The retry is logged after the third empty scan as well, so there are as many messages as
    // scans.
    EXPECT_EQ(LogsStarting("wifiScanThread: ---- wifi retry scan ----").size(), 3u);
    EXPECT_EQ(wifiGetStatus(), 0);
}

TEST_F(WifiScanTest, TestVerdicts)
{
    // The failing scripts still offer three access points, so an empty list can't be the reason
    // for the verdict.
    struct {
        const char* what;
        std::string script;
        int verdict;
    } cases[] = {
        {"access points in range", Aps(3), 1},
        {"no driver", "fail load\n" + Aps(3), 2},
        {"supplicant unreachable", "fail connect\n" + Aps(3), 2},
        {"the scan command is refused", "reply SCAN | FAIL-BUSY\n" + Aps(3), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearStored(22);
        Script("wifi", c.script);
        EXPECT_EQ(test_wifi_start(), c.verdict);
        EXPECT_EQ(Stored(22), c.verdict);
        // Wi-Fi must be closed after a failure at any of these steps, not just after a pass.
        EXPECT_EQ(wifiGetStatus(), 0);
    }
}

TEST_F(WifiScanTest, LoadedDriverIsClosedAndLoadedAgain)
{
    Script("wifi", Aps(1));
    mkdir(m_sim.Path("/.sim").c_str(), 0777);
    // The empty file marks the driver as loaded before the test starts.
    std::ofstream(m_sim.Path("/.sim/hw/wifi.driver")) << "";
    EXPECT_EQ(test_wifi_start(), 1);
    std::vector<std::string> journal = Journal("wifi");
    // Checked first, because a negative answer for a missing entry would also satisfy the
    // comparison below.
    ASSERT_GE(Find(journal, "unload"), 0);
    EXPECT_LT(Find(journal, "unload"), Find(journal, "load"));
}

TEST_F(WifiScanTest, EventThreadEndsBeforeTheConnectionCloses)
{
    EXPECT_EQ(Scan(Aps(1)), 1);
    eng_wifi_close();
    std::vector<std::string> journal = Journal("wifi");
    int terminated = Find(journal, "event CTRL-EVENT-TERMINATING - signal 15 received");
    ASSERT_GE(terminated, 0);
    // The event thread reads from the connection, so it has to see the terminating event before
    // the connection goes away.
    EXPECT_LT(terminated, Find(journal, "close"));
    EXPECT_EQ(LogsStarting("wifiEventLoop: ---- wifiEventLoop exit ----").size(), 1u);
    // Closing also empties the list, so a later pre-test can't report old access points.
    EXPECT_EQ(wifi_ap_count(), 0);
}

TEST_F(WifiScanTest, OpenWifiIsClosedBeforeTheNextScan)
{
    // A background scan cut short: Wi-Fi is open, its scan thread may still run.
    Script("wifi", "scan_event 1500\n" + Aps(2));
    ASSERT_EQ(eng_wifi_scan_start(), 0);
    EXPECT_EQ(test_wifi_start(), 1);
    std::vector<std::string> journal = Journal("wifi");
    // One connection is from the background scan and one from the test itself, and both must be
    // closed.
    EXPECT_EQ(Count(journal, "connect"), 2);
    EXPECT_EQ(Count(journal, "close"), 2);
    // And an open Wi-Fi whose scan has ended.
    ASSERT_EQ(eng_wifi_scan_start(), 0);
    EXPECT_EQ(test_wifi_pretest(), 1);
    // The pre-test above left Wi-Fi open, so this start has to close it and open it again, and
    // still succeed.
    EXPECT_EQ(eng_wifi_scan_start(), 0);
    EXPECT_EQ(test_wifi_pretest(), 1);
    EXPECT_EQ(Stored(22), 1);
}

TEST_F(WifiScanTest, PretestWithoutAScan)
{
    // Without a started scan there is nothing to wait for, and the empty list gives the failure,
    // which is stored too.
    EXPECT_EQ(test_wifi_pretest(), 2);
    EXPECT_EQ(Stored(22), 2);
}

}  // namespace

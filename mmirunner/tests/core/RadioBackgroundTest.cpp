// The background work of an automatic run as its threads do it: the Wi-Fi scan is started, then
// the Bluetooth scan runs; GPS is opened on a thread of its own. The pre-tests judge afterwards.
#include "support/RadioFixture.h"

#include "device_tests/bt.h"
#include "device_tests/gps.h"
#include "device_tests/wifi.h"

#include <string>
#include <thread>

namespace {

class RadioBackgroundTest : public RadioTest {
protected:
    void SetUp() override
    {
        RadioTest::SetUp();
        Install("bluetooth");
        Install("gps");
        Script("bluetooth", "on_delay 200\ndevice 300 11:22:33:44:55:66 Phone\n");
        Script("wifi", "scan_event 500\nap 00:11:22:33:44:55 2437 -50 [ESS] home\n");
        Script("gps", "sv 200 5 38 30 30 30 30\nrepeat\n");
        for (int id : {21, 22, 23})
            ClearStored(id);
    }
    void TearDown() override
    {
        JoinBackground();
        gpsClose();
        eng_wifi_close();
        gps_release();
        RadioTest::TearDown();
    }
    void StartBackground()
    {
        m_scans = std::thread([] {
            eng_wifi_scan_start();
            eng_bt_scan_start();
        });
        m_gps = std::thread([] { gpsOpen(); });
    }
    void JoinBackground()
    {
        if (m_scans.joinable())
            m_scans.join();
        if (m_gps.joinable())
            m_gps.join();
    }
    static void WaitForBluetoothScan()
    {
        while (!eng_bt_scanning())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Index of the first log line beginning with prefix, or -1.
    int LogIndex(const std::string& prefix)
    {
        std::vector<std::string> logs = Logs();
        for (size_t i = 0; i < logs.size(); ++i)
            if (logs[i].compare(0, prefix.size(), prefix) == 0)
                return (int)i;
        return -1;
    }
    std::thread m_scans;
    std::thread m_gps;
};

TEST_F(RadioBackgroundTest, PretestsJudgeScansStillUnderWay)
{
    StartBackground();
    WaitForBluetoothScan();
    // The summary's order: Wi-Fi, Bluetooth, GPS; the scans have not ended yet.
    EXPECT_EQ(test_wifi_pretest(), 1);
    EXPECT_EQ(test_bt_pretest(), 1);
    m_gps.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(test_gps_pretest(), 1);
    for (int id : {21, 22, 23})
        EXPECT_EQ(Stored(id), 1) << id;
    JoinBackground();
    gpsClose();
    eng_wifi_close();
    EXPECT_EQ(wifiGetStatus(), 0);
    EXPECT_LT(LogIndex("eng_wifi_open: ---- wifi_open exit ----"), LogIndex("eng_bt_scan_start: mmitest test scan begin"));
    EXPECT_EQ(Count(Journal("gps"), "stop"), 1);
}

TEST_F(RadioBackgroundTest, RunCutShortThenASecondRun)
{
    StartBackground();
    WaitForBluetoothScan();
    // The run ends early: its scans go on, nothing is closed. The operator tries Bluetooth.
    EXPECT_EQ(test_bt_start(), 0);
    EXPECT_EQ(Stored(21), 0);
    // The next run's background work begins once the last one's threads have ended.
    JoinBackground();
    StartBackground();
    WaitForBluetoothScan();
    EXPECT_EQ(test_wifi_pretest(), 1);
    EXPECT_EQ(test_bt_pretest(), 1);
    JoinBackground();
    EXPECT_EQ(test_gps_pretest(), 1);
    std::vector<std::string> bt = Journal("bluetooth");
    EXPECT_EQ(Count(bt, "init"), 2);
    EXPECT_EQ(Count(bt, "cleanup"), 2);
    std::vector<std::string> wifi = Journal("wifi");
    EXPECT_EQ(Count(wifi, "connect"), 2);
    EXPECT_EQ(Count(wifi, "close"), 1);  // the open Wi-Fi was closed before it was opened again
}

}  // namespace

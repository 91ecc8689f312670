// The radios `mmisim new` gives a simulated phone, in each mode, judged by the automatic run's
// background work and pre-tests.
#include "support/RadioFixture.h"

#include "phone.h"
#include "device_tests/bt.h"
#include "device_tests/gps.h"
#include "device_tests/wifi.h"

#include <thread>

namespace {

struct RadioCase {
    const char* mode;
    int verdict;  // of every pre-test
};

class SimRadiosTest : public RadioTest, public ::testing::WithParamInterface<RadioCase> {
protected:
    // Closes what the test opened before the base fixture takes its own state down.
    void TearDown() override
    {
        gpsClose();
        eng_wifi_close();
        gps_release();
        RadioTest::TearDown();
    }
};

TEST_P(SimRadiosTest, PretestsJudgeTheRadios)
{
    const RadioCase& c = GetParam();
    sim_radios radios = {c.mode, c.mode, c.mode};
    ASSERT_EQ(sim_set_radios(m_sim.Root(), &radios), 0);
    // Without stored results from before, the last loop proves that the pre-tests stored their
    // verdicts themselves.
    for (int id : {21, 22, 23})
        ClearStored(id);
    // Wi-Fi and Bluetooth share one thread and GPS has another. Both are joined before judging, so
    // the pre-tests find the starting calls finished.
    std::thread scans([] {
        eng_wifi_scan_start();
        eng_bt_scan_start();
    });
    std::thread gps([] { gpsOpen(); });
    scans.join();
    gps.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first satellite reports
    EXPECT_EQ(test_wifi_pretest(), c.verdict);
    EXPECT_EQ(test_bt_pretest(), c.verdict);
    EXPECT_EQ(test_gps_pretest(), c.verdict);
    for (int id : {21, 22, 23})
        EXPECT_EQ(Stored(id), c.verdict) << id;
}

// The mode becomes the suffix of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Modes, SimRadiosTest,
                         ::testing::Values(RadioCase{"healthy", RESULT_PASS}, RadioCase{"silent", RESULT_FAIL},
                                           RadioCase{"fail", RESULT_FAIL}),
                         [](const ::testing::TestParamInfo<RadioCase>& info) { return std::string(info.param.mode); });

TEST(SimRadios, UnknownModeInstallsNothing)
{
    SimRoot sim;
    // One unknown mode between two known ones must refuse the whole call, hence the check that no
    // Bluetooth library was left behind.
    sim_radios radios = {"healthy", "loud", "healthy"};
    EXPECT_EQ(sim_set_radios(sim.Root(), &radios), -1);
    EXPECT_NE(access(sim.Path("/system/lib/hw/bluetooth.default.so").c_str(), F_OK), 0);
}

}  // namespace

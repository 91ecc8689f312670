/*
 * Feeds scripted satellite reports to the GPS engine and checks the operator test, the pre-test
 * and the opening and closing they share. The full test opens the engine itself and ends when the
 * signal is good enough or a key arrives. The pre-test only judges what has been seen since the
 * current open, so its result depends on gpsOpen() and gpsClose() being called in the right order.
 * Verdicts are stored under 23, and the journal counts how often the engine was initialised and
 * started.
 */
#include "support/RadioFixture.h"

#include "device_tests/gps.h"

#include "../../../android/tests/hwsim_test_util.h"

#include <string>
#include <thread>

namespace {

// The Linux input code of the power key, with which the operator fails a test.
const int POWER = 116;

class GpsTest : public RadioTest {
protected:
    void SetUp() override
    {
        RadioTest::SetUp();
        Install("gps");
        ClearStored(23);
    }
    void TearDown() override
    {
        // The engine is stopped and then released while the simulated root it was loaded from
        // still exists.
        gpsClose();
        gps_release();
        RadioTest::TearDown();
    }
};

TEST_F(GpsTest, PassNeedsMoreThanThreeSatellitesAndOneAbove34)
{
    // The limits are strict: four satellites are needed, and one must reach 35 after the fraction
    // is dropped, so 34.9 counts as 34 and fails.
    struct {
        const char* what;
        const char* script;
        int verdict;  // without the operator's key after 2.5 s
    } cases[] = {
        {"four satellites, one at 35", "sv 300 4 35 10 10 10\nrepeat\n", 1},
        {"four satellites at 34.9 count as 34", "sv 300 4 34.9 34.9 34.9 34.9\nrepeat\n", 2},
        {"three satellites are too few", "sv 300 3 45 45 45\nrepeat\n", 2},
        {"the fourth comes later", "sv 300 3 45 45 45\nsv 1000 4 45 45 45 20\n", 1},
        {"more than the list holds", "sv 300 40 10 10 10 36\nrepeat\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearStored(23);
        Script("gps", c.script);
        int verdict;
        {
            // The operator fails the test once the worker has had its chances.
            ScriptedKeys keys({}, [] {
                // A pass must come from the worker before this delay is over; afterwards the power
                // key turns the run into a fail.
                std::this_thread::sleep_for(std::chrono::milliseconds(2500));
                ui_queue_key(POWER);
            });
            verdict = test_gps_start();
        }
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_EQ(Stored(23), c.verdict);
        gps_release();
    }
}

TEST_F(GpsTest, EngineThreadsRunTheirOwnRoutines)
{
    Script("gps", "sv 300 4 40 40 40 40\nrepeat\n");
    EXPECT_EQ(test_gps_start(), 1);
    std::vector<std::string> journal = Journal("gps");
    EXPECT_EQ(Count(journal, "engine thread runs"), 1);
    EXPECT_EQ(Count(journal, "nmea thread runs"), 1);
    EXPECT_EQ(LogsStarting("processThread_show: mmitest GPS Test PASS Catch the Star").size(), 1u);
}

TEST_F(GpsTest, EngineThatCannotStartStoresNothing)
{
    Script("gps", "fail init\n");
    EXPECT_EQ(test_gps_start(), -1);
    EXPECT_EQ(Stored(23), 0);
    unlink(m_sim.Path("/system/lib/hw/gps.default.so").c_str());
    EXPECT_EQ(gpsOpen(), -1);
}

TEST_F(GpsTest, PretestJudgesWhatWasSeenSinceTheOpen)
{
    // Two satellites at 20 would fail the full test, but they are enough for the pre-test.
    Script("gps", "sv 100 2 20 20\n");
    ASSERT_EQ(gpsOpen(), 0);
    EXPECT_EQ(gpsOpen(), 0);  // already enabled: left running
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(test_gps_pretest(), 1);
    EXPECT_EQ(Stored(23), 1);
    gpsClose();
    ASSERT_EQ(gpsOpen(), 0);  // the count starts again
    // Asked at once, before the report due at 100, so the reopened engine has seen nothing yet.
    EXPECT_EQ(test_gps_pretest(), 2);
    EXPECT_EQ(Count(Journal("gps"), "init"), 1);
    // Closing stops the engine without undoing its initialisation, so the second open adds a start
    // but no init.
    EXPECT_EQ(Count(Journal("gps"), "start"), 2);
}

// The whole-phone run never opens GPS: satellites seen by an earlier single test must not pass
// it. The board run opens GPS first and closes it only after its pre-test.
TEST_F(GpsTest, PretestCountsOnlyWhatTheOpenEngineSees)
{
    Script("gps", "sv 100 4 40 40 40 40\nrepeat\n");
    ASSERT_EQ(test_gps_start(), 1);  // a single test that passes
    EXPECT_EQ(test_gps_pretest(), 2);
    EXPECT_EQ(Stored(23), 2);

    ASSERT_EQ(gpsOpen(), 0);
    // The first report arrives only some time after the open, so the pre-test is repeated until it
    // passes.
    EXPECT_TRUE(hwsim_test::WaitFor([] { return test_gps_pretest() == 1; }));
    EXPECT_EQ(Stored(23), 1);
    gpsClose();
    EXPECT_EQ(test_gps_pretest(), 2);
}

TEST_F(GpsTest, OpenAndCloseFromTwoThreads)
{
    Script("gps", "sv 300 4 40 40 40 40\nrepeat\n");
    for (int i = 0; i < 3; ++i) {
        std::thread opener([] { gpsOpen(); });
        gpsClose();
        opener.join();
        // Whichever thread went first, this close leaves the engine stopped, so the next round has
        // to start it again.
        gpsClose();
    }
    ASSERT_EQ(gpsOpen(), 0);
    std::vector<std::string> journal = Journal("gps");
    EXPECT_EQ(Count(journal, "init"), 1);
    // One start in each of the three rounds and one for the open after the loop.
    EXPECT_EQ(Count(journal, "start"), 4);
}

}  // namespace

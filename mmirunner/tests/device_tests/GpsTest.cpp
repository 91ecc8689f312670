#include "support/RadioFixture.h"

#include "device_tests/gps.h"

#include "../../../android/tests/hwsim_test_util.h"

#include <atomic>
#include <string>
#include <thread>

namespace {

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
        gpsClose();
        gps_release();
        RadioTest::TearDown();
    }
};

TEST_F(GpsTest, PassNeedsMoreThanThreeSatellitesAndOneAbove34)
{
    struct {
        const char* what;
        const char* script;
        const char* last;  // the journal line of the last report
        int verdict;       // without the operator's key once that report was judged
    } cases[] = {
        {"four satellites, one at 35", "sv 300 4 35 10 10 10\nrepeat\n", "sv 4", 1},
        {"four satellites at 34.9 count as 34", "sv 300 4 34.9 34.9 34.9 34.9\nrepeat\n", "sv 4", 2},
        {"three satellites are too few", "sv 300 3 45 45 45\nrepeat\n", "sv 3", 2},
        {"the fourth comes later", "sv 300 3 45 45 45\nsv 1000 4 45 45 45 20\n", "sv 4", 1},
        {"more than the list holds", "sv 300 40 10 10 10 36\nrepeat\n", "sv 40", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearStored(23);
        Script("gps", c.script);
        int verdict;
        std::atomic<bool> ended{false};
        int seen = Count(Journal("gps"), c.last);  // reports of the earlier cases
        {
            // The operator fails the test once the worker has judged the last report and kept
            // scanning: two of its rounds after the report, as the first may have read the
            // satellites just before it came.
            ScriptedKeys keys({}, [&] {
                hwsim_test::WaitFor([&] { return ended || Count(Journal("gps"), c.last) > seen; }, 30000);
                auto rounds = [this] { return LogsStarting("processThread_show: mmitest GPS Testing").size(); };
                size_t before = rounds();
                hwsim_test::WaitFor([&] { return ended || rounds() >= before + 2; }, 30000);
                if (!ended)
                    ui_queue_key(POWER);
            });
            verdict = test_gps_start();
            ended = true;
        }
        ui_flush_keys();  // a key pressed as the worker passed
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
    Script("gps", "sv 100 2 20 20\n");
    ASSERT_EQ(gpsOpen(), 0);
    EXPECT_TRUE(hwsim_test::WaitFor([] { return test_gps_pretest() == 1; }, 30000));
    EXPECT_EQ(Stored(23), 1);
    ASSERT_EQ(gpsOpen(), 0);  // already enabled: left running, the count starts again
    EXPECT_EQ(test_gps_pretest(), 2);  // and the one report is not sent again
    gpsClose();
    ASSERT_EQ(gpsOpen(), 0);  // a new start sends it again
    EXPECT_TRUE(hwsim_test::WaitFor([] { return test_gps_pretest() == 1; }, 30000));
    EXPECT_EQ(Count(Journal("gps"), "init"), 1);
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
        gpsClose();
    }
    ASSERT_EQ(gpsOpen(), 0);
    std::vector<std::string> journal = Journal("gps");
    EXPECT_EQ(Count(journal, "init"), 1);
    EXPECT_EQ(Count(journal, "start"), 4);
}

}  // namespace

// The key test, the one way to run a measured test, and the input-device finder that the sensor
// tests share.
#include "support/SimRoot.h"

#include "core/config.h"
#include "platform/devroot.h"
#include "core/result_store.h"
#include "device_tests/handlers.h"
#include "device_tests/worker.h"

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class KeyTestTest : public ScreenTest {
protected:
    void SetUp() override
    {
        MakeScreen(720, 1280, 32);
        key_count = 2;
        key_info[0] = {KEY_POWER, 1, "Power", "电源键"};
        key_info[1] = {KEY_VOLUMEDOWN, 1, "VolumeDown", "音量下键"};
        pcba_phone = 0;
        get_result_record(3)->result = RESULT_UNTESTED;
    }
    void TearDown() override
    {
        key_count = 0;
        ScreenTest::TearDown();
    }
    // Green pixels on text row `row`.
    int Green(int row) const
    {
        std::vector<uint8_t> s = m_sim.Screen();
        int n = 0;
        for (int y = 35 * (row - 1) + 46; y < 35 * row + 46; ++y)
            for (int x = 0; x < 720; ++x) {
                const uint8_t* p = &s[((size_t)y * 720 + x) * 3];
                n += p[0] == 0 && p[1] == 255 && p[2] == 0;
            }
        return n;
    }
};

TEST_F(KeyTestTest, CountsEachConfiguredKeyOnceAndIgnoresKeysLeftFromBefore)
{
    // Keys of the previous screen are still queued; a second Power press and an unknown key
    // count nothing, so the test needs the VolumeDown press that comes last.
    ui_queue_key(KEY_VOLUMEDOWN);
    ui_queue_key(KEY_POWER);
    int verdict;
    {
        ScriptedKeys keys({KEY_POWER, KEY_POWER, KEY_A, KEY_VOLUMEDOWN});
        verdict = test_key_start();
    }
    EXPECT_EQ(verdict, RESULT_PASS);
    EXPECT_TRUE(DrainKeys().empty()) << "the test ended on the last scripted key, not earlier";
    EXPECT_EQ(get_result_record(3)->result, RESULT_PASS);
    EXPECT_EQ(key_info[0].tested + key_info[1].tested, 2);
    EXPECT_GT(Green(4), 50) << "a pressed key is listed in green";
    EXPECT_GT(Green(8), 50) << "the verdict, two rows below the list";
}

TEST_F(KeyTestTest, WithoutKeyRecordsPassesAtOnce)
{
    key_count = 0;
    ui_queue_key(KEY_POWER);
    EXPECT_EQ(test_key_start(), RESULT_PASS);
    EXPECT_EQ(get_result_record(3)->result, RESULT_PASS);
}

std::atomic<int> g_workerRun;

void* FailAtOnce(void*)
{
    ui_push_result(RESULT_FAIL);
    return nullptr;
}

void* PushesAfterItsRun(void*)
{
    while (g_workerRun == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    worker_push_result(RESULT_FAIL, g_workerRun);
    return nullptr;
}

TEST(WorkerTest, AVerdictPushedAtOnceEndsTheWaitAndOlderKeysDoNot)
{
    ui_queue_key(KEY_VOLUMEDOWN);  // a pass left from the screen before
    get_result_record(44)->result = RESULT_UNTESTED;
    // The worker may well push before the wait begins; its verdict still counts.
    EXPECT_EQ(worker_test_run(g_workerRun, FailAtOnce, 0, 44, "成功", "失败"), RESULT_FAIL);
    EXPECT_EQ(g_workerRun, 0);
    EXPECT_EQ(get_result_record(44)->result, RESULT_FAIL);
    EXPECT_TRUE(DrainKeys().empty());
}

// A verdict the worker finds once its handler stopped waiting is not left for the next screen.
TEST(WorkerTest, AVerdictAfterTheWaitIsDropped)
{
    ScriptedKeys keys({KEY_POWER});
    EXPECT_EQ(worker_test_run(g_workerRun, PushesAfterItsRun, 0, 44, "成功", "失败"), RESULT_FAIL);
    EXPECT_TRUE(DrainKeys().empty());
}

TEST(SensorNameTest, FindsADeviceByPartOfItsNameUpToTheFirstMissingNode)
{
    SimRoot sim;
    ASSERT_EQ(sim_new_root(sim.Root(), 64, 64, 16), 0);  // event0 touch, event1 keys
    ASSERT_EQ(sim_add_input(sim.Root(), "event3", "far-away-acc", "keys", 'b', 0, 0), 0);

    int fd = get_sensor_name("keys");
    ASSERT_GE(fd, 0);
    char name[32] = {};
    EXPECT_GT(dev_ioctl(fd, EVIOCGNAME(sizeof name - 1), name), 0);
    EXPECT_STREQ(name, SIM_KEYS_NAME);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    dev_close(fd);

    EXPECT_EQ(get_sensor_name("far-away"), -1) << "event2 is missing: the scan stops there";
    EXPECT_EQ(get_sensor_name("nothing"), -1);
}

}  // namespace

// The key test and the input-device finder that the sensor tests share.
#include "SimRoot.h"

#include "config.h"
#include "devroot.h"
#include "result_store.h"
#include "test_handlers.h"

#include <fcntl.h>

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

volatile int g_workerRun;

void* FailAtOnce(void*)
{
    ui_push_result(RESULT_FAIL);
    return nullptr;
}

TEST(WorkerTest, AVerdictPushedAtOnceEndsTheWaitAndOlderKeysDoNot)
{
    ui_queue_key(KEY_VOLUMEDOWN);  // a pass left from the screen before
    pthread_t thread;
    ASSERT_EQ(start_test_worker(&thread, FailAtOnce, &g_workerRun), 1);
    EXPECT_EQ(g_workerRun, 1);
    // The worker may well push before the wait begins; its verdict still counts.
    EXPECT_EQ(ui_wait_button(nullptr, nullptr, nullptr), RESULT_FAIL);
    pthread_join(thread, nullptr);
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

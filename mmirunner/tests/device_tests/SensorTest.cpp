/*
 * Runs the accelerometer, light and proximity tests against a simulated sensor module and checks
 * their verdicts, stored results, logs and the journal of module calls. The fixture builds a
 * device root with the module installed; a test then adds input nodes, puts the names to look for
 * into the global sensor_name table and writes a script of the events to send. This has to be done
 * before a start function runs, because its workers look up their devices by those names. Where
 * the operator must decide, the start function runs on a second thread and a key is queued once it
 * waits for one.
 */
#include "support/DeviceRoot.h"

#include "platform/devroot.h"
#include "platform/sensor_hal.h"
#include "device_tests/handlers.h"
#include "device_tests/gsensor.h"
#include "device_tests/lsensor.h"
#include "screen/graphics.h"

#include <android_host/hwsim_install.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(GsensorAxisCheckTest, OneGWindowOfEitherSignAndMicroGValues)
{
    // The rows fit a window of 925 to 1123 in absolute value, with large values read in
    // thousandths: 1123999 counts as 1123 and is inside, 1124000 counts as 1124 and is outside.
    // 10000 is outside whether read as it stands or as 10.
    struct {
        int value;
        int inWindow;
    } const table[] = {
        {924, -1},     {925, 0},        {1000, 0},      {1123, 0},     {1124, -1},
        {-924, -1},    {-925, 0},       {-1123, 0},     {-1124, -1},   {0, -1},
        {10000, -1},   {950000, 0},     {925000, 0},    {1123999, 0},  {1124000, -1},
        {-950000, -1}, {-10000, -1},    {-1000000, -1},
    };
    for (const auto& row : table)
        EXPECT_EQ(gsensor_axis_check(row.value), row.inWindow) << row.value;
}

class SensorTest : public DeviceRootTest {
protected:
    void SetUp() override
    {
        DeviceRootTest::SetUp();
        // The root directory of the base class has to exist before the simulator fills it, and the
        // module is installed into the filled root. A failed assertion here keeps the test body
        // from running.
        ASSERT_EQ(sim_new_root(m_root.Root().c_str(), 720, 1280, 32), 0);
        ASSERT_EQ(hwsim_install(m_root.Root().c_str(), "sensors", "sensors.default.so"), 0);
    }
    // The nodes carry full device names while sensor_name holds just a part of each, which is
    // enough for the finder. The event numbers must agree with the input lines of
    // kLightAndProximity.
    void LightAndProximityDevices()
    {
        AddInput("event2", "ltr558-light");
        AddInput("event3", "ltr558-proximity");
        strcpy(sensor_name[SENSOR_LUX], "light");
        strcpy(sensor_name[SENSOR_PXY], "proximity");
    }
    void Script(const std::string& text) { m_root.Write("/.sim/hw/sensors.script", text); }
};

TEST_F(SensorTest, FinderMatchesPartOfTheNameAndNothingForAnEmptyName)
{
    const std::string longName = "bma2x2-accelerometer-of-the-main-board";  // 38 characters
    AddInput("event2", longName.c_str());
    AddInput("event3", "headset-keyboard");
    // "main-board" takes up characters 29 to 38 of the long name, past what a 32-byte buffer
    // holds. An empty name is part of any string, so a plain substring search would match the
    // first device; the finder has to refuse it.
    struct {
        const char* name;
        bool found;
    } const table[] = {
        {"headset-keyboard", true},
        {"accelerometer", true},
        {"bma2x2-accelerometer-of-the-ma", true},  // what a 32-byte buffer keeps
        {"main-board", false},                      // beyond what the device name holds
        {"", false},
        {"gyro", false},
    };
    for (const auto& row : table) {
        int fd = get_sensor_name(row.name);
        EXPECT_EQ(fd >= 0, row.found) << row.name;
        if (fd >= 0) {
            // The descriptor must be non-blocking, and it belongs to the caller, who closes it.
            EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << row.name;
            dev_close(fd);
        }
    }
    EXPECT_EQ(get_sensor_name(nullptr), -1);
    // The scan stops at the first missing path, so event5 is never reached.
    AddInput("event5", "late-sensor");
    EXPECT_EQ(get_sensor_name("late-sensor"), -1);
    EXPECT_TRUE(m_log.Has("get_sensor_name: input evt name = /dev/input/event4\n"));
}

TEST_F(SensorTest, AccelerometerPassesWhenEachAxisReadOneGOnce)
{
    AddInput("event2", "bma2x2-accel");
    strcpy(sensor_name[SENSOR_ACC], "bma2x2");
    // Each axis in its window in a different report, the others off it; the phone is turned.
    Script("sensor 7 accelerometer BMA2X2 accelerometer\n"
           "input 7 /dev/input/event2\n"
           "event 7 30 1000 3 -20\n"
           "event 7 30 10 -990 4\n"
           "event 7 30 0 12 980000\n"
           "repeat 7\n");
    EXPECT_EQ(test_gsensor_start(), RESULT_PASS);
    EXPECT_EQ(Stored(GSENSOR_CASE), RESULT_PASS);
    for (const char* line : {"gsensor_thread: x_pass\n", "gsensor_thread: y_pass\n", "gsensor_thread: z_pass\n",
                             "sensor_enable: activate_sensors(ON) for 'BMA2X2 accelerometer'\n"})
        EXPECT_TRUE(m_log.Has(line)) << line;
    auto journal = Journal("sensors");
    // The order is exact: the sensor is switched off once before it is switched on, gets its delay
    // while on, and is switched off again before the module closes.
    std::vector<std::string> expected = {"open", "activate 7 0", "activate 7 1", "setDelay 7 1000000",
                                         "activate 7 0", "close"};
    EXPECT_EQ(journal, expected);
}

TEST_F(SensorTest, AccelerometerWithoutItsDeviceFailsAtOnce)
{
    struct {
        const char* configured;
        const char* log;
    } const table[] = {
        {"", "gsensor_thread: mmitest get tp sensor  failed\n"},
        {"no-such-sensor", nullptr},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.configured);
        strcpy(sensor_name[SENSOR_ACC], row.configured);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(test_gsensor_start(), RESULT_FAIL);
        // No key is queued in this test, so a start function that waited for the operator would
        // not return. The limit shows that the missing device alone ends it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(Stored(GSENSOR_CASE), RESULT_FAIL);
        if (row.log) {
            EXPECT_TRUE(m_log.Has(row.log));
        }
    }
}

// The proximity value switches between 0 and 5 for ever. The light events are left to the tests,
// which append their own lines after the final newline.
const char kLightAndProximity[] =
    "sensor 1 light LTR558 light\n"
    "input 1 /dev/input/event2\n"
    "sensor 2 proximity LTR558 proximity\n"
    "input 2 /dev/input/event3\n"
    "event 2 100 0\n"
    "event 2 100 5\n"
    "repeat 2\n";

TEST_F(SensorTest, LightAndProximityPassByThemselves)
{
    LightAndProximityDevices();
    // The light value changes from 10 to 20 to 35. With the changing proximity value this is
    // enough for a pass without a key.
    Script(std::string(kLightAndProximity) + "event 1 100 10\nevent 1 100 20\nevent 1 100 35\nrepeat 1\n");
    EXPECT_EQ(test_lsensor_start(), RESULT_PASS);
    EXPECT_EQ(Stored(LSENSOR_CASE), RESULT_PASS);
    auto journal = Journal("sensors");
    EXPECT_TRUE(hwsim_test::Contains(journal, "activate 1 1"));
    EXPECT_TRUE(hwsim_test::Contains(journal, "activate 2 1"));
    EXPECT_EQ(journal.back(), "close");
}

// A light value that never changes never passes: only the operator's key ends the test.
TEST_F(SensorTest, UnchangingLightWaitsForTheOperator)
{
    LightAndProximityDevices();
    Script(std::string(kLightAndProximity) + "event 1 50 10\nrepeat 1\n");
    // The start function blocks until there is a verdict, so it needs its own thread while this
    // one watches it and plays the operator.
    auto verdict = std::async(std::launch::async, test_lsensor_start);
    ASSERT_TRUE(hwsim_test::WaitFor([&] { return ui_key_waiters() > 0; }));
    // A timeout is the wanted outcome: after 1.5 seconds of the same light value the test must
    // still be running.
    EXPECT_EQ(verdict.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
    ui_queue_key(KEY_POWER);
    EXPECT_EQ(verdict.get(), RESULT_FAIL);
    EXPECT_EQ(Stored(LSENSOR_CASE), RESULT_FAIL);
}

// Holds every descriptor below 1024, so that the devices a test opens get numbers that an fd_set
// cannot hold.
class HighDescriptors {
public:
    HighDescriptors()
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit raised = m_saved;
        // The soft limit goes up to 4096 or to the hard limit if that is lower, and is never
        // reduced. With 1024 soft and 524288 hard it becomes 4096; with 8192 soft it stays 8192.
        raised.rlim_cur = std::max<rlim_t>(m_saved.rlim_cur, std::min<rlim_t>(m_saved.rlim_max, 4096));
        setrlimit(RLIMIT_NOFILE, &raised);
        // open() returns the lowest free number, so the loop fills the gaps from below and stops
        // at the first number of 1024 or more, or when open() fails.
        for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0 && fd < 1024;)
            m_held.push_back(fd);
    }
    // Puts the saved limit back as well, since it holds for the whole process and would reach the
    // tests that follow.
    ~HighDescriptors()
    {
        for (int fd : m_held)
            close(fd);
        setrlimit(RLIMIT_NOFILE, &m_saved);
    }
    // After a full run the last held number is 1023, or a little less if the top numbers were
    // already taken; 1000 leaves room for that. A loop stopped at 255 is not ready.
    bool Ready() const { return !m_held.empty() && m_held.back() >= 1000; }

private:
    rlimit m_saved;
    std::vector<int> m_held;
};

TEST_F(SensorTest, WorkersWaitOnDescriptorsBeyond1023)
{
    AddInput("event4", "bma2x2-accel");
    strcpy(sensor_name[SENSOR_ACC], "bma2x2");
    LightAndProximityDevices();
    Script("sensor 7 accelerometer BMA2X2 accelerometer\n"
           "input 7 /dev/input/event4\n"
           "event 7 30 1000 -990 980\n"
           "repeat 7\n" +
           std::string(kLightAndProximity) + "event 1 100 10\nevent 1 100 20\nevent 1 100 35\nrepeat 1\n");
    // Has to come before the start functions, so that the devices they open are numbered from 1024
    // up.
    HighDescriptors high;
    ASSERT_TRUE(high.Ready()) << "cannot hold 1024 descriptors";
    EXPECT_EQ(test_gsensor_start(), RESULT_PASS);
    EXPECT_EQ(test_lsensor_start(), RESULT_PASS);
}

// With one of the two devices the test measures that one and shows it; it cannot pass by
// itself, so the operator judges. With neither it fails at once.
TEST_F(SensorTest, LightAndProximityMeasureTheDeviceThereIs)
{
    // The other tests of this fixture do without a screen; this one reads the drawn light value
    // back, so screen and layout must be set up first.
    ASSERT_EQ(screen_init(), 0);
    ui_layout_init();
    AddInput("event2", "ltr558-light");
    strcpy(sensor_name[SENSOR_LUX], "light");
    Script(std::string(kLightAndProximity) + "event 1 100 10\nevent 1 100 20\nevent 1 100 35\nrepeat 1\n");
    auto verdict = std::async(std::launch::async, test_lsensor_start);
    // Counts the pixels that are exactly (0, 255, 0). A screen that can't be read counts as 0, so
    // WaitFor simply tries again. The image buffer belongs to the caller and is freed here.
    auto greenPixels = [this] {
        uint8_t* rgb = nullptr;
        int w = 0, h = 0;
        if (sim_read_screen(m_root.Root().c_str(), -1, &rgb, &w, &h) < 0)
            return 0;
        int n = 0;
        for (size_t i = 0; i < (size_t)w * h; ++i)
            n += rgb[3 * i] == 0 && rgb[3 * i + 1] == 255 && rgb[3 * i + 2] == 0;
        free(rgb);
        return n;
    };
    EXPECT_TRUE(hwsim_test::WaitFor([&] { return greenPixels() > 100; }, 20000)) << "the light value passes";
    // The green value shows that the light was measured, but the verdict needs a key, so the key
    // is queued once the test waits for one.
    ASSERT_TRUE(hwsim_test::WaitFor([] { return ui_key_waiters() > 0; }));
    ui_queue_key(KEY_VOLUMEDOWN);
    EXPECT_EQ(verdict.get(), RESULT_PASS);
    EXPECT_EQ(Stored(LSENSOR_CASE), RESULT_PASS);
    EXPECT_TRUE(m_log.Has("lsensor_thread: mmitest get pxy sensor  failed\n"));
    screen_exit();

    // The proximity name was not set in this test, so clearing the light name leaves neither
    // device. The start function can now be called directly, because it fails without a key.
    sensor_name[SENSOR_LUX][0] = '\0';
    EXPECT_EQ(test_lsensor_start(), RESULT_FAIL);
    EXPECT_EQ(Stored(LSENSOR_CASE), RESULT_FAIL);
}

// A start that fails after a good run leaves nothing of that run to switch or close.
TEST_F(SensorTest, FailedReopenLeavesNoSensor)
{
    Script("sensor 1 light L\nsensor 2 proximity P\n");
    sensor_start();
    EXPECT_EQ(sensor_count(), 2);
    sensor_enable();
    EXPECT_EQ(sensor_stop(), 0);
    Script("fail open\nsensor 1 light L\n");
    sensor_start();
    // The count must fall from 2 to 0. A count left over from the good run would make the next two
    // calls work on a module that is not open.
    EXPECT_EQ(sensor_count(), 0);
    sensor_enable();
    EXPECT_EQ(sensor_stop(), 0);
    auto journal = Journal("sensors");
    // "open failed" as the last entry proves that enabling and stopping afterwards sent nothing to
    // the module.
    EXPECT_EQ(journal.back(), "open failed");
    EXPECT_TRUE(m_log.Has("sensor_start: mmitest sensors_open() failed (Input/output error)\n"));
}

TEST_F(SensorTest, MissingModuleIsLoggedAndLeavesNoSensor)
{
    // Undoes the installation done by SetUp, so the module lookup itself fails and no open is
    // tried.
    unlink(m_root.Path("/system/lib/hw/sensors.default.so").c_str());
    sensor_start();
    EXPECT_EQ(sensor_count(), 0);
    EXPECT_EQ(sensor_stop(), 0);
    EXPECT_TRUE(m_log.Has("sensor_start: mmitest hw_get_module() failed (No such file or directory)\n"));
}

}  // namespace

/*
 * Drives the simulated sensors module through the public sensors interface and compares what it
 * delivers with a script. The fixture installs the module in a temporary device root, writes the
 * script and loads the module; each test then opens the device, activates sensors and polls. The
 * same readings are checked on three paths: the polled events, the raw input records in a file or
 * queue, and the journal of calls.
 */
#include <hardware/hardware.h>
#include <hardware/sensors.h>

#include <android_host/hwsim_install.h>
#include <android_host/temp_device_root.h>

#include "hwsim_test_util.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/input.h>

#include <string>
#include <vector>

using android_host::TempDeviceRoot;
using hwsim_test::JournalLines;

namespace {

const char kScript[] =
    "# a healthy phone\n"
    "sensor 0 accelerometer BMA2X2 Accelerometer\n"
    "sensor 1 light Light Sensor\n"
    "sensor 2 proximity Proximity Sensor\n"
    "input 0 /dev/input/event3\n"
    "input 1 /dev/input/event5\n"
    "event 0 10 12 -980 950000\n"
    "event 0 10 1000 0 0\n"
    "repeat 0\n"
    "event 1 10 35\n"
    "event 2 10 0\n"
    "fail activate 2\n"
    "bogus line\n";

class SensorsModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The module file has to be in place before hw_get_module looks for it.
        ASSERT_EQ(hwsim_install(root.Root().c_str(), "sensors", "sensors.default.so"), 0);
        root.Write("/.sim/hw/sensors.script", kScript);
        // An ordinary empty file stands in for the input device, so whatever the module writes
        // piles up there and can be measured and read back. The script's other device, event5, is
        // not created here.
        root.Write("/dev/input/event3", "");
        ASSERT_EQ(hw_get_module(SENSORS_HARDWARE_MODULE_ID, &module), 0);
    }

    // Relies on SetUp having created the file: Read gives the text "<missing>" for an absent one,
    // which would count as nine bytes.
    size_t InputBytes() const { return root.Read("/dev/input/event3").size(); }

    TempDeviceRoot root;
    const hw_module_t* module = nullptr;
};

}  // namespace

TEST_F(SensorsModuleTest, ListsTheScriptedSensors)
{
    sensors_poll_device_t* dev = nullptr;
    ASSERT_EQ(sensors_open(module, &dev), 0);
    EXPECT_EQ(dev->common.tag, (uint32_t)HARDWARE_DEVICE_TAG);
    const sensor_t* list = nullptr;
    auto* sensors = (sensors_module_t*)module;
    ASSERT_EQ(sensors->get_sensors_list(sensors, &list), 3);
    EXPECT_STREQ(list[0].name, "BMA2X2 Accelerometer");
    EXPECT_EQ(list[0].type, SENSOR_TYPE_ACCELEROMETER);
    EXPECT_STREQ(list[1].name, "Light Sensor");
    EXPECT_EQ(list[1].type, SENSOR_TYPE_LIGHT);
    EXPECT_EQ(list[2].handle, 2);
    EXPECT_EQ(list[2].type, SENSOR_TYPE_PROXIMITY);
    EXPECT_TRUE(hwsim_test::Contains(JournalLines(root, "sensors"), "script line 13 ignored: bogus"));
    EXPECT_EQ(sensors_close(dev), 0);
}

// Reports flow only between activation and deactivation, to poll and to the input device.
TEST_F(SensorsModuleTest, ReportsOnlyWhileActivated)
{
    sensors_poll_device_t* dev = nullptr;
    ASSERT_EQ(sensors_open(module, &dev), 0);
    // Leaves time for an unwanted report to show up before any sensor is activated.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(InputBytes(), 0u);

    ASSERT_EQ(dev->activate(dev, 0, 1), 0);
    ASSERT_EQ(dev->setDelay(dev, 0, 1000000), 0);
    sensors_event_t events[4];
    std::vector<sensors_event_t> got;
    // One poll may return fewer events than there is room for, so batches are gathered until three
    // are there: both scripted readings and the first one again.
    while (got.size() < 3) {
        int n = dev->poll(dev, events, 4);
        ASSERT_GT(n, 0);
        got.insert(got.end(), events, events + n);
    }
    EXPECT_EQ(got[0].version, (int)sizeof(sensors_event_t));
    EXPECT_EQ(got[0].sensor, 0);
    EXPECT_EQ(got[0].type, SENSOR_TYPE_ACCELEROMETER);
    EXPECT_EQ(got[0].acceleration.x, 12.0f);
    EXPECT_EQ(got[0].acceleration.y, -980.0f);
    EXPECT_EQ(got[0].acceleration.z, 950000.0f);
    EXPECT_EQ(got[1].acceleration.x, 1000.0f);
    EXPECT_EQ(got[2].acceleration.x, 12.0f);  // repeated from the start
    EXPECT_LT(got[0].timestamp, got[1].timestamp);

    ASSERT_EQ(dev->activate(dev, 0, 0), 0);
    // A reading already under way when the sensor is switched off may still land, so the size is
    // taken only after a pause. From then on the file must not grow.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    size_t stopped_at = InputBytes();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(InputBytes(), stopped_at);

    // The driver's raw events: three axes and a report, per reading.
    std::string raw = root.Read("/dev/input/event3");
    ASSERT_GE(raw.size(), 4 * sizeof(input_event));
    // A size that is no multiple of four records would mean a reading was written only in part.
    ASSERT_EQ(raw.size() % (4 * sizeof(input_event)), 0u);
    const input_event* ev = (const input_event*)raw.data();
    const unsigned short codes[] = {ABS_X, ABS_Y, ABS_Z};
    const int values[] = {12, -980, 950000};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ev[i].type, EV_ABS);
        EXPECT_EQ(ev[i].code, codes[i]);
        EXPECT_EQ(ev[i].value, values[i]);
    }
    EXPECT_EQ(ev[3].type, EV_SYN);
    EXPECT_EQ(ev[3].code, SYN_REPORT);
    EXPECT_EQ(sensors_close(dev), 0);

    // The journal is read after sensors_close, so that "close" can be its last line.
    auto journal = JournalLines(root, "sensors");
    EXPECT_TRUE(hwsim_test::Contains(journal, "activate 0 1"));
    EXPECT_TRUE(hwsim_test::Contains(journal, "setDelay 0 1000000"));
    EXPECT_TRUE(hwsim_test::Contains(journal, "activate 0 0"));
    EXPECT_EQ(journal.back(), "close");
}

TEST_F(SensorsModuleTest, EachSensorReportsItsOwnValue)
{
    sensors_poll_device_t* dev = nullptr;
    ASSERT_EQ(sensors_open(module, &dev), 0);
    ASSERT_EQ(dev->activate(dev, 1, 1), 0);
    sensors_event_t e;
    ASSERT_EQ(dev->poll(dev, &e, 1), 1);
    EXPECT_EQ(e.sensor, 1);
    EXPECT_EQ(e.light, 35.0f);
    // Not repeated: nothing more comes.
    EXPECT_EQ(dev->poll(dev, &e, 1), 0);
    // Reactivation starts the script over.
    ASSERT_EQ(dev->activate(dev, 1, 0), 0);
    ASSERT_EQ(dev->activate(dev, 1, 1), 0);
    ASSERT_EQ(dev->poll(dev, &e, 1), 1);
    EXPECT_EQ(e.light, 35.0f);
    EXPECT_EQ(sensors_close(dev), 0);
}

// A simulated input device has a queue per opener; each opener gets every event.
TEST_F(SensorsModuleTest, EveryOpenerOfASimulatedDeviceGetsTheEvents)
{
    root.MakeDirs("/.sim/dev/input/event5");
    int readers[2];
    for (int i = 0; i < 2; ++i) {
        std::string queue = root.Path("/.sim/dev/input/event5/q.1." + std::to_string(i));
        ASSERT_EQ(mkfifo(queue.c_str(), 0600), 0);
        // Opening a FIFO for both reading and writing does not wait for a peer on Linux, and
        // O_NONBLOCK lets the read below fail instead of hanging while the queue is empty.
        readers[i] = open(queue.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(readers[i], 0);
    }
    sensors_poll_device_t* dev = nullptr;
    ASSERT_EQ(sensors_open(module, &dev), 0);
    ASSERT_EQ(dev->activate(dev, 1, 1), 0);
    sensors_event_t e;
    ASSERT_EQ(dev->poll(dev, &e, 1), 1);
    for (int fd : readers) {
        input_event ev[3];
        // A one-value sensor sends two records, the value and the report. Each try consumes what
        // it reads, so both have to arrive in a single read; the third slot would reveal an extra
        // record.
        ASSERT_TRUE(hwsim_test::WaitFor([&] { return read(fd, ev, sizeof ev) == 2 * (ssize_t)sizeof ev[0]; }));
        EXPECT_EQ(ev[0].type, EV_ABS);
        EXPECT_EQ(ev[0].code, ABS_MISC);
        EXPECT_EQ(ev[0].value, 35);
        EXPECT_EQ(ev[1].type, EV_SYN);
        close(fd);
    }
    EXPECT_EQ(sensors_close(dev), 0);
}

TEST_F(SensorsModuleTest, ScriptedFailures)
{
    sensors_poll_device_t* dev = nullptr;
    ASSERT_EQ(sensors_open(module, &dev), 0);
    // Handle 2 exists but is scripted to fail, which gives -EIO; handle 7 is not in the script,
    // which gives -EINVAL.
    EXPECT_EQ(dev->activate(dev, 2, 1), -EIO);
    EXPECT_EQ(dev->activate(dev, 7, 1), -EINVAL);
    sensors_poll_device_t* second = nullptr;
    // Only one opener is admitted at a time, so the first device must be closed before the last
    // open below can get past -EBUSY.
    EXPECT_EQ(sensors_open(module, &second), -EBUSY);
    EXPECT_EQ(sensors_close(dev), 0);

    // The new script takes effect at the next open, without loading the module again.
    root.Write("/.sim/hw/sensors.script", "fail open\n");
    EXPECT_EQ(sensors_open(module, &dev), -EIO);
}

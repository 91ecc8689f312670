// Simulated sensors module. Its sensors report scripted values only while activated, both as
// sensors events from poll and, where the script names an input device, as that driver's raw
// input events.
//
// ROOT/.sim/hw/sensors.script (read when the poll device opens):
//   sensor HANDLE TYPE NAME...   a sensor of the list, in script order; TYPE is accelerometer,
//                                light or proximity
//   input HANDLE PATH            also hand its events to the readers of the input device PATH
//                                as struct input_event records: EV_ABS ABS_X/ABS_Y/ABS_Z
//                                (accelerometer), ABS_MISC (light) or ABS_DISTANCE (proximity),
//                                then EV_SYN SYN_REPORT. A simulated device has one queue per
//                                opener, the FIFOs ROOT/.sim/PATH/q.*, and each gets the events;
//                                any other PATH is written under the root as it stands
//   event HANDLE AFTER_MS V [V V] one report, AFTER_MS after the sensor's previous report (or its
//                                activation); three values for the accelerometer, one otherwise
//   repeat HANDLE                after the last report start over with the first
//   fail open | fail activate HANDLE | fail setdelay HANDLE
//                                that operation returns -EIO
// Journal: "open", "activate HANDLE 0|1", "setDelay HANDLE NS", "close".

#include <hardware/sensors.h>

#include "hwsim.h"

#include "host_root.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/input.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <thread>

namespace {

const char kModule[] = "sensors";
const size_t kMaxSensors = 16;
const size_t kMaxEvents = 1024;  // per sensor
const size_t kMaxQueued = 256;   // events waiting for poll; the oldest go first

struct Report {
    long after_ms;
    int values[3];
};

struct SimSensor {
    std::string name;
    int type = 0;
    int handle = 0;
    std::string input;  // device path, "" for none
    std::vector<Report> reports;
    bool repeat = false;
    bool fail_activate = false;
    bool fail_setdelay = false;
    bool active = false;
    unsigned generation = 0;  // one per activation; older work is stale
    size_t next = 0;          // next report, the worker's
};

struct Device {
    sensors_poll_device_t dev;  // first, so the device pointer is the Device
    std::vector<SimSensor> sensors;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<sensors_event_t> queued;
    hwsim::EventQueue work;
    std::thread worker;
};

std::mutex g_mutex;
Device* g_open = nullptr;
std::deque<std::string> g_names;  // keeps list names alive for the program's whole run
std::vector<sensor_t> g_list;

int TypeOf(const std::string& word)
{
    return word == "accelerometer" ? SENSOR_TYPE_ACCELEROMETER
           : word == "light"       ? SENSOR_TYPE_LIGHT
           : word == "proximity"   ? SENSOR_TYPE_PROXIMITY
                                   : 0;
}

int ValueCount(int type)
{
    return type == SENSOR_TYPE_ACCELEROMETER ? 3 : 1;
}

SimSensor* Find(std::vector<SimSensor>& sensors, long handle)
{
    for (SimSensor& s : sensors)
        if (s.handle == handle)
            return &s;
    return nullptr;
}

bool ApplyLine(const hwsim::Line& line, std::vector<SimSensor>& sensors, bool* fail_open)
{
    const std::string& key = line.Key();
    long handle = 0;
    if (key == "fail" && line.Arg(0) == "open") {
        *fail_open = true;
        return true;
    }
    if (key == "sensor") {
        int type = TypeOf(line.Arg(1));
        if (!line.Int(0, 0, INT_MAX, &handle) || !type || line.ArgCount() < 3 ||
            Find(sensors, handle) || sensors.size() >= kMaxSensors)
            return false;
        SimSensor s;
        s.handle = (int)handle;
        s.type = type;
        s.name = line.Rest(2);
        sensors.push_back(s);
        return true;
    }
    SimSensor* s = line.Int(key == "fail" ? 1 : 0, 0, INT_MAX, &handle) ? Find(sensors, handle) : nullptr;
    if (!s)
        return false;
    if (key == "fail") {
        bool* flag = line.Arg(0) == "activate" ? &s->fail_activate
                     : line.Arg(0) == "setdelay" ? &s->fail_setdelay
                                                 : nullptr;
        if (flag)
            *flag = true;
        return flag != nullptr;
    }
    if (key == "input" && line.ArgCount() == 2) {
        s->input = line.Arg(1);
        return true;
    }
    if (key == "repeat") {
        s->repeat = true;
        return true;
    }
    Report r = {};
    if (key != "event" || (int)line.ArgCount() != 2 + ValueCount(s->type) ||
        !line.Int(1, 0, 24L * 3600 * 1000, &r.after_ms) || s->reports.size() >= kMaxEvents)
        return false;
    for (int i = 0; i < ValueCount(s->type); ++i) {
        long v;
        if (!line.Int(2 + i, INT_MIN, INT_MAX, &v))
            return false;
        r.values[i] = (int)v;
    }
    s->reports.push_back(r);
    return true;
}

// Without blocking: a queue nobody reads any more, or one that is full, misses the frame.
void WriteFrame(const char* path, const struct input_event* ev, int n)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, ev, n * sizeof ev[0]);
    (void)ignored;
    close(fd);
}

// The driver's side: what the sensor's own input device hands its readers.
void WriteInput(const SimSensor& s, const Report& r)
{
    static const unsigned short kAccelCodes[] = {ABS_X, ABS_Y, ABS_Z};
    struct input_event ev[4];
    memset(ev, 0, sizeof ev);
    int n = 0;
    for (int i = 0; i < ValueCount(s.type); ++i) {
        ev[n].type = EV_ABS;
        ev[n].code = s.type == SENSOR_TYPE_ACCELEROMETER ? kAccelCodes[i]
                     : s.type == SENSOR_TYPE_LIGHT       ? ABS_MISC
                                                         : ABS_DISTANCE;
        ev[n++].value = r.values[i];
    }
    ev[n++].type = EV_SYN;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    for (int i = 0; i < n; ++i) {
        ev[i].input_event_sec = now.tv_sec;
        ev[i].input_event_usec = now.tv_nsec / 1000;
    }
    std::string queues = "/.sim" + s.input;
    char path[PATH_MAX];
    DIR* dir = host_device_path(queues.c_str(), path, sizeof path) ? opendir(path) : nullptr;
    if (!dir) {
        if (host_device_path(s.input.c_str(), path, sizeof path))
            WriteFrame(path, ev, n);
        return;
    }
    while (struct dirent* e = readdir(dir)) {
        char queue[PATH_MAX];
        if (strncmp(e->d_name, "q.", 2) == 0 &&
            snprintf(queue, sizeof queue, "%s/%s", path, e->d_name) < (int)sizeof queue)
            WriteFrame(queue, ev, n);
    }
    closedir(dir);
}

sensors_event_t EventOf(const SimSensor& s, const Report& r)
{
    sensors_event_t e;
    memset(&e, 0, sizeof e);
    e.version = sizeof e;
    e.sensor = s.handle;
    e.type = s.type;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    e.timestamp = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
    for (int i = 0; i < ValueCount(s.type); ++i)
        e.data[i] = (float)r.values[i];
    return e;
}

void ScheduleNext(Device* d, SimSensor* s, unsigned generation);

// Runs on the device's worker: one report of an active sensor, then the next one scheduled.
void Emit(Device* d, SimSensor* s, unsigned generation)
{
    {
        std::lock_guard<std::mutex> lock(d->mutex);
        if (!s->active || s->generation != generation)
            return;
        if (d->queued.size() >= kMaxQueued)
            d->queued.pop_front();
        d->queued.push_back(EventOf(*s, s->reports[s->next]));
        d->ready.notify_all();
    }
    WriteInput(*s, s->reports[s->next]);
    ++s->next;
    ScheduleNext(d, s, generation);
}

void ScheduleNext(Device* d, SimSensor* s, unsigned generation)
{
    if (s->next == s->reports.size()) {
        if (!s->repeat || s->reports.empty())
            return;
        s->next = 0;
    }
    d->work.Post(s->reports[s->next].after_ms, s->handle, [d, s, generation] { Emit(d, s, generation); });
}

int Activate(sensors_poll_device_t* dev, int handle, int enabled)
{
    Device* d = reinterpret_cast<Device*>(dev);
    SimSensor* s = Find(d->sensors, handle);
    hwsim::Journal(kModule, "activate %d %d", handle, enabled ? 1 : 0);
    if (!s)
        return -EINVAL;
    if (s->fail_activate)
        return -EIO;
    // The report position belongs to the worker, so a restart goes through the queue too.
    d->work.Drop(handle);
    std::lock_guard<std::mutex> lock(d->mutex);
    s->active = enabled != 0;
    unsigned generation = ++s->generation;
    if (s->active)
        d->work.Post(0, handle, [d, s, generation] {
            s->next = 0;
            ScheduleNext(d, s, generation);
        });
    return 0;
}

int SetDelay(sensors_poll_device_t* dev, int handle, int64_t period_ns)
{
    Device* d = reinterpret_cast<Device*>(dev);
    SimSensor* s = Find(d->sensors, handle);
    hwsim::Journal(kModule, "setDelay %d %lld", handle, (long long)period_ns);
    if (!s)
        return -EINVAL;
    return s->fail_setdelay ? -EIO : 0;
}

int Poll(sensors_poll_device_t* dev, sensors_event_t* data, int count)
{
    Device* d = reinterpret_cast<Device*>(dev);
    std::unique_lock<std::mutex> lock(d->mutex);
    // Bounded so that a caller with nothing active is not stuck for good.
    d->ready.wait_for(lock, std::chrono::seconds(1), [d] { return !d->queued.empty(); });
    int n = 0;
    while (n < count && !d->queued.empty()) {
        data[n++] = d->queued.front();
        d->queued.pop_front();
    }
    return n;
}

int Close(hw_device_t* dev)
{
    Device* d = reinterpret_cast<Device*>(dev);
    d->work.Quit();
    d->worker.join();
    hwsim::Journal(kModule, "close");
    std::lock_guard<std::mutex> lock(g_mutex);
    g_open = nullptr;
    delete d;
    return 0;
}

// The list lives as long as the module: callers keep its pointer after closing the device.
void PublishList(const std::vector<SimSensor>& sensors)
{
    g_list.clear();
    for (const SimSensor& s : sensors) {
        g_names.push_back(s.name);
        sensor_t t;
        memset(&t, 0, sizeof t);
        t.name = g_names.back().c_str();
        t.vendor = "sim";
        t.version = 1;
        t.handle = s.handle;
        t.type = s.type;
        t.maxRange = s.type == SENSOR_TYPE_PROXIMITY ? 5.0f : 10000.0f;
        t.resolution = 1.0f;
        t.power = 0.1f;
        t.minDelay = 1000;
        g_list.push_back(t);
    }
}

int Open(const hw_module_t* module, const char* name, hw_device_t** device)
{
    if (!name || strcmp(name, SENSORS_HARDWARE_POLL) != 0)
        return -EINVAL;
    std::unique_ptr<Device> d(new Device);
    bool fail_open = false;
    for (const hwsim::Line& line : hwsim::LoadScript(kModule))
        if (!ApplyLine(line, d->sensors, &fail_open))
            hwsim::JournalBadLine(kModule, line);
    hwsim::Journal(kModule, fail_open ? "open failed" : "open");
    if (fail_open)
        return -EIO;
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_open)
        return -EBUSY;
    memset(&d->dev, 0, sizeof d->dev);
    d->dev.common.tag = HARDWARE_DEVICE_TAG;
    d->dev.common.version = SENSORS_DEVICE_API_VERSION_1_0;
    d->dev.common.module = const_cast<hw_module_t*>(module);
    d->dev.common.close = Close;
    d->dev.activate = Activate;
    d->dev.setDelay = SetDelay;
    d->dev.poll = Poll;
    PublishList(d->sensors);
    Device* raw = d.release();
    raw->worker = std::thread([raw] { raw->work.Run(); });
    g_open = raw;
    *device = &raw->dev.common;
    return 0;
}

int GetSensorsList(sensors_module_t*, sensor_t const** list)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    *list = g_list.data();
    return (int)g_list.size();
}

hw_module_methods_t g_methods = {Open};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) sensors_module_t HAL_MODULE_INFO_SYM = {
    {HARDWARE_MODULE_TAG, SENSORS_MODULE_API_VERSION_0_1, HARDWARE_HAL_API_VERSION,
     SENSORS_HARDWARE_MODULE_ID, "Simulated sensors", "host", &g_methods, nullptr, {}},
    GetSensorsList,
};
}

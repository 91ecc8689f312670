// Simulated GPS module. init has the caller create the engine's two threads through
// create_thread_cb: the engine thread, which makes the satellite reports, and the NMEA thread,
// which sends one sentence a second while the engine runs. Each notes in the journal that it
// runs, so a caller that starts the wrong routine shows.
//
// ROOT/.sim/hw/gps.script (read by init):
//   fail init | fail start       that call returns -1
//   sv AFTER_MS COUNT [SNR...]   a satellite report AFTER_MS after the previous one (or the
//                                start): COUNT satellites in view as the engine reports it (a
//                                faulty engine may say more than the list's 32), with the SNRs
//                                given (decimal, 34.9), 0 for the rest
//   repeat                       after the last report start over with the first
// Reports come only between start and stop, each inside the wake-lock callbacks.
// Journal: "init", "engine thread runs", "nmea thread runs", "start", "stop", "sv COUNT",
// "cleanup".

#include <hardware/gps.h>

#include "hwsim.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <algorithm>

namespace {

const char kModule[] = "gps";
const size_t kMaxReports = 1024;
const long kMaxDelay = 3600L * 1000;

struct Report {
    long after_ms;
    int count;
    std::vector<float> snrs;
};

struct Script {
    bool fail_init = false;
    bool fail_start = false;
    std::vector<Report> reports;
    bool repeat = false;
};

struct Engine {
    Script script;
    GpsCallbacks callbacks;
    hwsim::EventQueue queue;
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    unsigned generation = 0;  // one per start; older reports are stale
    size_t next = 0;          // the engine thread's
    bool quit = false;
    int threads = 0;          // running
};

std::mutex g_mutex;  // serialises the interface's calls
Engine* g_engine = nullptr;

bool ParseSv(const hwsim::Line& line, Report* r)
{
    long count;
    if (!line.Int(0, 0, kMaxDelay, &r->after_ms) || !line.Int(1, 0, 1000, &count))
        return false;
    r->count = (int)count;
    for (size_t i = 2; i < line.ArgCount(); ++i) {
        char* end = nullptr;
        float snr = strtof(line.Arg(i).c_str(), &end);
        if (*end || snr < 0 || snr > 100 || r->snrs.size() >= GPS_MAX_SVS)
            return false;
        r->snrs.push_back(snr);
    }
    return true;
}

bool ParseLine(const hwsim::Line& line, Script* s)
{
    const std::string& key = line.Key();
    if (key == "fail" && line.ArgCount() == 1 && (line.Arg(0) == "init" || line.Arg(0) == "start")) {
        (line.Arg(0) == "init" ? s->fail_init : s->fail_start) = true;
        return true;
    }
    if (key == "repeat" && line.ArgCount() == 0) {
        s->repeat = true;
        return true;
    }
    Report r;
    if (key != "sv" || s->reports.size() >= kMaxReports || !ParseSv(line, &r))
        return false;
    s->reports.push_back(r);
    return true;
}

void SendReport(Engine* e, const Report& r)
{
    GpsSvStatus status;
    memset(&status, 0, sizeof status);
    status.size = sizeof status;
    status.num_svs = r.count;
    for (int i = 0; i < std::min(r.count, GPS_MAX_SVS); ++i) {
        GpsSvInfo& sv = status.sv_list[i];
        sv.size = sizeof sv;
        sv.prn = i + 1;
        sv.snr = (size_t)i < r.snrs.size() ? r.snrs[i] : 0.0f;
        sv.elevation = 45.0f;
        sv.azimuth = 10.0f * i;
    }
    hwsim::Journal(kModule, "sv %d", r.count);
    if (e->callbacks.acquire_wakelock_cb)
        e->callbacks.acquire_wakelock_cb();
    if (e->callbacks.sv_status_cb)
        e->callbacks.sv_status_cb(&status);
    if (e->callbacks.release_wakelock_cb)
        e->callbacks.release_wakelock_cb();
}

void ScheduleNext(Engine* e, unsigned generation);

// On the engine thread.
void Emit(Engine* e, unsigned generation)
{
    {
        std::lock_guard<std::mutex> lock(e->mutex);
        if (!e->started || e->generation != generation)
            return;
    }
    SendReport(e, e->script.reports[e->next++]);
    ScheduleNext(e, generation);
}

void ScheduleNext(Engine* e, unsigned generation)
{
    const std::vector<Report>& reports = e->script.reports;
    if (e->next == reports.size()) {
        if (!e->script.repeat || reports.empty())
            return;
        e->next = 0;
    }
    e->queue.Post(reports[e->next].after_ms, 0, [e, generation] { Emit(e, generation); });
}

void SendStatus(Engine* e, GpsStatusValue value)
{
    GpsStatus status = {sizeof(GpsStatus), value};
    if (e->callbacks.status_cb)
        e->callbacks.status_cb(&status);
}

void ThreadEnds(Engine* e)
{
    std::lock_guard<std::mutex> lock(e->mutex);
    --e->threads;
    e->changed.notify_all();
}

void EngineMain(void* arg)
{
    Engine* e = static_cast<Engine*>(arg);
    hwsim::Journal(kModule, "engine thread runs");
    e->queue.Run();
    ThreadEnds(e);
}

void NmeaMain(void* arg)
{
    Engine* e = static_cast<Engine*>(arg);
    hwsim::Journal(kModule, "nmea thread runs");
    static const char kSentence[] = "$GPGGA,000000.00,,,,,0,00,99.99,,,,,,*60\r\n";
    std::unique_lock<std::mutex> lock(e->mutex);
    while (!e->quit) {
        if (e->started && e->callbacks.nmea_cb) {
            lock.unlock();
            e->callbacks.nmea_cb((GpsUtcTime)time(nullptr) * 1000, kSentence, (int)strlen(kSentence));
            lock.lock();
        }
        e->changed.wait_for(lock, std::chrono::seconds(1));
    }
    lock.unlock();
    ThreadEnds(e);
}

int Init(GpsCallbacks* callbacks)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_engine)
        return 0;
    Script script;
    for (const hwsim::Line& line : hwsim::LoadScript(kModule))
        if (!ParseLine(line, &script))
            hwsim::JournalBadLine(kModule, line);
    bool ok = !script.fail_init && callbacks && callbacks->size >= sizeof(size_t);
    Engine* e = ok ? new Engine : nullptr;
    if (e) {
        memset(&e->callbacks, 0, sizeof e->callbacks);
        memcpy(&e->callbacks, callbacks, std::min(callbacks->size, sizeof e->callbacks));
        ok = e->callbacks.create_thread_cb != nullptr;
    }
    hwsim::Journal(kModule, ok ? "init" : "init failed");
    if (!ok) {
        delete e;
        return -1;
    }
    e->script = script;
    e->threads = 2;
    e->callbacks.create_thread_cb("gps_engine", EngineMain, e);
    e->callbacks.create_thread_cb("gps_nmea", NmeaMain, e);
    g_engine = e;
    return 0;
}

int Start(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Engine* e = g_engine;
    if (!e || e->script.fail_start) {
        hwsim::Journal(kModule, "start failed");
        return -1;
    }
    hwsim::Journal(kModule, "start");
    std::lock_guard<std::mutex> engine_lock(e->mutex);
    if (e->started)
        return 0;
    e->started = true;
    unsigned generation = ++e->generation;
    e->queue.Post(0, 0, [e, generation] {
        SendStatus(e, GPS_STATUS_SESSION_BEGIN);
        e->next = 0;
        ScheduleNext(e, generation);
    });
    e->changed.notify_all();
    return 0;
}

int Stop(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Engine* e = g_engine;
    if (!e)
        return -1;
    hwsim::Journal(kModule, "stop");
    std::lock_guard<std::mutex> engine_lock(e->mutex);
    if (!e->started)
        return 0;
    e->started = false;
    e->queue.Drop(0);
    e->queue.Post(0, 0, [e] { SendStatus(e, GPS_STATUS_SESSION_END); });
    return 0;
}

// Waits a bounded time for the threads: they are the caller's, detached, and may be late.
void Cleanup(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Engine* e = g_engine;
    hwsim::Journal(kModule, "cleanup");
    if (!e)
        return;
    g_engine = nullptr;
    e->queue.Quit();
    std::unique_lock<std::mutex> engine_lock(e->mutex);
    e->quit = true;
    e->started = false;
    e->changed.notify_all();
    if (e->changed.wait_for(engine_lock, std::chrono::seconds(3), [e] { return e->threads == 0; })) {
        engine_lock.unlock();
        delete e;
    }
}

int InjectTime(GpsUtcTime, int64_t, int)
{
    return 0;
}

int InjectLocation(double, double, float)
{
    return 0;
}

void DeleteAidingData(GpsAidingData)
{
}

int SetPositionMode(GpsPositionMode, GpsPositionRecurrence, uint32_t, uint32_t, uint32_t)
{
    return 0;
}

const void* GetExtension(const char*)
{
    return nullptr;
}

const GpsInterface g_interface = {
    sizeof(GpsInterface), Init, Start, Stop, Cleanup, InjectTime, InjectLocation, DeleteAidingData,
    SetPositionMode, GetExtension,
};

const GpsInterface* GetInterface(gps_device_t*)
{
    return &g_interface;
}

int Open(const hw_module_t* module, const char* name, hw_device_t** device)
{
    if (!name || strcmp(name, GPS_HARDWARE_MODULE_ID) != 0)
        return -EINVAL;
    gps_device_t* dev = hwsim::NewDevice<gps_device_t>(module, 0);
    dev->get_gps_interface = GetInterface;
    *device = &dev->common;
    return 0;
}

hw_module_methods_t g_methods = {Open};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) hw_module_t HAL_MODULE_INFO_SYM = {
    HARDWARE_MODULE_TAG, 1, HARDWARE_HAL_API_VERSION, GPS_HARDWARE_MODULE_ID, "Simulated GPS engine",
    "host", &g_methods, nullptr, {}};
}

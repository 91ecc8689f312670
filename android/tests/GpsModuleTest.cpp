/*
 * Runs the simulated GPS module through its C interface and records what it calls back with. The
 * fixture opens the device and hands over a callback table whose functions store into one Seen
 * object, reached through a global pointer. Scripts written under the device root before init or
 * start decide which satellite reports or failures occur. Since reports can arrive on threads the
 * module asked for, tests wait on conditions and take the mutex before reading the recorded lists.
 */
#include <hardware/gps.h>
#include <hardware/hardware.h>

#include <android_host/hwsim_install.h>
#include <android_host/temp_device_root.h>

#include "hwsim_test_util.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using android_host::TempDeviceRoot;
using hwsim_test::JournalLines;

namespace {

// The mutex guards the four vectors. The counters and the flag are atomic, so callbacks can update
// them without taking it.
struct Seen {
    std::mutex mutex;
    std::vector<std::vector<float>> reports;  // SNRs of the satellites listed
    std::vector<int> counts;                  // num_svs as reported
    std::vector<GpsStatusValue> statuses;
    std::vector<std::string> thread_names;
    std::atomic<int> locks_held{0};
    std::atomic<int> locks_taken{0};
    std::atomic<bool> sizes_right{true};
};

// The callbacks have no user argument, so this is how they find the running test's record. It must
// be set before init and stay set until cleanup has returned.
Seen* g_seen;

// Reads no more than GPS_MAX_SVS entries but records the count as given: a claim of 40 leaves 32
// SNRs in reports and 40 in counts.
void OnSvStatus(GpsSvStatus* status)
{
    if (status->size != sizeof(GpsSvStatus))
        g_seen->sizes_right = false;
    std::vector<float> snrs;
    for (int i = 0; i < std::min(status->num_svs, GPS_MAX_SVS); ++i) {
        if (status->sv_list[i].size != sizeof(GpsSvInfo))
            g_seen->sizes_right = false;
        snrs.push_back(status->sv_list[i].snr);
    }
    if (g_seen->locks_held != 1)
        g_seen->sizes_right = false;  // reports come inside the wake lock
    std::lock_guard<std::mutex> lock(g_seen->mutex);
    g_seen->reports.push_back(snrs);
    g_seen->counts.push_back(status->num_svs);
}

void OnStatus(GpsStatus* status)
{
    std::lock_guard<std::mutex> lock(g_seen->mutex);
    g_seen->statuses.push_back(status->status);
}

void Acquire()
{
    ++g_seen->locks_held;
    ++g_seen->locks_taken;
}

void Release()
{
    --g_seen->locks_held;
}

// Carries a callback of type void(void*) through pthread_create, which wants a function returning
// void*. It lives on the heap because CreateThread may return before the new thread reads it;
// RunThread deletes it.
struct ThreadStart {
    void (*start)(void*);
    void* arg;
};

void* RunThread(void* p)
{
    ThreadStart* t = static_cast<ThreadStart*>(p);
    t->start(t->arg);
    delete t;
    return nullptr;
}

pthread_t CreateThread(const char* name, void (*start)(void*), void* arg)
{
    pthread_t thread;
    pthread_create(&thread, nullptr, RunThread, new ThreadStart{start, arg});
    // Naming comes before detaching: once detached, a thread that has already ended may leave its
    // handle invalid.
    pthread_setname_np(thread, name);
    pthread_detach(thread);
    std::lock_guard<std::mutex> lock(g_seen->mutex);
    g_seen->thread_names.push_back(name);
    return thread;
}

class GpsModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen = &seen;
        device = (gps_device_t*)hwsim_test::OpenModuleDevice(root, GPS_HARDWARE_MODULE_ID);
        ASSERT_NE(device, nullptr);
        gps = device->get_gps_interface(device);
        ASSERT_NE(gps, nullptr);
        EXPECT_EQ(gps->size, sizeof(GpsInterface));
    }

    void TearDown() override
    {
        // Cleanup runs while g_seen still points at the record, so a callback made during shutdown
        // has somewhere to write.
        gps->cleanup();
        device->common.close(&device->common);
        g_seen = nullptr;
    }

    // Takes the mutex itself, so it must not be called with the mutex held: std::mutex is not
    // recursive.
    size_t Reports()
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return seen.reports.size();
    }

    TempDeviceRoot root;
    Seen seen;
    gps_device_t* device = nullptr;
    const GpsInterface* gps = nullptr;
    // Filled by position, so the order must match the struct. The null entries are callbacks these
    // tests do not supply.
    GpsCallbacks callbacks = {sizeof(GpsCallbacks), nullptr, OnStatus, OnSvStatus, nullptr, nullptr,
                              Acquire, Release, CreateThread, nullptr};
};

}  // namespace

TEST(GpsLayoutTest, TablesHoldTheirSizeAndSlots)
{
    // One size field and nine pointers, 8 + 72 = 80 bytes on a 64-bit host. A slot added or
    // dropped would shift the later callbacks for modules built against the other layout.
    EXPECT_EQ(sizeof(GpsCallbacks), sizeof(size_t) + 9 * sizeof(void*));
    EXPECT_EQ(sizeof(GpsSvInfo), sizeof(size_t) + 4 * 4);
}

TEST_F(GpsModuleTest, ReportsSatellitesOnlyWhileStarted)
{
    // Two reports, with 2 and then 5 satellites, played in a loop. The third report must therefore
    // equal the first.
    root.Write("/.sim/hw/gps.script", "sv 10 2 20 30\nsv 10 5 34.9 35 10 10 10\nrepeat\n");
    ASSERT_EQ(gps->init(&callbacks), 0);
    ASSERT_TRUE(hwsim_test::WaitFor([&] {
        auto journal = JournalLines(root, "gps");
        return hwsim_test::Contains(journal, "engine thread runs") && hwsim_test::Contains(journal, "nmea thread runs");
    }));
    EXPECT_EQ(seen.thread_names, (std::vector<std::string>{"gps_engine", "gps_nmea"}));
    // Gives an engine that wrongly reports before start time to be caught.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Reports(), 0u);

    ASSERT_EQ(gps->start(), 0);
    ASSERT_TRUE(hwsim_test::WaitFor([&] { return Reports() >= 3; }));
    ASSERT_EQ(gps->stop(), 0);
    // Waits for the second status, the session end, before counting, so that a report made while
    // stopping is not mistaken for one made afterwards.
    ASSERT_TRUE(hwsim_test::WaitFor([&] {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return seen.statuses.size() == 2;
    }));
    size_t stopped_at = Reports();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(Reports(), stopped_at);

    // Locked only now because the Reports() calls above take the same mutex.
    std::lock_guard<std::mutex> lock(seen.mutex);
    EXPECT_EQ(seen.statuses, (std::vector<GpsStatusValue>{GPS_STATUS_SESSION_BEGIN, GPS_STATUS_SESSION_END}));
    EXPECT_EQ(seen.reports[0], (std::vector<float>{20, 30}));
    EXPECT_EQ(seen.reports[1], (std::vector<float>{34.9f, 35, 10, 10, 10}));
    EXPECT_EQ(seen.reports[2], seen.reports[0]);
    EXPECT_TRUE(seen.sizes_right);
    EXPECT_EQ(seen.locks_held, 0);
    EXPECT_GE(seen.locks_taken, 3);
}

// A faulty engine may claim more satellites than its list holds; the list stays at 32.
TEST_F(GpsModuleTest, ACountPastTheListIsReportedAsTheEngineSaysIt)
{
    root.Write("/.sim/hw/gps.script", "sv 0 40 35 36\n");
    ASSERT_EQ(gps->init(&callbacks), 0);
    ASSERT_EQ(gps->start(), 0);
    ASSERT_TRUE(hwsim_test::WaitFor([&] { return Reports() == 1; }));
    std::lock_guard<std::mutex> lock(seen.mutex);
    EXPECT_EQ(seen.counts[0], 40);
    // The script names two SNRs for 40 claimed satellites, so entries from index 2 on are expected
    // to be zero.
    ASSERT_EQ(seen.reports[0].size(), (size_t)GPS_MAX_SVS);
    EXPECT_EQ(seen.reports[0][1], 36.0f);
    EXPECT_EQ(seen.reports[0][2], 0.0f);
}

TEST_F(GpsModuleTest, ScriptedFailures)
{
    root.Write("/.sim/hw/gps.script", "fail init\n");
    EXPECT_EQ(gps->init(&callbacks), -1);
    // A failed init leaves nothing to start, so start fails too.
    EXPECT_EQ(gps->start(), -1);

    root.Write("/.sim/hw/gps.script", "fail start\n");
    // Works on a copy, leaving the fixture's table whole for the init that must succeed next.
    // Without a thread creator, init is refused before the scripted start failure comes into play.
    GpsCallbacks no_threads = callbacks;
    no_threads.create_thread_cb = nullptr;
    EXPECT_EQ(gps->init(&no_threads), -1);
    ASSERT_EQ(gps->init(&callbacks), 0);
    EXPECT_EQ(gps->start(), -1);
}

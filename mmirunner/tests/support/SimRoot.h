#ifndef MMIRUNNER_TESTS_SUPPORT_SIMROOT_H
#define MMIRUNNER_TESTS_SUPPORT_SIMROOT_H

// A simulated device root in a fresh temporary directory, made the program's device root for
// the lifetime of the object.

#include "platform/devroot.h"
#include "screen/graphics.h"
#include "sim.h"
#include "screen/ui.h"

#include <android_host/temp_device_root.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

class SimRoot {
public:
    SimRoot() { devroot_set(Root()); }
    ~SimRoot() { devroot_set(""); }
    SimRoot(const SimRoot&) = delete;
    SimRoot& operator=(const SimRoot&) = delete;

    const char* Root() const { return m_root.Root().c_str(); }
    std::string Path(const std::string& rel) const { return m_root.Path(rel); }

    // The page at y offset yoffset (-1: on display) as RGB triplets.
    std::vector<uint8_t> Screen(int yoffset = -1) const
    {
        uint8_t* rgb = nullptr;
        int w = 0, h = 0;
        if (sim_read_screen(Root(), yoffset, &rgb, &w, &h) < 0)
            return {};
        std::vector<uint8_t> out(rgb, rgb + (size_t)w * h * 3);
        free(rgb);
        return out;
    }

private:
    android_host::TempDeviceRoot m_root;
};

// Every key waiting in the queue, oldest first; the queue is left empty.
inline std::vector<int> DrainKeys()
{
    std::vector<int> keys;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    for (int k; (k = ui_wait_key(&now)) != UI_KEY_TIMEOUT;)
        keys.push_back(k);
    return keys;
}

// Pushes keys into the key queue once somebody waits for one, as the input thread would.
class ScriptedKeys {
public:
    // first runs when the first wait has begun, before any key is pushed.
    explicit ScriptedKeys(std::vector<int> keys, std::function<void()> first = nullptr)
        : m_thread([keys, first] {
              while (ui_key_waiters() == 0)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              if (first)
                  first();
              for (int k : keys)
                  ui_queue_key(k);
          })
    {
    }
    ~ScriptedKeys() { m_thread.join(); }

private:
    std::thread m_thread;
};

// A screen of the given size on a fresh simulated root, with the UI geometry set up.
class ScreenTest : public ::testing::Test {
protected:
    void MakeScreen(int w, int h, int bpp)
    {
        ASSERT_EQ(sim_new_root(m_sim.Root(), w, h, bpp), 0);
        ASSERT_EQ(screen_init(), 0);
        ui_layout_init();
    }
    void TearDown() override
    {
        screen_exit();
        ui_flush_keys();
    }
    SimRoot m_sim;
};

#endif

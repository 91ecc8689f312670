#ifndef MMIRUNNER_TESTS_SUPPORT_DEVICEROOT_H
#define MMIRUNNER_TESTS_SUPPORT_DEVICEROOT_H

// A simulated phone for the device tests: one root for the program's device seam and for the
// platform stand-ins (hardware modules, properties), the log of every thread, and the verdict
// store reset.

#include "../../../android/tests/hwsim_test_util.h"

#include "core/config.h"
#include "platform/devroot.h"
#include "core/result_store.h"
#include "support/ThreadLog.h"
#include "sim.h"
#include "screen/ui.h"

#include <android_host/temp_device_root.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

class DeviceRootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        devroot_set(m_root.Root().c_str());
        pcba_phone = 0;
        for (int id = 0; id < RESULT_RECORD_COUNT; ++id)
            get_result_record(id)->result = RESULT_UNTESTED;
        for (auto& name : sensor_name)
            name[0] = '\0';
        for (auto& slot : case_config)
            slot.enabled = 0;
        ui_flush_keys();
    }
    void TearDown() override
    {
        ui_flush_keys();
        ui_pass_blocked = 0;
        devroot_set("");
    }
    int Stored(int id) { return get_result_record(id)->result; }
    // An event device "/dev/input/NODE" with that device name.
    void AddInput(const char* node, const char* name)
    {
        ASSERT_EQ(sim_add_input(m_root.Root().c_str(), node, name, "sensor", 'b', 0, 0), 0);
    }
    std::vector<std::string> Journal(const char* module)
    {
        return hwsim_test::JournalLines(m_root, module);
    }

    android_host::TempDeviceRoot m_root;
    ThreadLog m_log;
};

#endif

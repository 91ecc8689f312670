#ifndef ANDROID_TESTS_HWSIM_TEST_UTIL_H
#define ANDROID_TESTS_HWSIM_TEST_UTIL_H

// Helpers of the simulated hardware's tests: the module journals and waiting for them.

#include <hardware/hardware.h>

#include <android_host/hwsim_install.h>
#include <android_host/temp_device_root.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace hwsim_test {

inline std::vector<std::string> JournalLines(const android_host::TempDeviceRoot& root, const char* module)
{
    std::string text = root.Read(std::string("/.sim/hw/") + module + ".log");
    std::vector<std::string> lines;
    if (text == "<missing>")
        return lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Polls until done() holds or the time is up; whether it holds. The default bound is generous: a
// loaded machine may run the awaited thread late, and a condition that holds ends the wait at once.
inline bool WaitFor(const std::function<bool()>& done, int ms = 30000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

inline bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

// Installs our module id as "<id>.default.so", loads it and opens its device of the same name;
// NULL when a step fails.
inline hw_device_t* OpenModuleDevice(const android_host::TempDeviceRoot& root, const char* id)
{
    const hw_module_t* module = nullptr;
    hw_device_t* dev = nullptr;
    std::string file = std::string(id) + ".default.so";
    if (hwsim_install(root.Root().c_str(), id, file.c_str()) != 0 || hw_get_module(id, &module) != 0 ||
        module->methods->open(module, id, &dev) != 0)
        return nullptr;
    return dev;
}

}  // namespace hwsim_test

#endif

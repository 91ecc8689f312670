#ifndef MMIRUNNER_TESTS_SUPPORT_RADIOFIXTURE_H
#define MMIRUNNER_TESTS_SUPPORT_RADIOFIXTURE_H

// A phone root with a screen and the simulated radios: the hardware stand-ins find it through
// MMI_DEVICE_ROOT, the program through its device root. Log lines of every thread are kept.

#include "core/result_store.h"  // before ui.h, whose verdict macros share its names

#include "support/SimRoot.h"

#include <android_host/hwsim_install.h>
#include <android_host/log_capture.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

class RadioTest : public ScreenTest {
protected:
    void SetUp() override
    {
        setenv("MMI_DEVICE_ROOT", m_sim.Root(), 1);
        MakeScreen(720, 1280, 32);
        android_log_set_sink(&RadioTest::Sink, this);
        pcba_phone = 0;
    }
    void TearDown() override
    {
        android_log_set_sink(nullptr, nullptr);
        ScreenTest::TearDown();
        unsetenv("MMI_DEVICE_ROOT");
    }

    void Install(const char* module)
    {
        std::string file = std::string(module) + ".default.so";
        ASSERT_EQ(hwsim_install(m_sim.Root(), module, file.c_str()), 0);
    }
    // The script of module ("bluetooth", "wifi", "gps").
    void Script(const char* module, const std::string& text)
    {
        mkdir(m_sim.Path("/.sim").c_str(), 0777);
        mkdir(m_sim.Path("/.sim/hw").c_str(), 0777);
        std::ofstream(m_sim.Path(std::string("/.sim/hw/") + module + ".script")) << text;
    }
    std::vector<std::string> Journal(const char* module) const
    {
        std::ifstream in(m_sim.Path(std::string("/.sim/hw/") + module + ".log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    static int Count(const std::vector<std::string>& lines, const std::string& line)
    {
        int n = 0;
        for (const std::string& l : lines)
            n += l == line;
        return n;
    }
    // Index of the first line equal to line, or -1.
    static int Find(const std::vector<std::string>& lines, const std::string& line)
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == line)
                return (int)i;
        return -1;
    }
    std::vector<std::string> Logs()
    {
        std::lock_guard<std::mutex> lock(m_log_mutex);
        return m_logs;
    }
    // Log lines beginning with prefix.
    std::vector<std::string> LogsStarting(const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& l : Logs())
            if (l.compare(0, prefix.size(), prefix) == 0)
                out.push_back(l);
        return out;
    }
    static int Stored(int id)
    {
        const result_record* r = get_result_record(id);
        return r ? r->result : -1;
    }
    static void ClearStored(int id)
    {
        result_record* r = get_result_record(id);
        if (r)
            r->result = RESULT_UNTESTED;
    }

private:
    static void Sink(void* self, int, const char*, const char* text)
    {
        RadioTest* t = static_cast<RadioTest*>(self);
        std::lock_guard<std::mutex> lock(t->m_log_mutex);
        t->m_logs.push_back(text ? text : "");
    }
    std::mutex m_log_mutex;
    std::vector<std::string> m_logs;
};

#endif

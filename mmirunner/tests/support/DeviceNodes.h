#ifndef MMIRUNNER_TESTS_SUPPORT_DEVICENODES_H
#define MMIRUNNER_TESTS_SUPPORT_DEVICENODES_H

// A healthy simulated phone on a screen, for the device tests: its nodes are changed per case,
// the writes a test made are read back from the journal, and shown rows are compared with what
// the expected text looks like.

#include "support/SimRoot.h"

#include "nodes.h"
#include "core/result_store.h"
#include "device_tests/handlers.h"

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

class DeviceTest : public ScreenTest {
protected:
    void SetUp() override
    {
        MakeScreen(720, 1280, 32);
        ASSERT_EQ(sim_install_nodes(m_sim.Root()), 0);
        ui_pass_blocked = 0;
        ui_auto_test = 0;
        pcba_phone = 0;
        for (int id = 0; id < RESULT_RECORD_COUNT; ++id)
            get_result_record(id)->result = RESULT_UNTESTED;
    }
    void TearDown() override
    {
        ui_pass_blocked = 0;
        ScreenTest::TearDown();
    }

    const char* Root() const { return m_sim.Root(); }
    void Set(const char* path, const std::string& value)
    {
        ASSERT_EQ(sim_node_set(Root(), path, value.data(), (long)value.size()), 0) << path;
    }
    void Script(const char* path, std::initializer_list<const char*> values)
    {
        std::vector<const char*> v(values);
        ASSERT_EQ(sim_node_script(Root(), path, v.data(), (int)v.size()), 0) << path;
    }
    void Describe(const char* path, const char* desc)
    {
        ASSERT_EQ(sim_node_describe(Root(), path, desc), 0) << path;
    }
    void Remove(const char* path) { std::remove(m_sim.Path(path).c_str()); }

    // The values written to a node, escaped as the journal keeps them.
    std::vector<std::string> Writes(const char* path) const
    {
        std::vector<char> out(1 << 16);
        int n = sim_node_writes(Root(), path, out.data(), out.size());
        std::vector<std::string> values;
        if (n < 0)
            return {"<unreadable>"};
        std::istringstream in(out.data());
        for (std::string line; std::getline(in, line);)
            values.push_back(line);
        return values;
    }
    // Every write of the run, "PATH VALUE", oldest first.
    std::vector<std::string> Journal() const
    {
        std::ifstream in(m_sim.Path("/.sim/sysfs.journal"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    std::string FileText(const char* rel) const
    {
        std::ifstream in(m_sim.Path(rel));
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    int Stored(int id) const { return get_result_record(id)->result; }

    // Whether text row `row` on display looks as `text` drawn there in colour `color` does.
    // Redraws the row in the drawing buffer, so call it once the test on screen has ended.
    bool RowShows(int row, int color, const char* text, int column = 0)
    {
        std::vector<uint8_t> before = m_sim.Screen();
        ui_clear_rows(row, 1);
        ui_set_color(color);
        ui_show_string(row, column, text);
        screen_flip();
        std::vector<uint8_t> after = m_sim.Screen();
        if (before.empty() || before.size() != after.size())
            return false;
        size_t line = (size_t)screen_width() * 3;
        // Inside the band; its edge lines can hold the neighbours' glyph ends.
        size_t top = (size_t)(UI_ROW_HEIGHT + 35 * (row - 2) + 1), bottom = top + 33;
        return std::equal(before.begin() + top * line, before.begin() + bottom * line,
                          after.begin() + top * line);
    }
};

#endif

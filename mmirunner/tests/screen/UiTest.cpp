/*
 * Checks the layer between input and screen: which key ends a test screen and with what result,
 * how the key queue fills and times out, how events and worker verdicts turn into keys, and where
 * text, colours and lines land. Key tests queue codes or events and drain the queue. Drawing tests
 * draw, flip and then read the simulated screen back, since the flip is what brings the drawing
 * into view. Several switches and the trackball sum are global, so they are reset between cases.
 */
#include "support/SimRoot.h"

#include <linux/input.h>
#include <set>
#include <string>
#include <utility>

namespace {

class UiTest : public ScreenTest {
protected:
    void TearDown() override
    {
        ui_auto_test = 0;
        ui_pass_blocked = 0;
        ui_virtual_keys_off = 0;
        ui_calibration_view = 0;
        ScreenTest::TearDown();
    }
    // Only the returned count of screen flips is used. The array is there because the call takes
    // one.
    int PanCount()
    {
        unsigned offsets[1];
        return sim_pans(m_sim.Root(), offsets, 0);
    }
    // Returns red, green and blue. The position is not checked, so it must lie on the screen.
    std::vector<int> Pixel(int x, int y)
    {
        std::vector<uint8_t> s = m_sim.Screen();
        size_t at = ((size_t)y * screen_width() + x) * 3;
        return {s[at], s[at + 1], s[at + 2]};
    }
    // Looks at the red byte alone, so pure blue or green counts as dark. It suits light text on a
    // black background.
    std::set<std::pair<int, int>> Lit()
    {
        std::vector<uint8_t> s = m_sim.Screen();
        std::set<std::pair<int, int>> lit;
        for (int y = 0; y < screen_height(); ++y)
            for (int x = 0; x < screen_width(); ++x)
                if (s[((size_t)y * screen_width() + x) * 3])
                    lit.insert({x, y});
        return lit;
    }
};

// In each row the last key decides the result and the keys before it must be ignored. With no
// middle label, {107, 115, 116} passes over the button and volume up, and power then gives 2.
TEST_F(UiTest, HandleButtonTable)
{
    MakeScreen(720, 1280, 32);
    const char *L = "通过", *M = "下一页", *R = "失败";
    struct {
        const char* what;
        const char *left, *middle, *right;
        int autoRun, passBlocked, vkeysOff, calibration;
        std::vector<int> keys;
        int result;
    } const table[] = {
        {"no labels: volume up and virtual keys do nothing", nullptr, nullptr, nullptr, 0, 0, 0, 0,
         {115, 105, 106, 107, 114}, 1},
        {"no labels: power", nullptr, nullptr, nullptr, 0, 0, 0, 0, {116}, 2},
        {"no labels: back", nullptr, nullptr, nullptr, 0, 0, 0, 0, {158}, 0},
        {"pass button", L, nullptr, R, 0, 0, 0, 0, {105}, 1},
        {"fail button", L, nullptr, R, 0, 0, 0, 0, {106}, 2},
        {"no middle label", L, nullptr, R, 0, 0, 0, 0, {107, 115, 116}, 2},
        {"no left label", nullptr, M, R, 0, 0, 0, 0, {105, 107}, 4},
        {"no right label", L, M, nullptr, 0, 0, 0, 0, {106, 115}, 5},
        {"automatic run adds the middle button", L, nullptr, R, 1, 0, 0, 0, {107}, 4},
        {"automatic run without labels", nullptr, nullptr, nullptr, 1, 0, 0, 0, {107, 158}, 0},
        {"pass blocked", L, M, R, 0, 1, 0, 0, {105, 114, 106}, 2},
        {"virtual keys off", L, M, R, 0, 0, 1, 0, {105, 106, 107, 114}, 1},
        {"calibration view", L, M, R, 0, 0, 0, 1, {105, 106}, 2},
        {"keys of no meaning", L, M, R, 0, 0, 0, 0, {1, 50, 103, 108, 110, 114}, 1},
    };
    for (const auto& row : table) {
        ui_auto_test = row.autoRun;
        ui_pass_blocked = row.passBlocked;
        ui_virtual_keys_off = row.vkeysOff;
        ui_calibration_view = row.calibration;
        // Were it kept, this power key would end the call at once with result 2.
        ui_queue_key(116);  // pressed before the screen: dropped
        int pans = PanCount();
        std::vector<int> keys = row.keys;
        // Ends the call with 0 if none of the row's keys did, so a wrong table row fails instead
        // of hanging.
        keys.push_back(158);
        int result;
        {
            ScriptedKeys script(keys);
            result = ui_handle_button(row.left, row.middle, row.right);
        }
        EXPECT_EQ(result, row.result) << row.what;
        // The call itself clears the block, so it holds for one screen only.
        EXPECT_EQ(ui_pass_blocked, 0) << row.what;
        bool labels = row.left || row.middle || row.right;
        // The screen is flipped once if there is any label and not at all without one.
        EXPECT_EQ(PanCount(), pans + (labels ? 1 : 0)) << row.what;
        if (labels && row.autoRun) {
            EXPECT_EQ(Pixel(360, 1250), (std::vector<int>{0, 0, 255})) << row.what;
        }
        // The appended back key is normally still waiting and would reach the next row.
        DrainKeys();
    }
}

TEST_F(UiTest, KeyQueueHoldsAtMost256AndTimesOut)
{
    ui_flush_keys();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(ui_queue_key(1000 + i), 0);
    // A full queue refuses the new key and does not overwrite the oldest: the front is still 1000
    // afterwards.
    EXPECT_EQ(ui_queue_key(2000), -1) << "the 257th key is lost";
    std::vector<int> keys = DrainKeys();
    ASSERT_EQ(keys.size(), 256u);
    EXPECT_EQ(keys.front(), 1000);
    EXPECT_EQ(keys.back(), 1255);

    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    // The deadline is an absolute time, and its nanoseconds must stay below one second.
    // 980,000,000 + 30,000,000 becomes one more second and 10,000,000.
    deadline.tv_nsec += 30 * 1000 * 1000;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // 110 is ETIMEDOUT on Linux. It comes back through the same return value as key codes, and the
    // button table above lists 110 among the keys without meaning.
    EXPECT_EQ(ui_wait_key(&deadline), 110);
}

// Verdicts 1, 2 and 0 become 114, 116 and 158, the keys for which ui_handle_button returns those
// same numbers. Other values queue nothing.
TEST_F(UiTest, VerdictsOfWorkersBecomeKeys)
{
    ui_flush_keys();
    for (int verdict : {1, 2, 0, 3, -1, 4})
        ui_push_result(verdict);
    EXPECT_EQ(DrainKeys(), (std::vector<int>{114, 116, 158}));
}

struct Ev {
    int type, code, value;
};

// Flushes first, so the result holds only keys made by these events. The trackball sum is not part
// of the queue and survives from one call to the next.
std::vector<int> feed(const std::vector<Ev>& events)
{
    ui_flush_keys();
    for (const Ev& e : events) {
        struct input_event ev = {};
        ev.type = (unsigned short)e.type;
        ev.code = (unsigned short)e.code;
        ev.value = e.value;
        ui_input_event(&ev);
    }
    return DrainKeys();
}

// Vertical trackball motion adds up until it passes 3 either way: 2 + 2 = 4 gives 108, and -1 - 3
// = -4 gives 103. Each key sent restarts the sum, so 5, 3, 1 gives two keys: one at 5 and one at 3
// + 1 = 4.
TEST_F(UiTest, InputEventsIntoKeys)
{
    struct {
        const char* what;
        std::vector<Ev> events;
        std::vector<int> keys;
    } const table[] = {
        {"press, repeat and release", {{EV_KEY, 114, 1}, {EV_KEY, 114, 2}, {EV_KEY, 114, 0}},
         {114, 114}},
        {"virtual key from touch tracking", {{EV_KEY, 3, 2}}, {3}},
        {"codes from 768 on", {{EV_KEY, 767, 1}, {EV_KEY, 768, 1}}, {767}},
        {"trackball 4 down", {{EV_REL, REL_Y, 2}, {EV_SYN, 0, 0}, {EV_REL, REL_Y, 2}}, {108}},
        {"trackball 4 up", {{EV_REL, REL_Y, -1}, {EV_REL, REL_Y, -3}}, {103}},
        {"exactly 3 is not enough", {{EV_REL, REL_Y, 3}}, {}},
        {"sideways motion resets", {{EV_REL, REL_Y, 2}, {EV_REL, REL_X, 1}, {EV_REL, REL_Y, 2}},
         {}},
        {"a key resets", {{EV_REL, REL_Y, 3}, {EV_KEY, 30, 0}, {EV_REL, REL_Y, 3}}, {}},
        {"sum restarts after a key", {{EV_REL, REL_Y, 5}, {EV_REL, REL_Y, 3}, {EV_REL, REL_Y, 1}},
         {108, 108}},
    };
    feed({{EV_SYN, 0, 0}, {EV_KEY, 1, 0}});  // trackball sum from earlier tests
    for (const auto& row : table) {
        EXPECT_EQ(feed(row.events), row.keys) << row.what;
        // A key release queues nothing but clears the sum. Without it, the 3 left by one row would
        // add to the 2 that starts the next.
        feed({{EV_KEY, 1, 0}});
    }
}

// The return value is the row after the text, so starting at row 4 with 70 characters gives 4 + 2
// = 6. A single Chinese character lowers the limit to 30 for the whole text, which is why 31 mixed
// characters need two rows.
TEST_F(UiTest, TextIsWrappedIntoRows)
{
    MakeScreen(720, 1280, 16);  // 40 characters per line, 30 with Chinese
    std::string chinese35, chinese30;
    for (int i = 0; i < 35; ++i)
        chinese35 += "测";
    for (int i = 0; i < 30; ++i)
        chinese30 += "测";
    std::string broken = "\xE4" + std::string(300, '\x80');  // one "character" of 301 bytes
    struct {
        const char* what;
        std::string text;
        int rows;
    } const table[] = {
        {"70 ASCII characters", std::string(70, 'a'), 2},
        {"40 ASCII characters", std::string(40, 'a'), 1},
        {"35 Chinese characters", chinese35, 2},
        {"30 Chinese characters", chinese30, 1},
        {"31 characters, one of them Chinese", std::string(30, 'a') + "测", 2},
        {"pieces bounded in bytes", broken, 2},
        {"empty", "", 0},
    };
    for (const auto& row : table)
        EXPECT_EQ(ui_show_string(4, 0, row.text.c_str()), 4 + row.rows) << row.what;
}

// Each row still takes at least one character, so three characters starting at row 2 end at row 5.
// A limit of zero would use up no text at all.
TEST_F(UiTest, NarrowScreensStillAdvance)
{
    MakeScreen(100, 200, 32);  // 5 characters per line: none left for Chinese
    EXPECT_EQ(ui_show_string(2, 0, "中文字"), 5);
}

TEST_F(UiTest, TextRowsStartUnderTheTitleBar)
{
    MakeScreen(400, 400, 32);
    ui_fill_screen(0, 0, 0);
    ui_set_color(UI_COLOR_TEXT);
    ui_show_string(2, 1, "中中中");
    screen_flip();
    std::set<std::pair<int, int>> lit = Lit();
    ASSERT_FALSE(lit.empty());
    // Column 1 starts one character width, 18 pixels, from the left. The glyphs of row 2 stay
    // within y 81 to 115.
    for (const auto& p : lit) {
        EXPECT_GE(p.first, 18);
        EXPECT_GE(p.second, 81);
        EXPECT_LT(p.second, 116);
    }
}

// Text rows are 35 pixels high. Rows 3 and 4 cover y 115 to 184 across the full width, and the
// pixels just above and below stay white. The fill is colour 6 of the table below.
TEST_F(UiTest, ClearRowsCoversTextRows)
{
    MakeScreen(50, 400, 32);
    ui_fill_screen(255, 255, 255);
    ui_clear_rows(3, 2);
    screen_flip();
    EXPECT_EQ(Pixel(10, 114), (std::vector<int>{255, 255, 255}));
    EXPECT_EQ(Pixel(10, 115), (std::vector<int>{33, 16, 28}));
    EXPECT_EQ(Pixel(49, 184), (std::vector<int>{33, 16, 28}));
    EXPECT_EQ(Pixel(10, 185), (std::vector<int>{255, 255, 255}));
}

TEST_F(UiTest, ColourTable)
{
    MakeScreen(16, 16, 32);
    struct {
        int index;
        std::vector<int> rgb;
    } const table[] = {
        {0, {255, 255, 255}}, {1, {0, 0, 0}},       {2, {255, 0, 0}},     {3, {0, 0, 255}},
        {4, {0, 255, 0}},     {5, {255, 255, 0}},   {6, {33, 16, 28}},    {7, {255, 255, 255}},
        {8, {62, 30, 51}},    {9, {235, 214, 228}}, {10, {201, 143, 182}}, {11, {17, 9, 14}},
        {12, {0, 0, 0}},      {-1, {0, 0, 0}},
    };
    for (const auto& row : table) {
        // This colour is not in the table, so a fill that drew nothing would be noticed. Indexes
        // outside 0 to 11 give black.
        ui_fill_screen(1, 2, 3);
        ui_set_color(row.index);
        screen_fill(0, 0, 16, 16);
        screen_flip();
        EXPECT_EQ(Pixel(8, 8), row.rgb) << row.index;
    }
}

// The skipped end is the one with the lower x on flat lines and the lower y on steep or diagonal
// ones, so a single point draws nothing. From (0,0) to (4,2), halves round down: x 1 gives y 0 and
// x 3 gives y 1.
TEST_F(UiTest, LinesSkipTheirLowEndAndDrawTheSameFromEitherEnd)
{
    MakeScreen(32, 32, 32);
    using Pixels = std::set<std::pair<int, int>>;
    struct {
        int x0, y0, x1, y1;
        Pixels pixels;
    } const table[] = {
        {5, 5, 5, 5, {}},
        {0, 0, 4, 2, {{1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {4, 2, 0, 0, {{1, 0}, {2, 1}, {3, 1}, {4, 2}}},
        {3, 10, 3, 7, {{3, 8}, {3, 9}, {3, 10}}},
        {0, 3, 3, 0, {{2, 1}, {1, 2}, {0, 3}}},
        {3, 0, 0, 3, {{2, 1}, {1, 2}, {0, 3}}},
    };
    for (const auto& row : table) {
        ui_fill_screen(0, 0, 0);
        ui_set_color(UI_COLOR_TEXT);
        ui_draw_line(row.x0, row.y0, row.x1, row.y1);
        screen_flip();
        EXPECT_EQ(Lit(), row.pixels) << row.x0 << "," << row.y0 << " " << row.x1 << "," << row.y1;
    }
}

}  // namespace

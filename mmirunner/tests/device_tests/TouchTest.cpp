// The touch-panel grid and the multi-touch phases, event by event and through the real workers
// reading the simulated touch screen.
#include "support/SimRoot.h"

#include "core/config.h"
#include "core/result_store.h"
#include "device_tests/handlers.h"
#include "device_tests/touch_tests.h"

#include <future>

namespace {

class TouchTest : public ScreenTest {
protected:
    void SetUp() override
    {
        MakeScreen(720, 1280, 32);
        // Keys left in the queue by an earlier test would count as an answer or spoil the
        // DrainKeys checks.
        ui_flush_keys();
        // The workers find the touch screen by this global name. TearDown empties it, so later
        // tests start without one.
        snprintf(sensor_name[SENSOR_TS], CONFIG_NAME_SIZE, "%s", SIM_TOUCH_NAME);
    }
    void TearDown() override
    {
        sensor_name[SENSOR_TS][0] = '\0';
        ScreenTest::TearDown();
    }
    static input_event Ev(int type, int code, int value)
    {
        input_event e;
        memset(&e, 0, sizeof e);
        e.type = (unsigned short)type;
        e.code = (unsigned short)code;
        e.value = value;
        return e;
    }
    // One contact report at screen pixel (x, y), with the ranges equal to the screen size.
    static void Point(void (*handle)(const input_event*), int x, int y)
    {
        // Position first, then the sync event: the handlers act on a complete report, so a point
        // without SYN_REPORT would have no effect.
        input_event events[] = {Ev(EV_ABS, ABS_MT_POSITION_X, x), Ev(EV_ABS, ABS_MT_POSITION_Y, y),
                                Ev(EV_SYN, SYN_REPORT, 0)};
        for (const input_event& e : events)
            handle(&e);
    }
    // Runs a handler on its own thread once its worker has opened the touch screen, then does
    // `gesture`; the handler's verdict.
    int RunWithGesture(int (*handler)(void), const std::function<void()>& gesture)
    {
        auto verdict = std::async(std::launch::async, handler);
        // The gesture has to wait for the open, as events sent before it would not reach the
        // worker.
        EXPECT_GE(sim_openers(m_sim.Root(), "/dev/input/event0", 1, 5000), 1);
        gesture();
        if (verdict.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Without this key the get() below would block for ever and hang the whole test run
            // instead of reporting one failure.
            ui_queue_key(KEY_POWER);  // end it as a failure
            ADD_FAILURE() << "the worker never ended the wait";
        }
        return verdict.get();
    }
};

// Centres of the 28 open rectangles: the two columns, then the middle of both rows.
std::vector<std::pair<int, int>> OpenCentres()
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < TP_COLUMN_RECTS; ++i) {
        out.push_back({72, 116 * i + 58});
        out.push_back({720 - 72, 116 * i + 58});
    }
    // Skips the first and last cell of a row, because those corners belong to the columns and were
    // added above.
    for (int i = 1; i < TP_ROW_RECTS - 1; ++i) {
        out.push_back({144 * i + 72, 58});
        out.push_back({144 * i + 72, 1160 + 58});
    }
    return out;
}

TEST_F(TouchTest, GridPassesOnceEveryOpenRectangleIsCrossed)
{
    area_rectangle_init();
    EXPECT_EQ(area_rectangle_count(), 4) << "the row corners lie under the columns";
    std::vector<std::pair<int, int>> centres = OpenCentres();
    ASSERT_EQ(centres.size(), 28u);
    for (size_t i = 0; i < centres.size(); ++i) {
        area_rectangle_check(centres[i].first, centres[i].second);
        area_rectangle_check(centres[i].first + 5, centres[i].second + 5);  // the same again
        // The four covered corners are counted from the start, so the first centre gives 5 and the
        // last one 32. The second point in a cell must not add to this.
        EXPECT_EQ(area_rectangle_count(), 5 + (int)i);
        if (i + 1 < centres.size()) {
            EXPECT_TRUE(DrainKeys().empty()) << "no pass before the last rectangle";
        }
    }
    // Two keys, because the last rectangle is checked twice and both checks find the grid
    // complete.
    EXPECT_EQ(DrainKeys(), (std::vector<int>{KEY_VOLUMEDOWN, KEY_VOLUMEDOWN}));
    // The drawing has to be flipped to the display before the screen is read.
    screen_flip();
    std::vector<uint8_t> s = m_sim.Screen();
    // Pixel (144, 600) at three bytes a pixel: the right edge of the left column.
    const uint8_t* edge = &s[((size_t)600 * 720 + 144) * 3];
    EXPECT_EQ((std::vector<int>{edge[0], edge[1], edge[2]}), (std::vector<int>{0, 255, 0}))
        << "a crossed rectangle's edges turn green";
}

TEST_F(TouchTest, CornersAndTheMiddleNeverPass)
{
    area_rectangle_init();
    // These four points raise the count from 4 to 8. The row corners under them were counted
    // already and must not be counted twice.
    for (auto p : std::vector<std::pair<int, int>>{{1, 1}, {719, 1}, {1, 1275}, {719, 1275}})
        area_rectangle_check(p.first, p.second);
    EXPECT_EQ(area_rectangle_count(), 8) << "each corner is a column's end cell, nothing more";
    // The middle of the screen, a point below the grid, which ends at 11 * 116 = 1276, and one
    // point beyond each side.
    for (auto p : std::vector<std::pair<int, int>>{{360, 640}, {360, 1279}, {-5, 100}, {800, 100}})
        area_rectangle_check(p.first, p.second);
    EXPECT_EQ(area_rectangle_count(), 8) << "points outside the grid count nothing";
    EXPECT_TRUE(DrainKeys().empty());
}

TEST_F(TouchTest, SmallMovesAndTheFirstPointCountNothing)
{
    area_rectangle_init();
    touch_set_ranges(720, 1280);
    // Column cell 5 is hit but not counted, because there is no earlier point to measure a move
    // from.
    Point(tp_handle_event, 72, 5 * 116 + 58);
    EXPECT_EQ(area_rectangle_count(), 4) << "the first point after start draws and counts nothing";
    Point(tp_handle_event, 72, 6 * 116 + 10);
    Point(tp_handle_event, 82, 6 * 116 + 20);  // 10 px from the last accepted point
    EXPECT_EQ(area_rectangle_count(), 5);
    // y = 817 is in cell 7, which starts at 812, and is more than 100 px from the last accepted
    // point, so it counts.
    Point(tp_handle_event, 72, 7 * 116 + 5);
    EXPECT_EQ(area_rectangle_count(), 6);
}

TEST_F(TouchTest, TracingTheBorderOnTheTouchScreenPasses)
{
    pcba_phone = 1;
    // Clears the record, so the PASS checked below must come from this run.
    get_result_record(1)->result = RESULT_UNTESTED;
    int verdict = RunWithGesture(test_tp_start, [this] {
        // The four swipes make a closed loop along the border: x = 70 and 650 lie in the side
        // columns, y = 58 and 1218 in the middle of the top and bottom rows.
        sim_swipe(m_sim.Root(), 70, 58, 650, 58, 12);
        sim_swipe(m_sim.Root(), 650, 58, 650, 1218, 24);
        sim_swipe(m_sim.Root(), 650, 1218, 70, 1218, 12);
        sim_swipe(m_sim.Root(), 70, 1218, 70, 58, 24);
    });
    EXPECT_EQ(verdict, RESULT_PASS);
    EXPECT_EQ(get_result_record(1)->result, RESULT_PASS);
    EXPECT_EQ(ui_virtual_keys_off, 0);
}

TEST_F(TouchTest, WithoutATouchScreenBothTestsFailAtOnce)
{
    for (const char* name : {"", "no-such-device"}) {
        SCOPED_TRACE(name);
        snprintf(sensor_name[SENSOR_TS], CONFIG_NAME_SIZE, "%s", name);
        // Both handlers run on this thread and no key is queued, so they have to return without an
        // operator.
        EXPECT_EQ(test_tp_start(), RESULT_FAIL);
        EXPECT_EQ(test_multitouch_start(), RESULT_FAIL);
    }
}

TEST_F(TouchTest, MultiTouchTracksOnlyFingersOnBothBoxesAndPassesWhenBothMoveClose)
{
    // Puts the boxes and the phase back to the start, since the handler keeps them from one call
    // to the next.
    multitouch_reset();
    touch_set_ranges(720, 1280);
    // Boxes start at (560, 320) and (160, 1120); s = 80.
    Point(multitouch_handle_event, 560, 320);
    Point(multitouch_handle_event, 400, 1120);  // on neither box
    Point(multitouch_handle_event, 560, 900);   // too close to the first finger
    EXPECT_EQ(multitouch_phase(), 0);
    input_event y = Ev(EV_ABS, ABS_MT_POSITION_Y, 1120);
    multitouch_handle_event(&y);  // a Y without its X changes nothing
    EXPECT_EQ(multitouch_phase(), 0);

    Point(multitouch_handle_event, 560, 320);
    Point(multitouch_handle_event, 160, 1120);
    EXPECT_EQ(multitouch_phase(), 1) << "one finger on each box, far enough apart";
    // Dragging only one box never passes.
    Point(multitouch_handle_event, 530, 370);
    Point(multitouch_handle_event, 510, 420);
    // The boxes are at (510, 420) and (160, 1120), still 350 across and 700 down, with limits of 4
    // * 80 = 320 and 8 * 80 = 640.
    EXPECT_TRUE(DrainKeys().empty());
    // Both moved: the boxes are now within 4s across and 8s down.
    Point(multitouch_handle_event, 210, 1020);
    // Now 510 - 210 = 300 across and 1020 - 420 = 600 down, both within the limits, and one pass
    // key is queued.
    EXPECT_EQ(DrainKeys(), (std::vector<int>{KEY_VOLUMEDOWN}));
}

TEST_F(TouchTest, MultiTouchBoxesMovedFarEnoughDoNotPass)
{
    multitouch_reset();
    touch_set_ranges(720, 1280);
    Point(multitouch_handle_event, 560, 320);
    Point(multitouch_handle_event, 160, 1120);
    Point(multitouch_handle_event, 550, 330);
    Point(multitouch_handle_event, 170, 1110);
    EXPECT_EQ(multitouch_phase(), 1);
    // Both boxes were moved, but 380 and 780 are above the limits of 320 and 640: moving alone is
    // not enough.
    EXPECT_TRUE(DrainKeys().empty()) << "still 380 across and 780 down";
}

TEST_F(TouchTest, MultiTouchOnTheTouchScreenPasses)
{
    pcba_phone = 0;
    get_result_record(2)->result = RESULT_UNTESTED;
    int verdict = RunWithGesture(test_multitouch_start, [this] {
        // The first two taps land on the boxes and start the second phase; the other two drag a
        // box each until they are close enough.
        for (auto p : std::vector<std::pair<int, int>>{{560, 320}, {160, 1120}, {510, 420}, {210, 1020}})
            sim_tap(m_sim.Root(), p.first, p.second);
    });
    EXPECT_EQ(verdict, RESULT_PASS);
    EXPECT_EQ(get_result_record(2)->result, RESULT_PASS);
}

}  // namespace

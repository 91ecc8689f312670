/*
 * Exercises the path from raw touch and key events to queued key codes, against a simulated device
 * tree under a temporary root. Most tests set up a screen, start input, inject taps or keys
 * through the simulator and then call Pump, which feeds each waiting event first to the touch
 * tracker and then to the key queue. Other tests open the simulated event devices directly, or
 * hand text straight to the virtual key parser. Key rectangles follow the screen size, so the
 * screen must be up before input starts, and board keys must be switched on before that too.
 */
#include "support/SimRoot.h"

#include "core/result_store.h"
#include "screen/input.h"

#include <fcntl.h>
#include <atomic>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string.h>
#include <sys/ioctl.h>

namespace {

class InputTest : public ScreenTest {
protected:
    void TearDown() override
    {
        // Some tests have already called this by the time they end, so a second call has to be
        // harmless. The board key setting is global and would otherwise carry over into the next
        // test.
        input_exit();
        input_set_board_keys(0);
        ScreenTest::TearDown();
    }
    // What the input thread does, until no event is waiting; the keys queued.
    std::vector<int> Pump()
    {
        // The tracker gets the event by pointer before the key queue sees it, and both work on the
        // same record. Swapping the two calls would let the queue handle a touch event before it
        // was tracked.
        struct input_event ev;
        int fd;
        while ((fd = input_get_event(&ev, 1)) >= 0) {
            tp_track_event(fd, &ev);
            ui_input_event(&ev);
        }
        return DrainKeys();
    }
    // Looks the tracker's entry up by trying each descriptor from 0 to 1023, since the tests never
    // learn which one input_init was given. Null means that no touch screen is registered.
    struct tp_device* TouchEntry()
    {
        for (int fd = 0; fd < 1024; ++fd) {
            struct tp_device* tp = tp_find(fd);
            if (tp && tp->touch_screen)
                return tp;
        }
        return nullptr;
    }
    // The path is taken inside the simulated root. Parent folders are made first because an output
    // stream does not create them, and the unnamed stream closes at the end of its statement, so
    // the text is on disk when this returns.
    void WriteFile(const std::string& rel, const std::string& text)
    {
        std::filesystem::path file = m_sim.Path(rel);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
};

TEST_F(InputTest, EveryOpenerReceivesEveryEventAndIoctlsComeFromTheDescription)
{
    MakeScreen(720, 1280, 32);
    ASSERT_EQ(sizeof(struct input_event), 24u) << "the host's own event record";
    int a = dev_open("/dev/input/event0", O_RDONLY, 0);
    int b = dev_open("/dev/input/event0", O_RDONLY, 0);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_EQ(sim_openers(m_sim.Root(), "/dev/input/event0", 2, 0), 2);
    struct input_event sent = {};
    sent.type = EV_ABS;
    sent.code = ABS_MT_POSITION_X;
    sent.value = 1234;
    // The result counts deliveries, not events: one event for two openers gives 2.
    EXPECT_EQ(sim_inject(m_sim.Root(), "/dev/input/event0", &sent, 1), 2);
    for (int fd : {a, b}) {
        struct input_event got;
        ASSERT_EQ(read(fd, &got, sizeof got), (ssize_t)sizeof got);
        EXPECT_EQ(memcmp(&got, &sent, sizeof got), 0);
    }

    char name[256] = {};
    EXPECT_EQ(dev_ioctl(a, EVIOCGNAME(sizeof name - 1), name), (int)strlen(SIM_TOUCH_NAME) + 1);
    EXPECT_STREQ(name, SIM_TOUCH_NAME);
    // Four bytes hold three characters and the terminator, so a longer name comes back cut to
    // "sim".
    char shortName[4];
    EXPECT_EQ(dev_ioctl(a, EVIOCGNAME(sizeof shortName), shortName), 4);
    EXPECT_STREQ(shortName, "sim");
    struct input_absinfo x = {}, y = {};
    EXPECT_EQ(dev_ioctl(a, EVIOCGABS(ABS_MT_POSITION_X), &x), 0);
    EXPECT_EQ(dev_ioctl(a, EVIOCGABS(ABS_MT_POSITION_Y), &y), 0);
    // The axes run to twice the screen's 720 x 1280, so raw touch values are not pixels and have
    // to be scaled.
    EXPECT_EQ(x.maximum, 1440);
    EXPECT_EQ(y.maximum, 2560);
    int keys = dev_open("/dev/input/event1", O_RDONLY, 0);
    EXPECT_EQ(dev_ioctl(keys, EVIOCGABS(ABS_MT_POSITION_X), &x), -1) << "no axes at all";

    dev_close(a);
    EXPECT_EQ(sim_openers(m_sim.Root(), "/dev/input/event0", 0, 0), 1);
    dev_close(b);
    dev_close(keys);
    EXPECT_EQ(sim_openers(m_sim.Root(), "/dev/input/event0", 0, 0), 0);
}

// The simulator drops queues nobody reads; one it sees while its opener is still opening it
// must not be taken for such a queue.
TEST_F(InputTest, OpensSucceedWhileTheSimulatorCountsOpeners)
{
    MakeScreen(720, 1280, 32);
    std::atomic<bool> done(false);
    std::thread counter([&] {
        while (!done)
            sim_openers(m_sim.Root(), "/dev/input/event0", 0, 0);
    });
    // Failures are counted and checked after the join. A fatal assertion inside the loop would
    // return while the thread was still joinable, and destroying such a thread ends the process.
    int failed = 0;
    for (int i = 0; i < 2000; ++i) {
        int fd = dev_open("/dev/input/event0", O_RDONLY, 0);
        failed += fd < 0;
        if (fd >= 0)
            dev_close(fd);
    }
    done = true;
    counter.join();
    EXPECT_EQ(failed, 0);
}

// One finger stroke in screen pixels. {360, 200, 360, 520} goes down on row 2 (y 160 to 239) and
// lifts on row 6 (y 480 to 559).
struct Gesture {
    int x1, y1, x2, y2;  // a tap when x2 < 0
};

// Row n covers y 80n to 80n + 79, so a tap at y 280 gives 280 / 80 = 3, and y 1100 gives 13. The
// squares fill the bottom 160 lines at the left, middle and right. A tap at x 200 falls in the gap
// between the first two and gives no key.
TEST_F(InputTest, TouchesOnButtonsAndRowsBecomeKeysInBothProtocols)
{
    // 720 x 1280: squares of 160, 13 touchable rows of 80 from y 80.
    struct {
        const char* what;
        std::vector<Gesture> gestures;
        std::vector<int> keys;
    } const table[] = {
        {"bottom-left square", {{40, 1240, -1, 0}}, {105}},
        {"bottom-right square", {{700, 1250, -1, 0}}, {106}},
        {"middle square", {{360, 1200, -1, 0}}, {107}},
        {"third row", {{360, 280, -1, 0}}, {3}},
        {"first row", {{5, 81, -1, 0}}, {1}},
        {"lifted on another row", {{360, 200, 360, 520}}, {6}},
        {"outside every rectangle", {{200, 1200, -1, 0}}, {}},
        {"two taps", {{360, 200, -1, 0}, {360, 1100, -1, 0}}, {2, 13}},
    };
    for (char protocol : {'a', 'b'}) {
        for (const auto& row : table) {
            SCOPED_TRACE(std::string(row.what) + " protocol " + protocol);
            // Each row of the table gets a new root and restarts screen and input, so no touch
            // state or protocol choice is left from the row before.
            ASSERT_EQ(sim_new_root(m_sim.Root(), 720, 1280, 32), 0);
            ASSERT_EQ(sim_add_input(m_sim.Root(), "event0", SIM_TOUCH_NAME, "touch", protocol,
                                    1440, 2560), 0);
            ASSERT_EQ(screen_init(), 0);
            ui_layout_init();
            input_init();
            ASSERT_EQ(input_device_count(), 2);
            std::vector<int> keys;
            for (const Gesture& g : row.gestures) {
                ui_queue_key(50);  // waiting when the touch ends: dropped
                ASSERT_EQ(g.x2 < 0 ? sim_tap(m_sim.Root(), g.x1, g.y1)
                                   : sim_swipe(m_sim.Root(), g.x1, g.y1, g.x2, g.y2, 7),
                          0);
                // Keys are collected after each gesture, because the lift of the next one would
                // drop keys still waiting in the queue.
                std::vector<int> got = Pump();
                keys.insert(keys.end(), got.begin(), got.end());
            }
            EXPECT_EQ(keys, row.keys);
            input_exit();
            screen_exit();
        }
    }
}

// The touch tests push their verdict from their own thread as the last stroke completes; the
// lift that follows at once must not drop it.
TEST_F(InputTest, LiftKeepsTheVerdictOfATouchTest)
{
    ASSERT_EQ(sim_new_root(m_sim.Root(), 720, 1280, 32), 0);
    ASSERT_EQ(sim_add_input(m_sim.Root(), "event0", SIM_TOUCH_NAME, "touch", 'b', 1440, 2560), 0);
    ASSERT_EQ(screen_init(), 0);
    ui_layout_init();
    input_init();
    // With virtual keys off, the pass verdict (114) survives the lift and stays ahead of row key
    // 3. With them on, as in a menu, the lift clears it and only the 3 is left.
    for (int off : {1, 0}) {
        SCOPED_TRACE(off ? "touch test" : "menu");
        ui_virtual_keys_off = off;
        ui_push_result(RESULT_PASS);
        ASSERT_EQ(sim_tap(m_sim.Root(), 360, 280), 0);
        std::vector<int> keys = Pump();
        std::vector<int> expected = off ? std::vector<int>{KEY_VOLUMEDOWN, 3} : std::vector<int>{3};
        EXPECT_EQ(keys, expected);
    }
    ui_virtual_keys_off = 0;
    screen_exit();
}

// The screen setup brings two devices, and event2 to event16 add fifteen, which makes 17
// candidates for 16 places. The "mice" entry must not disturb the count.
TEST_F(InputTest, SeventeenthDeviceIsNotOpened)
{
    MakeScreen(64, 64, 32);
    for (int i = 2; i < 17; ++i)
        ASSERT_EQ(sim_add_input(m_sim.Root(), ("event" + std::to_string(i)).c_str(), "k", "keys",
                                'b', 0, 0), 0);
    WriteFile("/dev/input/mice", "");
    input_init();
    EXPECT_EQ(input_device_count(), 16);
}

TEST_F(InputTest, DeviceThatReadsNothingIsDropped)
{
    MakeScreen(64, 64, 32);
    WriteFile("/dev/input/event9", "");  // no description: a plain file, always at its end
    input_init();
    ASSERT_EQ(input_device_count(), 3);
    struct input_event ev;
    // The failed read costs one call: it returns -1 and removes the device. The two that remain
    // keep working, as the key sent next shows.
    EXPECT_EQ(input_get_event(&ev, 1), -1);
    EXPECT_EQ(input_device_count(), 2);
    ASSERT_EQ(sim_key(m_sim.Root(), 114), 0);
    EXPECT_EQ(Pump(), (std::vector<int>{114}));
}

// A group has six fields: type, code, centre x, centre y, width and height. Only type 0x01 makes a
// key. Another type still uses up all six fields, otherwise the 0x01 group behind it would be read
// out of step.
TEST(VirtualKeyParseTest, Table)
{
    std::vector<std::string> many;
    for (int i = 0; i < 40; ++i)
        many.push_back("0x01:" + std::to_string(i) + ":1:2:3:4");
    struct {
        const char* what;
        std::vector<std::string> lines;
        std::vector<int> codes;
    } const table[] = {
        {"two keys on a line", {"0x01:158:55:835:90:55:0x01:139:172:835:125:55"}, {158, 139}},
        {"other groups are skipped whole", {"0x02:1:2:3:4:5:0x01:9:1:2:3:4"}, {9}},
        {"a group runs on into the next line", {"0x01:158:55", "835:90:55"}, {158}},
        {"a blank line holds no fields", {"0x01:1:2:3:4:5", "", "0x01:2:2:3:4:5"}, {1, 2}},
        {"an unfinished group", {"0x01:1:2:3"}, {}},
        {"at most 32 keys", many, {}},
    };
    for (const auto& row : table) {
        std::vector<const char*> lines;
        for (const std::string& l : row.lines)
            lines.push_back(l.c_str());
        struct virtual_key keys[TP_MAX_KEYS];
        int count = 0;
        parse_virtual_keys(lines.data(), (int)lines.size(), keys, &count, TP_MAX_KEYS);
        std::vector<int> codes;
        for (int i = 0; i < count; ++i)
            codes.push_back(keys[i].code);
        // The row with 40 groups lists no expected codes. It is checked by its count and its last
        // code instead: codes 0 to 31 are kept and 32 to 39 are left out.
        if (row.lines.size() == 40) {
            EXPECT_EQ(count, 32) << row.what;
            EXPECT_EQ(codes.back(), 31) << row.what;
        } else {
            EXPECT_EQ(codes, row.codes) << row.what;
        }
    }
    // The limit of 1 matches the single struct passed in. All four numbers differ, so swapped
    // fields would show up.
    struct virtual_key k;
    int count = 0;
    const char* line = "0x01:158:55:835:90:56";
    parse_virtual_keys(&line, 1, &k, &count, 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(k.center_x, 55);
    EXPECT_EQ(k.center_y, 835);
    EXPECT_EQ(k.width, 90);
    EXPECT_EQ(k.height, 56);
}

TEST_F(InputTest, BoardKeysComeFirstAndGeneratedKeysWinOverlaps)
{
    MakeScreen(720, 1280, 32);
    WriteFile("/sys/board_properties/virtualkeys." SIM_TOUCH_NAME,
              "# board keys\n0x01:139:100:1200:100:100:\n0x01:172:400:1000:40:40\n");
    input_set_board_keys(1);
    input_init();
    // Board key 139 spans x 50 to 150 and y 1150 to 1250, and the pass square spans x 0 to 160 and
    // y 1120 to 1280. The point lies in both.
    ASSERT_EQ(sim_tap(m_sim.Root(), 110, 1210), 0);
    EXPECT_EQ(Pump(), (std::vector<int>{105})) << "the pass button overlaps board key 139";
    ASSERT_EQ(sim_tap(m_sim.Root(), 600, 1240), 0);
    EXPECT_EQ(Pump(), (std::vector<int>{106}));
    struct tp_device* tp = TouchEntry();
    ASSERT_NE(tp, nullptr);
    // Two board keys, three buttons and 13 rows, in that order. The buttons therefore start at
    // index 2 and the first row at index 5.
    ASSERT_EQ(tp->key_count, 2 + 3 + 13);
    EXPECT_EQ(tp->keys[0].code, 139);
    EXPECT_EQ(tp->keys[1].code, 172);
    EXPECT_EQ(tp->keys[2].code, 105);
    EXPECT_EQ(tp->keys[5].code, 1);
}

// When board keys are wanted but cannot be read, there is no falling back to the generated
// buttons: the tap lies in the pass square and still gives nothing.
TEST_F(InputTest, WantedBoardKeysThatCannotBeReadLeaveNoKeys)
{
    // No board file; and a device name that would lead out of the board's folder.
    for (const char* name : {SIM_TOUCH_NAME, "/../../../keys"}) {
        MakeScreen(720, 1280, 32);
        ASSERT_EQ(sim_add_input(m_sim.Root(), "event0", name, "touch", 'b', 1440, 2560), 0);
        // Joined to "virtualkeys.", the second name climbs three folders and ends at this file.
        // Its key covers the tapped point, so reading it would produce 105. The folder made next
        // lets that path resolve.
        WriteFile("/keys", "0x01:105:80:1200:160:160\n");
        std::filesystem::create_directories(m_sim.Path("/sys/board_properties/virtualkeys."));
        input_set_board_keys(1);
        input_init();
        ui_queue_key(50);
        ASSERT_EQ(sim_tap(m_sim.Root(), 40, 1240), 0);
        EXPECT_EQ(Pump(), std::vector<int>{}) << name << ": no key, and the waiting key dropped";
        input_exit();
        screen_exit();
    }
}

}  // namespace

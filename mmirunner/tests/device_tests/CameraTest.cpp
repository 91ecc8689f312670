/*
 * Runs the rear and front camera handlers against simulated camera libraries that start, fail to
 * start or lack an entry point. A test installs a variant under a new platform name, calls the
 * handler while a helper thread supplies the operator's keys, and then compares the returned and
 * stored verdicts with the library's journal, the log and the flash node. The handlers block until
 * a key arrives unless they fail early, so a row without keys also proves that its handler returns
 * by itself. The last test reads pixels back to check what stays visible over the preview.
 */
#include "support/DeviceRoot.h"

#include "platform/camera_lib.h"
#include "screen/graphics.h"
#include "device_tests/bcamera.h"
#include "device_tests/fcamera.h"

#include <android_host/hwsim_install.h>

#include <linux/input.h>

#include <stdlib.h>

#include <future>
#include <string>

namespace {

class CameraTest : public DeviceRootTest {
protected:
    void SetUp() override
    {
        DeviceRootTest::SetUp();
        // Starts out empty, so an empty read at the end of a test means that the flash was not
        // touched.
        m_root.Write(FLASH_VALUE_NODE, "");
    }
    // A loaded library stays loaded, so every variant gets a platform name of its own.
    void Install(const char* variant)
    {
        // Static, so the number goes on counting across tests in the same process: simboard0,
        // simboard1 and so on.
        static int serial;
        std::string platform = "simboard" + std::to_string(serial++);
        // The property and the file name below must carry the same platform name, because the
        // handler builds the library path from the property.
        m_root.Write("/system/build.prop", "ro.board.platform=" + platform + "\n");
        ASSERT_EQ(hwsim_install(m_root.Root().c_str(), variant, ("camera." + platform + ".so").c_str()), 0);
    }
    // The camera library's journal without its frame notes.
    std::vector<std::string> Starts()
    {
        std::vector<std::string> journal;
        for (const std::string& line : Journal("camera"))
            if (line != "frame")
                journal.push_back(line);
        return journal;
    }
    // Runs the handler; keys go in once it waits for the verdict.
    int Run(int (*handler)(void), std::vector<int> keys)
    {
        // The helper is destroyed after the handler has returned, so its thread is joined before
        // Run() gives the verdict back.
        ScriptedKeysOnWait keys_(keys);
        return handler();
    }

    struct ScriptedKeysOnWait {
        explicit ScriptedKeysOnWait(std::vector<int> keys)
            : thread([keys] {
                  // A handler that fails at once never waits for a key, so waiting for it here
                  // would hold up the join for nothing.
                  if (keys.empty())
                      return;
                  // Keys are held back until the handler is listening, so they arrive as answers
                  // to its own wait.
                  hwsim_test::WaitFor([] { return ui_key_waiters() > 0; });
                  for (int k : keys)
                      ui_queue_key(k);
              })
        {
        }
        // The join is required: destroying a std::thread that is still joinable terminates the
        // program.
        ~ScriptedKeysOnWait() { thread.join(); }
        std::thread thread;
    };
};

TEST_F(CameraTest, RearCameraVariants)
{
    // The rear camera treats the two start problems differently: a start that fails still waits
    // for the operator, while a missing start entry fails at once without keys. A null log means
    // that no message is checked for that row.
    struct {
        const char* variant;
        std::vector<int> keys;
        int verdict;
        std::vector<std::string> journal;
        const char* log;
    } const table[] = {
        {"camera", {KEY_VOLUMEDOWN}, RESULT_PASS, {"init 0", "deinit"}, nullptr},
        {"camera", {KEY_POWER}, RESULT_FAIL, {"init 0", "deinit"}, nullptr},
        // A failed start is only logged: the operator judges the screen.
        {"camera_initfail", {KEY_VOLUMEDOWN}, RESULT_PASS, {"init 0 failed", "deinit"},
         "test_bcamera_start:  fail to call eng_test_camera_init"},
        {"camera_noinit", {}, RESULT_FAIL, {}, "test_bcamera_start: fail to find eng_test_camera_init()"},
        {"camera_nodeinit", {KEY_VOLUMEDOWN}, RESULT_PASS, {"init 0"},
         "test_bcamera_start: fail to find eng_test_camera_close\n"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.variant);
        // Journal and stored result are reset for each row; otherwise the previous row's values
        // could satisfy the checks.
        m_root.Write("/.sim/hw/camera.log", "");
        get_result_record(BCAMERA_CASE)->result = RESULT_UNTESTED;
        Install(row.variant);
        EXPECT_EQ(Run(test_bcamera_start, row.keys), row.verdict);
        EXPECT_EQ(Stored(BCAMERA_CASE), row.verdict);
        EXPECT_EQ(Stored(FLASH_CASE), RESULT_UNTESTED);
        EXPECT_EQ(Starts(), row.journal);
        if (row.log) {
            bool found = false;
            // rfind with position 0 matches only at the beginning of the line, so this is a prefix
            // test.
            for (const std::string& line : m_log.Lines())
                found = found || line.rfind(row.log, 0) == 0;
            EXPECT_TRUE(found) << row.log;
        }
    }
    // The flash was never switched: its case is disabled.
    EXPECT_EQ(m_root.Read(FLASH_VALUE_NODE), "");
}

TEST_F(CameraTest, RearCameraSwitchesTheFlashWhenItsCaseIsEnabled)
{
    // Must be set before the handler runs. With the flash case enabled, one pass key stores a pass
    // for both the camera and the flash.
    case_config[FLASH_CASE].enabled = 1;
    Install("camera");
    EXPECT_EQ(Run(test_bcamera_start, {KEY_VOLUMEDOWN}), RESULT_PASS);
    EXPECT_EQ(Stored(BCAMERA_CASE), RESULT_PASS);
    EXPECT_EQ(Stored(FLASH_CASE), RESULT_PASS);
    // The node keeps the last value written, so this shows that 0x10 came after 0x11; the two log
    // checks alone would not prove the order.
    EXPECT_EQ(m_root.Read(FLASH_VALUE_NODE), "0x10\n");
    EXPECT_TRUE(m_log.Has("flashlightSetValue: cmd = echo 0x11 > " FLASH_VALUE_NODE ",ret = 0\n"));
    EXPECT_TRUE(m_log.Has("flashlightSetValue: cmd = echo 0x10 > " FLASH_VALUE_NODE ",ret = 0\n"));
}

// The button thread has ended when the handler returns.
TEST_F(CameraTest, ButtonThreadsAreJoined)
{
    Install("camera");
    struct {
        int (*handler)(void);
        const char* stop;
    } const table[] = {
        {test_bcamera_start, "ui_show_bcamera_button_thread: ui_show_bcamera_button_thread stop\n"},
        {test_fcamera_start, "ui_show_fcamera_button_thread: ui_show_button_thread stop\n"},
    };
    for (const auto& row : table) {
        // The verdict does not matter here. The stop message is looked for right after the return,
        // without waiting, so a thread that was still running would be noticed.
        Run(row.handler, {KEY_BACK});
        EXPECT_TRUE(m_log.Has(row.stop)) << row.stop;
    }
}

TEST_F(CameraTest, FrontCameraVariants)
{
    // The reverse of the rear camera: a start that fails ends the test at once and without a
    // deinit, while a missing start entry still leads to the operator's verdict.
    struct {
        const char* variant;
        std::vector<int> keys;
        int verdict;
        std::vector<std::string> journal;
    } const table[] = {
        {"camera", {KEY_VOLUMEDOWN}, RESULT_PASS, {"init 1", "deinit"}},
        {"camera_initfail", {}, RESULT_FAIL, {"init 1 failed"}},
        // Without a start entry the preview is taken as running.
        {"camera_noinit", {KEY_VOLUMEDOWN}, RESULT_PASS, {"deinit"}},
        {"camera_nodeinit", {KEY_POWER}, RESULT_FAIL, {"init 1"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.variant);
        m_root.Write("/.sim/hw/camera.log", "");
        get_result_record(FCAMERA_CASE)->result = RESULT_UNTESTED;
        Install(row.variant);
        EXPECT_EQ(Run(test_fcamera_start, row.keys), row.verdict);
        EXPECT_EQ(Stored(FCAMERA_CASE), row.verdict);
        EXPECT_EQ(Starts(), row.journal);
    }
}

// No platform, or one whose library path would not fit: nothing is loaded, fail at once.
TEST_F(CameraTest, LibraryPathMustBeWholeToBeLoaded)
{
    const std::string longPlatform(40, 'p');  // "/system/lib/hw/camera." + 40 + ".so" is 65 bytes
    struct {
        std::string properties;
    } const table[] = {{""}, {"ro.board.platform=" + longPlatform + "\n"}};
    // Both libraries really exist, including "camera..so", the name an empty platform would
    // produce. The failures below therefore come from the path check and not from an absent file.
    ASSERT_EQ(hwsim_install(m_root.Root().c_str(), "camera", ("camera." + longPlatform + ".so").c_str()), 0);
    ASSERT_EQ(hwsim_install(m_root.Root().c_str(), "camera", "camera..so"), 0);
    for (const auto& row : table) {
        m_root.Write("/system/build.prop", row.properties);
        char path[CAMERA_PATH_SIZE];
        EXPECT_EQ(camera_library_path(path), -1);
        EXPECT_EQ(test_bcamera_start(), RESULT_FAIL);
        EXPECT_EQ(test_fcamera_start(), RESULT_FAIL);
        EXPECT_EQ(Stored(BCAMERA_CASE), RESULT_FAIL);
        EXPECT_EQ(Stored(FCAMERA_CASE), RESULT_FAIL);
    }
    // The library writes this log when it is used, so its absence shows that neither handler got
    // as far as starting one.
    EXPECT_EQ(m_root.Read("/.sim/hw/camera.log"), "<missing>");
}

// The preview paints the whole screen; the pass, fail and (in an automatic run) back squares
// are put back over it.
TEST_F(CameraTest, ButtonSquaresStayOverThePreview)
{
    // The squares have sides of 1280 / 8 = 160 pixels.
    const int w = 720, h = 1280, side = h / 8;
    ASSERT_EQ(sim_new_root(m_root.Root().c_str(), w, h, 32), 0);
    ASSERT_EQ(screen_init(), 0);
    ui_layout_init();
    m_root.Write("/.sim/hw/camera.script", "keep_rows 0\n");
    Install("camera");
    // Set before the handler starts, since the back square belongs to automatic runs only.
    ui_auto_test = 1;
    // The handler blocks until it gets a key, so it runs on its own thread while this one looks at
    // the screen.
    auto verdict = std::async(std::launch::async, test_bcamera_start);
    ASSERT_TRUE(hwsim_test::WaitFor([&] {
        return ui_key_waiters() > 0 && hwsim_test::Contains(Journal("camera"), "frame");
    }));
    // One point inside each square, 4 pixels above the bottom edge: green at x = 4, blue at 360 -
    // 80 + 4 = 284 and red at 716.
    struct {
        int x;
        uint8_t r, g, b;
    } const squares[] = {{4, 0, 255, 0}, {w / 2 - side / 2 + 4, 0, 0, 255}, {w - 4, 255, 0, 0}};
    bool shown = false;
    // Preview and buttons are painted by turns, so one sample may catch a frame that has just
    // covered the squares. Up to 20 samples are taken, and one that shows all three is enough.
    for (int sample = 0; sample < 20 && !shown; ++sample) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        uint8_t* rgb = nullptr;
        int sw = 0, sh = 0;
        ASSERT_EQ(sim_read_screen(m_root.Root().c_str(), -1, &rgb, &sw, &sh), 0);
        shown = true;
        for (const auto& sq : squares) {
            // Three bytes per pixel, row by row: the green point starts at (1276 * 720 + 4) * 3 =
            // 2756172.
            const uint8_t* p = rgb + ((size_t)(h - 4) * w + sq.x) * 3;
            shown = shown && p[0] == sq.r && p[1] == sq.g && p[2] == sq.b;
        }
        // Each successful read hands over a new buffer that the caller has to free.
        free(rgb);
    }
    EXPECT_TRUE(shown);
    ui_queue_key(KEY_VIR_NEXT_PAGE);  // the back button of an automatic run
    EXPECT_EQ(verdict.get(), RESULT_NEXT_PAGE);
    // Reset only after get() has returned, when the handler no longer uses the flag or the screen.
    ui_auto_test = 0;
    screen_exit();
}

}  // namespace

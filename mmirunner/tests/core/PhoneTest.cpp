// The real program on a simulated phone, through the simulator's command line: the scripted
// board and whole-phone automatic runs of scripts/board-run and scripts/phone-run, their
// screens, result files and logs; start and stop.
#include "support/SimRoot.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

// Runs a program to its end; its exit status, or -1. env entries come before the inherited ones.
int run(std::vector<std::string> args, std::vector<std::string> env = {})
{
    // The pointers refer into args and env, which are by-value copies owned by this call, so the
    // strings stay alive until the child has been spawned.
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Inherited entries go behind the caller's, so a lookup that takes the first match finds the
    // caller's value.
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    // Pointers are taken only after env has its final size; a later push_back could move the
    // strings and leave the pointers dangling.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    // Returns an error number instead of setting errno, and uses argv[0] as a path without
    // searching PATH.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and also yields -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_text(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, so the polling loops may call this
    // before the file exists.
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Width 0 marks an image that could not be read. at() and count() do no range check, so the tests
// assert the width before they look at pixels.
struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::vector<int> at(int x, int y) const
    {
        // Three bytes per pixel, row by row: in a 720 wide image, (700, 10) starts at byte (10 *
        // 720 + 700) * 3 = 23700.
        const uint8_t* p = &rgb[((size_t)y * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    // Pixels of colour c in the box [x0, x1) x [y0, y1).
    int count(int x0, int y0, int x1, int y1, const std::vector<int>& c) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += at(x, y) == c;
        return n;
    }
};

Png read_png(const std::string& path)
{
    Png out;
    png_image image;
    // libpng's simplified interface needs the structure zeroed and its version set before the
    // first call.
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    // Set before the buffer is sized, because PNG_IMAGE_SIZE depends on the format: here width *
    // height * 3 bytes.
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        out.rgb.clear();
        return out;
    }
    // The size is filled in only after the pixels were decoded, so a non-zero width implies a
    // complete rgb buffer.
    out.width = (int)image.width;
    out.height = (int)image.height;
    return out;
}

// Position of each text in the log, searching on from the previous one; npos once one is missing.
std::vector<size_t> positions(const std::string& log, const std::vector<std::string>& texts)
{
    std::vector<size_t> out;
    size_t at = 0;
    for (const std::string& t : texts) {
        // Searches from the start of the previous match, so order is checked as well as presence:
        // in "abc", the texts "a", "c" give 0, 2, while "c", "a" give 2, npos. Once a text is
        // missing, the ones after it are npos too.
        at = at == std::string::npos ? at : log.find(t, at);
        out.push_back(at);
    }
    return out;
}

const std::vector<int> kRed = {255, 0, 0}, kGreen = {0, 255, 0}, kTitleBar = {62, 30, 51};

class PhoneTest : public ::testing::Test {
protected:
    std::string Root() const { return m_sim.Path("/phone"); }
    std::string Out() const { return std::string(MMI_DEMO_DIR); }
    // Puts the program first and the phone's root behind the command: {"tap", "360", "520"}
    // becomes mmisim tap <root> 360 520. The list must hold at least the command, or the second
    // insert would be out of range.
    int Sim(std::vector<std::string> args, std::vector<std::string> env = {})
    {
        args.insert(args.begin(), MMISIM_PATH);
        args.insert(args.begin() + 2, Root());
        return run(args, env);
    }
    SimRoot m_sim;
};

TEST_F(PhoneTest, ScriptedBoardRunLeavesScreensResultsAndLog)
{
    // Removes what an earlier run left, so the files read below come from this one.
    std::filesystem::remove_all(Out());
    ASSERT_EQ(run({"/bin/sh", BOARD_RUN_SCRIPT, MMISIM_PATH, Root(), Out()}), 0);

    // Touch panel failed and retested to pass, multi-touch, vibration (stored for cases 4 and 5),
    // LEDs, keys, both cameras, both microphone loops, earpiece, charger, memory card and FM
    // headset, both sensors passed; the SIM, Wi-Fi, Bluetooth and GPS pre-tests pass on the
    // healthy phone's modem and radios, so the board passes; the whole-phone file was not touched.
    std::string results = read_text(Out() + "/results.txt");
    // The first number tells the board file (1) from the whole-phone file (0), the second is the
    // case id, and the last is the result: 1 for a pass, 0 for none. "1 0 0 0" therefore says the
    // board run has no screen result.
    for (const char* line : {"1 0 0 0\n", "1 1 1 1\n", "1 2 1 1\n", "1 3 1 1\n", "1 4 1 1\n",
                             "1 5 1 1\n", "1 6 1 1\n", "1 7 1 1\n", "1 9 1 1\n", "1 10 1 1\n",
                             "1 12 1 1\n", "1 44 1 1\n", "1 16 1 1\n", "1 14 1 1\n", "1 18 1 1\n",
                             "1 15 1 1\n", "1 21 1 1\n", "1 22 1 1\n", "1 23 1 1\n", "1 13 1 1\n",
                             "1 35 1 1\n", "1 38 1 1\n", "verdict 1 1\n", "0 1 1 0\n", "verdict 0 0\n"})
        EXPECT_NE(results.find(line), std::string::npos) << line;
    // 65 lines for each of the two files, the verdict line included.
    EXPECT_EQ(std::count(results.begin(), results.end(), '\n'), 2 * 65);
    EXPECT_EQ(read_text(Out() + "/PCBAtest.txt").size(), 256u);

    std::string log = read_text(Out() + "/mmirunner.log");
    // From here on the name run means this vector and hides the function run() until the end of
    // the test. The last text is expected to be missing: it is searched from the retest line
    // onward, where no further case may start.
    std::vector<size_t> run = positions(
        log, {"mmitest pmenu[0].title=- 触摸屏", "mmitest Do id=1", "tp_thread: mmitest tp_width=1440, tp_height=2560",
              "mmitest keyP solved", "mmitest Do id=2", "multitouch_handle_event: mmitest cur:", "mmitest Do id=3",
              "mmitest key over", "mmitest break, id=14", "mmitest break, id=15", "mmitest break, id=23",
              "gpsClose: sGpsIntrfc->stop() ret=", "mmitest retest fail cases!", "mmitest Do"});
    // Stops one short of the end, because the last position is the one that has to be npos.
    for (size_t i = 0; i + 1 < run.size(); ++i)
        EXPECT_NE(run[i], std::string::npos) << "step " << i;
    EXPECT_EQ(run.back(), std::string::npos) << "the retest runs no other case";
    EXPECT_EQ(log.find("mmitest Do id=0"), std::string::npos) << "the board has no screen test";

    Png root = read_png(Out() + "/1-root-menu.png");
    ASSERT_EQ(root.width, 720);
    EXPECT_EQ(root.at(700, 10), kTitleBar);
    Png touch = read_png(Out() + "/2-touch-panel-test.png");
    ASSERT_EQ(touch.width, 720);
    // The columns lie at one fifth and four fifths of the width: 144 and 576 of 720.
    EXPECT_EQ(touch.at(144, 600), kRed) << "the left column was never traced";
    EXPECT_EQ(touch.at(576, 600), kGreen) << "the right column was";
    EXPECT_EQ(touch.at(300, 58), (std::vector<int>{255, 255, 255})) << "the finger's path";
    Png summary = read_png(Out() + "/3-summary.png");
    ASSERT_EQ(summary.width, 720);
    const char* rows[] = {"memory card", "SIM card", "Wi-Fi", "Bluetooth", "GPS"};
    for (int row = 0; row < 5; ++row) {
        // Rows are 35 pixels high from y = 116, so the fifth, GPS, covers 256 to 290.
        int top = 116 + 35 * row;
        // Text fills just part of its box, so a minimum number of exactly green pixels is asked
        // for, together with no red at all.
        EXPECT_GT(summary.count(0, top, 300, top + 35, kGreen), 50) << rows[row] << ": pass, in green";
        EXPECT_EQ(summary.count(0, top, 300, top + 35, kRed), 0) << rows[row];
    }
    EXPECT_EQ(summary.at(360, 1270), (std::vector<int>{0, 0, 255})) << "retest button";
    EXPECT_EQ(read_png(Out() + "/4-root-menu-after-run.png").at(700, 10), kTitleBar);
}

TEST_F(PhoneTest, ScriptedWholePhoneRunStoresEveryVerdict)
{
    std::string out = PHONE_RUN_DIR;
    std::filesystem::remove_all(out);
    ASSERT_EQ(run({"/bin/sh", PHONE_RUN_SCRIPT, MMISIM_PATH, Root(), out}), 0);

    // Every test passes on the healthy phone, GPS through its retest; the board file was not
    // touched.
    std::string results = read_text(out + "/results.txt");
    // These are the 21 ids of the automatic-run table: 5 stands in for 4, and 24 and 45 are
    // absent. The newline in front ties the match to the start of a line.
    for (int id : {0, 1, 2, 3, 5, 6, 7, 9, 10, 12, 13, 44, 16, 14, 15, 18, 21, 22, 23, 35, 38})
        EXPECT_NE(results.find("\n0 " + std::to_string(id) + " 1 1\n"), std::string::npos) << id;
    for (const char* line : {"\n1 1 1 0\n", "verdict 1 0\n"})
        EXPECT_NE(results.find(line), std::string::npos) << line;
    // A last number of 2 is a failed case.
    EXPECT_EQ(results.find(" 1 2\n"), std::string::npos) << "nothing stays failed";
    EXPECT_EQ(read_text(out + "/wholephonetest.txt").size(), 256u);

    std::string log = read_text(out + "/mmirunner.log");
    std::vector<size_t> steps = positions(
        log, {"mmitest pmenu[0].title=- 屏幕", "mmitest Do, id=0", "mmitest Do, id=1", "mmitest Do, id=2",
              "mmitest Do, id=3", "mmitest key over", "mmitest break, id=23", "gpsClose: sGpsIntrfc->stop() ret=",
              "mmitest retest fail cases!", "mmitest GPS Test PASS Catch the Star", "total time consume"});
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_NE(steps[i], std::string::npos) << "step " << i;
    // The whole-phone run logs "Do, id=" with a comma and the board run "Do id=" without one, so
    // this text would betray a board run.
    EXPECT_EQ(log.find("mmitest Do id="), std::string::npos) << "no board-run lines";

    // The whole-phone run does not open GPS in the background: only its pre-test fails.
    Png summary = read_png(out + "/summary.png");
    ASSERT_EQ(summary.width, 720);
    for (int row = 0; row < 5; ++row) {
        int top = 116 + 35 * row;
        EXPECT_GT(summary.count(0, top, 300, top + 35, row == 4 ? kRed : kGreen), 50) << "row " << row;
    }
}

TEST_F(PhoneTest, StartsInOrderCapturesTheLogAndKeepsThePreviousCapture)
{
    ASSERT_EQ(Sim({"new"}), 0);
    ASSERT_EQ(Sim({"start"}), 0);
    EXPECT_NE(Sim({"start"}), 0) << "one program per phone";
    std::string log = read_text(Root() + "/host/mmirunner.log");
    std::vector<size_t> order = positions(
        log, {"factory_startup: ==== factory test start ====", "factrory_parse_cmdline: cmdline 'modem=' is not exist",
              "ui_layout_init: mmitest fb_w=720", "test_tel_init: n=2 tel_autofeedback_port[0] =/dev/stty_w0",
              "test_tel_init: n=2 tel_autofeedback_port[1] =/dev/stty_w3", "TS_DEV_NAME:sim-ts",
              "mmitest uishow menu_change=0"});
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_NE(order[i], std::string::npos) << "start-up step " << i;
    // The log thread's line is only required to fall between the start line and the first menu;
    // its place among the other start-up lines is left open, so it is not in the list above.
    EXPECT_LT(log.find("==== factory test start ===="), log.find("test_printlog_thread start"));
    EXPECT_LT(log.find("test_printlog_thread start"), log.find("mmitest uishow"));

    // logcat copies the log into the capture file; a second start keeps it as the last one.
    std::string capture = Root() + "/data/local/factorytest_log/factorytest.log";
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Running out of time is no failure by itself; the check after the loop decides. The awaited
    // text is logged after the start line, so once it has been copied the start line should be
    // there too.
    while (read_text(capture).find("mmitest uishow") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(read_text(capture).find("==== factory test start ===="), std::string::npos);
    // The running program has to be stopped first, because a second start on the same phone is
    // refused.
    ASSERT_EQ(Sim({"stop"}), 0);
    ASSERT_EQ(Sim({"start"}), 0);
    EXPECT_NE(read_text(Root() + "/data/local/factorytest_log/last_factorytest.log")
                  .find("==== factory test start ===="),
              std::string::npos);
    ASSERT_EQ(Sim({"stop"}), 0);
    EXPECT_NE(Sim({"stop"}), 0) << "nothing left to stop";
}

// Waits until the log holds the text; false after 10 seconds.
bool WaitLog(const std::string& log, const std::string& text)
{
    // Reads the whole file again every 20 ms. The steady clock keeps the limit independent of
    // changes to the system time.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_text(log).find(text) == std::string::npos)
        if (std::chrono::steady_clock::now() > until)
            return false;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
}

TEST_F(PhoneTest, WaitsForTheModemAndShowsTheDeviceInformationViews)
{
    ASSERT_EQ(Sim({"new", "--modem-wait"}), 0);
    ASSERT_EQ(Sim({"start"}), 0);
    std::string logFile = Root() + "/host/mmirunner.log";
    // Waits for the IMEI before the log is read for the order check, since start-up goes on after
    // the start command has returned.
    ASSERT_TRUE(WaitLog(logFile, "modem_init_func: get imei[15]: 864031020000121"));
    std::vector<size_t> order = positions(
        read_text(logFile), {"factrory_parse_cmdline: cmdline len = 8, str=shutdown",
                             "detect_modem_control: connect socket control_modem success",
                             "modem_init_func: mmitest get ro.modem.w.count = 2", "modem_init_func: open /dev/stty_w1",
                             "modem_init_func: get modem version[16]: SIM_MODEM_V1.0.W"});
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_NE(order[i], std::string::npos) << "start-up step " << i;

    std::string shot = m_sim.Path("/info.png");
    ASSERT_EQ(Sim({"tap", "360", "520"}), 0);  // "- 手机信息"
    // Each tap waits for the log line of the view it opens, so that the next tap does not reach
    // the previous screen. The count 3 matches the three rows of the information table.
    ASSERT_TRUE(WaitLog(logFile, "mmitest menu_cnt=3"));
    ASSERT_EQ(Sim({"tap", "360", "280"}), 0);  // "- 手机信息测试"
    ASSERT_TRUE(WaitLog(logFile, "mmitest sn2=Invalid sn2"));
    // The log line does not show that drawing has finished, so the screen gets a little more time
    // before the picture is taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(Sim({"shot", shot}), 0);
    Png info = read_png(shot);
    ASSERT_EQ(info.width, 720);
    // Both boxes are 70 pixels high, room for two lines of 35.
    EXPECT_GT(info.count(0, 290, 400, 360, kGreen), 200) << "both IMEIs from the modem";
    EXPECT_GT(info.count(0, 185, 400, 255, kRed), 200) << "no phase-check record: invalid serial numbers";
    ASSERT_EQ(Sim({"key", "116"}), 0);
    ASSERT_EQ(Sim({"stop"}), 0);
    std::string commands = read_text(Root() + "/host/modem_commands");
    // Each record is the device, a tab and the command. AT+CGSN is the standard request for the
    // serial number, the IMEI on a phone.
    EXPECT_NE(commands.find("/dev/stty_w4\tAT+CGSN\n"), std::string::npos);
}

TEST_F(PhoneTest, StartThatNeverShowsTheMenuFails)
{
    ASSERT_EQ(Sim({"new", "--size", "480x800", "--bpp", "16"}), 0);
    // /bin/false takes the place of the real program and exits at once, so the menu never appears
    // and start has to report 1.
    EXPECT_EQ(Sim({"start"}, {"MMISIM_RUNNER=/bin/false"}), 1);
    EXPECT_NE(Sim({"results"}), 0) << "no result files were made";
}

TEST(MmisimTest, RefusesBadCommandsAndMissingRoots)
{
    // Status 2 is for a malformed command line, 1 for a well-formed command that cannot be carried
    // out. The root does not exist in the calls that give 2 either, so the arguments are judged
    // before the root is.
    EXPECT_EQ(run({MMISIM_PATH}), 2);
    EXPECT_EQ(run({MMISIM_PATH, "tap", "/nonexistent", "1"}), 2);
    EXPECT_EQ(run({MMISIM_PATH, "tap", "/nonexistent", "1", "x"}), 2);
    EXPECT_EQ(run({MMISIM_PATH, "fly", "/nonexistent"}), 2);
    EXPECT_EQ(run({MMISIM_PATH, "new", "/nonexistent", "--size", "720"}), 2);
    EXPECT_EQ(run({MMISIM_PATH, "new", "/nonexistent", "--bpp", "24"}), 2);
    EXPECT_EQ(run({MMISIM_PATH, "new", "/nonexistent", "--config"}), 2);
    EXPECT_EQ(run({MMISIM_PATH, "new", "/nonexistent", "--bt", "loud"}), 2);
    EXPECT_EQ(run({MMISIM_PATH, "new", "/nonexistent", "--gps"}), 2);
    // The same command with both coordinates present is now accepted as such and fails on the
    // missing root.
    EXPECT_EQ(run({MMISIM_PATH, "tap", "/nonexistent", "1", "2"}), 1);
    EXPECT_EQ(run({MMISIM_PATH, "key", "/nonexistent", "114"}), 1);
    EXPECT_EQ(run({MMISIM_PATH, "shot", "/nonexistent", "/tmp/none.png"}), 1);
    EXPECT_EQ(run({MMISIM_PATH, "start", "/nonexistent"}), 1);
    EXPECT_EQ(run({MMISIM_PATH, "results", "/nonexistent"}), 1);
    SimRoot sim;
    // Builds a valid root directly and starts no program on it, so the tap fails for want of a
    // reader and not for want of a root.
    ASSERT_EQ(sim_new_root(sim.Root(), 32, 32, 16), 0);
    EXPECT_EQ(run({MMISIM_PATH, "tap", sim.Root(), "1", "2"}), 1) << "nobody reads the device";
}

}  // namespace

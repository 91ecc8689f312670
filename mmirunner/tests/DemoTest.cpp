// The real program on the host simulator, driven through the simulator's command line as a
// person would: the root menu, a submenu paged and chosen by taps and keys, a verdict screen.
// The screens are kept as PNG files in the build's mmirunner/demo folder.
#include "SimRoot.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace {

int run(std::vector<std::string> args, std::vector<std::string> env = {}, pid_t* child = nullptr)
{
    std::vector<char*> argv, envp;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    if (child) {
        *child = pid;
        return 0;
    }
    int status;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::vector<int> at(int x, int y) const
    {
        const uint8_t* p = &rgb[((size_t)y * width + x) * 3];
        return {p[0], p[1], p[2]};
    }
};

Png read_png(const std::string& path)
{
    Png out;
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return out;
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        out.rgb.clear();
        return out;
    }
    out.width = (int)image.width;
    out.height = (int)image.height;
    return out;
}

class DemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(MMI_DEMO_DIR);
        m_log = m_sim.Path("/factory.log");
        ASSERT_EQ(run({MMISIM_PATH, "new", m_sim.Root()}), 0);
        ASSERT_EQ(run({MMIRUNNER_PATH}, {std::string("MMI_DEVICE_ROOT=") + m_sim.Root(),
                                          "ANDROID_LOG_FILE=" + m_log},
                      &m_pid),
                  0);
    }
    void TearDown() override
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Waits until the log holds text after the first `skip` bytes; the end of that text.
    size_t WaitLog(const std::string& text, size_t skip = 0)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            std::ifstream f(m_log);
            std::stringstream s;
            s << f.rdbuf();
            size_t at = s.str().find(text, skip);
            if (at != std::string::npos)
                return at + text.size();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the program never logged: " << text;
        return std::string::npos;
    }
    int Sim(std::vector<std::string> args)
    {
        args.insert(args.begin(), {MMISIM_PATH});
        args.insert(args.begin() + 2, m_sim.Root());
        return run(args);
    }
    // Waits until pixel (x, y) of the page on display has colour rgb: the screen is drawn.
    void WaitScreen(int x, int y, const std::vector<int>& rgb)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            std::vector<uint8_t> s = m_sim.Screen();
            size_t at = ((size_t)y * 720 + x) * 3;
            if (at + 3 <= s.size() && std::vector<int>{s[at], s[at + 1], s[at + 2]} == rgb)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the screen never showed the colour at " << x << "," << y;
    }
    Png Shot(const char* name)
    {
        std::string path = std::string(MMI_DEMO_DIR) + "/" + name;
        EXPECT_EQ(Sim({"shot", path}), 0);
        return read_png(path);
    }

    SimRoot m_sim;
    std::string m_log;
    pid_t m_pid = -1;
};

TEST_F(DemoTest, PagedMenusAnsweringTapsAndKeys)
{
    // Each menu logs this once it has dropped older keys; what comes after it counts.
    const std::string menuShown = "mmitest uishow menu_change=";
    size_t at = WaitLog(menuShown);
    ASSERT_NE(at, std::string::npos);
    EXPECT_GE(sim_openers(m_sim.Root(), "/dev/input/event0", 1, 5000), 1);
    std::vector<int> titleBar = {62, 30, 51}, selection = {201, 143, 182};
    WaitScreen(700, 100, selection);
    Png root = Shot("1-root-menu.png");
    ASSERT_EQ(root.width, 720);
    ASSERT_EQ(root.height, 1280);
    EXPECT_EQ(root.at(700, 10), titleBar);
    EXPECT_EQ(root.at(700, 100), selection) << "the first row is selected";
    EXPECT_EQ(root.at(400, 1270), (std::vector<int>{0, 0, 255})) << "next-page button";
    EXPECT_EQ(root.at(700, 1270), (std::vector<int>{255, 0, 0})) << "back button";

    // A tap on the fourth row opens the whole-phone test list.
    ASSERT_EQ(Sim({"tap", "360", "360"}), 0);
    at = WaitLog("mmitest uishow chosen_item = 3", at);
    at = WaitLog(menuShown, at);
    WaitScreen(700, 100, selection);
    Png list = Shot("2-phone-tests.png");
    EXPECT_EQ(list.at(700, 100), selection);

    // Next page, one down, select: item 14.
    ASSERT_EQ(Sim({"key", "107"}), 0);
    at = WaitLog("itemnum=23,page_shown=1,menu_change = 3", at);
    ASSERT_EQ(Sim({"key", "114"}), 0);
    at = WaitLog("mmitest uishow select=14", at);
    WaitScreen(700, 180, selection);
    Png page2 = Shot("3-phone-tests-page-2.png");
    EXPECT_NE(page2.at(700, 100), selection);
    EXPECT_EQ(page2.at(700, 180), selection) << "the bar moved to the second row";
    ASSERT_EQ(Sim({"key", "115"}), 0);
    at = WaitLog("mmitest waite key", at);
    WaitScreen(10, 1270, {0, 255, 0});
    Png test = Shot("4-test-screen.png");
    EXPECT_EQ(test.at(10, 1270), (std::vector<int>{0, 255, 0})) << "pass button";

    // The pass button: back in the list, on its second page.
    ASSERT_EQ(Sim({"tap", "60", "1220"}), 0);
    at = WaitLog("mmitest vir pass solved", at);
    at = WaitLog(menuShown, at);
    // A finger moved along the third row and lifted there chooses item 15; power fails it.
    ASSERT_EQ(Sim({"swipe", "100", "300", "600", "300", "5"}), 0);
    at = WaitLog("mmitest uishow chosen_item = 15", at);
    at = WaitLog("mmitest waite key", at);
    ASSERT_EQ(Sim({"key", "116"}), 0);
    at = WaitLog("mmitest keyP solved", at);
    at = WaitLog(menuShown, at);
    // Power leaves the list, but not the root menu.
    ASSERT_EQ(Sim({"key", "116"}), 0);
    at = WaitLog("mmitest GO_BACK", at);
    at = WaitLog(menuShown, at);
    ASSERT_EQ(Sim({"key", "116"}), 0);
    at = WaitLog("mmitest GO_BACK", at);
    WaitScreen(700, 100, selection);
    Png back = Shot("5-root-menu-again.png");
    EXPECT_EQ(back.at(700, 10), titleBar);
    EXPECT_EQ(back.at(700, 100), selection);
}

TEST(MmisimTest, RefusesBadCommandsAndMissingRoots)
{
    EXPECT_EQ(run({MMISIM_PATH}), 2);
    EXPECT_EQ(run({MMISIM_PATH, "tap", "/nonexistent", "1"}), 2);
    EXPECT_EQ(run({MMISIM_PATH, "tap", "/nonexistent", "1", "x"}), 2);
    EXPECT_EQ(run({MMISIM_PATH, "fly", "/nonexistent"}), 2);
    EXPECT_EQ(run({MMISIM_PATH, "tap", "/nonexistent", "1", "2"}), 1);
    EXPECT_EQ(run({MMISIM_PATH, "key", "/nonexistent", "114"}), 1);
    EXPECT_EQ(run({MMISIM_PATH, "shot", "/nonexistent", "/tmp/none.png"}), 1);
    SimRoot sim;
    ASSERT_EQ(sim_new_root(sim.Root(), 32, 32, 16), 0);
    EXPECT_EQ(run({MMISIM_PATH, "tap", sim.Root(), "1", "2"}), 1) << "nobody reads the device";
}

}  // namespace

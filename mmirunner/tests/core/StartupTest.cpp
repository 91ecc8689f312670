// Start-up pieces: the kernel command line's modem state, the log capture's rotation, and the
// two root entries that end the program (reboot, factory reset).
#include "platform/devroot.h"
#include "modem/modem.h"
#include "modem/modem_control.h"
#include "core/startup.h"
#include "core/test_menu.h"

#include <android_host/temp_device_root.h>
#include <cutils/android_reboot.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <functional>
#include <string>

using android_host::TempDeviceRoot;

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override { devroot_init_from_env(); }
    void TearDown() override { devroot_set(""); }
    TempDeviceRoot m_root;
};

TEST_F(StartupTest, OnlyModemShutdownAsAWholeValueWaitsForTheModem)
{
    struct Case {
        std::string cmdline;
        int waits;
    };
    const Case cases[] = {
        {"console=ttyS1 modem=shutdown\n", 1},  // the file ends with a newline
        {"console=ttyS1 modem=shutdown", 1},
        {"modem=shutdown quiet\n", 1},
        {"a modem=shutdown\tb\n", 1},
        {"modem=shutdown\r\n", 1},
        {"modem=shutdownx\n", 0},
        {"modem=shut\n", 0},
        {"modem=\n", 0},
        {"modem=normal modem=shutdown\n", 0},  // the first one counts
        {"nomodem=x\n", 0},
        {"console=ttyS1\n", 0},
        {"", 0},
        {std::string(4095, 'x') + " modem=shutdown\n", 0},  // beyond what is read
    };
    for (const Case& c : cases) {
        m_root.Write(CMDLINE_PATH, c.cmdline);
        EXPECT_EQ(factrory_parse_cmdline(), c.waits) << c.cmdline.substr(0, 40);
    }
    remove(m_root.Path(CMDLINE_PATH).c_str());
    EXPECT_EQ(factrory_parse_cmdline(), 0) << "no command line";
}

TEST_F(StartupTest, CaptureKeepsExactlyThePreviousRun)
{
    m_root.MakeDirs("/data/local");
    m_root.Write(CAPTURE_FILE, "last run\n");
    m_root.Write(CAPTURE_LAST_FILE, "the run before\n");
    // No logcat on this PATH, so none is left running; logcat starts in the background, so
    // the shell itself still succeeds.
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", m_root.Path("/data").c_str(), 1);
    void* started = test_printlog_thread(nullptr);
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(started, (void*)1);
    EXPECT_EQ(m_root.Read(CAPTURE_LAST_FILE), "last run\n");
    EXPECT_EQ(m_root.Read(CAPTURE_FILE), "");
    struct stat st;
    ASSERT_EQ(stat(m_root.Path(CAPTURE_DIR).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0777u);
}

// Runs fn in a child process, as the program would run it; the child's exit status (0 when it
// ended through a reboot), or 100 + what fn returned when it came back.
int InChild(const std::function<int()>& fn, rlim_t fileLimit = RLIM_INFINITY)
{
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit = {fileLimit, fileLimit};
        if (fileLimit != RLIM_INFINITY)
            setrlimit(RLIMIT_FSIZE, &limit);
        _exit(100 + fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const char kRecoveryCommand[] = "--wipe_data\n--locale=zh_CN\n--reason=wipe_data_via_recovery\n";

TEST_F(StartupTest, FactoryResetWritesExactlyTheThreeArgumentsThenRebootsIntoRecovery)
{
    m_root.MakeDirs("/cache");
    // A longer command left from before must not survive past the new one.
    m_root.Write(FACTORY_RESET_COMMAND, "--update_package=/cache/some/long/package/name.zip\n"
                                        "--wipe_cache\n--wipe_data\n--show_text\n");
    EXPECT_EQ(InChild(phone_shutdown), 0);
    EXPECT_EQ(m_root.Read(FACTORY_RESET_COMMAND), kRecoveryCommand);
    EXPECT_EQ(m_root.Read(ANDROID_HOST_REBOOT_RECORD), "restart2 recovery\n");
}

TEST_F(StartupTest, FactoryResetThatCannotWriteItsCommandDoesNotReboot)
{
    struct Case {
        const char* what;
        std::function<void()> prepare;
        rlim_t fileLimit;
    };
    const Case cases[] = {
        {"no /cache", [] {}, RLIM_INFINITY},
        {"command is a folder", [this] { m_root.MakeDirs(FACTORY_RESET_COMMAND); }, RLIM_INFINITY},
        {"short write", [this] { m_root.MakeDirs("/cache"); }, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        EXPECT_EQ(InChild(phone_shutdown, c.fileLimit), 100 - 1) << "returned -1";
        EXPECT_EQ(m_root.Read(ANDROID_HOST_REBOOT_RECORD), "<missing>");
    }
}

TEST_F(StartupTest, RebootRestartsNormally)
{
    EXPECT_EQ(InChild(phone_reboot), 0);
    EXPECT_EQ(m_root.Read(ANDROID_HOST_REBOOT_RECORD), "restart2 normal\n");
}

}  // namespace

#include "platform/devroot.h"
#include "modem/modem_control.h"

#include <android_host/temp_device_root.h>
#include <modemsim.h>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

using android_host::TempDeviceRoot;

namespace {

TEST(ModemControlTest, CommandLineAsksForTheModemWaitOnlyForShutdown)
{
    TempDeviceRoot root;
    devroot_set(root.Root().c_str());
    struct {
        const char* cmdline;  // nullptr: no file
        int expected;
    } const table[] = {
        {"console=ttyS1 modem=shutdown", 1},
        {"console=ttyS1 modem=shutdown\n", 1},  // the kernel ends the line with a newline
        {"modem=shutdown\tquiet", 1},
        {"modem=shutdown loglevel=3", 1},
        {"modem=shutdownx", 0},
        {"modem=normal", 0},
        {"console=ttyS1", 0},
        {"", 0},
        {nullptr, 0},
    };
    for (const auto& row : table) {
        remove(root.Path("/proc/cmdline").c_str());
        if (row.cmdline)
            root.Write("/proc/cmdline", row.cmdline);
        EXPECT_EQ(factrory_parse_cmdline(), row.expected) << (row.cmdline ? row.cmdline : "(no file)");
    }
    devroot_set("");
}

// Runs detect_modem_control against a service speaking as the mode says.
void ExpectAliveSeen(modemsim::ControlMode mode, int serviceDelayMs, int expectedConnections)
{
    auto waiter = std::async(std::launch::async, [] { detect_modem_control(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(serviceDelayMs));
    modemsim::ControlService service(mode);
    ASSERT_TRUE(service.Start());
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(service.Connections(), expectedConnections);
}

TEST(ModemControlTest, ModemAliveWholeSplitLateOrAfterAnEarlyClose)
{
    TempDeviceRoot root;  // the service's name is this phone's own, not any other test's
    using M = modemsim::ControlMode;
    struct {
        M mode;
        int serviceDelayMs;
        int connections;
    } const table[] = {
        {{M::Whole, 0}, 0, 1},
        {{M::Split, 0}, 0, 1},
        {{M::Late, 500}, 0, 1},
        {{M::Whole, 0}, 300, 1},  // the service comes up after the program started waiting
        {{M::Early, 0}, 0, 2},    // closed before it was alive: the program connects again
    };
    for (const auto& row : table) {
        SCOPED_TRACE((int)row.mode.kind);
        ExpectAliveSeen(row.mode, row.serviceDelayMs, row.connections);
    }
}

// The drain threads run for ever, so they run in a child process that the test ends. The child
// is forked before the modem's threads start and waits until its channels exist.
TEST(ModemControlTest, ReadbackChannelIsDrainedSoTheModemNeverStalls)
{
    TempDeviceRoot root;
    devroot_set(root.Root().c_str());
    root.Write("/system/build.prop", "persist.modem.l.enable=1\n");
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t child = fork();
    if (child == 0) {
        char c;
        if (read(go[0], &c, 1) == 1)
            test_tel_init();
        pause();
        _exit(0);
    }
    ASSERT_GT(child, 0);
    modemsim::Script script;
    ASSERT_TRUE(modemsim::ParseScript("channel /dev/stty_lte0\nchannel /dev/stty_lte3\n", &script, nullptr));
    modemsim::ScriptedModem modem(root.Root());
    ASSERT_TRUE(modem.Start(script));
    ASSERT_EQ(write(go[1], "g", 1), 1);
    std::string chatter;
    for (int i = 0; i < 4000; ++i)
        chatter += "\r\n+CSQ: 25,99\r\n";  // far more than a terminal holds unread
    EXPECT_EQ(modem.Push("/dev/stty_lte0", chatter, 10000), chatter.size());
    EXPECT_EQ(modem.Push("/dev/stty_lte3", chatter, 10000), chatter.size());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(go[0]);
    close(go[1]);
    devroot_set("");
}

}  // namespace

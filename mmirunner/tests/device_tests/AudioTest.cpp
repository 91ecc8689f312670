/*
 * Drives the audio tests against simulated hardware: a FIFO in the temporary root takes the audio
 * commands, a scripted modem the AT commands, and simulated nodes stand for the headset switch and
 * button. A handler that waits for a verdict blocks, so either a second thread queues the key once
 * somebody waits for it, or the handler itself runs in the background while the test plugs and
 * presses. What went out is then compared exactly, as pipe bytes or as a list of AT commands,
 * along with the stored verdict.
 */
#include "support/DeviceRoot.h"

#include "platform/audio.h"
#include <android_host/devsim.h>
#include "modem/modem.h"
#include "device_tests/headset.h"
#include "device_tests/loop.h"
#include "device_tests/receiver.h"

#include <modemsim.h>

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

const std::string kStart =
    "out_devices_test=1;test_stream_route=1;samplerate=44100;channels=2;"
    "filepath=/system/media/engtest_sample.pcm;";

class AudioPipeTest : public DeviceRootTest {
protected:
    void SetUp() override
    {
        DeviceRootTest::SetUp();
        m_root.MakeDirs("/dev/pipe");
        // A plain file would not do: it takes bytes without a reader and never fills up.
        ASSERT_EQ(mkfifo(m_root.Path(AUDIO_PIPE).c_str(), 0600), 0);
    }
    void TearDown() override
    {
        if (m_reader >= 0)
            close(m_reader);
        DeviceRootTest::TearDown();
    }
    void OpenReader()
    {
        // Without O_NONBLOCK this open would wait for a writer. It has to come before a command is
        // sent, since a send without a reader gives -1.
        m_reader = open(m_root.Path(AUDIO_PIPE).c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(m_reader, 0);
    }
    std::string ReadAll()
    {
        std::string out;
        char buf[4096];
        // An empty FIFO ends the loop just as a closed one does, so an empty result does not mean
        // that the sender has finished.
        for (ssize_t n; (n = read(m_reader, buf, sizeof buf)) > 0;)
            out.append(buf, (size_t)n);
        return out;
    }
    int m_reader = -1;
};

TEST_F(AudioPipeTest, CommandGoesOutWithoutItsEnd)
{
    OpenReader();
    // 18 is the length of the text without its terminating zero byte, which must not reach the
    // pipe.
    EXPECT_EQ(SendAudioTestCmd(AUDIO_STOP_CMD, 18), 18);
    EXPECT_EQ(ReadAll(), "out_devices_test=0");
    EXPECT_EQ(SendAudioTestCmd(nullptr, 4), -1);
}

TEST_F(AudioPipeTest, PipeWithoutReaderOrMissingLosesTheCommand)
{
    EXPECT_EQ(SendAudioTestCmd("x", 1), -1);
    unlink(m_root.Path(AUDIO_PIPE).c_str());
    EXPECT_EQ(SendAudioTestCmd("x", 1), -1);
}

// A full pipe is waited for while its reader drains it, and only for a bounded time when it
// does not; a reader that leaves costs the rest of the command, not the program.
TEST_F(AudioPipeTest, FullPipeIsRetriedForABoundedTime)
{
    OpenReader();
    long capacity = fcntl(m_reader, F_GETPIPE_SZ);
    ASSERT_GT(capacity, 0);
    // Twice the capacity cannot fit at once: with a pipe of 65536 bytes the sender is stuck
    // halfway until the reader drains it.
    const std::string big(capacity * 2, 'a');

    std::string drained;
    std::thread slowReader([&] {
        // The pause lets the pipe fill first. Later reads may find it empty between two refills,
        // so the loop goes by the size received.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        while (drained.size() < big.size()) {
            std::string part = ReadAll();
            drained += part;
            if (part.empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_EQ(SendAudioTestCmd(big.data(), (int)big.size()), (int)big.size());
    slowReader.join();
    EXPECT_EQ(drained, big);

    auto start = std::chrono::steady_clock::now();
    // Nobody drains the pipe now, so one capacity goes in and the retries give up. The count of
    // the part sent is returned, not -1.
    EXPECT_EQ(SendAudioTestCmd(big.data(), (int)big.size()), (int)capacity);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // Empties the pipe, so that the next send again gets exactly one capacity in before it waits.
    ReadAll();

    std::thread leaver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        close(m_reader);
        // Keeps TearDown from closing the descriptor a second time.
        m_reader = -1;
    });
    EXPECT_EQ(SendAudioTestCmd(big.data(), (int)big.size()), (int)capacity);
    leaver.join();
    EXPECT_TRUE(m_log.Has("SendAudioTestCmd: pipe_write_warning ret is -1\n"));
}

TEST_F(AudioPipeTest, EarpiecePlaysUntilTheVerdict)
{
    OpenReader();
    std::thread operatorKeys([] {
        hwsim_test::WaitFor([] { return ui_key_waiters() > 0; });
        ui_queue_key(KEY_VOLUMEDOWN);
    });
    EXPECT_EQ(test_receiver_start(), RESULT_PASS);
    operatorKeys.join();
    // The FIFO held both commands until now, so one read shows their order and that nothing else
    // was sent.
    EXPECT_EQ(ReadAll(), kStart + AUDIO_STOP_CMD);
    EXPECT_EQ(Stored(RECEIVER_CASE), RESULT_PASS);
    EXPECT_TRUE(m_log.Has("receiver_thread: write:" + kStart + "\n"));
}

// The modem's first AT channel, as start-up opens it.
class AudioLoopTest : public DeviceRootTest {
protected:
    void SetUp() override
    {
        DeviceRootTest::SetUp();
        m_root.Write("/system/build.prop", std::string(MODEM_W_COUNT_PROPERTY) + "=1\n");
        modemsim::Script script;
        std::string error;
        ASSERT_TRUE(modemsim::ParseScript(modemsim::HealthyScript(false, 1), &script, &error)) << error;
        ASSERT_TRUE(m_modem.Start(script, &error)) << error;
        auto init = std::async(std::launch::async, [] { modem_init_func(nullptr); });
        ASSERT_EQ(init.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        // Marks where start-up's own commands end, so that Sent can leave them out.
        m_initCommands = m_modem.Commands(kChannel).size();
    }
    void TearDown() override
    {
        modem_shutdown();
        m_modem.Stop();
        DeviceRootTest::TearDown();
    }
    // The commands since start-up.
    std::vector<std::string> Sent()
    {
        auto all = m_modem.Commands(kChannel);
        return std::vector<std::string>(all.begin() + (long)m_initCommands, all.end());
    }
    // Searches the whole list since start-up, so a command sent earlier satisfies the wait at
    // once. It cannot be used to wait for a repeat.
    bool WaitSent(const std::string& command)
    {
        return hwsim_test::WaitFor([&] { return hwsim_test::Contains(Sent(), command); });
    }

    static constexpr const char* kChannel = "/dev/stty_w1";
    // Can be built from m_root because that belongs to the base class and exists first.
    modemsim::ScriptedModem m_modem{m_root.Root()};
    size_t m_initCommands = 0;
};

TEST_F(AudioLoopTest, MicrophoneLoopsSwitchTheModemLoop)
{
    using Commands = std::vector<std::string>;
    struct {
        int (*handler)(void);
        int caseId;
        int key;
        int verdict;
        // The loop is cleared with zeros, switched on, set up by a second command and switched off
        // with the mode it was switched on with: 1 for main, 3 for aux.
        Commands sent;
    } const table[] = {
        {test_loop_main_start, LOOP_MAIN_CASE, KEY_VOLUMEDOWN, RESULT_PASS,
         {"AT+SPVLOOP=0,0,0,0,0,0", "AT+SPVLOOP=1,1,8,2,3,0", "AT+SPVLOOP=4,,,,,,2,1", "AT+SPVLOOP=0,1,8,2,3,0"}},
        {test_loop_aux_start, LOOP_AUX_CASE, KEY_POWER, RESULT_FAIL,
         {"AT+SPVLOOP=0,0,0,0,0,0", "AT+SPVLOOP=1,3,8,2,3,0", "AT+SPVLOOP=4,,,,,,2,2", "AT+SPVLOOP=0,3,8,2,3,0"}},
    };
    for (const auto& row : table) {
        // The list keeps growing over the rows, so each row compares what came after this count.
        size_t before = Sent().size();
        int key = row.key;
        std::thread operatorKeys([key] {
            hwsim_test::WaitFor([] { return ui_key_waiters() > 0; });
            ui_queue_key(key);
        });
        EXPECT_EQ(row.handler(), row.verdict);
        operatorKeys.join();
        auto sent = Sent();
        EXPECT_EQ(Commands(sent.begin() + (long)before, sent.end()), row.sent);
        EXPECT_EQ(Stored(row.caseId), row.verdict);
    }
}

TEST_F(AudioLoopTest, LoopVolumeIsKeptAtNine)
{
    // The 12 goes out as 9, in the command and in the log alike, while the other five arguments
    // pass unchanged.
    at_cmd_audio_loop(1, 1, 12, 2, 3, 0);
    EXPECT_EQ(Sent(), std::vector<std::string>{"AT+SPVLOOP=1,1,9,2,3,0"});
    EXPECT_TRUE(m_log.Has("at_cmd_audio_loop: mmitest en:1,mode:1,vol:9,type:2,format:3,delay:0\n"));
}

class HeadsetTest : public AudioLoopTest {
protected:
    void SetUp() override
    {
        AudioLoopTest::SetUp();
        AddInput("event0", "sim-headset-keyboard");
        Plug("0\n");
    }
    void Plug(const char* state) { m_root.Write(HEADSET_SWITCH, state); }
    // Sends a key event with the sync event that closes it, then pauses so that the handler can
    // take each change before the next one comes.
    void Button(int value)
    {
        struct input_event ev[2];
        memset(ev, 0, sizeof ev);
        ev[0].type = EV_KEY;
        ev[0].code = KEY_MEDIA;
        ev[0].value = value;
        ev[1].type = EV_SYN;
        ASSERT_EQ(sim_inject(m_root.Root().c_str(), "/dev/input/event0", ev, 2), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bool Running(std::future<int>& verdict, int ms)
    {
        return verdict.wait_for(std::chrono::milliseconds(ms)) == std::future_status::timeout;
    }
};

TEST_F(HeadsetTest, ThreeButtonChangesPassAndHoldingCountsOnce)
{
    auto verdict = std::async(std::launch::async, test_headset_start);
    // Both conditions matter: the handler is waiting for keys and has already blocked pass for
    // lack of a headset, so the release seen after plugging is a real change.
    ASSERT_TRUE(hwsim_test::WaitFor([] { return ui_key_waiters() > 0 && ui_pass_blocked == 1; }));
    ASSERT_TRUE(WaitSent("AT+SPVLOOP=0,0,0,0,0,0"));
    Plug("1\n");
    ASSERT_TRUE(WaitSent("AT+SPVLOOP=4,,,,,,4,4"));
    EXPECT_EQ(ui_pass_blocked, 0);
    // Waits until the handler has the button device open; a press injected earlier would have no
    // reader.
    ASSERT_EQ(sim_openers(m_root.Root().c_str(), "/dev/input/event0", 1, 5000), 1);
    for (int value : {1, 2, 2, 2, 0})  // press, held, release: two changes
        Button(value);
    EXPECT_TRUE(Running(verdict, 700));
    // The five events before made two changes, down and up. This press is the third and brings the
    // pass without any key from the operator.
    Button(1);
    EXPECT_EQ(verdict.get(), RESULT_PASS);
    EXPECT_EQ(Stored(HEADSET_CASE), RESULT_PASS);
    std::vector<std::string> expected = {"AT+SPVLOOP=0,0,0,0,0,0", "AT+SPVLOOP=1,2,8,2,3,0",
                                         "AT+SPVLOOP=4,,,,,,4,4", "AT+SPVLOOP=0,2,8,2,3,0"};
    EXPECT_EQ(Sent(), expected);
}

TEST_F(HeadsetTest, UnpluggedHeadsetBlocksPassAndReplugRestartsTheLoop)
{
    // State 2 uses mode 4 where state 1 uses mode 2. With the headset in from the start no
    // all-zero command comes first, so the wait for one below can only be met by the unplugging.
    Plug("2\n");
    auto verdict = std::async(std::launch::async, test_headset_start);
    ASSERT_TRUE(WaitSent("AT+SPVLOOP=4,,,,,,4,1"));
    Plug("0\n");
    ASSERT_TRUE(WaitSent("AT+SPVLOOP=0,0,0,0,0,0"));
    ASSERT_TRUE(hwsim_test::WaitFor([] { return ui_pass_blocked == 1; }));
    ui_queue_key(KEY_VOLUMEDOWN);  // blocked: no headset
    EXPECT_TRUE(Running(verdict, 500));
    Plug("1\n");
    ASSERT_TRUE(WaitSent("AT+SPVLOOP=4,,,,,,4,4"));
    // The fail that follows also shows that the pass key pressed while blocked was dropped, not
    // kept for the replug.
    ui_queue_key(KEY_POWER);
    EXPECT_EQ(verdict.get(), RESULT_FAIL);
    EXPECT_EQ(Stored(HEADSET_CASE), RESULT_FAIL);
    EXPECT_EQ(ui_pass_blocked, 0);
    std::vector<std::string> expected = {"AT+SPVLOOP=1,4,8,2,3,0", "AT+SPVLOOP=4,,,,,,4,1", "AT+SPVLOOP=0,0,0,0,0,0",
                                         "AT+SPVLOOP=1,2,8,2,3,0", "AT+SPVLOOP=4,,,,,,4,4", "AT+SPVLOOP=0,2,8,2,3,0"};
    EXPECT_EQ(Sent(), expected);
}

// The switch is read through the device seam: a failing read keeps the state it had, and the
// next value the node gives is taken.
TEST_F(HeadsetTest, SwitchReadFailureKeepsTheLastState)
{
    // The first read fails with EIO and the next gives 1, so the loop commands appear only if the
    // handler carries on after the failure and reads again.
    m_root.Write(std::string(DEVSIM_DIR) + HEADSET_SWITCH + "/script", "!EIO\n1\n");
    auto verdict = std::async(std::launch::async, test_headset_start);
    ASSERT_TRUE(WaitSent("AT+SPVLOOP=4,,,,,,4,4"));
    ASSERT_TRUE(hwsim_test::WaitFor([] { return ui_key_waiters() > 0; }));
    ui_queue_key(KEY_POWER);
    EXPECT_EQ(verdict.get(), RESULT_FAIL);
    auto lines = m_log.Lines();
    // Ends at the bracket after the error text, because the rest of the line is not compared.
    const std::string failed = "read_switch: read fd fail error[5][Input/output error][";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& l) { return l.compare(0, failed.size(), failed) == 0; }));
}

TEST_F(HeadsetTest, MissingButtonDeviceFailsAtOnce)
{
    // Without the button device the handler returns by itself, so no key is queued and no second
    // thread is needed.
    unlink(m_root.Path("/dev/input/event0").c_str());
    EXPECT_EQ(test_headset_start(), RESULT_FAIL);
    EXPECT_EQ(Stored(HEADSET_CASE), RESULT_FAIL);
    EXPECT_TRUE(m_log.Has("headset_check_thread: open headset-keyboard fail\n"));
}

}  // namespace

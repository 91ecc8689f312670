/*
 * Runs the AT command code against a scripted modem that serves channels below a temporary device
 * root. The first fixture opens one channel itself and tests single exchanges: how reply lines are
 * joined, limited and timed out, and how leftovers are kept from the next command. The reply
 * tokenizer is tested on plain strings. The second fixture writes the properties, starts the modem
 * and runs the init thread's body, then checks caches, commands received and SIM state. Root and
 * modem state outlive a test, so tear-down resets them.
 */
#include "platform/devroot.h"
#include "modem/modem.h"
#include "core/result_store.h"
#include "support/ThreadLog.h"

#include <android_host/log_capture.h>
#include <android_host/temp_device_root.h>
#include <modemsim.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using android_host::TempDeviceRoot;

namespace {

const char kChannel[] = "/dev/stty_w1";

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One scripted channel opened as the program opens its AT channels.
class ExchangeTest : public ::testing::Test {
protected:
    // The open comes last because the path resolves below the root, where the modem serves it. An
    // ASSERT here ends just this helper, so after a failure the calling test goes on with m_fd at
    // -1.
    void Serve(const std::string& script)
    {
        devroot_set(m_root.Root().c_str());
        modemsim::Script parsed;
        std::string error;
        ASSERT_TRUE(modemsim::ParseScript(std::string("channel ") + kChannel + "\n" + script, &parsed, &error))
            << error;
        ASSERT_TRUE(m_modem.Start(parsed, &error)) << error;
        m_fd = dev_open(kChannel, O_RDWR | O_NOCTTY, 0);
        ASSERT_GE(m_fd, 0);
    }
    void TearDown() override
    {
        if (m_fd >= 0)
            close(m_fd);
        m_modem.Stop();
        devroot_set("");
    }

    // Must stand before m_modem, whose initializer reads the root's path; destruction then runs in
    // reverse, modem first.
    TempDeviceRoot m_root;
    modemsim::ScriptedModem m_modem{m_root.Root()};
    int m_fd = -1;
};

// The rows share one channel and run in order, so bytes left from one exchange would spoil the
// next row. Lines are joined with nothing between them: first and second give 11 characters.
TEST_F(ExchangeTest, CollectsTheLinesBeforeOkAndFailsOnErrorOrOverflow)
{
    Serve("answer AT+ONE = +CGMR: V1 | OK\n"
          "answer AT+TWO = first | second | OK\n"
          "answer AT+NONE = OK\n"
          "answer AT+ERR = data | ERROR\n"
          "answer AT+NINE = 123456789 | OK\n"
          "answer AT+GAPS =  | \r | OK\n");
    struct {
        const char* command;
        unsigned int size;  // 0: no buffer
        // Stored characters without the terminator, or -1 on failure. Without a buffer a good
        // reply counts as 0.
        int expected;
        const char* stored;
    } const table[] = {
        {"AT+ONE", 64, 9, "+CGMR: V1"},
        {"AT+TWO", 64, 11, "firstsecond"},
        {"AT+NONE", 64, 0, ""},
        {"AT+ERR", 64, -1, nullptr},
        {"AT+NINE", 10, 9, "123456789"},  // the terminator still fits
        {"AT+NINE", 9, -1, nullptr},      // it does not
        {"AT+ONE", 64, 9, "+CGMR: V1"},   // nothing of the refused reply is left over
        {"AT+ONE", 0, 0, nullptr},
        {"AT+UNKNOWN", 64, -1, nullptr},  // the modem says ERROR
    };
    for (const auto& row : table) {
        char buf[64];
        memset(buf, 'x', sizeof buf);
        int n = modem_send_at(m_fd, row.command, row.size ? buf : nullptr, row.size, 2);
        EXPECT_EQ(n, row.expected) << row.command << " " << row.size;
        if (row.stored) {
            EXPECT_STREQ(buf, row.stored) << row.command;
        }
        // Holds for failed exchanges too, and within row.size: for AT+NINE with size 9 the zero
        // must lie in the first 9 bytes of buf.
        if (row.size) {
            EXPECT_NE(memchr(buf, '\0', row.size), nullptr) << row.command << ": buffer not terminated";
        }
    }
    std::vector<std::string> expected;
    for (const auto& row : table)
        expected.push_back(row.command);
    ASSERT_TRUE(m_modem.WaitAnswered(kChannel, expected.size(), 2000));
    EXPECT_EQ(m_modem.Commands(kChannel), expected);
}

TEST_F(ExchangeTest, SilenceGivesMinusOneAfterTheTimeOut)
{
    // A fallback without lines keeps the modem silent. The bound of 0.9 s leaves slack below the 1
    // s time-out.
    Serve("fallback\n");
    ThreadLog log;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(modem_send_at(m_fd, "AT", nullptr, 0, 1), -1);
    EXPECT_GE(SecondsSince(start), 0.9);
    EXPECT_TRUE(log.Has("modem_send_at: mmitest select time out\n"));
}

TEST_F(ExchangeTest, LateReplyDoesNotBecomeTheNextReply)
{
    // AT+SLOW gives up after 1 s while its reply comes at 1.5 s. The next exchange must throw that
    // reply away, or it would return slow reply, 10 characters, instead of version, 7.
    Serve("answer AT+SLOW = @delay 1500 | slow reply | OK\n"
          "answer AT+CGMR = version | OK\n");
    char buf[64];
    EXPECT_EQ(modem_send_at(m_fd, "AT+SLOW", buf, sizeof buf, 1), -1);
    ASSERT_TRUE(m_modem.WaitAnswered(kChannel, 1, 5000));  // the late reply is on the channel now
    EXPECT_EQ(modem_send_at(m_fd, "AT+CGMR", buf, sizeof buf, 2), 7);
    EXPECT_STREQ(buf, "version");
}

// A reply that starts and never ends fails once no further line came within the command's
// time-out; what it left on the channel does not answer the next command.
TEST_F(ExchangeTest, ReplyCutBeforeOkFailsAfterTheTimeOut)
{
    // AT+CUT stops after one line. AT+HALF sends lines at 0 and 0.2 s and its OK 3 s later. A new
    // line restarts the 1 s wait, so this exchange fails at about 1.2 s, well before the OK.
    Serve("answer AT+CUT = partial\n"
          "answer AT+HALF = +SPVLOOP: busy | @delay 200 | +SPVLOOP: still | @delay 3000 | OK\n"
          "answer AT+CGMR = version | OK\n");
    for (const char* cmd : {"AT+CUT", "AT+HALF"}) {
        SCOPED_TRACE(cmd);
        ThreadLog log;
        auto result = std::async(std::launch::async, [this, cmd] {
            char buf[64];
            return modem_send_at(m_fd, cmd, buf, sizeof buf, 1);
        });
        ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the exchange hangs";
        EXPECT_EQ(result.get(), -1);
        EXPECT_TRUE(log.Has(std::string("modem_send_at: mmitest ") + cmd + " [fd:" + std::to_string(m_fd) +
                            "] reply not ended within 1 s\n"));
    }
    ASSERT_TRUE(m_modem.WaitAnswered(kChannel, 2, 10000));  // the late "OK" is on the channel now
    char buf[64];
    EXPECT_EQ(modem_send_at(m_fd, "AT+CGMR", buf, sizeof buf, 2), 7);
    EXPECT_STREQ(buf, "version");
}

// The pieces cut the reply inside a line end and inside the second line. Empty lines add nothing,
// so the result has 10 characters.
TEST_F(ExchangeTest, LinesSplitAcrossReadsAndEmptyLinesAreJoined)
{
    Serve("fallback\n");
    auto result = std::async(std::launch::async, [this] {
        std::string buf(64, 'x');
        int n = modem_send_at(m_fd, "AT+SPLIT", &buf[0], (unsigned)buf.size(), 2);
        return n < 0 ? std::string("failed") : buf.substr(0, n);
    });
    // The pushes wait until the command has arrived; earlier bytes could be discarded as leftovers
    // of an older exchange.
    ASSERT_TRUE(m_modem.WaitAnswered(kChannel, 1, 2000));
    m_modem.Push(kChannel, "\r\n\r\n+A: 1\r", 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_modem.Push(kChannel, "\n\n+B: ", 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_modem.Push(kChannel, "2\r\n\r\nOK\r\n", 1000);
    EXPECT_EQ(result.get(), "+A: 1+B: 2");
}

// The buffer could hold the whole 3005-character reply, so the limit comes from the line reader.
// How much of the long line survives is left open; the next line must follow intact.
TEST_F(ExchangeTest, LineLongerThanTheReaderIsDroppedNotOverrun)
{
    Serve("answer AT+LONG = " + std::string(3000, 'L') + " | short | OK\n");
    std::string buf(4096, 'x');
    int n = modem_send_at(m_fd, "AT+LONG", &buf[0], (unsigned)buf.size(), 2);
    ASSERT_GE(n, 5);
    EXPECT_LT(n, AT_LINE_BUF_SIZE);
    EXPECT_EQ(buf.substr(n - 5, 5), "short");
}

TEST_F(ExchangeTest, ExchangesOnOneChannelTakeTurns)
{
    // AT+B is sent 50 ms after AT+A, whose reply takes 300 ms, so the calls overlap. The second
    // must wait for the first one's OK, or replies could be swapped.
    Serve("answer AT+A = @delay 300 | reply a | OK\n"
          "answer AT+B = reply b | OK\n");
    auto send = [this](const char* cmd) {
        char buf[64];
        int n = modem_send_at(m_fd, cmd, buf, sizeof buf, 3);
        return n < 0 ? std::string("failed") : std::string(buf);
    };
    auto a = std::async(std::launch::async, send, "AT+A");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto b = std::async(std::launch::async, send, "AT+B");
    EXPECT_EQ(a.get(), "reply a");
    EXPECT_EQ(b.get(), "reply b");
}

// The first two calls must fail before writing. The third shows that the channel works, and its
// command is the sole one the modem may have seen.
TEST_F(ExchangeTest, BadArgumentsFailWithoutSending)
{
    Serve("fallback OK\n");
    EXPECT_EQ(modem_send_at(m_fd, nullptr, nullptr, 0, 1), -1);
    // tel_send_at refuses -1, while modem_send_at takes it as the default channel.
    EXPECT_EQ(tel_send_at(-1, "AT", nullptr, 0, 1), -1);
    EXPECT_EQ(tel_send_at(m_fd, "AT+SFUN=4", nullptr, 0, 1), 0);
    EXPECT_EQ(m_modem.Commands(kChannel), std::vector<std::string>{"AT+SFUN=4"});
}

// The cursor moves from field to field and becomes null after the last one; reads after that give
// null or -1.
TEST(ReplyTokenizerTest, FieldsNumbersAndLineEnds)
{
    char reply[] = "+EUICC: 0, 17,\"a,b\" ,x9,,-3";
    char* cursor = reply;
    ASSERT_EQ(at_skip_prefix(&cursor), 0);
    int value = -100;
    EXPECT_EQ(at_next_int(&cursor, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(at_next_int(&cursor, &value), 0);
    EXPECT_EQ(value, 17);
    EXPECT_STREQ(at_next_field(&cursor), "a,b");
    // The failed read still moves past x9, so the next field is the empty one between the two
    // commas.
    EXPECT_EQ(at_next_int(&cursor, &value), -1);  // "x9"
    EXPECT_STREQ(at_next_field(&cursor), "");
    EXPECT_EQ(at_next_int(&cursor, &value), 0);
    EXPECT_EQ(value, -3);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(at_next_field(&cursor), nullptr);
    EXPECT_EQ(at_next_int(&cursor, &value), -1);

    char noColon[] = "OK";
    cursor = noColon;
    EXPECT_EQ(at_skip_prefix(&cursor), -1);
    EXPECT_EQ(cursor, nullptr);

    char open[] = ": \"unterminated";
    cursor = open;
    at_skip_prefix(&cursor);
    EXPECT_STREQ(at_next_field(&cursor), "unterminated");
    EXPECT_EQ(cursor, nullptr);

    // Above the largest 32-bit int, 2147483647, so it is refused rather than wrapped.
    char huge[] = ": 99999999999";
    cursor = huge;
    at_skip_prefix(&cursor);
    EXPECT_EQ(at_next_int(&cursor, &value), -1);

    // The result points at the first character of the line end. The prompt, a > with one blank,
    // counts as a line without one, so its end is the terminator at offset 2.
    struct {
        char text[16];
        int eol;  // -1: none
    } table[] = {{"abc\r\n", 3}, {"abc\ndef", 3}, {"> ", 2}, {">  ", -1}, {"abc", -1}, {"", -1}};
    for (auto& row : table) {
        char* eol = at_find_eol(row.text);
        EXPECT_EQ(eol ? (int)(eol - row.text) : -1, row.eol) << row.text;
    }
}

// Start-up against a scripted modem: properties, channels and the init thread's run.
class ModemInitTest : public ::testing::Test {
protected:
    void SetUp() override { devroot_set(m_root.Root().c_str()); }
    // Table tests shut down after each row and arrive here again, so modem_shutdown has to stand
    // being repeated.
    void TearDown() override
    {
        modem_shutdown();
        m_modem.Stop();
        devroot_set("");
    }
    // An empty value leaves its line out. The count goes under the LTE name just for lte 1; 0 and
    // empty both use the W name.
    void Properties(const std::string& lte, const std::string& count)
    {
        std::string text;
        if (!lte.empty())
            text += std::string(MODEM_LTE_PROPERTY) + "=" + lte + "\n";
        if (!count.empty())
            text += std::string(lte == "1" ? MODEM_LTE_COUNT_PROPERTY : MODEM_W_COUNT_PROPERTY) + "=" + count + "\n";
        m_root.Write("/system/build.prop", text);
    }
    void Serve(const std::string& script)
    {
        modemsim::Script parsed;
        std::string error;
        ASSERT_TRUE(modemsim::ParseScript(script, &parsed, &error)) << error;
        ASSERT_TRUE(m_modem.Start(parsed, &error)) << error;
    }
    // Runs the init thread body to its end (it must end within the time).
    void RunInit()
    {
        auto done = std::async(std::launch::async, [] { modem_init_func(nullptr); });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }

    TempDeviceRoot m_root;
    modemsim::ScriptedModem m_modem{m_root.Root()};
};

// The second channel is number 4, not 2, and is not asked for version or calibration. Two channels
// add AT+SMMSWAP=0, LTE adds AT+SGMR=1,0,3,3, and the others send AT+SFUN=2 on each channel. A
// count of 3 or none must stop start-up before the first command.
TEST_F(ModemInitTest, CommandSequenceForEachKindAndChannelCount)
{
    using Commands = std::vector<std::string>;
    struct {
        const char* lte;
        const char* count;
        bool lteScript;
        int scriptChannels;
        Commands first;
        Commands second;
        bool ready;
    } const table[] = {
        {"1", "1", true, 1,
         {"AT", "AT+CGMR", "AT+SGMR=1,0,3,0", "AT+SGMR=1,0,3,1", "AT+SGMR=1,0,3,3", "AT+CGSN"}, {}, true},
        {"1", "2", true, 2,
         {"AT", "AT+SMMSWAP=0", "AT+CGMR", "AT+SGMR=1,0,3,0", "AT+SGMR=1,0,3,1", "AT+SGMR=1,0,3,3", "AT+CGSN"},
         {"AT+CGSN"}, true},
        {"", "1", false, 1, {"AT", "AT+CGMR", "AT+SGMR=1,0,3,0", "AT+SGMR=1,0,3,1", "AT+CGSN", "AT+SFUN=2"}, {}, true},
        {"0", "2", false, 2,
         {"AT", "AT+SMMSWAP=0", "AT+CGMR", "AT+SGMR=1,0,3,0", "AT+SGMR=1,0,3,1", "AT+CGSN", "AT+SFUN=2"},
         {"AT+CGSN", "AT+SFUN=2"}, true},
        {"", "3", false, 2, {}, {}, false},
        {"1", "", true, 2, {}, {}, false},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string("lte=") + row.lte + " count=" + row.count);
        Properties(row.lte, row.count);
        Serve(modemsim::HealthyScript(row.lteScript, row.scriptChannels));
        RunInit();
        const char* base = row.lteScript ? "/dev/stty_lte" : "/dev/stty_w";
        EXPECT_EQ(m_modem.Commands(std::string(base) + "1"), row.first);
        EXPECT_EQ(m_modem.Commands(std::string(base) + "4"), row.second);
        EXPECT_EQ(modem_ready(), row.ready ? 1 : 0);
        EXPECT_EQ(modem_open_channels(), row.ready ? atoi(row.count) : 0);
        if (row.ready) {
            EXPECT_STREQ(get_modem_version(), row.lteScript ? "SIM_MODEM_V1.0.LTE" : "SIM_MODEM_V1.0.W");
            EXPECT_STREQ(get_imei1(), "864031020000120");
            EXPECT_STREQ(get_imei2(), atoi(row.count) == 2 ? "864031020000121" : "");
            std::string cali0 = get_cali_info();
            EXPECT_EQ(cali0.substr(0, 20), "+SGMR:GSM850 calibra");
            EXPECT_EQ(cali0.substr(cali0.size() - 6), "BITBIT");  // the last line and the appended end
            EXPECT_EQ(std::string(get_cali_info3()).empty(), !row.lteScript);
        } else {
            // The row with count 3 follows one that stored a version, so this also shows that the
            // old text is gone.
            EXPECT_STREQ(get_modem_version(), "");
        }
        modem_shutdown();
        m_modem.Stop();
    }
}

// The fallback would answer later commands with OK, so their absence shows that start-up itself
// stopped at the failed calibration read. The version read before it stays.
TEST_F(ModemInitTest, FirstFailureEndsStartUpAndLeavesLaterCachesEmpty)
{
    Properties("", "1");
    Serve("channel /dev/stty_w1\nfallback OK\nanswer AT+CGMR = V1 | OK\nanswer AT+SGMR=1,0,3,0 = ERROR\n");
    RunInit();
    EXPECT_EQ(m_modem.Commands("/dev/stty_w1"), (std::vector<std::string>{"AT", "AT+CGMR", "AT+SGMR=1,0,3,0"}));
    EXPECT_STREQ(get_modem_version(), "V1");
    EXPECT_STREQ(get_cali_info(), "");
    EXPECT_STREQ(get_imei1(), "");
    EXPECT_EQ(modem_ready(), 0);
}

// The appended BIT and the terminator need 4 bytes. A reply of CALI_INFO_SIZE - 4 characters fills
// the cache exactly; one more is refused, leaving the cache empty and the modem not ready.
TEST_F(ModemInitTest, CalibrationCacheKeepsRoomForItsEnd)
{
    for (size_t len : {CALI_INFO_SIZE - 4, CALI_INFO_SIZE - 3}) {
        SCOPED_TRACE(len);
        Properties("", "1");
        Serve("channel /dev/stty_w1\nfallback OK\nanswer AT+SGMR=1,0,3,0 = " + std::string(len, 'c') + " | OK\n");
        RunInit();
        bool fits = len + 4 <= CALI_INFO_SIZE;
        EXPECT_EQ(strlen(get_cali_info()), fits ? len + 3 : 0);
        EXPECT_EQ(modem_ready(), fits ? 1 : 0);
        modem_shutdown();
        m_modem.Stop();
    }
}

// Unlike a failed calibration read, a failed AT+SFUN=2 does not end start-up, and the modem still
// counts as ready.
TEST_F(ModemInitTest, SimPowerOnFailureIsLoggedAndTheNextChannelFollows)
{
    Properties("", "2");
    Serve("channel /dev/stty_w1\nfallback OK\nanswer AT+SFUN=2 = ERROR\n"
          "channel /dev/stty_w4\nfallback OK\n");
    ThreadLog log;
    RunInit();
    EXPECT_TRUE(log.Has("modem_init_func: AT+SFUN=2 open sim card 0 failed\n"));
    EXPECT_EQ(m_modem.Commands("/dev/stty_w4"), (std::vector<std::string>{"AT+CGSN", "AT+SFUN=2"}));
    EXPECT_EQ(modem_ready(), 1);
}

TEST_F(ModemInitTest, ChannelOpenedAsDescriptorZeroIsUsed)
{
    Properties("", "1");
    Serve(modemsim::HealthyScript(false, 1));
    // An open takes the lowest free number, so with stdin closed start-up can get 0, which is a
    // valid descriptor. The modem starts earlier, or its own descriptors could take that number.
    int savedStdin = dup(0);
    close(0);
    RunInit();
    EXPECT_EQ(modem_channel_fd(0), 0);
    EXPECT_EQ(modem_ready(), 1);
    char buf[SIM_REPLY_SIZE];
    EXPECT_GT(modem_send_at(-1, "AT+EUICC?", buf, sizeof buf, 2), 0);  // the default channel
    // Must come before dup2: it releases the channel on 0, and a later shut-down could otherwise
    // close the restored stdin.
    modem_shutdown();
    dup2(savedStdin, 0);
    close(savedStdin);
}

// Start-up begins before a channel exists and has to keep trying; once the modem serves one, it
// must finish within 20 s.
TEST_F(ModemInitTest, ChannelsThatAppearLateAreWaitedFor)
{
    Properties("", "1");
    auto init = std::async(std::launch::async, [] { modem_init_func(nullptr); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(modem_open_channels(), 0);
    Serve(modemsim::HealthyScript(false, 1));
    ASSERT_EQ(init.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(modem_ready(), 1);
}

// A pass needs a +EUICC line with state 0 from each channel in use. An error, another prefix such
// as +CME or a missing number fails.
TEST_F(ModemInitTest, SimPretestNeedsEveryChannelInStateZero)
{
    struct {
        int channels;
        const char* first;
        const char* second;
        int verdict;
    } const table[] = {
        {1, "+EUICC: 0,0,1 | OK", "", RESULT_PASS},
        {1, "+EUICC: 1,0,1 | OK", "", RESULT_FAIL},
        {2, "+EUICC: 0 | OK", "+EUICC: 0 | OK", RESULT_PASS},
        {2, "+EUICC: 0 | OK", "ERROR", RESULT_FAIL},
        {2, "+EUICC: 0 | OK", "+CME: 0 | OK", RESULT_FAIL},
        {2, "+EUICC: 0 | OK", "+EUICC: | OK", RESULT_FAIL},
        {0, "", "", RESULT_FAIL},  // no modem channel at all
    };
    pcba_phone = 0;
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.first) + " / " + row.second);
        Properties("", std::to_string(row.channels));
        Serve(std::string("channel /dev/stty_w1\nfallback OK\nanswer AT+EUICC? = ") + row.first +
              "\nchannel /dev/stty_w4\nfallback OK\nanswer AT+EUICC? = " + row.second + "\n");
        RunInit();
        get_result_record(15)->result = RESULT_UNTESTED;
        EXPECT_EQ(test_sim_pretest(), row.verdict);
        EXPECT_EQ(get_result_record(15)->result, row.verdict);
        modem_shutdown();
        m_modem.Stop();
    }
}

// The +SPCHIP line carries a number too, yet the state must be the 2 after +EUICC. Channel 1 is
// not open here, which gives -1 and an empty line, not null.
TEST_F(ModemInitTest, SimStateComesFromTheEuiccField)
{
    Properties("1", "1");
    Serve("channel /dev/stty_lte1\nfallback OK\nanswer AT+EUICC? = +SPCHIP: 1 | +EUICC: 2,1 | OK\n");
    RunInit();
    char reply[SIM_REPLY_SIZE];
    const char* line = nullptr;
    EXPECT_EQ(sim_get_state(0, reply, &line), 2);
    EXPECT_STREQ(line, "EUICC: 2,1");
    EXPECT_EQ(sim_get_state(1, reply, &line), -1);
    EXPECT_STREQ(line, "");
}

struct Shown {
    std::vector<std::pair<int, int>> rows;  // channel, state
    std::atomic<int>* running;
    int stopAfter;  // clears the flag (the back key) after this channel; -1 never
};

// The row is stored before the flag is cleared, so the channel that triggers the stop is recorded
// as well. Channels start at 0, so -1 matches none.
void RecordShown(int k, int state, void* context)
{
    Shown* shown = static_cast<Shown*>(context);
    shown->rows.push_back({k, state});
    if (k == shown->stopAfter)
        *shown->running = 0;
}

// State 3 on the second channel fails the first run. In the second run the flag is cleared at
// channel 0, so the worker returns 0 without asking channel 4 again, whose list holds AT+EUICC?
// once.
TEST_F(ModemInitTest, SimScreenWorkerShowsEachChannelAndStopsOnBack)
{
    Properties("", "2");
    Serve("channel /dev/stty_w1\nfallback OK\nanswer AT+EUICC? = +EUICC: 0 | OK\n"
          "channel /dev/stty_w4\nfallback OK\nanswer AT+EUICC? = +EUICC: 3 | OK\n");
    RunInit();
    std::atomic<int> running{1};
    Shown all{{}, &running, -1};
    EXPECT_EQ(sim_check_channels(&running, RecordShown, &all), RESULT_FAIL);
    EXPECT_EQ(all.rows, (std::vector<std::pair<int, int>>{{0, 0}, {1, 3}}));

    Shown back{{}, &running, 0};
    EXPECT_EQ(sim_check_channels(&running, RecordShown, &back), 0);
    EXPECT_EQ(back.rows, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(m_modem.Commands("/dev/stty_w4"), (std::vector<std::string>{"AT+CGSN", "AT+SFUN=2", "AT+EUICC?"}));
    EXPECT_STREQ(modem_call_channel_path(), "/dev/stty_w2");
}

}  // namespace

// The screens over the modem: the SIM test with its worker, the emergency-call test's commands,
// the clock test on a running and a stopped clock, and the phone information view.
#include "support/CaseScreen.h"

#include "device_tests/call_clock_tests.h"
#include "modem/modem.h"
#include "info/phase_check.h"
#include "device_tests/handlers.h"
#include "device_tests/loop.h"

#include <modemsim.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

namespace {

using Commands = std::vector<std::string>;

class ModemScreenTest : public CaseScreenTest {
protected:
    void SetUp() override
    {
        CaseScreenTest::SetUp();
        mkdir(m_sim.Path("/system").c_str(), 0777);
        setenv("MMI_DEVICE_ROOT", m_sim.Root(), 1);  // where the properties are read
        pcba_phone = 0;
        Enable({15, 24, 26});
    }
    void TearDown() override
    {
        modem_shutdown();
        m_modem.Stop();
        rtc_set_clock(nullptr);
        unsetenv("MMI_DEVICE_ROOT");
        CaseScreenTest::TearDown();
    }
    void Properties(bool lte, int channels)
    {
        std::ofstream(m_sim.Path("/system/build.prop"))
            << MODEM_LTE_PROPERTY << "=" << (lte ? "1" : "0") << "\n"
            << (lte ? MODEM_LTE_COUNT_PROPERTY : MODEM_W_COUNT_PROPERTY) << "=" << channels << "\n";
    }
    void Serve(const std::string& script)
    {
        modemsim::Script parsed;
        std::string error;
        ASSERT_TRUE(modemsim::ParseScript(script, &parsed, &error)) << error;
        ASSERT_TRUE(m_modem.Start(parsed, &error)) << error;
    }
    // The modem start-up of the program, run to its end.
    void StartModem(bool lte, int channels, const std::string& script)
    {
        Properties(lte, channels);
        Serve(script);
        auto done = std::async(std::launch::async, [] { modem_init_func(nullptr); });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    int Stored(int id) { return get_result_record(id)->result; }
    // Pixels of the colour in text rows [first, last].
    int Count(int first, int last, std::vector<uint8_t> rgb)
    {
        std::vector<uint8_t> screen = m_sim.Screen();
        int n = 0;
        for (int y = UI_ROW_HEIGHT + 35 * (first - 2); y < UI_ROW_HEIGHT + 35 * (last - 1); ++y)
            for (int x = 0; x < 720; ++x)
                n += std::equal(rgb.begin(), rgb.end(), screen.begin() + ((size_t)y * 720 + x) * 3);
        return n;
    }
    modemsim::ScriptedModem m_modem{m_sim.Root()};
};

const std::vector<uint8_t> kRed = {255, 0, 0}, kGreen = {0, 255, 0};

std::string SimScript(const std::string& first, const std::string& second)
{
    return "channel /dev/stty_w1\nfallback OK\nanswer AT+EUICC? = " + first +
           "\nchannel /dev/stty_w4\nfallback OK\nanswer AT+EUICC? = " + second + "\n";
}

TEST_F(ModemScreenTest, SimTestJudgesEveryChannel)
{
    struct {
        int channels;
        const char* first;
        const char* second;
        int verdict;
    } const table[] = {
        {1, "+EUICC: 0,0,1 | OK", "", RESULT_PASS},
        {1, "+EUICC: 1,0,0 | OK", "", RESULT_FAIL},
        {2, "+EUICC: 0 | OK", "+EUICC: 0 | OK", RESULT_PASS},
        {2, "+EUICC: 0 | OK", "+EUICC: 1 | OK", RESULT_FAIL},
        {2, "ERROR", "+EUICC: 0 | OK", RESULT_FAIL},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::string(row.first) + " / " + row.second);
        StartModem(false, row.channels, SimScript(row.first, row.second));
        get_result_record(15)->result = RESULT_UNTESTED;
        EXPECT_EQ(test_sim_start(), row.verdict);
        EXPECT_EQ(Stored(15), row.verdict);
        // The last channel's verdict row: green for a working SIM, red otherwise.
        int lastRow = 6 + 3 * (row.channels - 1) + 1;
        bool lastPassed = row.channels == 1 ? row.verdict == RESULT_PASS : std::string(row.second) == "+EUICC: 0 | OK";
        EXPECT_GT(Count(lastRow, lastRow, lastPassed ? kGreen : kRed), 50);
        EXPECT_EQ(Count(lastRow + 2, lastRow + 2, row.verdict == RESULT_PASS ? kGreen : kRed) > 50, true);
        modem_shutdown();
        m_modem.Stop();
    }
}

TEST_F(ModemScreenTest, BackKeyEndsTheSimTestBeforeTheNextChannel)
{
    StartModem(false, 2, SimScript("@delay 800 | +EUICC: 0 | OK", "+EUICC: 0 | OK"));
    get_result_record(15)->result = RESULT_UNTESTED;
    {
        ScriptedKeys keys({KEY_BACK});
        EXPECT_EQ(test_sim_start(), RESULT_BACK);
    }
    EXPECT_EQ(Stored(15), RESULT_UNTESTED) << "nothing stored";
    EXPECT_EQ(m_modem.Commands("/dev/stty_w4"), (Commands{"AT+CGSN", "AT+SFUN=2"})) << "channel 2 never asked";
    EXPECT_EQ(DrainKeys(), std::vector<int>{}) << "no stale verdict left for the next screen";
}

TEST_F(ModemScreenTest, SimTestOnAnLteModemNotReadyYetAsksToWait)
{
    Properties(true, 1);
    get_result_record(15)->result = RESULT_UNTESTED;
    EXPECT_EQ(test_sim_start(), RESULT_BACK);
    EXPECT_EQ(Stored(15), RESULT_UNTESTED);
}

TEST_F(ModemScreenTest, CallTestSendsItsCommandsInOrder)
{
    StartModem(false, 1, modemsim::HealthyScript(false, 1));
    {
        ScriptedKeys keys({KEY_VOLUMEDOWN});
        EXPECT_EQ(test_tel_start(), RESULT_PASS);
    }
    EXPECT_EQ(m_modem.Commands("/dev/stty_w2"),
              (Commands{"AT+SFUN=2", "AT+SFUN=4", "ATD112@1,#;", "AT+SSAM=1", "ATH", "AT"}));
    EXPECT_EQ(Stored(26), RESULT_PASS);
}

TEST_F(ModemScreenTest, CallTestStopsWhenTheProtocolStackStaysOff)
{
    Properties(true, 1);
    Serve("channel /dev/stty_lte2\nfallback OK\nanswer AT+SFUN=4 = ERROR\n");
    get_result_record(26)->result = RESULT_UNTESTED;
    EXPECT_LT(test_tel_start(), 0);
    EXPECT_EQ(m_modem.Commands("/dev/stty_lte2"), (Commands{"AT+SFUN=2", "AT+SFUN=4"}));
    EXPECT_EQ(Stored(26), RESULT_UNTESTED) << "the case stays as it was";
}

TEST_F(ModemScreenTest, CallTestWithoutItsChannelFails)
{
    Properties(false, 1);
    EXPECT_EQ(test_tel_start(), RESULT_FAIL);
    EXPECT_EQ(Stored(26), RESULT_FAIL);
}

// A modem that starts a reply and never ends it, on each screen that talks to it: the exchange
// gives up after its time-out, the screen comes to its fail verdict and keys still answer.
struct UnendingReply {
    const char* name;
    const char* atChannel;    // script lines of the AT channel /dev/stty_w1
    const char* callChannel;  // of the call channel /dev/stty_w2
    int (*run)(void);
    int key;  // the operator's key once the screen waits; 0: none
    int caseId;
};

void PrintTo(const UnendingReply& row, std::ostream* out)
{
    *out << row.name;
}

class UnendingReplyTest : public ModemScreenTest, public ::testing::WithParamInterface<UnendingReply> {};

TEST_P(UnendingReplyTest, ScreenFailsInTimeAndKeysStillAnswer)
{
    const UnendingReply& row = GetParam();
    StartModem(false, 1, std::string("channel /dev/stty_w1\nfallback OK\n") + row.atChannel +
                             "channel /dev/stty_w2\nfallback OK\n" + row.callChannel);
    Enable({9});
    auto run = std::async(std::launch::async, [&row] {
        std::unique_ptr<ScriptedKeys> keys;
        if (row.key)
            keys = std::make_unique<ScriptedKeys>(std::vector<int>{row.key});
        return row.run();
    });
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the screen froze";
    EXPECT_EQ(run.get(), RESULT_FAIL);
    EXPECT_EQ(Stored(row.caseId), RESULT_FAIL);
    // The modem mutex is free again and the channel answers the next command.
    modem_lock();
    modem_unlock();
    EXPECT_EQ(modem_send_at(-1, "AT", nullptr, 0, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, UnendingReplyTest,
    ::testing::Values(
        UnendingReply{"MicrophoneLoop", "answer AT+SPVLOOP=1,1,8,2,3,0 = +SPVLOOP: busy\n", "",
                      test_loop_main_start, KEY_POWER, LOOP_MAIN_CASE},
        UnendingReply{"SimTest", "answer AT+EUICC? = +EUICC: busy\n", "", test_sim_start, 0, 15},
        UnendingReply{"SimPretest", "answer AT+EUICC? = +EUICC: busy\n", "", test_sim_pretest, 0, 15},
        UnendingReply{"CallTest", "", "answer AT+SFUN=2 = +SFUN: busy\nanswer ATD112@1,#; = +CLCC: busy\n",
                      test_tel_start, KEY_POWER, 26}),
    [](const ::testing::TestParamInfo<UnendingReply>& info) { return std::string(info.param.name); });

// A simulated clock: time moves only while the test pauses, so the verdict does not depend on
// how fast the host runs. The seconds change every tickUs, the first change phaseUs into a tick.
struct SimClock {
    static long long nowUs, tickUs, phaseUs;
    static time_t Seconds(time_t* out)
    {
        time_t s = (time_t)(1000000 + (nowUs + phaseUs) / tickUs);
        if (out)
            *out = s;
        return s;
    }
    static int Micros(struct timeval* tv)
    {
        tv->tv_sec = (time_t)(1700000000 + nowUs / 1000000);
        tv->tv_usec = (suseconds_t)(nowUs % 1000000);
        return 0;
    }
    static void Pause(unsigned int us) { nowUs += us; }
};
long long SimClock::nowUs, SimClock::tickUs, SimClock::phaseUs;
const rtc_clock kSimClock = {SimClock::Seconds, SimClock::Micros, SimClock::Pause};

TEST_F(ModemScreenTest, ClockTestPassesAHealthyClockWhateverItsPhase)
{
    const long long kSecond = 1000000, kNever = 1000 * kSecond;
    struct {
        const char* name;
        long long tickUs, phaseUs;
        int verdict;
    } const table[] = {
        {"started just after a second boundary", kSecond, 2000, RESULT_PASS},
        {"started mid-second", kSecond, kSecond / 2, RESULT_PASS},
        {"started just before a boundary", kSecond, kSecond - 2000, RESULT_PASS},
        {"a clock ticking every 0.5 s", kSecond / 2, 1000, RESULT_FAIL},
        {"a clock ticking every 0.5 s, late in its tick", kSecond / 2, kSecond / 2 - 2000, RESULT_FAIL},
        {"a clock ticking every 1.5 s", kSecond * 3 / 2, 1000, RESULT_FAIL},
        {"a clock ticking every 1.5 s, late in its tick", kSecond * 3 / 2, kSecond * 3 / 2 - 2000, RESULT_FAIL},
        {"a stopped clock", kNever, 0, RESULT_FAIL},
    };
    rtc_set_clock(&kSimClock);
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        SimClock::nowUs = 0;
        SimClock::tickUs = row.tickUs;
        SimClock::phaseUs = row.phaseUs;
        get_result_record(24)->result = RESULT_UNTESTED;
        EXPECT_EQ(test_rtc_start(), row.verdict);
        EXPECT_EQ(Stored(24), row.verdict);
        EXPECT_GT(Count(2, 3, kGreen), 200) << "the date and time are shown";
        EXPECT_GT(Count(4, 4, row.verdict == RESULT_PASS ? kGreen : kRed), 100) << "the verdict is shown";
    }
    // A stopped clock is given up after the poll limit, not held for ever.
    EXPECT_GE(SimClock::nowUs, RTC_TEST_SECONDS * kSecond);
    EXPECT_LT(SimClock::nowUs, (RTC_TEST_SECONDS + 2) * kSecond);
}

// A valid record: serial numbers filling their whole fields, and three stations.
std::string Record()
{
    std::string r(PHASE_CHECK_SIZE, '\0');
    r.replace(0, 4, "90PS");
    r.replace(4, 24, std::string(24, 'A'));
    r.replace(28, 24, std::string(24, 'B'));
    r.replace(56, 10, "STATION001");  // a whole field, no NUL
    r.replace(66, 3, "CAL");
    r.replace(76, 3, "FT2");
    r[252] = 0x04;  // FT2 not tested
    r[254] = 0x02;  // CAL failed
    return r;
}

TEST_F(ModemScreenTest, PhoneInformationShowsRecordAndModemTexts)
{
    StartModem(false, 2, modemsim::HealthyScript(false, 2));
    std::string dir = m_sim.Path("/dev/block/platform/sdio_emmc/by-name");
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/miscdata", std::ios::binary) << Record();
    for (const char* d : {"/data", "/data/misc", "/productinfo"})
        mkdir(m_sim.Path(d).c_str(), 0777);
    std::ofstream(m_sim.Path("/productinfo/wifimac.txt")) << "01:22:33:44:55:66";  // a group address
    {
        ScriptedKeys keys({KEY_POWER});
        EXPECT_EQ(test_phone_info_show(), 0);
    }
    // Rows from 2: BT label, BT, SN:, SN1, SN2, IMEI:, IMEI1, IMEI2, Wi-Fi label, Wi-Fi, result
    // label, then the stations.
    EXPECT_GT(Count(5, 6, kGreen), 200) << "both serial numbers are valid";
    EXPECT_EQ(Count(5, 6, kRed), 0);
    EXPECT_GT(Count(8, 9, kGreen), 200) << "both IMEIs";
    EXPECT_GT(Count(11, 11, kRed), 100) << "Invalid WIFI Mac";
    EXPECT_GT(Count(13, 13, kGreen), 100) << "STATION001 PASS";
    EXPECT_GT(Count(14, 14, kRed), 100) << "CAL FAILED";
    EXPECT_EQ(Count(15, 15, kRed) + Count(15, 15, kGreen), 0) << "FT2 NOT TEST in white";
    char sn[PHASE_SN_TEXT_SIZE];
    getSn1(sn);
    EXPECT_EQ(std::string(sn), std::string(24, 'A'));
}

}  // namespace

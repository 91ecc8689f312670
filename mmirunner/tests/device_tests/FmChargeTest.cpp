// FM radio and charger: the workers measure and give the verdict.
#include "support/DeviceNodes.h"

#include "platform/fm_ioctl.h"
#include "device_tests/charge.h"
#include "device_tests/fm.h"

#include <limits.h>

namespace {

using Values = std::vector<std::string>;

class FmTest : public DeviceTest {};

// The device reports the strength in tenths without a sign: 1050 becomes -105 and just passes,
// 1060 becomes -106 and fails. A value of 9 is cut to 0 by whole-number division, and a failed
// request also shows 0. Although 0 is above the limit, it counts as a fail.
TEST_F(FmTest, SignalLimitIsMinus105Dbm)
{
    struct {
        const char* desc;
        int verdict;
        const char* strength;
    } const table[] = {
        {"kind fm\nseek 1035\nrssi 1050\n", RESULT_PASS, "当前信号强度:-105(dBm)"},
        {"kind fm\nseek 1035\nrssi 1060\n", RESULT_FAIL, "当前信号强度:-106(dBm)"},
        {"kind fm\nseek 1035\nrssi 9\n", RESULT_FAIL, "当前信号强度:0(dBm)"},
        {"kind fm\nseek 1035\nrssi 500\nfail rssi\n", RESULT_FAIL, "当前信号强度:0(dBm)"},
    };
    for (const auto& row : table) {
        Describe(FM_DEVICE, row.desc);
        EXPECT_EQ(test_fm_start(), row.verdict) << row.desc;
        EXPECT_EQ(Stored(18), row.verdict) << row.desc;
        // Frequencies are in steps of 0.1 MHz, so 1035 is shown as 103.5.
        EXPECT_TRUE(RowShows(4, UI_COLOR_PASS, "设置接收频率:103.5MHz")) << row.desc;
        EXPECT_TRUE(RowShows(5, UI_COLOR_PASS, row.strength)) << row.desc;
        EXPECT_TRUE(RowShows(6, row.verdict == RESULT_PASS ? UI_COLOR_PASS : UI_COLOR_FAIL,
                             row.verdict == RESULT_PASS ? "当前信号强度>=-105(dBm)"
                                                        : "当前信号强度<-105(dBm)"))
            << row.desc;
    }
    // The five lines take 39 + 47 + 37 + 5 + 12 = 140 bytes. Cutting there compares exactly the
    // first run and leaves out whatever later rows append.
    EXPECT_EQ(FileText("/.sim/dev/fm/log").substr(0, 140),
              "powerup band=1 space=1 hilo=0 freq=875\n"
              "seek band=1 space=1 hilo=0 dir=1 th=4 freq=875\n"
              "tune band=1 space=1 hilo=0 freq=1035\n"
              "rssi\n"
              "powerdown 0\n")
        << "one whole exchange per run";
}

TEST_F(FmTest, StationAt875ShowsAsMegahertz)
{
    // The station sits on the frequency where the search begins, and it must still count as found.
    Describe(FM_DEVICE, "kind fm\nseek 875\nrssi 400\n");
    EXPECT_EQ(test_fm_start(), RESULT_PASS);
    EXPECT_TRUE(RowShows(4, UI_COLOR_PASS, "设置接收频率:87.5MHz"));
}

TEST_F(FmTest, NoStationFails)
{
    // With no seek line in the description the search finds nothing. Tuning and the strength
    // request are then skipped, but the radio is still powered down.
    Describe(FM_DEVICE, "kind fm\nrssi 400\n");
    EXPECT_EQ(test_fm_start(), RESULT_FAIL);
    EXPECT_TRUE(RowShows(4, UI_COLOR_FAIL, "弱信号，搜台超时"));
    EXPECT_EQ(FileText("/.sim/dev/fm/log"),
              "powerup band=1 space=1 hilo=0 freq=875\n"
              "seek band=1 space=1 hilo=0 dir=1 th=4 freq=875\n"
              "powerdown 0\n");
}

TEST_F(FmTest, MissingDeviceEndsTheWorker)
{
    // No keys are supplied, so the worker itself has to end the test when the device cannot be
    // opened.
    Remove(FM_DEVICE);
    EXPECT_EQ(test_fm_start(), RESULT_FAIL);
    EXPECT_EQ(FileText("/.sim/dev/fm/log"), "") << "no request on a descriptor that is not open";
    Describe(FM_DEVICE, "kind fm\nseek 875\nrssi 400\nfail powerup\n");
    Set(FM_DEVICE, "");
    EXPECT_EQ(test_fm_start(), RESULT_FAIL);
}

TEST_F(FmTest, HeadsetPluggedLaterStartsTheMeasurement)
{
    Set(HEADSET_STATE, "0\n");
    // Successive reads return these values in turn. The worker has to keep polling until the
    // fourth read reports the headset, and only then measure.
    Script(HEADSET_STATE, {"0\n", "0\n", "0\n", "1\n"});
    EXPECT_EQ(test_fm_start(), RESULT_PASS);
    EXPECT_EQ(ui_pass_blocked, 0);
}

TEST_F(FmTest, NoHeadsetBlocksPassUntilTheOperatorFails)
{
    Set(HEADSET_STATE, "0\n");
    // The order matters: both pass keys come before the power key. If either were accepted, the
    // verdict would be a pass and not the expected fail.
    ScriptedKeys keys({KEY_VOLUMEDOWN, KEY_VIR_PASS, KEY_POWER}, [] { usleep(300000); });
    EXPECT_EQ(test_fm_start(), RESULT_FAIL);
    EXPECT_EQ(ui_pass_blocked, 0) << "the next test's pass keys work";
    EXPECT_EQ(FileText("/.sim/dev/fm/log"), "");
}

class ChargeTest : public DeviceTest {
protected:
    // The charge-current text of the first read of a pass and the 50 samples after it.
    void Samples(const std::vector<std::string>& samples)
    {
        // The first read only tells which way to measure, so it gets a value of its own ahead of
        // the 50 samples.
        std::vector<const char*> values = {"450"};
        // These pointers refer to the caller's strings, which must outlive the call below.
        for (const auto& s : samples)
            values.push_back(s.c_str());
        ASSERT_EQ(sim_node_script(Root(), CHARGE_CURRENT, values.data(), (int)values.size()), 0);
    }
    // Ten high, thirty middle and ten low values. As they already run from high to low, the middle
    // thirty are the same whether chosen by position or by size.
    static std::vector<std::string> Around(int middle, int low, int high)
    {
        std::vector<std::string> s;
        for (int i = 0; i < 10; ++i)
            s.push_back(std::to_string(high));
        for (int i = 0; i < 30; ++i)
            s.push_back(std::to_string(middle));
        for (int i = 0; i < 10; ++i)
            s.push_back(std::to_string(low));
        return s;
    }
};

TEST_F(ChargeTest, MiddleThirtySamplesMustExceed199)
{
    struct {
        const char* what;
        std::vector<std::string> samples;
        int verdict;
    } const table[] = {
        {"200 passes", Around(200, 200, 200), RESULT_PASS},
        {"199 fails", Around(199, 199, 199), RESULT_FAIL},
        {"outliers change nothing", Around(200, -100000, 100000), RESULT_PASS},
        {"outliers change nothing either way", Around(199, 0, 2000000000), RESULT_FAIL},
        {"sums beyond 32 bits", Around(INT_MAX, INT_MAX, INT_MAX), RESULT_PASS},
    };
    for (const auto& row : table) {
        // Removed so that Writes() returns only what this row wrote.
        std::remove(m_sim.Path("/.sim/sysfs.journal").c_str());
        Samples(row.samples);
        EXPECT_EQ(test_charge_start(), row.verdict) << row.what;
        EXPECT_EQ(Stored(16), row.verdict) << row.what;
        // In these literals the backslash is escaped, so the expected text is a digit followed by
        // a backslash and a zero, not a NUL byte.
        EXPECT_EQ(Writes(BATTERY_STOP_CHARGE), Values({"0\\0", "1\\0"}))
            << row.what << ": enabled for the measurement, left disabled";
    }
}

TEST_F(ChargeTest, FullBatteryGetsTheHint)
{
    // The current of 150 is what fails the test; the high voltage only adds the hint above the
    // verdict.
    Set(BATTERY_VOLTAGE, "4150\n");
    Samples(Around(150, 150, 150));
    EXPECT_EQ(test_charge_start(), RESULT_FAIL);
    EXPECT_TRUE(RowShows(7, UI_COLOR_FAIL, "请使用未充满电池测试"));
    EXPECT_TRUE(RowShows(8, UI_COLOR_FAIL, "测试失败!"));
}

// A first reading c of -40 or more passes at once. Otherwise charging is toggled again for d and
// e, and the test passes if e is high enough alone or if both c - d and e - d exceed 300. For -41,
// -400, -60 these are 359 and 340, a pass; for -41, -100, -60 they are 59 and 40, a fail. The
// extreme row gives -4294967295, which 32 bits would wrap to 1.
TEST_F(ChargeTest, ExternalChargeIcIsJudgedByTheFuelGauge)
{
    struct {
        const char* what;
        std::initializer_list<const char*> gauge;  // c, then d and e
        int verdict;
        Values stopCharge;
    } const table[] = {
        {"-40 passes at once", {"-40"}, RESULT_PASS, {"0\\0", "1\\0"}},
        {"-41 toggles, both differences over 300", {"-41", "-400", "-60"}, RESULT_PASS,
         {"0\\0", "1\\0", "0\\0", "1\\0"}},
        {"final -39 passes alone", {"-41", "-60", "-39"}, RESULT_PASS,
         {"0\\0", "1\\0", "0\\0", "1\\0"}},
        {"too little change", {"-41", "-100", "-60"}, RESULT_FAIL,
         {"0\\0", "1\\0", "0\\0", "1\\0"}},
        {"differences beyond 32 bits", {"-2147483648", "2147483647", "-2147483648"}, RESULT_FAIL,
         {"0\\0", "1\\0", "0\\0", "1\\0"}},
    };
    // This text in place of a number selects the fuel-gauge path. It stays set for all rows, while
    // the gauge readings are scripted anew for each.
    Set(CHARGE_CURRENT, "ext charge ic\n");
    for (const auto& row : table) {
        std::remove(m_sim.Path("/.sim/sysfs.journal").c_str());
        Script(FGU_CURRENT, row.gauge);
        EXPECT_EQ(test_charge_start(), row.verdict) << row.what;
        EXPECT_EQ(Writes(BATTERY_STOP_CHARGE), row.stopCharge) << row.what;
    }
}

TEST_F(ChargeTest, NoChargerBlocksPass)
{
    // Both nodes have to deny a charger. The pass key is then ignored, the power key ends the
    // test, and charging is never switched.
    Set(BATTERY_HEALTH, "Unknown\n");
    Set(USB_ONLINE, "0\n");
    ScriptedKeys keys({KEY_VOLUMEDOWN, KEY_POWER}, [] { usleep(300000); });
    EXPECT_EQ(test_charge_start(), RESULT_FAIL);
    EXPECT_EQ(ui_pass_blocked, 0);
    EXPECT_EQ(Writes(BATTERY_STOP_CHARGE), Values());
}

TEST_F(ChargeTest, AcChargerIsNamed)
{
    // USB is turned off first so that AC is the only source online and gives the type shown.
    Set(USB_ONLINE, "0\n");
    Set(AC_ONLINE, "1\n");
    Samples(Around(450, 450, 450));
    EXPECT_EQ(test_charge_start(), RESULT_PASS);
    EXPECT_TRUE(RowShows(4, UI_COLOR_TEXT, "充电器类型:AC"));
}

}  // namespace

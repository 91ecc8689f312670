// Vibration and backlight, and the status LEDs.
#include "support/DeviceNodes.h"

#include "device_tests/vibrator.h"

namespace {

using Values = std::vector<std::string>;

class OutputTest : public DeviceTest {};

TEST_F(OutputTest, BacklightsDimInHalvesWhileThePhoneVibrates)
{
    Set(LCD_BACKLIGHT_MAX, "255\n");
    Set(KEY_BACKLIGHT_MAX, "100\n");
    int verdict;
    {
        // The inner block destroys the key script before the checks run.
        ScriptedKeys keys({KEY_VOLUMEDOWN});
        verdict = test_vb_bl_start();
    }
    EXPECT_EQ(verdict, RESULT_PASS);
    // One write covers the whole run: the dimming steps don't restart the vibrator.
    EXPECT_EQ(Writes(VIBRATOR_ENABLE), Values({"2500"}));
    // Integer halving gives five steps, 255, 127, 63, 31 and 15. A sixth write puts the maximum
    // back, so the screen stays readable for the verdict.
    EXPECT_EQ(Writes(LCD_BACKLIGHT), Values({"255", "127", "63", "31", "15", "255"}));
    // The halves are rounded down, 25 / 2 = 12. Unlike the LCD, the keys end at 0 and not at their
    // maximum.
    EXPECT_EQ(Writes(KEY_BACKLIGHT), Values({"100", "50", "25", "12", "6", "0"}));
    EXPECT_EQ(Stored(4), RESULT_PASS) << "one run answers both cases";
    EXPECT_EQ(Stored(5), RESULT_PASS);
    EXPECT_TRUE(RowShows(4, UI_COLOR_PASS, "震动结束"));
}

TEST_F(OutputTest, UnknownLcdMaximumLeavesTheLcdAlone)
{
    struct {
        const char* what;
        const char* script;  // of the maximum, or NULL: node missing
    } const table[] = {
        {"unreadable", "!EIO"},
        {"empty", ""},
        {"missing", nullptr},
    };
    for (const auto& row : table) {
        if (row.script)
            Script(LCD_BACKLIGHT_MAX, {row.script});
        else
            Remove(LCD_BACKLIGHT_MAX);
        // Drops the journal of the previous row. Otherwise its six key backlight writes would be
        // counted again and the size check below would see 12.
        std::remove(m_sim.Path("/.sim/sysfs.journal").c_str());
        int verdict;
        {
            ScriptedKeys keys({KEY_POWER});
            verdict = test_vb_bl_start();
        }
        EXPECT_EQ(verdict, RESULT_FAIL) << row.what;
        EXPECT_EQ(Writes(LCD_BACKLIGHT), Values()) << row.what << ": never set to 0 or -1";
        EXPECT_EQ(Writes(KEY_BACKLIGHT).size(), 6u) << row.what << ": the keys still dim";
        EXPECT_EQ(Stored(4), RESULT_FAIL) << row.what;
    }
}

TEST_F(OutputTest, PhoneWithoutKeyBacklightStillDimsItsLcd)
{
    // With both key nodes gone the verdict must still be the operator's. The LCD maximum isn't set
    // here, so the 255 comes from the nodes of the fixture.
    Remove(KEY_BACKLIGHT_MAX);
    Remove(KEY_BACKLIGHT);
    ScriptedKeys keys({KEY_VOLUMEDOWN});
    EXPECT_EQ(test_vb_bl_start(), RESULT_PASS);
    EXPECT_EQ(Writes(LCD_BACKLIGHT), Values({"255", "127", "63", "31", "15", "255"}));
    EXPECT_EQ(Writes(KEY_BACKLIGHT), Values());
}

TEST_F(OutputTest, LedsLightRedGreenBlueInWholeCycles)
{
    int verdict;
    {
        // Pressed in the middle of the first cycle: the cycle still ends with blue off.
        ScriptedKeys keys({KEY_VOLUMEDOWN}, [] { usleep(700000); });
        verdict = test_led_start();
    }
    EXPECT_EQ(verdict, RESULT_PASS);
    EXPECT_EQ(Stored(44), RESULT_PASS);
    std::vector<std::string> journal = Journal();
    const Values cycle = {LED_RED " 200",   LED_RED " 0",  LED_GREEN " 200",
                          LED_GREEN " 0",   LED_BLUE " 200", LED_BLUE " 0"};
    ASSERT_FALSE(journal.empty());
    ASSERT_EQ(journal.size() % cycle.size(), 0u) << "whole cycles only";
    // The index wraps at six entries, so journal[6] must be red at 200 again.
    for (size_t i = 0; i < journal.size(); ++i)
        EXPECT_EQ(journal[i], cycle[i % cycle.size()]) << i;
}

TEST_F(OutputTest, MissingLedGoesOnWithTheNextColour)
{
    Remove(LED_GREEN);
    ScriptedKeys keys({KEY_POWER}, [] { usleep(200000); });
    EXPECT_EQ(test_led_start(), RESULT_FAIL);
    EXPECT_EQ(Stored(44), RESULT_FAIL);
    // The key comes after 200 ms, within the first cycle, so blue must have exactly one on and off
    // pair although green failed before it.
    EXPECT_EQ(Writes(LED_BLUE), Values({"200", "0"}));
}

}  // namespace

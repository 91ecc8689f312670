// The static case tables, checked as one table of expectations, and the menus built from them.
#include "core/cases.h"
#include "core/config.h"
#include "device_tests/handlers.h"
#include "core/test_menu.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <vector>

namespace {

// One expected row. The title is a std::string so that EXPECT_EQ compares the characters, not the
// addresses of two literals; the handler is compared by address.
struct Entry {
    int id;
    std::string title;
    test_handler func;
};

// Pairs a table and its count constant with the rows it has to hold; the name only labels
// failures.
struct TableCase {
    const char* name;
    const test_case* table;
    int count;
    std::vector<Entry> expected;
};

// Rows stand in menu order, which is not id order: 44 comes between 4 and 3. This vector must stay
// above kTables, because AutoExpected() reads it while kTables is being initialised, and objects
// in one source file are initialised from top to bottom.
const std::vector<Entry> kPhone = {
    {0, "- 屏幕", test_lcd_start},          {1, "- 触摸屏", test_tp_start},
    {2, "- 多点触摸", test_multitouch_start}, {4, "- 震动和背光", test_vb_bl_start},
    {44, "- LED指示灯", test_led_start},    {3, "- 按键", test_key_start},
    {6, "- 前置摄像头", test_fcamera_start}, {7, "- 后置摄像头", test_bcamera_start},
    {9, "- 回环主路测试", test_loop_main_start}, {10, "- 回环辅路测试", test_loop_aux_start},
    {12, "- 听筒", test_receiver_start},    {16, "- 充电", test_charge_start},
    {14, "- 存储卡", test_sdcard_start},    {45, "- EMMC", test_emmc_start},
    {15, "- SIM卡", test_sim_start},        {24, "- 实时时钟", test_rtc_start},
    {13, "- 耳机", test_headset_start},     {18, "- 收音机", test_fm_start},
    {38, "- 加速度传感器", test_gsensor_start}, {35, "- 光距离传感器", test_lsensor_start},
    {21, "- 蓝牙", test_bt_start},          {22, "- WIFI无线网络", test_wifi_start},
    {23, "- GPS定位", test_gps_start},
};

// The automatic-run table: the whole-phone order without eMMC and the clock, and vibration
// under id 5.
std::vector<Entry> AutoExpected()
{
    std::vector<Entry> out;
    // The loop takes each entry by value, so the id can be changed below without touching the
    // const kPhone.
    for (Entry e : kPhone) {
        // Dropping these two leaves 21 of the 23 rows.
        if (e.id == 45 || e.id == 24)
            continue;
        // Only the id changes; title and handler stay those of id 4.
        if (e.id == 4)
            e.id = 5;
        out.push_back(e);
    }
    return out;
}

// The information and root rows all carry id 0, so in those tables an id does not identify a row
// and position alone tells them apart.
const std::vector<TableCase> kTables = {
    {"whole phone", phone_cases, PHONE_CASE_COUNT, kPhone},
    {"automatic run", auto_cases, AUTO_CASE_COUNT, AutoExpected()},
    {"pre-tests", pretest_cases, PRETEST_CASE_COUNT,
     {{14, "- 存储卡", test_sdcard_pretest}, {15, "- SIM卡", test_sim_pretest},
      {22, "- WIFI无线网络", test_wifi_pretest}, {21, "- 蓝牙", test_bt_pretest},
      {23, "- GPS定位", test_gps_pretest}}},
    {"spot tests", spot_cases, SPOT_CASE_COUNT,
     {{26, "- 电话测试", test_tel_start}, {25, "- OTG测试", test_otg_start}}},
    {"device information", info_cases, INFO_CASE_COUNT,
     {{0, "- RF CALI测试", test_cali_info}, {0, "- 软件版本信息", test_version_show},
      {0, "- 手机信息测试", test_phone_info_show}}},
    {"root", root_cases, ROOT_CASE_COUNT,
     {{0, "- PCBA自动测试", PCBA_auto_all_test}, {0, "- 整机自动测试", auto_all_test},
      {0, "- PCBA单项测试", show_pcba_test_menu}, {0, "- 整机单项测试", show_phone_test_menu},
      {0, "- 建议抽测项", show_suggestion_test_menu}, {0, "- 手机信息", show_phone_info_menu},
      {0, "- PCBA测试结果", show_pcba_test_result}, {0, "- 整机测试结果", show_phone_test_result},
      {0, "- 抽测项结果", show_suggestion_test_result}, {0, "< 重启", phone_reboot},
      {0, "< 恢复出厂设置", phone_shutdown}}},
};

TEST(CasesTest, EveryTableHoldsItsEntriesInOrder)
{
    for (const TableCase& t : kTables) {
        // A wrong count ends the test here, before the loop could index past the end of the
        // expected rows.
        ASSERT_EQ((size_t)t.count, t.expected.size()) << t.name;
        for (int i = 0; i < t.count; ++i) {
            EXPECT_EQ(t.table[i].id, t.expected[i].id) << t.name << " entry " << i;
            EXPECT_EQ(t.table[i].title, t.expected[i].title) << t.name << " entry " << i;
            EXPECT_EQ(t.table[i].func, t.expected[i].func) << t.name << " entry " << i;
        }
    }
}

TEST(CasesTest, ResultViewTableNamesVibrationBacklightAndFlashApart)
{
    // Differs from kPhone by splitting 4 into 4 and 5 with one shared handler, adding 8 under the
    // back camera's handler, and appending the spot tests 26 and 25: 23 + 1 + 1 + 2 = 27 rows.
    const std::vector<Entry> expected = {
        {0, "- 屏幕", test_lcd_start}, {1, "- 触摸屏", test_tp_start},
        {2, "- 多点触摸", test_multitouch_start}, {4, "- 震动", test_vb_bl_start},
        {5, "- 背光", test_vb_bl_start}, {44, "- LED指示灯", test_led_start},
        {3, "- 按键", test_key_start}, {6, "- 前置摄像头", test_fcamera_start},
        {7, "- 后置摄像头", test_bcamera_start}, {8, "- 闪光灯", test_bcamera_start},
        {9, "- 回环主路测试", test_loop_main_start}, {10, "- 回环辅路测试", test_loop_aux_start},
        {12, "- 听筒", test_receiver_start}, {16, "- 充电", test_charge_start},
        {14, "- 存储卡", test_sdcard_start}, {45, "- EMMC", test_emmc_start},
        {15, "- SIM卡", test_sim_start}, {24, "- 实时时钟", test_rtc_start},
        {13, "- 耳机", test_headset_start}, {18, "- 收音机", test_fm_start},
        {38, "- 加速度传感器", test_gsensor_start}, {35, "- 光距离传感器", test_lsensor_start},
        {21, "- 蓝牙", test_bt_start}, {22, "- WIFI无线网络", test_wifi_start},
        {23, "- GPS定位", test_gps_start}, {26, "- 电话测试", test_tel_start},
        {25, "- OTG测试", test_otg_start},
    };
    ASSERT_EQ((size_t)RESULT_VIEW_CASE_COUNT, expected.size());
    for (int i = 0; i < RESULT_VIEW_CASE_COUNT; ++i) {
        EXPECT_EQ(result_view_cases[i].id, expected[i].id) << i;
        EXPECT_EQ(result_view_cases[i].title, expected[i].title) << i;
        EXPECT_EQ(result_view_cases[i].func, expected[i].func) << i;
        EXPECT_EQ(result_view_cases[i].reserved, 0) << i;
    }
}

TEST(CasesTest, OnlyTheFiveBackgroundCasesArePreTests)
{
    // The range starts below the first valid id and ends at 64, one past the last case slot, so
    // ids outside the table have to give false as well.
    for (int id = -1; id <= 64; ++id)
        EXPECT_EQ(is_pretest_id(id), id == 14 || id == 15 || id == 21 || id == 22 || id == 23)
            << id;
}

// case_config is global, so it is zeroed before and after each test; otherwise cases enabled by
// one test would show up in the menus of another.
class MenuBuildTest : public ::testing::Test {
protected:
    void SetUp() override { memset(case_config, 0, sizeof case_config); }
    void TearDown() override { memset(case_config, 0, sizeof case_config); }
    void Enable(std::vector<int> ids)
    {
        // The id serves as the slot index with no range check, so callers must pass ids from 0 to
        // 63.
        for (int id : ids)
            case_config[id] = {(unsigned char)id, 1};
    }
    std::vector<std::string> Build(const test_case* table, int count, int keepAll)
    {
        // There is room for 32 rows, and one more title for the closing null. A table passed here
        // must not be longer; the whole-phone table has 23.
        test_case items[32];
        const char* titles[33];
        int n = build_test_menu(table, count, keepAll, items, titles);
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) {
            EXPECT_STREQ(titles[i], items[i].title);
            // Copies the text into a std::string, so the result does not depend on the local
            // arrays after the return.
            out.push_back(titles[i]);
        }
        EXPECT_EQ(titles[n], nullptr) << "the title list ends with a null entry";
        return out;
    }
};

TEST_F(MenuBuildTest, DisabledCasesAreLeftOutInTableOrder)
{
    // Enabled in id order, but the menu must follow the table, where 45 stands before 13: the
    // result is 0, 3, 45, 13, 23.
    Enable({0, 3, 13, 23, 45});
    EXPECT_EQ(Build(phone_cases, PHONE_CASE_COUNT, 0),
              (std::vector<std::string>{"- 屏幕", "- 按键", "- EMMC", "- 耳机", "- GPS定位"}));
    // Starting one row later skips id 0, so the screen test is missing although its slot is
    // enabled.
    EXPECT_EQ(Build(phone_cases + 1, PHONE_CASE_COUNT - 1, 0),
              (std::vector<std::string>{"- 按键", "- EMMC", "- 耳机", "- GPS定位"}))
        << "the board menu never offers the screen test";
    // Neither 26 nor 25 was enabled above, so nothing is left.
    EXPECT_TRUE(Build(spot_cases, SPOT_CASE_COUNT, 0).empty());
    EXPECT_EQ(Build(info_cases, INFO_CASE_COUNT, 1).size(), 3u) << "information is never disabled";
}

}  // namespace

/*
 * Ties case ids and titles to handler functions in constant tables whose row order is independent
 * of the ids: 44 stands between 4 and 3 in phone_cases. The same id can have another handler in
 * another table, as 14 has test_sdcard_start and test_sdcard_pretest. is_pretest_id searches the
 * pretest table itself, so no second list of ids has to be kept in step.
 */
#include "core/cases.h"

#include "device_tests/handlers.h"
#include "core/test_menu.h"

// The header's count fixes the length: an extra row does not compile, but a missing one leaves a
// last entry with id 0 and a null title and handler. Ids 5 and 8 have no row here;
// result_view_cases lists them separately, and with 26 and 25 that turns these 23 rows into its
// 27.
const test_case phone_cases[PHONE_CASE_COUNT] = {
    {0, "- 屏幕", test_lcd_start},
    {1, "- 触摸屏", test_tp_start},
    {2, "- 多点触摸", test_multitouch_start},
    {4, "- 震动和背光", test_vb_bl_start},
    {44, "- LED指示灯", test_led_start},
    {3, "- 按键", test_key_start},
    {6, "- 前置摄像头", test_fcamera_start},
    {7, "- 后置摄像头", test_bcamera_start},
    {9, "- 回环主路测试", test_loop_main_start},
    {10, "- 回环辅路测试", test_loop_aux_start},
    {12, "- 听筒", test_receiver_start},
    {16, "- 充电", test_charge_start},
    {14, "- 存储卡", test_sdcard_start},
    {45, "- EMMC", test_emmc_start},
    {15, "- SIM卡", test_sim_start},
    {24, "- 实时时钟", test_rtc_start},
    {13, "- 耳机", test_headset_start},
    {18, "- 收音机", test_fm_start},
    {38, "- 加速度传感器", test_gsensor_start},
    {35, "- 光距离传感器", test_lsensor_start},
    {21, "- 蓝牙", test_bt_start},
    {22, "- WIFI无线网络", test_wifi_start},
    {23, "- GPS定位", test_gps_start},
};

// The vibration and backlight entry carries id 5 here; eMMC and the clock are not run.
const test_case auto_cases[AUTO_CASE_COUNT] = {
    {0, "- 屏幕", test_lcd_start},
    {1, "- 触摸屏", test_tp_start},
    {2, "- 多点触摸", test_multitouch_start},
    {5, "- 震动和背光", test_vb_bl_start},
    {44, "- LED指示灯", test_led_start},
    {3, "- 按键", test_key_start},
    {6, "- 前置摄像头", test_fcamera_start},
    {7, "- 后置摄像头", test_bcamera_start},
    {9, "- 回环主路测试", test_loop_main_start},
    {10, "- 回环辅路测试", test_loop_aux_start},
    {12, "- 听筒", test_receiver_start},
    {16, "- 充电", test_charge_start},
    {14, "- 存储卡", test_sdcard_start},
    {15, "- SIM卡", test_sim_start},
    {13, "- 耳机", test_headset_start},
    {18, "- 收音机", test_fm_start},
    {38, "- 加速度传感器", test_gsensor_start},
    {35, "- 光距离传感器", test_lsensor_start},
    {21, "- 蓝牙", test_bt_start},
    {22, "- WIFI无线网络", test_wifi_start},
    {23, "- GPS定位", test_gps_start},
};

// These five ids also stand in auto_cases, there with their start handlers. Adding a row changes
// what is_pretest_id answers for its id.
const test_case pretest_cases[PRETEST_CASE_COUNT] = {
    {14, "- 存储卡", test_sdcard_pretest},
    {15, "- SIM卡", test_sim_pretest},
    {22, "- WIFI无线网络", test_wifi_pretest},
    {21, "- 蓝牙", test_bt_pretest},
    {23, "- GPS定位", test_gps_pretest},
};

// save_result stores verdicts for 25 and 26 in the board records too, and counts_for_verdict skips
// both, so neither decides a file's overall verdict.
const test_case spot_cases[SPOT_CASE_COUNT] = {
    {26, "- 电话测试", test_tel_start},
    {25, "- OTG测试", test_otg_start},
};

// Id 0 means no case here, though in phone_cases it is the screen test, so an id is meaningful
// only together with its table.
const test_case info_cases[INFO_CASE_COUNT] = {
    {0, "- RF CALI测试", test_cali_info},
    {0, "- 软件版本信息", test_version_show},
    {0, "- 手机信息测试", test_phone_info_show},
};

// Rows differ only in position, title and handler. phone_shutdown returns -1 without restarting
// when the recovery command cannot be written.
const test_case root_cases[ROOT_CASE_COUNT] = {
    {0, "- PCBA自动测试", PCBA_auto_all_test},
    {0, "- 整机自动测试", auto_all_test},
    {0, "- PCBA单项测试", show_pcba_test_menu},
    {0, "- 整机单项测试", show_phone_test_menu},
    {0, "- 建议抽测项", show_suggestion_test_menu},
    {0, "- 手机信息", show_phone_info_menu},
    {0, "- PCBA测试结果", show_pcba_test_result},
    {0, "- 整机测试结果", show_phone_test_result},
    {0, "- 抽测项结果", show_suggestion_test_result},
    {0, "< 重启", phone_reboot},
    {0, "< 恢复出厂设置", phone_shutdown},
};

// Vibration and backlight share a handler, as do the rear camera and its flash.
const result_view_case result_view_cases[RESULT_VIEW_CASE_COUNT] = {
    {0, "- 屏幕", test_lcd_start, 0},
    {1, "- 触摸屏", test_tp_start, 0},
    {2, "- 多点触摸", test_multitouch_start, 0},
    {4, "- 震动", test_vb_bl_start, 0},
    {5, "- 背光", test_vb_bl_start, 0},
    {44, "- LED指示灯", test_led_start, 0},
    {3, "- 按键", test_key_start, 0},
    {6, "- 前置摄像头", test_fcamera_start, 0},
    {7, "- 后置摄像头", test_bcamera_start, 0},
    {8, "- 闪光灯", test_bcamera_start, 0},
    {9, "- 回环主路测试", test_loop_main_start, 0},
    {10, "- 回环辅路测试", test_loop_aux_start, 0},
    {12, "- 听筒", test_receiver_start, 0},
    {16, "- 充电", test_charge_start, 0},
    {14, "- 存储卡", test_sdcard_start, 0},
    {45, "- EMMC", test_emmc_start, 0},
    {15, "- SIM卡", test_sim_start, 0},
    {24, "- 实时时钟", test_rtc_start, 0},
    {13, "- 耳机", test_headset_start, 0},
    {18, "- 收音机", test_fm_start, 0},
    {38, "- 加速度传感器", test_gsensor_start, 0},
    {35, "- 光距离传感器", test_lsensor_start, 0},
    {21, "- 蓝牙", test_bt_start, 0},
    {22, "- WIFI无线网络", test_wifi_start, 0},
    {23, "- GPS定位", test_gps_start, 0},
    {26, "- 电话测试", test_tel_start, 0},
    {25, "- OTG测试", test_otg_start, 0},
};

int is_pretest_id(int id)
{
    // Gives 1 for 14 and 0 for 24. An empty row would carry id 0 and make the screen test match.
    for (const test_case& c : pretest_cases)
        if (c.id == id)
            return 1;
    return 0;
}

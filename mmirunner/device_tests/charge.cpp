// Charger: waits for a charger, then measures the charge current, from the charger driver or,
// with an external charge IC, from the fuel gauge while charging is switched off and on.
#include "device_tests/charge.h"

#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "platform/sysfs.h"
#include "device_tests/handlers.h"
#include "screen/ui.h"
#include "device_tests/worker.h"

#include <algorithm>
#include <atomic>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Readings taken for one averaged current. sampled_current sorts them and drops
// CHARGE_SAMPLES_SKIPPED at each end, so indexes 10 to 39 count.
#define CHARGE_SAMPLES 50
#define CHARGE_SAMPLES_SKIPPED 10  // at either end after sorting
#define CHARGE_PASS_MA 199         // the averaged current must exceed it
// The thresholds for an external charge IC apply to the fuel gauge's signed current. The first
// reading passes from -40 upwards; the last one, after charging was switched off and on, from -39
// upwards.
#define EXT_IC_PASS_MA (-40)
#define EXT_IC_FINAL_PASS_MA (-39)
// Both steps, charging on to off and off to on, must change the gauge's reading by more than this.
#define EXT_IC_DIFF_MA 300
#define FULL_BATTERY_V 4.15f
#define CHARGE_POLL_US 100000
#define EXT_IC_SETTLE_US 1500000

// Run flag shared with the worker code. The loops here go on only while it is 1, so a wait for a
// charger ends when the flag changes.
static std::atomic<int> g_charge_run(0);
// Cleared at the start of each charge_thread run and set once the driver's current text names an
// external IC. It then selects the fuel-gauge measurement in measure.
static int g_ext_ic;
// Mean from the latest sampled_current call. Passes whose text says "ext charge ic" or
// "discharging" leave it as it was, and neither kind uses it for a verdict.
static int g_charge_current;
static int g_samples[CHARGE_SAMPLES];

// A decimal node (16 bytes at most) as int; 0 when it cannot be read.
static int read_number(const char* path)
{
    char text[17];
    return sysfs_read(path, text, sizeof text) > 0 ? atoi(text) : 0;
}

int battery_current(void)
{
    int current = read_number(FGU_CURRENT);
    LOGD("mmitest %s batcur=%d\n", FGU_CURRENT, current);
    return current;
}

// A voltage node in volts, logged under the reader's name.
static float volts(const char* reader, const char* path)
{
    // The node counts in thousandths of a volt: 4150 becomes 4.15.
    int mv = read_number(path);
    float v = (float)(mv * 0.001);
    LOGD_AS(reader, "%s voltage=%d, vol=%f\n", path, mv, v);
    return v;
}

float charge_get_batvol(void)
{
    return volts(__func__, BATTERY_VOLTAGE);
}

float charge_get_chrvol(void)
{
    return volts(__func__, CHARGER_VOLTAGE);
}

void charge_get_chrcur(char* buf, size_t size)
{
    // An unreadable node leaves an empty string. For the callers that means atoi gives 0 and
    // strstr finds neither of the state texts.
    if (sysfs_read(CHARGE_CURRENT, buf, size) < 0 && size > 0)
        buf[0] = '\0';
    LOGD("%s current=%s\n", CHARGE_CURRENT, buf);
}

// A charger's online value, logged as "<what>=<value>" under the reader's name.
static int online(const char* reader, const char* path, const char* what)
{
    int value = read_number(path);
    LOGD_AS(reader, "%s %s=%d\n", path, what, value);
    return value;
}

int charge_get_usbin(void)
{
    return online(__func__, USB_ONLINE, "usbin");
}

int charge_get_acin(void)
{
    return online(__func__, AC_ONLINE, "acin");
}

// Writes the stop-charge node ("0" or "1" and a NUL); 1 on success.
static int stop_charge(const char* writer, const char* value)
{
    int rc = sysfs_write(BATTERY_STOP_CHARGE, value, 2);
    if (rc == SYSFS_OPEN_FAILED)
        LOGE_AS(writer, "mmitest open %s failed![%d][%s][%d]\n", BATTERY_STOP_CHARGE);
    else if (rc < 0)
        LOGE_AS(writer, "mmitest write %s failed![%d][%s][%d]\n", BATTERY_STOP_CHARGE);
    return rc == 0;
}

// The node's sense is inverted: "0" lifts the stop and so allows charging, "1" stops it.
int enable_charge(void)
{
    return stop_charge(__func__, "0");
}

int disable_charge(void)
{
    return stop_charge(__func__, "1");
}

// 1 when the battery reports good health, which makes the charger wait needless.
static int battery_online(void)
{
    char text[33];
    int n = sysfs_read(BATTERY_HEALTH, text, sizeof text);
    if (n == SYSFS_OPEN_FAILED)
        LOGD("mmitest open %s failed!\n", BATTERY_HEALTH);
    else if (n < 0)
        LOGE("mmitest read %s failed![%d][%s][%d]\n", BATTERY_HEALTH);
    LOGD("mmitest read %s success online = %s\n", BATTERY_HEALTH, text);
    // Comparing four characters ignores whatever follows the word, such as a line end.
    return !strncmp(text, "Good", 4);
}

// Ends when the battery health reads "Good", when either charger reports a nonzero online value,
// or when the run flag leaves 1. Only the charger case switches charging on here; charge_thread
// does it again for the other cases before it measures.
static void wait_charger(void)
{
    while (!battery_online() && g_charge_run == 1) {
        if (charge_get_usbin() || charge_get_acin()) {
            enable_charge();
            ui_pass_blocked = 0;
            break;
        }
        ui_set_color(UI_COLOR_FAIL);
        ui_show_string(2, 0, "当前未在充电");
        screen_flip();
        ui_clear_rows(2, 1);
        // Keeps the pass choice blocked while no charger is seen; finding one lifts the block
        // above.
        ui_pass_blocked = 1;
        usleep(CHARGE_POLL_US);
    }
    usleep(CHARGE_POLL_US);
}

// The charge current the driver reports, as the mean of the middle 30 of 50 sorted samples.
static int sampled_current(void)
{
    for (int i = 0; i < CHARGE_SAMPLES; ++i) {
        char text[33];
        charge_get_chrcur(text, sizeof text);
        // Text that is not a number counts as 0, and after sorting such a stray value falls among
        // the low samples that are dropped, as long as there are no more than ten of them and the
        // real readings are positive.
        g_samples[i] = atoi(text);
        usleep(10);
    }
    std::sort(g_samples, g_samples + CHARGE_SAMPLES);
    // 64 bits, so that thirty int values cannot overflow the sum.
    int64_t sum = 0;
    for (int i = CHARGE_SAMPLES_SKIPPED; i < CHARGE_SAMPLES - CHARGE_SAMPLES_SKIPPED; ++i)
        sum += g_samples[i];
    // Divides by 50 - 2 * 10 = 30: a sum of 15000 gives 500.
    int current = (int)(sum / (CHARGE_SAMPLES - 2 * CHARGE_SAMPLES_SKIPPED));
    LOGD_AS("charge_thread", "mmitest current after=%lld, charge current=%d\n", (long long)sum, current);
    return current;
}

// Returns the row below the text, which lets callers chain lines without counting rows themselves.
static int show_text(int row, int color, const char* text)
{
    ui_set_color(color);
    row = ui_show_string(row, 0, text);
    screen_flip();
    return row;
}

// Clears the row first because measure_ext_ic draws up to three readings over each other on the
// same row.
static void show_current(int row, const char* label, int ma)
{
    char text[64];
    snprintf(text, sizeof text, "%s%d %s", label, ma, "mA");
    ui_clear_rows(row, 1);
    show_text(row, UI_COLOR_PASS, text);
}

// The verdict stays on the screen for a second before the result is handed over.
static void report(int row, int pass)
{
    show_text(row, pass ? UI_COLOR_PASS : UI_COLOR_FAIL, pass ? "测试成功!" : "测试失败!");
    sleep(1);
    worker_push_result(pass ? RESULT_PASS : RESULT_FAIL, g_charge_run);
}

// External charge IC: the fuel gauge must see charging switched off and on again.
static void measure_ext_ic(int row)
{
    int c = battery_current();
    show_current(row, "流入电池电流:", c);
    // A first reading of -40 or more is enough: the off-and-on check is skipped, and charging is
    // left switched off as it is at the end of the long path.
    if (c >= EXT_IC_PASS_MA) {
        report(row + 1, 1);
        disable_charge();
        return;
    }
    disable_charge();
    // The gauge is read only after a pause, so that the reading reflects the new charging state
    // and not the one before the switch.
    usleep(EXT_IC_SETTLE_US);
    int d = battery_current();
    show_current(row, "流入电池电流:", d);
    enable_charge();
    usleep(EXT_IC_SETTLE_US);
    int e = battery_current();
    show_current(row, "流入电池电流:", e);
    disable_charge();
    // Widened before subtracting, so extreme readings cannot overflow. With c = -100, d = -450 and
    // e = -90 the differences are 350 and 360, both above 300, and the test passes. With e = -39
    // it passes whatever the differences are.
    long long diff1 = (long long)c - d, diff2 = (long long)e - d;
    LOGD_AS("charge_thread", "mmitest cur_diff1=%lld,cur_diff2=%lld\n", diff1, diff2);
    report(row + 1, (diff1 > EXT_IC_DIFF_MA && diff2 > EXT_IC_DIFF_MA) || e >= EXT_IC_FINAL_PASS_MA);
}

// Pushes exactly one result on every path, directly or through report; charge_thread relies on
// that when it leaves its loop after this call.
static void measure(int row, float batteryVolts)
{
    char text[64];
    snprintf(text, sizeof text, "%s%.2f %s", "充电电压:", charge_get_chrvol(), "V");
    row = show_text(row, UI_COLOR_TEXT, text);
    if (g_ext_ic) {
        measure_ext_ic(row);
        return;
    }
    snprintf(text, sizeof text, "%s%d%s", "充电电流:", g_charge_current, "mA");
    ui_set_color(UI_COLOR_TEXT);
    row = ui_show_string(row, 0, text);
    // The current was sampled before this call, so switching charging off here cannot change the
    // verdict.
    disable_charge();
    // Strictly greater: 199 fails, 200 passes.
    if (g_charge_current > CHARGE_PASS_MA) {
        worker_push_result(RESULT_PASS, g_charge_run);
        show_text(row, UI_COLOR_PASS, "测试成功!");
        sleep(1);
        return;
    }
    ui_set_color(UI_COLOR_FAIL);
    // A nearly full battery draws little current, so the operator is told to use one that is not
    // full. The verdict is still a failure.
    if (batteryVolts >= FULL_BATTERY_V)
        row = ui_show_string(row, 0, "请使用未充满电池测试");
    report(row, 0);
}

// Each pass classifies the driver's text, redraws the rows and checks for a charger. A pass
// without a charger, or one that began as discharging, starts over; the first pass that gets to
// measure ends the loop.
void* charge_thread(void*)
{
    g_ext_ic = 0;
    wait_charger();
    while (g_charge_run == 1) {
        char text[32];
        charge_get_chrcur(text, sizeof text);
        LOGD("mmitest extic_charge=%s\n", text);
        int charging = 1;
        // The node can hold words instead of a number. Both texts are looked for first, and only
        // what remains is sampled as a current.
        if (strstr(text, "ext charge ic"))
            g_ext_ic = 1;
        else if (strstr(text, "discharging"))
            charging = 0;
        else
            g_charge_current = sampled_current();

        ui_clear_rows(2, 5);
        float volts = charge_get_batvol();
        snprintf(text, sizeof text, "%s%.2f %s", "电池电压:", volts, "V");
        int row = show_text(2, UI_COLOR_TEXT, text);
        int usb = charge_get_usbin(), ac = charge_get_acin();
        if (usb != 1 && ac != 1) {
            ui_pass_blocked = 1;
            show_text(row, UI_COLOR_FAIL, "当前未在充电");
            continue;
        }
        ui_pass_blocked = 0;
        enable_charge();
        // Charging has just been switched on, so the next pass reads the node again instead of
        // judging the state seen before the switch.
        if (!charging) {
            show_text(row, UI_COLOR_FAIL, "当前未在充电");
            continue;
        }
        row = show_text(row, UI_COLOR_PASS, "当前正在充电...");
        // USB is named when both chargers are online.
        snprintf(text, sizeof text, "%s%s", "充电器类型:", usb == 1 ? "USB" : "AC");
        row = show_text(row, UI_COLOR_TEXT, text);
        measure(row, volts);
        break;
    }
    return NULL;
}

int test_charge_start(void)
{
    ui_clear_screen();
    ui_show_title("- 充电");
    screen_flip();
    LOGD("start\n");
    return worker_test_run(g_charge_run, charge_thread, 10000, 16, "成功", "失败");
}

// The device-information views: software version, phone information (MAC addresses, serial
// numbers, IMEIs, phase-check stations) and the RF calibration lists. None stores a verdict.
#include "device_tests/handlers.h"

#include "info/cali_info.h"
#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "info/mac_address.h"
#include "modem/modem.h"
#include "info/phase_check.h"
#include "screen/ui.h"

#include <cutils/properties.h>

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define VERSION_LINE_SIZE (PROPERTY_VALUE_MAX + 20)  // a whole property value and its label
#define PROC_VERSION_SIZE 256
#define CALI_LIST_COUNT 3
#define CALI_ROW_PITCH 35

// Waits until the operator leaves the view (right button or power).
static void wait_for_return(void)
{
    while (ui_handle_button(NULL, "下一页", "返回") != RESULT_FAIL) {
    }
}

// The first PROC_VERSION_SIZE - 1 bytes of the kernel version; "" when it cannot be read.
static void read_proc_version(char* text)
{
    text[0] = '\0';
    int fd = dev_open("/proc/version", O_RDONLY, 0);
    if (fd < 0) {
        LOGE("open %s fail![%d][%s][%d]\n", "/proc/version");
        return;
    }
    ssize_t n = read(fd, text, PROC_VERSION_SIZE - 1);
    text[n > 0 ? n : 0] = '\0';
    close(fd);
}

int test_version_show(void)
{
    ui_clear_screen();
    ui_show_title(" 手机软件版本信息");
    ui_set_color(UI_COLOR_TEXT);
    char value[PROPERTY_VALUE_MAX];
    char line[VERSION_LINE_SIZE];
    property_get("ro.product.model", value, "");
    snprintf(line, sizeof line, "BB Chip: %s", value);
    int row = ui_show_string(2, 0, line);
    property_get("ro.build.version.release", value, "");
    snprintf(line, sizeof line, "Android Version:%s", value);
    row = ui_show_string(row + 1, 0, line);
    char kernel[PROC_VERSION_SIZE];
    read_proc_version(kernel);
    row = ui_show_string(row + 1, 0, kernel);
    ui_show_string(row + 1, 0, get_modem_version());
    screen_flip();
    wait_for_return();
    return 0;
}

// Draws text in the colour on the row; the next free row.
static int show_colored(int row, int color, const char* text)
{
    ui_set_color(color);
    return ui_show_string(row, 0, text);
}

// The phase-check stations from row on; the next free row.
static int show_stations(int row)
{
    phase_station stations[PHASE_STATION_MAX];
    int count = getTestsAndResult(stations);
    if (count < 0)
        return show_colored(row, UI_COLOR_FAIL, "NOT TEST");
    static const int colors[] = {UI_COLOR_TEXT, UI_COLOR_FAIL, UI_COLOR_PASS};  // by phase_station_state
    for (int i = 0; i < count; ++i) {
        char line[PHASE_STATION_NAME_SIZE + 16];
        snprintf(line, sizeof line, "%.*s %s\n", PHASE_STATION_NAME_SIZE, stations[i].name,
                 phase_station_text(stations[i].state));
        row = show_colored(row, colors[stations[i].state], line);
    }
    return row;
}

int test_phone_info_show(void)
{
    ui_clear_screen();
    ui_show_title("- 手机信息测试");
    unsigned char bt[MAC_SIZE] = {0}, wifi[MAC_SIZE] = {0};
    char btText[MAC_TEXT_SIZE], wifiText[MAC_TEXT_SIZE];
    generate_bt_mac(bt);
    mac_to_text(bt, btText);
    __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, "%s: mmitest info_show Local MAC address:%s\n",
                        "test_phone_info_show", btText);
    generate_wifi_mac(wifi);
    mac_to_text(wifi, wifiText);
    __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, "%s: mmitest info_show Local MAC address:%s\n",
                        "test_phone_info_show", wifiText);
    phase_check_load();
    char sn1[PHASE_SN_TEXT_SIZE], sn2[PHASE_SN_TEXT_SIZE];
    getSn1(sn1);
    getSn2(sn2);
    LOGD("mmitest sn1=%s\n", sn1);
    LOGD("mmitest sn2=%s\n", sn2);

    int row = show_colored(2, UI_COLOR_TEXT, "Bluetooth Mac Address:");
    row = show_colored(row, UI_COLOR_PASS, btText);
    row = show_colored(row, UI_COLOR_TEXT, "SN:");
    row = show_colored(row, strcmp(sn1, "Invalid sn1") ? UI_COLOR_PASS : UI_COLOR_FAIL, sn1);
    row = show_colored(row, strcmp(sn2, "Invalid sn2") ? UI_COLOR_PASS : UI_COLOR_FAIL, sn2);
    row = show_colored(row, UI_COLOR_TEXT, "IMEI:");
    row = show_colored(row, UI_COLOR_PASS, get_imei1());
    row = show_colored(row, UI_COLOR_PASS, get_imei2());
    row = show_colored(row, UI_COLOR_TEXT, "Wifi Mac Address:");
    // A group address is no station's address.
    row = (wifi[0] & 1) ? show_colored(row, UI_COLOR_FAIL, "Invalid WIFI Mac") : show_colored(row, UI_COLOR_PASS, wifiText);
    row = show_colored(row, UI_COLOR_TEXT, "Phasecheck Result:");
    show_stations(row);
    screen_flip();
    wait_for_return();
    return 0;
}

// One calibration list of the view.
struct cali_list {
    const char* log;  // per item drawn
    cali_item items[CALI_LIST_MAX];
    int count;
};

// Where the next calibration screen starts.
struct cali_place {
    int list;
    int offset;
};

static cali_place next_list(cali_place at)
{
    return {(at.list + 1) % CALI_LIST_COUNT, 0};
}

// Shown in the order GSM, WCDMA, LTE.
static cali_list g_cali_lists[CALI_LIST_COUNT] = {
    {"%s: mmitest row=%d,tp_row=%d,gsm_cali[%d] = %s,gsm_num = %d\n", {}, 0},
    {"%s: mmitest row=%d,wcdma_cali[%d] = %s,wcdma_num = %d\n", {}, 0},
    {"%s: mmitest row=%d,lte_cali[%d] = %s,lte_num = %d\n", {}, 0},
};

// Draws one screen of the list from at.offset; returns where the next screen starts. *skip is
// set when nothing was to be shown but a "MMI Test" item, so that no key is awaited.
static cali_place show_cali_screen(const cali_list* list, cali_place at, int capacity, int* skip)
{
    *skip = 0;
    ui_clear_screen();
    ui_show_title("- RF CALI测试");
    int row = 2;
    for (int i = at.offset; i < list->count; ++i) {
        const char* item = list->items[i];
        if (find_substring(item, "MMI Test")) {
            if (i == at.offset && i == list->count - 1) {
                *skip = 1;
                return next_list(at);
            }
            if (i == list->count - 1)
                return next_list(at);
            return {at.list, at.offset + 1};
        }
        int mark = cali_item_mark(item);
        if (mark != CALI_MARK_NONE)
            ui_set_color(mark == CALI_MARK_NOT ? UI_COLOR_FAIL : UI_COLOR_PASS);
        if (list == &g_cali_lists[0])
            __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, list->log, "test_cali_info", row, capacity, i, item,
                                list->count);
        else
            __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, list->log, "test_cali_info", row, i, item, list->count);
        row = ui_show_string(row, 0, item);
        if (i == list->count - 1)
            break;
        if (row - 1 > capacity)
            return {at.list, i + 1};
    }
    return next_list(at);
}

int test_cali_info(void)
{
    ui_calibration_view = 1;
    int capacity = (screen_height() - screen_height() / 8 - UI_ROW_HEIGHT) / CALI_ROW_PITCH;
    ui_clear_screen();
    ui_show_title("- RF CALI测试");
    cali_list* lists = g_cali_lists;
    lists[0].count = cali_gsm_list(lists[0].items);
    lists[1].count = cali_wcdma_list(lists[1].items);
    lists[2].count = cali_lte_list(lists[2].items);
    cali_place at = {0, 0};
    int skipped = 0;
    for (;;) {
        int skip;
        cali_place next = show_cali_screen(&lists[at.list], at, capacity, &skip);
        // Lists that hold nothing but their "MMI Test" item would otherwise cycle without a key.
        if (skip && ++skipped < CALI_LIST_COUNT) {
            at = next;
            continue;
        }
        skipped = 0;
        screen_flip();
        int key = ui_handle_button(NULL, "下一页", "返回");
        if (key != RESULT_PASS && key != RESULT_NEXT_PAGE)
            break;
        at = next;
    }
    ui_calibration_view = 0;
    return 0;
}

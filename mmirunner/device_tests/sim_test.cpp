// The SIM card screen test (case 15): a worker asks each AT channel for its SIM state and draws
// the verdict rows while the menu thread waits for the verdict key.
#include "device_tests/handlers.h"
#include "device_tests/worker.h"

#include "core/factory_log.h"
#include "screen/graphics.h"
#include "modem/modem.h"
#include "core/result_store.h"
#include "screen/ui.h"

#include <pthread.h>
#include <unistd.h>

#define CASE_SIM 15
#define SIM_FIRST_LABEL_ROW 6
#define SIM_LABEL_ROW_STEP 3
#define SIM_RESULT_HEADER_ROW 4

static std::atomic<int> g_sim_running;

// The row after the last verdict drawn so far.
static void show_sim_channel(int k, int state, void* context)
{
    int row = SIM_FIRST_LABEL_ROW + k * SIM_LABEL_ROW_STEP;
    ui_set_color(UI_COLOR_TEXT);
    ui_show_string(row, 0, k == 0 ? "检测SIM卡1" : "检测SIM卡2");
    ui_set_color(state == 0 ? UI_COLOR_PASS : UI_COLOR_FAIL);
    *static_cast<int*>(context) = ui_show_string(row + 1, 0, state == 0 ? "成功" : "失败");
    screen_flip();
}

static void* sim_check_thread(void*)
{
    int next = SIM_FIRST_LABEL_ROW;
    int verdict = sim_check_channels(&g_sim_running, show_sim_channel, &next);
    // Stopped by the back key: the handler no longer waits for a verdict.
    if (verdict == 0 || g_sim_running != 1)
        return NULL;
    ui_set_color(verdict == RESULT_PASS ? UI_COLOR_PASS : UI_COLOR_FAIL);
    ui_show_string(next + 1, 0, verdict == RESULT_PASS ? "测试成功!" : "测试失败!");
    ui_push_result(verdict);
    ui_clear_rows(SIM_RESULT_HEADER_ROW, 1);
    ui_set_color(UI_COLOR_TEXT);
    ui_show_string(SIM_RESULT_HEADER_ROW, 0, "检测结果：");
    screen_flip();
    sleep(1);
    return NULL;
}

int test_sim_start(void)
{
    ui_clear_screen();
    ui_show_title("- SIM卡");
    ui_set_color(UI_COLOR_TEXT);
    if (modem_is_lte() && !modem_ready()) {
        ui_show_string(2, 0, "后台正在打开SIM卡,请稍候测试");
        screen_flip();
        sleep(1);
        return RESULT_BACK;
    }
    ui_show_string(2, 0, "检测SIM卡中...");
    screen_flip();
    int verdict = worker_test_run(g_sim_running, sim_check_thread, 0, CASE_SIM, NULL, NULL);
    LOGD("mmitest sim verdict=%d\n", verdict);
    return verdict;
}

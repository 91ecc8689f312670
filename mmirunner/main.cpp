// mmirunner: the phone's factory test program. Until the test framework stands, start-up shows
// the root menu and the whole-phone test list as paged menus; a chosen test shows its title
// and waits for a verdict.
#include "devroot.h"
#include "factory_log.h"
#include "graphics.h"
#include "menu.h"
#include "ui.h"

static const char* const k_root_items[] = {
    "- PCBA自动测试", "- 整机自动测试", "- PCBA单项测试", "- 整机单项测试",
    "- 建议抽测项",   "- 手机信息",     "- PCBA测试结果", "- 整机测试结果",
    "- 抽测项结果",   "< 重启",         "< 恢复出厂设置",
};

static const char* const k_phone_items[] = {
    "- 屏幕",   "- 触摸屏",     "- 多点触摸",     "- 震动和背光",   "- LED指示灯",
    "- 按键",   "- 前置摄像头", "- 后置摄像头",   "- 回环主路测试", "- 回环辅路测试",
    "- 听筒",   "- 充电",       "- 存储卡",       "- EMMC",         "- SIM卡",
    "- 实时时钟", "- 耳机",     "- 收音机",       "- 加速度传感器", "- 光距离传感器",
    "- 蓝牙",   "- WIFI无线网络", "- GPS定位",
};

#define COUNT(a) (int)(sizeof(a) / sizeof((a)[0]))

static int show_test(const char* title)
{
    ui_clear_screen();
    ui_show_title(title);
    int verdict = ui_handle_button("通过", NULL, "失败");
    LOGD("mmitest %s verdict %d\n", title, verdict);
    return verdict;
}

static void show_phone_menu(void)
{
    int selected = 0;
    for (;;) {
        int chosen = ui_show_menu(" 手机测试项 ", k_phone_items, 0, selected, COUNT(k_phone_items));
        if (chosen < 0)
            return;
        show_test(k_phone_items[chosen]);
        selected = chosen;
    }
}

int main()
{
    LOGD("mmirunner start\n");
    devroot_init_from_env();
    if (ui_init() < 0)
        LOGD("mmitest no screen\n");
    ui_set_text_visible(1);
    for (;;) {
        int chosen = ui_show_menu(" Corvane工厂测试模式", k_root_items, 1, 0, COUNT(k_root_items));
        if (chosen == 3)
            show_phone_menu();
        else if (chosen >= 0)
            show_test(k_root_items[chosen]);
    }
}

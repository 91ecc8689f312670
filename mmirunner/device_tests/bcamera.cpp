#include "device_tests/bcamera.h"

#include "platform/camera_lib.h"
#include "platform/devroot.h"
#include "core/factory_log.h"
#include "core/result_store.h"
#include "screen/ui.h"

#include <atomic>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static std::atomic<int> g_run;
static void* g_library;

int flashlightSetValue(int value)
{
    char cmd[200];
    snprintf(cmd, sizeof cmd, "echo 0x%02x > " FLASH_VALUE_NODE, value);
    // The bytes the command's echo would write, written to the node itself: no shell, and
    // the node goes through the device seam like every other one.
    char text[16];
    int len = snprintf(text, sizeof text, "0x%02x\n", value);
    int ret = -1;
    int fd = dev_open(FLASH_VALUE_NODE, O_WRONLY, 0);
    if (fd >= 0) {
        ret = write(fd, text, (size_t)len) == len ? 0 : -1;
        close(fd);
    }
    LOGD("cmd = %s,ret = %d\n", cmd, ret);
    return ret;
}

void* ui_show_bcamera_button_thread(void*)
{
    camera_keep_buttons(&g_run);
    LOGD("ui_show_bcamera_button_thread stop\n");
    return NULL;
}

// The preview runs: flash on when its case is enabled, buttons kept over the preview, the
// operator's verdict.
static int judge_preview(int flash)
{
    if (flash)
        flashlightSetValue(FLASH_ON);
    int verdict = camera_judge_preview(ui_show_bcamera_button_thread, &g_run);
    if (flash)
        flashlightSetValue(FLASH_OFF);
    return verdict;
}

int test_bcamera_start(void)
{
    int verdict = RESULT_FAIL;
    int flash = case_enabled(FLASH_CASE);
    LOGD("enter\n");
    g_run = 1;
    ui_clear_rows(0, 20);
    char path[CAMERA_PATH_SIZE];
    g_library = camera_library_open(path);
    LOGD("mmitest %s\n", path);
    if (!g_library) {
        LOGE("fail dlopen[%d][%s][%d]\n");
    } else {
        camera_init_fn init = (camera_init_fn)dlsym(g_library, CAMERA_INIT_SYMBOL);
        if (!init) {
            LOGE("fail to find eng_test_camera_init()[%d][%s][%d]\n");
        } else {
            // The operator judges what the screen shows, even when the start reports a failure.
            if (init(0) != 0)
                LOGE(" fail to call eng_test_camera_init[%d][%s][%d]\n");
            LOGD("open flash success\n");
            verdict = judge_preview(flash);
            camera_deinit_fn deinit = (camera_deinit_fn)dlsym(g_library, CAMERA_DEINIT_SYMBOL);
            if (deinit)
                deinit();
            else
                LOGD("fail to find eng_test_camera_close\n");
        }
    }
    g_run = 0;
    save_result(BCAMERA_CASE, verdict & 0xff);
    if (flash)
        save_result(FLASH_CASE, verdict & 0xff);
    return verdict;
}

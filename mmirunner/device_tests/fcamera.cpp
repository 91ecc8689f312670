/*
 * Runs the front camera's preview from a library loaded at run time and saves the verdict that
 * camera_judge_preview returns. The run flag is raised before the library is opened and lowered
 * once judging is over; the button thread works on the same flag.
 */
#include "device_tests/fcamera.h"

#include "platform/camera_lib.h"
#include "core/factory_log.h"
#include "core/result_store.h"
#include "screen/ui.h"

#include <atomic>
#include <dlfcn.h>

static std::atomic<int> g_run;
static void* g_library;

void* ui_show_fcamera_button_thread(void*)
{
    camera_keep_buttons(&g_run);
    LOGD("ui_show_button_thread stop\n");
    return NULL;
}

int test_fcamera_start(void)
{
    int verdict = RESULT_FAIL;
    ui_clear_rows(0, 20);
    g_run = 1;
    LOGD("enter\n");
    char path[CAMERA_PATH_SIZE];
    g_library = camera_library_open(path);
    LOGD("mmitest %s\n", path);
    if (!g_library) {
        LOGE("mmitest fail dlopen[%d][%s][%d]\n");
    } else {
        LOGD("mmitest after open lib\n");
        // A library without a start entry is taken as one whose preview runs by itself.
        camera_init_fn init = (camera_init_fn)dlsym(g_library, CAMERA_INIT_SYMBOL);
        // A start entry that returns nonzero leaves the verdict a failure and skips both the
        // preview and the stop entry.
        if (init && init(1) != 0) {
            LOGE("mmitest fail to call eng_test_camera_init [%d][%s][%d]\n");
        } else {
            LOGD("mmitest start preview with front camera\n");
            verdict = camera_judge_preview(ui_show_fcamera_button_thread, &g_run);
            camera_deinit_fn deinit = (camera_deinit_fn)dlsym(g_library, CAMERA_DEINIT_SYMBOL);
            if (deinit)
                deinit();
        }
    }
    g_run = 0;
    // Only the low byte is saved, while the caller gets the full value: -1 would be stored as 255.
    save_result(FCAMERA_CASE, verdict & 0xff);
    return verdict;
}

#include "platform/camera_lib.h"

#include "platform/devroot.h"
#include "screen/graphics.h"
#include "screen/ui.h"

#include <cutils/properties.h>
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

int camera_library_path(char* path)
{
    char platform[PROPERTY_VALUE_MAX];
    property_get(CAMERA_PLATFORM_PROPERTY, platform, NULL);
    if (!platform[0]) {
        errno = ENOENT;
        return -1;
    }
    // A cut path would name some other library.
    int n = snprintf(path, CAMERA_PATH_SIZE, "%scamera.%s.so", CAMERA_LIB_DIR, platform);
    if (n < 0 || n >= CAMERA_PATH_SIZE) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

void* camera_library_open(char* path)
{
    char resolved[DEVROOT_PATH_MAX];
    if (camera_library_path(path) < 0) {
        path[0] = '\0';
        return NULL;
    }
    if (!devroot_path(path, resolved, sizeof resolved))
        return NULL;
    // Bound now, so a library with a missing symbol fails here and not during the preview.
    return dlopen(resolved, RTLD_NOW);
}

void camera_keep_buttons(const std::atomic<int>* run)
{
    usleep(10 * 1000);
    while (*run == 1) {
        // The preview paints over the screen at its own pace; the buttons go back at once.
        ui_show_buttons("成功", NULL, "失败");
        ui_show_button_overlay(ui_auto_test == 1);
    }
}

int camera_judge_preview(void* (*button_thread)(void*), std::atomic<int>* run)
{
    pthread_t thread;
    int started = pthread_create(&thread, NULL, button_thread, NULL) == 0;
    int verdict = ui_handle_button("成功", NULL, "失败");
    *run = 0;
    if (started)
        pthread_join(thread, NULL);
    return verdict;
}

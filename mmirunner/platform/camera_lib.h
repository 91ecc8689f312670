#ifndef MMIRUNNER_PLATFORM_CAMERA_LIB_H
#define MMIRUNNER_PLATFORM_CAMERA_LIB_H

// The device's camera test library, which shows the camera preview on the display, and the
// verdict buttons the camera tests keep over that preview.

#include <atomic>
#include <stddef.h>

#define CAMERA_LIB_DIR "/system/lib/hw/"
#define CAMERA_PLATFORM_PROPERTY "ro.board.platform"
#define CAMERA_PATH_SIZE 60
#define CAMERA_INIT_SYMBOL "eng_tst_camera_init"
#define CAMERA_DEINIT_SYMBOL "eng_tst_camera_deinit"

typedef int (*camera_init_fn)(int camera);
typedef void (*camera_deinit_fn)(void);

// "/system/lib/hw/camera.<platform>.so" into path (CAMERA_PATH_SIZE bytes). 0, or -1 when the
// platform property is unset or the path does not fit.
int camera_library_path(char* path);
// Forms the path into path (CAMERA_PATH_SIZE bytes, "" when it cannot be formed) and loads the
// library there, all symbols bound at once; NULL when it cannot be.
void* camera_library_open(char* path);
// Draws the pass and fail buttons over the preview, again and again while *run is 1.
void camera_keep_buttons(const std::atomic<int>* run);

// While the preview runs: starts the button thread, takes the operator's verdict, then stops
// the thread (clearing *run) and joins it. The verdict.
int camera_judge_preview(void* (*button_thread)(void*), std::atomic<int>* run);

#endif

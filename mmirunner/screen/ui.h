#ifndef MMIRUNNER_SCREEN_UI_H
#define MMIRUNNER_SCREEN_UI_H

// The user-interface layer every screen uses: geometry, the key queue fed by the input
// thread, the verdict buttons and the text-screen helpers.

#include "core/result_store.h"

#include <atomic>
#include <linux/input.h>
#include <time.h>

#define UI_ROW_HEIGHT 80
#define UI_MAX_ROWS 48
#define UI_MAX_COLUMNS 63
#define UI_KEY_QUEUE_MAX 256
#define UI_KEY_TIMEOUT 110

#define KEY_VIR_PASS 105
#define KEY_VIR_FAIL 106
#define KEY_VIR_NEXT_PAGE 107

// Colour indices of ui_set_color.
#define UI_COLOR_TEXT 0
#define UI_COLOR_FAIL 2
#define UI_COLOR_MIDDLE 3
#define UI_COLOR_PASS 4
#define UI_COLOR_YELLOW 5
#define UI_COLOR_BACKGROUND 6
#define UI_COLOR_TITLE_BAR 8
#define UI_COLOR_TITLE_TEXT 9
#define UI_COLOR_SELECTION 10
#define UI_COLOR_SELECTION_TEXT 11

// Verdicts: pass and fail as the result store keeps them, and the two stop requests.
#define RESULT_NEXT_PAGE 4
#define RESULT_VOLUME_UP 5
#define RESULT_BACK 0

// Flags kept by the test framework and the tests, read by ui_handle_button.
extern std::atomic<int> ui_auto_test;          // an automatic run is going on
extern std::atomic<int> ui_pass_blocked;       // keys 105 and 114 do nothing
extern std::atomic<int> ui_virtual_keys_off;   // keys 105-107 do nothing
extern std::atomic<int> ui_calibration_view;   // key 105 does nothing

// Graphics, input devices and geometry, then the input thread; 0, or -1 without a screen.
int ui_init(void);
// Geometry from the screen size (done by ui_init).
void ui_layout_init(void);
int ui_text_tp_rows(void);
int ui_page_num(void);
int ui_columns(void);

int ui_wait_key(const struct timespec* deadline);  // NULL: no time limit
void ui_push_result(int verdict);
void ui_flush_keys(void);
// Queues a key press as the input thread does; 0, or -1 when the queue is full.
int ui_queue_key(int code);
// Number of threads waiting in ui_wait_key.
int ui_key_waiters(void);
// Number of keys queued and not yet taken.
int ui_keys_queued(void);
// What the input thread does with one event after touch tracking: trackball and key queue.
void ui_input_event(struct input_event* ev);
void* ui_input_thread(void* unused);

int ui_handle_button(const char* left, const char* middle, const char* right);
// ui_handle_button without its flush: for tests whose worker may push its verdict before the
// wait begins. Such a test flushes the queue itself before it starts the worker.
int ui_wait_button(const char* left, const char* middle, const char* right);

void ui_clear_screen(void);
void ui_fill_screen(int red, int green, int blue);
void ui_set_color(int index);
void ui_show_title(const char* text);
int ui_show_string(int row, int column, const char* text);
void ui_show_buttons(const char* left, const char* middle, const char* right);
void ui_clear_rows(int row, int count);
void ui_draw_line(int x0, int y0, int x1, int y1);

#endif

#ifndef MMIRUNNER_DEVICE_TESTS_TOUCH_TESTS_H
#define MMIRUNNER_DEVICE_TESTS_TOUCH_TESTS_H

// The touch-panel test (trace every rectangle of a grid along the screen border) and the
// multi-touch test (drag two boxes together with two fingers). Both read the raw multi-touch
// events of the configured "Ts" device on a worker thread, which pushes pass when done.

#include <linux/input.h>

#define TP_COLUMN_RECTS 11
#define TP_ROW_RECTS 5
#define TP_RECT_TOTAL (2 * TP_COLUMN_RECTS + 2 * TP_ROW_RECTS)
#define TP_MIN_MOVE 20  // a point closer than this on both axes is ignored

// Builds and draws the grid for the current screen; the four corner rectangles of the rows lie
// under the columns and count as touched from the start.
void area_rectangle_init(void);
// Marks the rectangle under (x, y); pushes pass once all are touched.
void area_rectangle_check(int x, int y);
int area_rectangle_count(void);

// The device's X and Y maxima, to which the workers scale events (set from the device).
void touch_set_ranges(int tp_width, int tp_height);
// What the workers do with one event; exposed so that event sequences can be checked alone.
void tp_handle_event(const struct input_event* ev);
// Geometry and boxes of a fresh multi-touch run (done by test_multitouch_start).
void multitouch_reset(void);
void multitouch_handle_event(const struct input_event* ev);
// Redraws the screen with boxes around (x1, y1) and (x2, y2).
void multitouch_draw_boxes(int x1, int y1, int x2, int y2);
// 0 waiting for both fingers on the boxes, 1 dragging.
int multitouch_phase(void);

#endif

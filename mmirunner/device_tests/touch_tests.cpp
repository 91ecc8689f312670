/*
 * Runs two touchscreen tests on the configured touch device. A start function sets the geometry
 * and provisional ranges, draws the picture and hands a worker to worker_test_run. The worker
 * opens the device, replaces the ranges with the real axis maxima and feeds events to its test's
 * handler, which scales them to pixels and compares the current point with the last one. The
 * handlers push a pass when enough border rectangles are touched or the two boxes are close; the
 * worker pushes a fail on its way out. Points, ranges and geometry are shared file statics, so
 * geometry and ranges must be set before the first event.
 */
#include "device_tests/touch_tests.h"

#include "core/config.h"
#include "platform/devroot.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "core/result_store.h"
#include "device_tests/handlers.h"
#include "device_tests/worker.h"
#include "screen/ui.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define CASE_TP 1
#define CASE_MULTITOUCH 2
// The corners lie in the side columns as well as in the top and bottom rows. The four row entries
// start as touched and counted, so each corner needs touching only once, through its column.
#define TP_START_TOUCHED 4

struct point {
    int x, y;
};

// The corners are in pixels. touched makes a rectangle count once, however often the finger
// returns.
struct area_rect {
    struct point tl, tr, bl, br;
    int touched;
};

static int g_width, g_height, g_rect_w, g_rect_h;
static int g_tp_width, g_tp_height;
static int g_rect_cnt;
static struct area_rect g_left[TP_COLUMN_RECTS], g_right[TP_COLUMN_RECTS];
static struct area_rect g_top[TP_ROW_RECTS], g_bottom[TP_ROW_RECTS];
static struct point g_cur, g_last;

static std::atomic<int> g_tp_run, g_mt_run;

// Multi-touch state.
static int g_s;
// g_a and g_b are the centres of the drawn boxes; the _new points hold moves that wait until both
// boxes have one.
static struct point g_a, g_b, g_a_new, g_b_new;
static int g_a_moved, g_b_moved, g_phase, g_x_seen;

static void screen_geometry(void)
{
    g_width = screen_width();
    g_height = screen_height();
    g_rect_w = g_width / TP_ROW_RECTS;
    g_rect_h = g_height / TP_COLUMN_RECTS;
}

// The start functions first pass the screen size, which makes scaling one to one until the worker
// has read the device's maxima.
void touch_set_ranges(int tp_width, int tp_height)
{
    g_tp_width = tp_width;
    g_tp_height = tp_height;
}

// Multiplies before dividing, in 64 bits, to keep precision without overflow: value 2048 on a
// range of 4096 and a width of 1080 gives 540. A zero range gives 0 instead of a division by zero.
static int scale(int value, int size, int range)
{
    return range == 0 ? 0 : (int)((long long)value * size / range);
}

static struct area_rect make_rect(int x0, int y0, int x1, int y1, int touched)
{
    struct area_rect r = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}, touched};
    return r;
}

static void draw_edges(const struct area_rect* r)
{
    ui_draw_line(r->tl.x, r->tl.y, r->tr.x, r->tr.y);
    ui_draw_line(r->tr.x, r->tr.y, r->br.x, r->br.y);
    ui_draw_line(r->bl.x, r->bl.y, r->br.x, r->br.y);
    ui_draw_line(r->tl.x, r->tl.y, r->bl.x, r->bl.y);
}

void area_rectangle_init(void)
{
    screen_geometry();
    int w = g_width, h = g_height, rw = g_rect_w, rh = g_rect_h;
    LOGD("width=%d, height=%d\n", w, h);
    LOGD("rect_w=%d, rect_h=%d\n", rw, rh);
    ui_set_color(UI_COLOR_FAIL);
    ui_draw_line(0, 0, 0, h);
    ui_draw_line(rw, 0, rw, h);
    for (int i = 0; i < TP_COLUMN_RECTS; ++i) {
        g_left[i] = make_rect(0, i * rh, rw, (i + 1) * rh, 0);
        ui_draw_line(0, i * rh, rw, i * rh);
    }
    ui_draw_line(w - rw, 0, w - rw, h);
    // The right edge is drawn at w - 1, the last visible column; w itself is off the screen.
    ui_draw_line(w - 1, 0, w - 1, h);
    for (int i = 0; i < TP_COLUMN_RECTS; ++i) {
        g_right[i] = make_rect(w - rw, i * rh, w - 1, (i + 1) * rh, 0);
        ui_draw_line(w - rw, i * rh, w - 1, i * rh);
    }
    ui_draw_line(rw, 0, w - rw, 0);
    ui_draw_line(0, rh, w, rh);
    ui_draw_line(0, 10 * rh, w, 10 * rh);
    ui_draw_line(0, 11 * rh, w, 11 * rh);
    for (int i = 0; i < TP_ROW_RECTS; ++i) {
        int corner = i == 0 || i == TP_ROW_RECTS - 1;
        g_top[i] = make_rect(i * rw, 0, (i + 1) * rw, rh, corner);
        ui_draw_line(i * rw, 0, i * rw, rh);
        g_bottom[i] = make_rect(i * rw, 10 * rh, (i + 1) * rw, 11 * rh, corner);
        ui_draw_line(i * rw, 10 * rh, i * rw, 11 * rh);
    }
    // Must agree with the four corner entries marked as touched in the loop above.
    g_rect_cnt = TP_START_TOUCHED;
    screen_flip();
}

// The rectangle under (x, y), or NULL outside every table.
static struct area_rect* rect_at(int x, int y)
{
    // Also guards the divisions below while the geometry is still unset.
    if (x < 0 || y < 0 || g_rect_w <= 0 || g_rect_h <= 0)
        return NULL;
    int row = y / g_rect_h, column = x / g_rect_w;
    // The columns are tested before the rows, so a corner always resolves to its column entry. The
    // shared border x == g_rect_w belongs to the left column.
    if (x <= g_rect_w)
        return row < TP_COLUMN_RECTS ? &g_left[row] : NULL;
    if (x >= g_width - g_rect_w && x < g_width)
        return row < TP_COLUMN_RECTS ? &g_right[row] : NULL;
    // An x at or beyond the screen width fails both column tests and arrives here with an index
    // past the row tables.
    if (column >= TP_ROW_RECTS)
        return NULL;
    if (y <= g_rect_h)
        return &g_top[column];
    if (y >= 10 * g_rect_h && y <= 11 * g_rect_h)
        return &g_bottom[column];
    return NULL;
}

void area_rectangle_check(int x, int y)
{
    struct area_rect* r = rect_at(x, y);
    if (r && !r->touched) {
        r->touched = 1;
        ui_set_color(UI_COLOR_PASS);
        draw_edges(r);
        ++g_rect_cnt;
        LOGD("rect_cnt=%d\n", g_rect_cnt);
    }
    if (g_rect_cnt >= TP_RECT_TOTAL)
        ui_push_result(RESULT_PASS);
}

int area_rectangle_count(void)
{
    return g_rect_cnt;
}

// Compares each axis on its own and strictly, so the zone is a square: with within 50, offsets of
// 49 and 49 are near, while 50 on either axis is not.
static int near(struct point a, struct point b, int within)
{
    return abs(a.x - b.x) < within && abs(a.y - b.y) < within;
}

// X is only stored; Y completes the point and triggers the work. The device therefore has to
// report X before Y, or a new Y is paired with the previous X.
void tp_handle_event(const struct input_event* ev)
{
    if (ev->type == EV_ABS && ev->code == ABS_MT_POSITION_X) {
        g_cur.x = scale(ev->value, g_width, g_tp_width);
        LOGD("mmitest X:%d\n", g_cur.x);
    } else if (ev->type == EV_ABS && ev->code == ABS_MT_POSITION_Y) {
        g_cur.y = scale(ev->value, g_height, g_tp_height);
        LOGD("mmitest Y:%d\n", g_cur.y);
        // g_last stays put on a small move, so a slow drift adds up until it exceeds the threshold
        // and is drawn as one line.
        if (abs(g_last.x - g_cur.x) <= TP_MIN_MOVE && abs(g_last.y - g_cur.y) <= TP_MIN_MOVE)
            return;
        // A zero coordinate in g_last stands for no previous point. The first sample only sets the
        // starting point, with no line and no rectangle check.
        if (g_last.x != 0 && g_last.y != 0) {
            ui_set_color(UI_COLOR_TEXT);
            ui_draw_line(g_last.x, g_last.y, g_cur.x, g_cur.y);
            area_rectangle_check(g_cur.x, g_cur.y);
            screen_flip();
            LOGD("mmitest %d-%d\n", g_cur.x, g_cur.y);
        }
        g_last = g_cur;
    } else if (ev->type == EV_SYN && ev->code == SYN_REPORT) {
        LOGD("mmitest SYN_RP:%d\n", ev->value);
    } else if (ev->type == EV_SYN && ev->code == SYN_MT_REPORT) {
        LOGD("mmitest SYN_MT_RP:%d\n", ev->value);
    }
}

// Opens the configured touch device; -1 (logged) when it is not configured or not there.
static int open_touch_device(void)
{
    const char* name = sensor_name[SENSOR_TS];
    if (!name[0]) {
        LOGD("mmitest get tp sensor %s failed\n", name);
        return -1;
    }
    int fd = get_sensor_name(name);
    if (fd < 0)
        LOGD("mmitest open %s tp fail\n", name);
    return fd;
}

// The X and Y maxima of the device into the touch ranges; 0, or -1 for the axis that failed.
static int read_ranges(int fd, int* failed_axis)
{
    struct input_absinfo x, y;
    if (dev_ioctl(fd, EVIOCGABS(ABS_MT_POSITION_X), &x) < 0) {
        *failed_axis = ABS_MT_POSITION_X;
        return -1;
    }
    if (dev_ioctl(fd, EVIOCGABS(ABS_MT_POSITION_Y), &y) < 0) {
        *failed_axis = ABS_MT_POSITION_Y;
        return -1;
    }
    // Reached only when both axes were read; after a failure the earlier ranges stay as they were.
    touch_set_ranges(x.maximum, y.maximum);
    return 0;
}

// Feeds events to handle while *run is 1, waiting at most a second for each.
static void read_events(int fd, const std::atomic<int>* run, void (*handle)(const struct input_event*))
{
    // The one second limit on each wait lets the loop notice a cleared run flag even when nobody
    // touches the screen.
    while (*run == 1) {
        struct input_event ev;
        if (read_input_event(fd, 1000, &ev))
            handle(&ev);
    }
}

static void* tp_thread(void*)
{
    int fd = open_touch_device();
    // Clears the points of an earlier run, so no line is drawn from where that one ended.
    g_cur = g_last = {0, 0};
    int axis;
    if (fd >= 0 && read_ranges(fd, &axis) < 0) {
        LOGD("mmitest can not get absinfo\n");
    } else if (fd >= 0) {
        LOGD("mmitest tp_width=%d, tp_height=%d\n", g_tp_width, g_tp_height);
        read_events(fd, &g_tp_run, tp_handle_event);
    }
    ui_push_result(RESULT_FAIL);
    if (fd >= 0)
        dev_close(fd);
    return NULL;
}

int test_tp_start(void)
{
    screen_geometry();
    touch_set_ranges(g_width, g_height);
    // Virtual keys stay off for the whole test because the finger must cross the entire screen;
    // they come back once the worker run has returned.
    ui_virtual_keys_off = 1;
    ui_clear_screen();
    area_rectangle_init();
    int verdict = worker_test_run(g_tp_run, tp_thread, 0, CASE_TP, NULL, NULL);
    ui_virtual_keys_off = 0;
    return verdict;
}

void multitouch_draw_boxes(int x1, int y1, int x2, int y2)
{
    ui_fill_screen(33, 16, 28);
    ui_clear_screen();
    ui_show_title("- 多点触摸");
    ui_set_color(UI_COLOR_PASS);
    ui_show_string(2, 0, "请通过两点触摸同时移动两个方框,使之靠近");
    ui_set_color(UI_COLOR_YELLOW);
    screen_fill(x1 - g_s, y1 - g_s, x1 + g_s, y1 + g_s);
    screen_fill(x2 - g_s, y2 - g_s, x2 + g_s, y2 + g_s);
    screen_flip();
}

// On a 1080 x 1920 screen g_s is 120 and b is 240, so the boxes, 240 pixels wide, are centred at
// (840, 480) and (240, 1680).
void multitouch_reset(void)
{
    screen_geometry();
    g_s = g_height >> 4;
    int b = g_height >> 3;
    g_a = {g_width - b, g_height / 4};
    g_b = {b, g_height - b};
    g_a_moved = g_b_moved = 0;
    g_phase = 0;
    g_x_seen = 0;
    g_cur = g_last = {0, 0};
}

int multitouch_phase(void)
{
    return g_phase;
}

static int on_a_box(struct point p)
{
    return near(p, g_a, g_s) || near(p, g_b, g_s);
}

// Waits for a finger on each box. Two consecutive points this far apart are taken as two contacts
// reported in turn: on 1080 x 1920 they must differ by more than 360 in x and 960 in y, and each
// lie within 120 of a box centre.
static void multitouch_phase0(void)
{
    int apart = abs(g_last.x - g_cur.x) > g_width - 3 * (g_height >> 3) &&
                abs(g_last.y - g_cur.y) > g_height / 2;
    if (!apart || !on_a_box(g_last) || !on_a_box(g_cur))
        return;
    multitouch_draw_boxes(g_last.x, g_last.y, g_cur.x, g_cur.y);
    g_a = g_last;
    g_b = g_cur;
    LOGD("mmitest cur:%0x-%0x,last:%0x-%0x \n\n", g_cur.x, g_cur.y, g_last.x, g_last.y);
    g_phase = 1;
}

// Gives the point to the box it is near, trying g_a first where the zones overlap. Nothing is
// redrawn until both boxes have a new point, so one finger alone cannot finish the test.
static void multitouch_phase1(void)
{
    if (near(g_cur, g_a, 2 * g_s)) {
        g_a_new = g_cur;
        g_a_moved = 1;
    } else if (near(g_cur, g_b, 2 * g_s)) {
        g_b_new = g_cur;
        g_b_moved = 1;
    }
    if (!g_a_moved || !g_b_moved)
        return;
    multitouch_draw_boxes(g_b_new.x, g_b_new.y, g_a_new.x, g_a_new.y);
    g_a = g_a_new;
    g_b = g_b_new;
    g_a_moved = g_b_moved = 0;
    // On a height of 1920 this means less than 480 apart in x and less than 960 in y.
    if (abs(g_a.x - g_b.x) < 4 * g_s && abs(g_a.y - g_b.y) < 8 * g_s)
        ui_push_result(RESULT_PASS);
    LOGD("mmitest draw_point1:%0x-%0x,draw_point2:%0x-%0x \n\n", g_a.x, g_a.y, g_b.x, g_b.y);
}

// g_x_seen ties a Y to the X of its own contact: X sets it, while a sync or another absolute axis
// clears it. With two fingers down, g_last then holds the other finger's point, which is what
// phase 0 compares.
void multitouch_handle_event(const struct input_event* ev)
{
    if (ev->type == EV_ABS && ev->code == ABS_MT_POSITION_X) {
        g_cur.x = scale(ev->value, g_width, g_tp_width);
        g_x_seen = 1;
        LOGD("mmitest X:%0x\n\n", g_cur.x);
    } else if (ev->type == EV_ABS && ev->code == ABS_MT_POSITION_Y) {
        g_cur.y = scale(ev->value, g_height, g_tp_height);
        LOGD("mmitest Y:%0x\n\n", g_cur.y);
        if (!g_x_seen)
            return;  // a Y without its X in the same contact
        LOGD("mmitest cur:%0x-%0x\n\n", g_cur.x, g_cur.y);
        if (g_last.x != 0 && g_last.y != 0) {
            if (g_phase == 0)
                multitouch_phase0();
            else
                multitouch_phase1();
        }
        g_last = g_cur;
    } else if (ev->type == EV_ABS) {
        g_x_seen = 0;
    } else if (ev->type == EV_SYN) {
        g_x_seen = 0;
        if (ev->code == SYN_REPORT)
            LOGD("mmitest SYN_RP:%d\n\n", ev->value);
        else if (ev->code == SYN_MT_REPORT)
            LOGD("mmitest SYN_MT_RP:%d\n\n", ev->value);
    }
}

static void* multitouch_thread(void*)
{
    int fd = open_touch_device();
    int axis = 0;
    if (fd >= 0 && read_ranges(fd, &axis) < 0) {
        if (axis == ABS_MT_POSITION_X)
            LOGE("mmitest can not get absinfo\n[%d][%s][%d]\n");
        else
            LOGE("mmitest can not get absinfo[%d][%s][%d]\n");
    } else if (fd >= 0) {
        LOGD("mmitest [%s]tp width=%d, height=%d\n", sensor_name[SENSOR_TS], g_tp_width,
             g_tp_height);
        read_events(fd, &g_mt_run, multitouch_handle_event);
    }
    ui_push_result(RESULT_FAIL);
    if (fd >= 0)
        dev_close(fd);
    return NULL;
}

int test_multitouch_start(void)
{
    // Comes first because the ranges and the box positions below use the geometry it sets.
    multitouch_reset();
    touch_set_ranges(g_width, g_height);
    ui_virtual_keys_off = 1;
    ui_clear_screen();
    ui_show_title("- 多点触摸");
    ui_set_color(UI_COLOR_PASS);
    ui_show_string(2, 0, "请通过两点触摸同时移动两个方框,使之靠近");
    multitouch_draw_boxes(g_a.x, g_a.y, g_b.x, g_b.y);
    int verdict = worker_test_run(g_mt_run, multitouch_thread, 0, CASE_MULTITOUCH, NULL, NULL);
    ui_virtual_keys_off = 0;
    return verdict;
}

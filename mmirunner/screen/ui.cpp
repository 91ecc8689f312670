/*
 * Turns input events into a queue of key codes and those codes into verdicts, and draws the text,
 * buttons and lines of the test screens. One detached thread reads events and queues presses;
 * screens take them through ui_wait_key, and a test's worker can end a wait by queueing a verdict
 * as a key. g_key_lock guards the queue and the waiter count. ui_init comes first, since the
 * layout depends on the screen size. ui_show_string and ui_draw_line use whatever colour was set
 * last, while the other drawing helpers set their own.
 */
#include "screen/ui.h"

#include "core/factory_log.h"
#include "screen/graphics.h"
#include "screen/input.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#define UI_PIECE_MAX 256
#define UI_TEXT_PITCH 35

std::atomic<int> ui_auto_test(0);
std::atomic<int> ui_pass_blocked(0);
std::atomic<int> ui_virtual_keys_off(0);
std::atomic<int> ui_calibration_view(0);

static int g_text_tp_rows, g_page_num, g_columns;

// Oldest key first; g_key_count entries are in use, and all access is under g_key_lock.
static int g_keys[UI_KEY_QUEUE_MAX];
static int g_key_count;
static int g_key_waiters;
static pthread_mutex_t g_key_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_key_cond = PTHREAD_COND_INITIALIZER;

// Movement gathered since the last trackball key; g_key_lock does not cover it.
static int g_trackball_sum;

void ui_layout_init(void)
{
    int w = screen_width(), h = screen_height();
    // The bottom eighth belongs to the buttons and one row to the title: a height of 1280 leaves
    // 1120 / 80 - 1 = 13 rows.
    int usable = (h - h / 8) / UI_ROW_HEIGHT - 1;
    int textRows = h / UI_ROW_HEIGHT;
    if (textRows > UI_MAX_ROWS)
        textRows = UI_MAX_ROWS;
    g_text_tp_rows = usable > UI_MAX_ROWS ? UI_MAX_ROWS : usable;
    // Unlike g_text_tp_rows, this is not capped at UI_MAX_ROWS.
    g_page_num = usable;
    g_columns = w / 18;
    LOGD("mmitest fb_w=%d, cols=%d\n", w, g_columns);
    if (g_columns > UI_MAX_COLUMNS)
        g_columns = UI_MAX_COLUMNS;
    LOGD("mmitest fb_h=%d, text_rows=%d,text_tp_rows=%d,page_num=%d\n", h, textRows,
         g_text_tp_rows, g_page_num);
}

int ui_text_tp_rows(void)
{
    return g_text_tp_rows;
}

int ui_page_num(void)
{
    return g_page_num;
}

int ui_columns(void)
{
    return g_columns;
}

int ui_init(void)
{
    // A failed screen_init does not stop the rest; its code is only passed on at the end.
    int rc = screen_init();
    input_init();
    ui_layout_init();
    pthread_t thread;
    if (pthread_create(&thread, NULL, ui_input_thread, NULL) == 0)
        pthread_detach(thread);
    else
        LOGE("mmitest cannot start the input thread[%d][%s][%d]\n");
    return rc;
}

int ui_queue_key(int code)
{
    int rc = -1;
    pthread_mutex_lock(&g_key_lock);
    // A full queue refuses the new key and keeps the older ones.
    if (g_key_count < UI_KEY_QUEUE_MAX) {
        g_keys[g_key_count++] = code;
        pthread_cond_signal(&g_key_cond);
        rc = 0;
    }
    pthread_mutex_unlock(&g_key_lock);
    return rc;
}

int ui_wait_key(const struct timespec* deadline)
{
    int key = UI_KEY_TIMEOUT;
    pthread_mutex_lock(&g_key_lock);
    // Counted under the lock, which only the wait itself releases, so another thread that reads a
    // count above zero knows a waiter has got as far as waiting.
    ++g_key_waiters;
    int rc = 0;
    // The loop absorbs wakeups without a key. The deadline is an absolute time, so going round
    // again does not extend it.
    while (g_key_count == 0 && rc != ETIMEDOUT) {
        rc = deadline ? pthread_cond_timedwait(&g_key_cond, &g_key_lock, deadline)
                      : pthread_cond_wait(&g_key_cond, &g_key_lock);
    }
    // Checked again after a timeout, so a key that arrived at the last moment wins over
    // UI_KEY_TIMEOUT.
    if (g_key_count > 0) {
        key = g_keys[0];
        // The count drops before the size is computed: with 3 keys queued, the remaining 2 move
        // down.
        memmove(g_keys, g_keys + 1, sizeof g_keys[0] * (size_t)--g_key_count);
    }
    --g_key_waiters;
    pthread_mutex_unlock(&g_key_lock);
    return key;
}

int ui_key_waiters(void)
{
    pthread_mutex_lock(&g_key_lock);
    int n = g_key_waiters;
    pthread_mutex_unlock(&g_key_lock);
    return n;
}

int ui_keys_queued(void)
{
    pthread_mutex_lock(&g_key_lock);
    int n = g_key_count;
    pthread_mutex_unlock(&g_key_lock);
    return n;
}

void ui_push_result(int verdict)
{
    // Indexed by verdict; button_result maps these keys back to the same verdicts. They need no
    // button label, but a pushed pass is still ignored while ui_pass_blocked is set.
    static const int keys[] = {KEY_BACK, KEY_VOLUMEDOWN, KEY_POWER};
    if (verdict >= 0 && verdict <= 2)
        ui_queue_key(keys[verdict]);
}

void ui_flush_keys(void)
{
    pthread_mutex_lock(&g_key_lock);
    g_key_count = 0;
    pthread_mutex_unlock(&g_key_lock);
}

void ui_input_event(struct input_event* ev)
{
    // Small movements add up until they pass 3 either way: two steps of 2 make 4 and become one
    // KEY_DOWN. The event is rewritten in place so that the key check below queues it.
    if (ev->type == EV_REL && ev->code == REL_Y) {
        g_trackball_sum += ev->value;
        if (g_trackball_sum > 3 || g_trackball_sum < -3) {
            ev->type = EV_KEY;
            ev->code = g_trackball_sum > 3 ? KEY_DOWN : KEY_UP;
            ev->value = 1;
            g_trackball_sum = 0;
        }
    } else if (ev->type != EV_SYN) {  // another axis or another kind of event
        g_trackball_sum = 0;
    }
    // Releases have value 0 and are dropped; presses (1) and autorepeats (2) are queued.
    if (ev->type == EV_KEY && ev->code < 768 && ev->value > 0)
        ui_queue_key(ev->code);
}

void* ui_input_thread(void*)
{
    for (;;) {
        struct input_event ev;
        int fd = input_get_event(&ev, 0);
        if (fd < 0)
            continue;
        tp_track_event(fd, &ev);
        ui_input_event(&ev);
    }
    return NULL;
}

static int given(const char* label)
{
    return label && label[0];
}

// The result of a key on a verdict screen, or -1 when the key does nothing there.
static int button_result(int key, int left, int middle, int right)
{
    if (ui_pass_blocked && (key == KEY_VIR_PASS || key == KEY_VOLUMEDOWN))
        return -1;
    if (ui_virtual_keys_off && key >= KEY_VIR_PASS && key <= KEY_VIR_NEXT_PAGE)
        return -1;
    // On-screen keys count only if their button has a label, and volume up follows the middle one.
    // Volume down, power and back work without labels.
    if ((key == KEY_VIR_PASS && (!left || ui_calibration_view)) ||
        ((key == KEY_VOLUMEUP || key == KEY_VIR_NEXT_PAGE) && !middle) ||
        (key == KEY_VIR_FAIL && !right))
        return -1;
    switch (key) {
    case KEY_VIR_PASS: LOGD("mmitest vir pass solved\n"); return RESULT_PASS;
    case KEY_VIR_FAIL: LOGD("mmitest key vir fail solved\n"); return RESULT_FAIL;
    case KEY_VIR_NEXT_PAGE: LOGD("mmitest key vir next page solved\n"); return RESULT_NEXT_PAGE;
    case KEY_VOLUMEDOWN: LOGD("mmitest keyVD solved\n"); return RESULT_PASS;
    case KEY_VOLUMEUP: LOGD("mmitest keyVU solved\n"); return RESULT_VOLUME_UP;
    case KEY_POWER: LOGD("mmitest keyP solved\n"); return RESULT_FAIL;
    case KEY_BACK: LOGD("mmitest keybk solved\n"); return RESULT_BACK;
    default: return -1;
    }
}

int ui_handle_button(const char* left, const char* middle, const char* right)
{
    ui_flush_keys();
    return ui_wait_button(left, middle, right);
}

int ui_wait_button(const char* left, const char* middle, const char* right)
{
    int any = given(left) || given(middle) || given(right);
    // Done before the wait, so the middle button and volume up work in an automatic run even if
    // the caller gave no middle label.
    if (ui_auto_test == 1 && any)
        middle = "返回";
    if (any) {
        ui_show_buttons(left, middle, right);
        screen_flip();
    }
    LOGD("mmitest waite key\n");
    int result;
    do {
        int key = ui_wait_key(NULL);
        LOGD("mmitest key=%d\n", key);
        // RESULT_BACK is 0, so only negative values mean that the key was ignored.
        result = button_result(key, given(left), given(middle), given(right));
    } while (result < 0);
    // The block lasts for one verdict; a test that needs it must set it again.
    ui_pass_blocked = 0;
    return result;
}

struct ui_color {
    int r, g, b;
};

void ui_set_color(int index)
{
    static const struct ui_color colors[] = {
        {255, 255, 255}, {0, 0, 0},       {255, 0, 0},     {0, 0, 255},
        {0, 255, 0},     {255, 255, 0},   {33, 16, 28},    {255, 255, 255},
        {62, 30, 51},    {235, 214, 228}, {201, 143, 182}, {17, 9, 14},
    };
    // An index outside the table gives black.
    struct ui_color c = {0, 0, 0};
    if (index >= 0 && index < (int)(sizeof colors / sizeof colors[0]))
        c = colors[index];
    screen_color(c.r, c.g, c.b, 255);
}

void ui_fill_screen(int red, int green, int blue)
{
    screen_color(red, green, blue, 255);
    screen_fill(0, 0, screen_width(), screen_height());
}

void ui_clear_screen(void)
{
    ui_set_color(UI_COLOR_BACKGROUND);
    screen_fill(0, 0, screen_width(), screen_height());
}

void ui_show_title(const char* text)
{
    ui_set_color(UI_COLOR_TITLE_BAR);
    screen_fill(0, 0, screen_width(), UI_ROW_HEIGHT);
    ui_set_color(UI_COLOR_TITLE_TEXT);
    screen_text(0, UI_ROW_HEIGHT / 2 + UI_TEXT_PITCH / 2, text);
}

static int is_lead(unsigned char c)
{
    // UTF-8 continuation bytes have the form 10xxxxxx; anything else starts a character.
    return (c & 0xC0) != 0x80;
}

// Bytes of the character at text: its lead byte and the continuation bytes after it.
static size_t char_bytes(const char* text)
{
    // Starts at 1, so a stray continuation byte still moves the caller forward.
    size_t n = 1;
    while (text[n] && !is_lead((unsigned char)text[n]))
        ++n;
    return n;
}

int ui_show_string(int row, int column, const char* text)
{
    size_t chars = 0, bytes = strlen(text);
    for (size_t i = 0; i < bytes; ++i)
        chars += is_lead((unsigned char)text[i]);
    int perLine = screen_width() / 18;
    // More bytes than characters means multi-byte text: a width of 720 gives 40 characters a line,
    // but 30 for "返回" (2 characters, 6 bytes).
    if (chars != bytes)
        perLine -= 10;  // CJK glyphs are wider
    if (perLine < 1)
        perLine = 1;
    const char* p = text;
    while (*p) {
        // A piece: at most perLine characters and what the piece buffer holds, never half a
        // character, and never nothing.
        char piece[UI_PIECE_MAX];
        size_t used = 0;
        for (int n = 0; n < perLine && p[used]; ++n) {
            size_t len = char_bytes(p + used);
            // One byte is kept for the terminator: with 254 bytes used, a 3-byte character goes to
            // the next piece.
            if (used + len >= sizeof piece) {
                if (used == 0)
                    len = sizeof piece - 1;  // a "character" longer than the buffer
                else
                    break;
            }
            used += len;
        }
        memcpy(piece, p, used);
        piece[used] = '\0';
        // Row 1 has its baseline at y = 79 and row 2 at 114.
        screen_text(18 * column, UI_TEXT_PITCH * (row - 1) + 79, piece);
        p += used;
        ++row;
    }
    // The first row after the text, so calls can be chained; empty text returns the row unchanged.
    return row;
}

void ui_show_buttons(const char* left, const char* middle, const char* right)
{
    int w = screen_width(), h = screen_height();
    int cjkW, cjkH, asciiW, asciiH;
    font_get_metrics(&cjkW, &cjkH, &asciiW, &asciiH);
    int side = h / 8, y = h + UI_TEXT_PITCH / 2 - h / 16;
    if (given(left)) {
        ui_set_color(UI_COLOR_PASS);
        screen_fill(0, h - side, side, h);
        ui_set_color(UI_COLOR_TEXT);
        // Starting one glyph left of the button's centre centres a label of two CJK glyphs.
        screen_text(h / 16 - cjkW, y, left);
    }
    if (given(right)) {
        ui_set_color(UI_COLOR_FAIL);
        screen_fill(w - side, h - side, w, h);
        ui_set_color(UI_COLOR_TEXT);
        screen_text(w + h / 16 - side - cjkW, y, right);
    }
    if (given(middle)) {
        ui_set_color(UI_COLOR_MIDDLE);
        screen_fill(w / 2 - h / 16, h - side, w / 2 + h / 16, h);
        size_t len = strlen(middle);
        // Length in UTF-8 bytes, 3 per CJK glyph: 15 bytes are 5 glyphs, 9 are 3, and anything
        // else is placed as 2.
        int left2 = len == 15 ? 5 : len == 9 ? 3 : 2;  // half-widths left of the centre
        ui_set_color(UI_COLOR_TEXT);
        screen_text(w / 2 - left2 * cjkW / 2, y, middle);
    }
}

void ui_clear_rows(int row, int count)
{
    ui_set_color(UI_COLOR_BACKGROUND);
    // Matches the baselines of ui_show_string: row 2 covers y = 80 to 115, around its baseline at
    // 114.
    screen_fill(0, UI_ROW_HEIGHT + UI_TEXT_PITCH * (row - 2), screen_width(),
                UI_ROW_HEIGHT + UI_TEXT_PITCH * (row + count - 2));
}

void ui_draw_line(int x0, int y0, int x1, int y1)
{
    int dx = x1 - x0, dy = y1 - y0;
    int steps = abs(dx) > abs(dy) ? abs(dx) : abs(dy);
    if (steps == 0)
        return;
    // Walk from the end with the lower coordinate on the longer axis, the other coordinate
    // following from that same end.
    int alongX = abs(dx) > abs(dy);
    // From (10,0) to (0,5) the walk starts at (0,5) with dx = 10 and dy = -5, and ends at (10,0).
    if ((alongX && dx < 0) || (!alongX && dy < 0)) {
        x0 = x1;
        y0 = y1;
        dx = -dx;
        dy = -dy;
    }
    // Starts at 1, so the pixel of the starting end is not drawn. Multiplying before dividing
    // keeps the slope in integer arithmetic.
    for (int i = 1; i <= steps; ++i) {
        int x = alongX ? x0 + i : x0 + i * dx / steps;
        int y = alongX ? y0 + i * dy / steps : y0 + i;
        screen_fill(x, y, x + 1, y + 1);
    }
}

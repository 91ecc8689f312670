/*
 * Runs paged menus: ui_show_menu loads items into g_rows, draws a page of them, and loops on keys
 * until an item is chosen or the menu is left. device_handle_key turns a key into a row number or
 * an action, and highlight_down and next_page move on. Both update g_page_shown and g_menu_change
 * before calling ui_fill_menu, which reads them to decide where the page starts. g_ui_lock covers
 * a redraw together with its screen_flip; the menu loop changes the two paging variables outside
 * it.
 */
#include "screen/menu.h"

#include "core/factory_log.h"
#include "screen/graphics.h"
#include "screen/ui.h"

#include <pthread.h>
#include <string.h>

// menu_change: how the rows are loaded and where paging stands.
#define MENU_FIRST_PAGE 0    // from the first item, no page pending
#define MENU_WRAPPED 1       // from the first item, after wrapping around
#define MENU_MORE_PAGES 2    // page page_shown, more pages after it
#define MENU_LAST_PAGE 3     // page page_shown, the last one

// Taken before the drawing lock inside graphics, so it must not be requested by code holding that
// one. It is not recursive.
static pthread_mutex_t g_ui_lock = PTHREAD_MUTEX_INITIALIZER;
static char g_title[MENU_ROW_BYTES];
// Row 0 is unused: row j holds the item that g_selected counts as j - 1.
static char g_rows[MENU_MAX_ROWS][MENU_ROW_BYTES];
static int g_loaded;
static int g_selected;
static int g_menu_mode;
static int g_text_visible;
static int g_page_shown;
static int g_menu_change;

int ui_menu_change(void)
{
    return g_menu_change;
}

int ui_page_shown(void)
{
    return g_page_shown;
}

void ui_set_menu_paging(int page_shown, int menu_change)
{
    g_page_shown = page_shown;
    g_menu_change = menu_change;
}

const char* ui_menu_row(int j)
{
    return j >= 1 && j < MENU_MAX_ROWS ? g_rows[j] : "";
}

// Copies at most max - 1 bytes of text, not ending inside a character.
static void copy_cut(char* out, size_t max, const char* text)
{
    // max must be at least 1. Bytes of the form 10xxxxxx continue a character: with max 5 and 成功
    // (3 bytes each), n goes from 4 to 3 and one whole character remains.
    size_t n = strlen(text);
    if (n > max - 1) {
        n = max - 1;
        while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80)
            --n;
    }
    memcpy(out, text, n);
    out[n] = '\0';
}

static int row_color(const char* text)
{
    // The search covers the 15 bytes after the first colon, so an item's name before the colon
    // does not colour the row. 成功 means success and 失败 failure.
    const char* colon = strchr(text, ':');
    if (!colon)
        return UI_COLOR_TEXT;
    char verdict[16];
    copy_cut(verdict, sizeof verdict, colon + 1);
    if (strstr(verdict, "成功"))
        return UI_COLOR_PASS;
    if (strstr(verdict, "失败"))
        return UI_COLOR_FAIL;
    return UI_COLOR_TEXT;
}

static int shown_rows(void)
{
    return g_loaded < ui_page_num() ? g_loaded : ui_page_num();
}

// With the UI lock held.
static void ui_draw_screen(void)
{
    // Clearing comes before the test, so with text hidden or no menu open the result is just the
    // cleared screen.
    ui_clear_screen();
    if (!g_text_visible || !g_menu_mode)
        return;
    int w = screen_width();
    ui_show_title(g_title);
    ui_set_color(UI_COLOR_SELECTION);
    screen_fill(0, UI_ROW_HEIGHT * (g_selected + 1), w, UI_ROW_HEIGHT * (g_selected + 1) + 81);
    int rows = shown_rows();
    for (int j = 1; j <= rows; ++j) {
        ui_set_color(j - 1 == g_selected ? UI_COLOR_SELECTION_TEXT : row_color(g_rows[j]));
        screen_text(0, 40 + UI_ROW_HEIGHT * j + 35 / 2, g_rows[j]);
    }
    ui_set_color(UI_COLOR_TEXT);
    screen_fill(0, UI_ROW_HEIGHT * (1 + rows), w, UI_ROW_HEIGHT * (1 + rows) + 1);
    ui_show_buttons(NULL, "下一页", "返回");
}

static int ui_fill_menu(const char* title, const char* const* items, int selected, int count)
{
    pthread_mutex_lock(&g_ui_lock);
    // Without a text area nothing is loaded or drawn and the previous selection is returned; the
    // test also keeps copy_cut's max above 0.
    if (ui_text_tp_rows() > 0 && ui_columns() > 0) {
        size_t cut = (size_t)ui_columns();
        copy_cut(g_title, cut < sizeof g_title ? cut : sizeof g_title, title);
        int first = (g_menu_change == MENU_FIRST_PAGE || g_menu_change == MENU_WRAPPED)
                        ? 0
                        : g_page_shown * ui_page_num();
        memset(g_rows, 0, sizeof g_rows);
        int n = 0;
        while (n + 1 < MENU_MAX_ROWS && first + n < count) {
            copy_cut(g_rows[n + 1], cut < MENU_ROW_BYTES ? cut : MENU_ROW_BYTES, items[first + n]);
            ++n;
        }
        g_menu_mode = 1;
        g_loaded = n;
        g_selected = selected < 0 ? 0 : selected;
        ui_draw_screen();
        screen_flip();
    }
    int sel = g_selected;
    pthread_mutex_unlock(&g_ui_lock);
    return sel;
}

// The selection is a row of the shown page. A list shorter than a page wraps here: with 5 items, 5
// becomes 0 and -1 becomes 4. Longer lists are wrapped by highlight_down. An unchanged selection
// causes no redraw.
int ui_update_menu(int selection, int item_count)
{
    pthread_mutex_lock(&g_ui_lock);
    if (g_menu_mode) {
        LOGD("mmitest sel = %d\n", selection);
        int old = g_selected;
        if (item_count < ui_page_num()) {
            if (selection < 0)
                selection = g_loaded - 1;
            else if (selection >= g_loaded)
                selection = 0;
        }
        g_selected = selection;
        if (selection != old) {
            ui_draw_screen();
            screen_flip();
        }
    }
    pthread_mutex_unlock(&g_ui_lock);
    return selection;
}

static void ui_close_menu(void)
{
    pthread_mutex_lock(&g_ui_lock);
    g_menu_mode = 0;
    if (g_loaded > 0) {
        ui_draw_screen();
        screen_flip();
    }
    pthread_mutex_unlock(&g_ui_lock);
}

int ui_text_visible(void)
{
    pthread_mutex_lock(&g_ui_lock);
    int visible = g_text_visible;
    pthread_mutex_unlock(&g_ui_lock);
    LOGD("ui_text_visible %d\n", visible);
    return visible;
}

void ui_set_text_visible(int visible)
{
    pthread_mutex_lock(&g_ui_lock);
    g_text_visible = visible;
    pthread_mutex_unlock(&g_ui_lock);
}

void ui_reset_screen(void)
{
    pthread_mutex_lock(&g_ui_lock);
    ui_draw_screen();
    screen_flip();
    pthread_mutex_unlock(&g_ui_lock);
}

// ui_show_menu takes results from 1 up as rows, so the MENU_ actions have to be below 1. Row
// numbers are tested first.
int device_handle_key(int key, int visible)
{
    if (!visible)
        return MENU_NO_ACTION;
    if (key >= 1 && key <= ui_text_tp_rows())
        return key;
    switch (key) {
    case KEY_VIR_FAIL: return MENU_GO_HOME;
    case KEY_VIR_NEXT_PAGE: return MENU_NEXT_PAGE;
    case KEY_VOLUMEDOWN: return MENU_HIGHLIGHT_DOWN;
    case KEY_VOLUMEUP: return MENU_SELECT;
    case KEY_POWER: return MENU_GO_BACK;
    default: return MENU_NO_ACTION;
    }
}

// menu_change after the bar moved to item (not past the end), from page `before`.
static int paging_after_move(int item, int before, int change, int count)
{
    // With 8 rows a page and 20 items, moving from item 7 to 8 leaves 12 items, so more pages
    // follow; moving from 15 to 16 leaves 4, so it is the last page.
    int pageNum = ui_page_num(), page = item / pageNum;
    if (page == 0) {
        if (before != 0)
            return MENU_FIRST_PAGE;
        return change == MENU_LAST_PAGE ? MENU_LAST_PAGE : MENU_MORE_PAGES;
    }
    int more = count - page * pageNum > pageNum;
    if (before != page)
        return more ? (change == MENU_LAST_PAGE ? MENU_FIRST_PAGE : MENU_MORE_PAGES)
                    : MENU_LAST_PAGE;
    return change == MENU_LAST_PAGE ? MENU_LAST_PAGE : MENU_MORE_PAGES;
}

// State of one ui_show_menu call. current counts through all items while g_selected counts within
// the page. title and items are borrowed and must stay valid until the menu returns.
struct menu_run {
    const char* title;
    const char* const* items;
    int count;
    int current;
    int lastChange;  // menu_change after the previous move
};

static void highlight_down(struct menu_run* m)
{
    LOGD("mmitest HIGHLIGHT_DOWN\n");
    int pageNum = ui_page_num();
    int item = m->current + 1;
    if (m->count < pageNum) {
        g_menu_change = MENU_FIRST_PAGE;
        m->current = ui_update_menu(item, m->count);
        return;
    }
    if (item >= m->count) {
        item = 0;
        g_page_shown = 0;
        g_menu_change = MENU_WRAPPED;
    } else {
        int before = g_page_shown;
        g_page_shown = item / pageNum;
        g_menu_change = paging_after_move(item, before, g_menu_change, m->count);
    }
    m->current = item;
    if (g_menu_change != MENU_FIRST_PAGE) {
        // Rows are reloaded on a change of paging state or on entering another middle page: with 8
        // rows and 30 items, moving from 15 to 16 keeps MENU_MORE_PAGES, so the remainder test is
        // what catches it.
        if (g_menu_change != m->lastChange ||
            (g_menu_change == MENU_MORE_PAGES && item % pageNum == 0))
            ui_fill_menu(m->title, m->items, item % pageNum, m->count);
        ui_update_menu(item % pageNum, m->count);
        m->lastChange = g_menu_change;
    }
    LOGD("mmitest uishow select=%d\n", item);
}

static void next_page(struct menu_run* m)
{
    LOGD("mmitest KEY_VIR_NEXT_PAGE\n");
    int pageNum = ui_page_num();
    if (m->count <= pageNum) {
        g_menu_change = MENU_FIRST_PAGE;
        ui_update_menu(m->current, m->count);
        LOGD("mmitest uishow one has one page\n");
        return;
    }
    // With 20 items and 8 rows a page the pages run 0, 1, 2 and then 0 again, since 3 * 8 is past
    // the end.
    ++g_page_shown;
    if (g_page_shown * pageNum >= m->count) {
        g_page_shown = 0;
        g_menu_change = MENU_WRAPPED;
    } else {
        g_menu_change = m->count - g_page_shown * pageNum <= pageNum ? MENU_LAST_PAGE
                                                                      : MENU_MORE_PAGES;
    }
    LOGD("mmitest itemnum=%d,page_shown=%d,menu_change = %d\n", m->count, g_page_shown,
         g_menu_change);
    ui_fill_menu(m->title, m->items, 0, m->count);
    m->current = g_page_shown * pageNum;
}

// Gives the calling menu back the page it was on when the submenu opened.
static void leave_menu(int entryPage)
{
    g_menu_change = MENU_FIRST_PAGE;
    g_page_shown = entryPage;
}

// Returns the index in items, or -1 when a submenu is left by back or home. Waiting keys are
// dropped first so that an old press cannot act on the new menu.
int ui_show_menu(const char* title, const char* const* items, int root, int selected,
                 int item_count)
{
    ui_flush_keys();
    int entryPage = g_page_shown;
    struct menu_run m = {title, items, item_count, 0, g_menu_change};
    int chosen = -1;
    int done = 0;
    while (!done) {
        // Show the menu (again).
        if (selected < ui_text_tp_rows())
            g_page_shown = 0;
        LOGD("mmitest uishow menu_change=%d,page_shown=%d\n", g_menu_change, g_page_shown);
        m.current = ui_fill_menu(title, items, selected, item_count);
        int again = 0;
        while (!done && !again) {
            int key = ui_wait_key(NULL);
            LOGD("mmitest ui_wait_key is %d\n", key);
            int action = device_handle_key(key, ui_text_visible());
            LOGD("mmitest device_handle_key %d\n", action);
            if (action >= 1) {
                // On the last page of 20 items, 8 a page, 20 - 16 = 4 rows are filled and a touch
                // on row 5 is ignored.
                if (action > item_count - g_page_shown * ui_page_num())
                    continue;  // an empty row
                LOGD("mmitest TOUCH SELECT_ITEM\n");
                ui_update_menu(action - 1, item_count);
                chosen = g_page_shown * ui_page_num() + action - 1;
                LOGD("mmitest uishow chosen_item = %d\n", chosen);
                done = 1;
                continue;
            }
            switch (action) {
            case MENU_SELECT:
                LOGD("mmitest SELECT_ITEM\n");
                chosen = m.current;
                done = 1;
                break;
            case MENU_HIGHLIGHT_DOWN:
                highlight_down(&m);
                break;
            case MENU_NEXT_PAGE:
                next_page(&m);
                break;
            case MENU_GO_BACK:
            case MENU_GO_HOME:
                if (action == MENU_GO_BACK)
                    LOGD("mmitest GO_BACK\n");
                else
                    LOGD("mmitest GO_HOME\n");
                if (!root) {  // both leave a submenu
                    leave_menu(entryPage);
                    done = 1;
                } else if (action == MENU_GO_HOME) {
                    // In the root menu back does nothing; home, from a later page, runs the outer
                    // loop again to show the menu afresh.
                    g_menu_change = MENU_FIRST_PAGE;
                    if (g_page_shown != 0) {
                        LOGD("mmitest sel=%d\n", selected);
                        again = 1;
                    }
                }
                break;
            default:
                LOGD("mmitest NO_ACTION\n");
                break;
            }
        }
    }
    ui_close_menu();
    return chosen;
}

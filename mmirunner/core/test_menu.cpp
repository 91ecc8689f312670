/*
 * Lets the operator run test cases singly or as an automatic run, and view or repeat their
 * results. A menu sets pcba_phone, filters its case table by the enabled bytes, then loops:
 * choose, run the handler, write the result files. Handlers store their own verdicts with
 * save_result, which goes by pcba_phone, so the selector has to be set before a handler runs or a
 * record is looked up. An automatic run walks its list without a menu, judges the background cases
 * on a summary screen and can then repeat the failed ones.
 */
#include "core/test_menu.h"

#include "core/background.h"
#include "core/factory_log.h"
#include "screen/graphics.h"
#include "screen/menu.h"
#include "core/result_store.h"
#include "device_tests/handlers.h"
#include "screen/ui.h"

#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// Bounds the entries a menu or run takes from its table. Title arrays need one place more for the
// closing NULL.
#define MENU_CAPACITY 32
#define VIEW_ITEM_BYTES 96
#define SUMMARY_FIRST_ROW 3

// Which result files a menu writes after each handler.
enum write_files { WRITE_NONE, WRITE_PHONE, WRITE_PCBA, WRITE_BOTH };

// The spot tests write both files because save_result puts ids 25 and 26 into the board array as
// well as the active one.
static void write_results(enum write_files which)
{
    if (which == WRITE_PHONE || which == WRITE_BOTH)
        write_bin(PHONE_RESULT_PATH);
    if (which == WRITE_PCBA || which == WRITE_BOTH)
        write_bin(PCBA_RESULT_PATH);
}

// Selector 2 gets the whole-phone file, in line with the record lookup, which uses the board array
// for 1 alone.
static const char* result_path(unsigned char selector)
{
    return selector == 1 ? PCBA_RESULT_PATH : PHONE_RESULT_PATH;
}

// out must hold MENU_CAPACITY entries and titles one more. Kept entries are packed: with ids 3, 4
// and 5 in the table and 4 disabled, out[0] is 3 and out[1] is 5, so a menu index refers to out
// and not to table.
int build_test_menu(const test_case* table, int count, int keep_all, test_case* out,
                    const char** titles)
{
    int n = 0;
    for (int i = 0; i < count && n < MENU_CAPACITY; ++i) {
        if (!keep_all && !case_enabled(table[i].id))
            continue;
        out[n] = table[i];
        titles[n] = table[i].title;
        if (!keep_all)
            LOGD("mmitest items[%d]=%s,pmenu[%d].title=%s\n", n, titles[n], n, out[n].title);
        ++n;
    }
    titles[n] = NULL;
    return n;
}

// Runs a chosen entry; its verdict.
static int run_entry(const test_case* entry, int log_result)
{
    LOGD("mmitest select menu = <%s>\n", entry->title);
    time_t start = time(NULL);
    // An entry without a handler yields 0. The verdict is returned for logging; storing it is the
    // handler's own work, as test_bt_start does.
    int result = entry->func ? entry->func() : 0;
    if (log_result)
        LOGD("mmitest result=%d\n", result);
    LOGD("mmitest select menu = <%s> consume time = %d\n", entry->title,
         (int)(time(NULL) - start));
    return result;
}

// Shows a submenu until an entry of the list is chosen; its index, or -1 when the menu was left.
static int choose_entry(const char* title, const char* const* titles, int n, int* selected)
{
    for (;;) {
        int chosen = ui_show_menu(title, titles, 0, *selected, n);
        LOGD("mmitest chosen_item = %d\n", chosen);
        // An index at or past n is no entry of this list, so the menu is shown again. A valid
        // choice is kept in *selected, which places the cursor there on the next display.
        if (chosen < n) {
            if (chosen >= 0)
                *selected = chosen;
            return chosen < 0 ? -1 : chosen;
        }
    }
}

// The loop of every menu but the root: until the back action, run the chosen entry and write
// the menu's result files.
static int menu_loop(const char* title, const test_case* table, int count, int keep_all,
                     enum write_files which, int log_result)
{
    test_case items[MENU_CAPACITY];
    const char* titles[MENU_CAPACITY + 1];
    int n = build_test_menu(table, count, keep_all, items, titles);
    int selected = -1;
    // The files are written after each handler, before the next choice is taken, so leaving the
    // menu needs no further save.
    for (int chosen; (chosen = choose_entry(title, titles, n, &selected)) >= 0;) {
        run_entry(&items[chosen], log_result);
        write_results(which);
    }
    return 0;
}

int show_root_menu(void)
{
    ui_set_text_visible(1);
    const char* titles[ROOT_CASE_COUNT + 1];
    for (int i = 0; i < ROOT_CASE_COUNT; ++i)
        titles[i] = root_cases[i].title;
    titles[ROOT_CASE_COUNT] = NULL;
    int selected = -1;
    int total = 0;
    for (;;) {
        int chosen = ui_show_menu(" Corvane工厂测试模式", titles, 1, selected, ROOT_CASE_COUNT);
        LOGD("mmitest chosen_item = %d\n", chosen);
        // Leaving is not possible here: the back action only shows the menu again.
        if (chosen < 0 || chosen >= ROOT_CASE_COUNT)
            continue;
        selected = chosen;
        time_t start = time(NULL);
        run_entry(&root_cases[chosen], 0);
        // Adds up the whole seconds spent in entries since the root menu was first shown; time
        // spent choosing is not counted.
        total += (int)(time(NULL) - start);
        LOGD("mmitest select menu = <%s> total time consume = %d\n", root_cases[chosen].title,
             total);
        LOGD("mmitest chosen_item = %d,text_tp_rows=%d\n", chosen, ui_text_tp_rows());
        // Come back on the page of the last choice.
        ui_set_menu_paging(ui_page_shown(), chosen >= ui_text_tp_rows() ? 2 : 0);
    }
}

int show_phone_test_menu(void)
{
    pcba_phone = 0;
    return menu_loop(" 手机测试项 ", phone_cases, PHONE_CASE_COUNT, 0, WRITE_PHONE, 1);
}

// The start moves up by one entry and the count drops by one, so the range still ends at the last
// entry of phone_cases.
int show_pcba_test_menu(void)
{
    pcba_phone = 1;  // the board has no screen test
    return menu_loop(" 手机测试项 ", phone_cases + 1, PHONE_CASE_COUNT - 1, 0, WRITE_PCBA, 1);
}

int show_suggestion_test_menu(void)
{
    pcba_phone = 2;
    return menu_loop("- 建议抽测项", spot_cases, SPOT_CASE_COUNT, 0, WRITE_BOTH, 1);
}

int show_phone_info_menu(void)
{
    LOGD("mmitest menu_cnt=%d\n", INFO_CASE_COUNT);
    return menu_loop("- 手机信息", info_cases, INFO_CASE_COUNT, 1, WRITE_NONE, 0);
}

// A result view over entries [first, first + count) of the result-view table, rebuilt before
// each display so that a retest from the view shows at once.
static int result_view(const char* title, int first, int count, unsigned char selector,
                       enum write_files which)
{
    // Set before the loop because both the record lookup below and a retest started from this view
    // go by it.
    pcba_phone = selector;
    int selected = -1;
    for (;;) {
        // The titles array only points into these buffers, so the texts have to stay unchanged
        // while the menu is shown.
        static char texts[RESULT_VIEW_CASE_COUNT][VIEW_ITEM_BYTES];
        const char* titles[RESULT_VIEW_CASE_COUNT + 1];
        const result_view_case* shown[RESULT_VIEW_CASE_COUNT];
        int n = 0;
        for (int i = first; i < first + count; ++i) {
            const result_view_case* c = &result_view_cases[i];
            if (!case_enabled(c->id))
                continue;
            const result_record* r = get_result_record(c->id);
            // Skips the first two bytes of the title, so "- X" becomes "X:" followed by the result
            // text. A title must therefore be at least two bytes long. Texts over 95 bytes are
            // cut.
            snprintf(texts[n], VIEW_ITEM_BYTES, "%s:%s", c->title + 2,
                     result_text(r ? (int)r->result : (int)RESULT_UNTESTED));
            LOGD("mmitest <%d>-%s\n", n, texts[n]);
            titles[n] = texts[n];
            // Disabled cases leave gaps in the table, so this array leads from the chosen menu
            // index back to the table entry.
            shown[n++] = c;
        }
        titles[n] = NULL;
        int chosen = choose_entry(title, titles, n, &selected);
        if (chosen < 0)
            return 0;
        test_case entry = {shown[chosen]->id, shown[chosen]->title, shown[chosen]->func};
        run_entry(&entry, 1);
        write_results(which);
    }
}

// The three views are slices of one table: entries 0-24 for the whole phone, 1-24 for the board
// and 25-26 for the spot tests.
int show_phone_test_result(void)
{
    return result_view("- 整机测试结果", 0, 25, 0, WRITE_PHONE);
}

int show_pcba_test_result(void)
{
    return result_view("- PCBA测试结果", 1, 24, 1, WRITE_PCBA);
}

int show_suggestion_test_result(void)
{
    return result_view("- 抽测项结果", 25, 2, 2, WRITE_BOTH);
}

// The automatic-run title of a case id, without its leading "-".
static const char* summary_title(int id)
{
    // An id that is not in auto_cases gets an empty title, and its summary line then starts with
    // the colon.
    for (const test_case& c : auto_cases)
        if (c.id == id)
            return c.title[0] == '-' ? c.title + 1 : c.title;
    return "";
}

void show_pretest_summary(const test_case* pretests, int count)
{
    ui_clear_screen();
    ui_show_title("- 多项测试结果");
    screen_flip();
    int row = SUMMARY_FIRST_ROW;
    for (int i = 0; i < count; ++i) {
        if (!case_enabled(pretests[i].id))
            continue;
        // A pre-test may block until its background scan ends, test_bt_pretest for up to 35
        // seconds. Each line is therefore put on screen as soon as its verdict is known. Anything
        // but a pass is shown as failed.
        int passed = pretests[i].func() == RESULT_PASS;
        ui_set_color(passed ? UI_COLOR_PASS : UI_COLOR_FAIL);
        char line[VIEW_ITEM_BYTES];
        snprintf(line, sizeof line, "%s: %s", summary_title(pretests[i].id),
                 passed ? "成功" : "失败");
        row = ui_show_string(row, 0, line);
        screen_flip();
    }
    sleep(1);
}

int show_multi_test_result(void)
{
    show_pretest_summary(pretest_cases, PRETEST_CASE_COUNT);
    return 0;
}

static int is_stop(int result)
{
    return result == RESULT_NEXT_PAGE || result == RESULT_VOLUME_UP;
}

void retest_fail_cases(const test_case* list, int count)
{
    ui_auto_test = 1;
    for (int i = 0; i < count; ++i) {
        // The record is read just before its turn. Untested (0) and unsupported (3) cases are
        // passed over, as is a case without a record.
        const result_record* r = get_result_record(list[i].id);
        if (!r || r->result != RESULT_FAIL)
            continue;
        if (is_stop(list[i].func()))
            break;
    }
    ui_auto_test = 0;
}

int run_auto_test(const auto_run* run)
{
    background_start(run->board);
    pcba_phone = run->selector;
    ui_auto_test = 1;
    // This filtered copy serves twice, for the run and for the retest. Background cases stay in
    // it, so a failed one is repeated through its handler in this list and not through its
    // pre-test.
    test_case list[MENU_CAPACITY];
    int n = 0;
    for (int i = 0; i < run->count && n < MENU_CAPACITY; ++i) {
        if (!case_enabled(run->table[i].id))
            continue;
        list[n] = run->table[i];
        LOGD("mmitest pmenu[%d].title=%s\n", n, list[n].title);
        ++n;
    }
    for (int i = 0; i < n; ++i) {
        // Background cases are not run in the foreground here; show_pretest_summary judges them
        // after the loop.
        if (is_pretest_id(list[i].id)) {
            LOGD("mmitest break, id=%d\n", list[i].id);
            continue;
        }
        if (run->board)
            LOGD("mmitest Do id=%d\n", list[i].id);
        else
            LOGD("mmitest Do, id=%d\n", list[i].id);
        time_t start = time(NULL);
        int result = list[i].func();
        LOGD("mmitest select menu = <%s> consume time = %d\n", list[i].title,
             (int)(time(NULL) - start));
        // A stop request keeps the verdicts gathered so far, then leaves without the summary or
        // the retest offer.
        if (is_stop(result)) {
            ui_auto_test = 0;
            write_bin(result_path(run->selector));
            return 0;
        }
    }
    show_pretest_summary(run->pretests, run->pretest_count);
    ui_auto_test = 0;
    background_finish();  // the scans must be over before Wi-Fi and GPS are closed
    gpsClose();
    eng_wifi_close();
    if (ui_handle_button(NULL, "重测失败项", "返回") == RESULT_NEXT_PAGE) {
        LOGD("mmitest retest fail cases!\n");
        retest_fail_cases(list, n);
    }
    // Written after the optional retest, so the file holds the repeated verdicts.
    write_bin(result_path(run->selector));
    return 0;
}

int auto_all_test(void)
{
    auto_run run = {auto_cases, AUTO_CASE_COUNT, pretest_cases, PRETEST_CASE_COUNT, 0, 0};
    return run_auto_test(&run);
}

// Runs auto_cases without its first entry. The last two values are the selector and the board
// flag, both 1, so verdicts go to the board array and GPS is opened in the background too.
int PCBA_auto_all_test(void)
{
    auto_run run = {auto_cases + 1, AUTO_CASE_COUNT - 1, pretest_cases, PRETEST_CASE_COUNT, 1, 1};
    return run_auto_test(&run);
}

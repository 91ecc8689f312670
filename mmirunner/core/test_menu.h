#ifndef MMIRUNNER_CORE_TEST_MENU_H
#define MMIRUNNER_CORE_TEST_MENU_H

// The framework above the screen: the root menu and its entries, the single-test menus, the
// automatic runs with their summary and retest, the result views, reboot and factory reset.
// Everything runs on the main thread.

#include "core/cases.h"

#define FACTORY_RESET_DIR "/cache/recovery/"
#define FACTORY_RESET_COMMAND "/cache/recovery/command"

// Each returns 0 when left with the back action; the root menu never returns.
int show_root_menu(void);
int show_pcba_test_menu(void);
int show_phone_test_menu(void);
int show_suggestion_test_menu(void);
int show_phone_info_menu(void);
int show_pcba_test_result(void);
int show_phone_test_result(void);
int show_suggestion_test_result(void);
int PCBA_auto_all_test(void);
int auto_all_test(void);
int show_multi_test_result(void);
// 0 when the reboot call comes back.
int phone_reboot(void);
// Writes the recovery command and reboots into recovery; -1 (no reboot) when the command file
// could not be written whole.
int phone_shutdown(void);

// Runs again, with the automatic-run flag set, every case of the list whose stored result is a
// fail, in list order; a stop request (4 or 5) ends it.
void retest_fail_cases(const test_case* list, int count);

// One automatic run over `table` (the automatic-run table, or a part of it), judging the
// background cases with `pretests` on the summary screen.
typedef struct auto_run {
    const test_case* table;
    int count;
    const test_case* pretests;
    int pretest_count;
    unsigned char selector;  // 0 whole phone, 1 board
    int board;               // the board run also opens GPS in the background
} auto_run;
int run_auto_test(const auto_run* run);
// The summary screen of the background cases that are enabled; titles come from auto_cases.
void show_pretest_summary(const test_case* pretests, int count);

// Keeps the enabled entries of table (all of them with keep_all) in out; their number.
int build_test_menu(const test_case* table, int count, int keep_all, test_case* out,
                    const char** titles);

#endif

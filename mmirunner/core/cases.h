#ifndef MMIRUNNER_CORE_CASES_H
#define MMIRUNNER_CORE_CASES_H

// The static tables that define every test case and menu. A handler draws its own screens,
// stores its own verdict and returns it: 1 pass, 2 fail, 0 back, 4 and 5 stop an automatic run.

typedef int (*test_handler)(void);

typedef struct test_case {
    int id;  // 0-63; 0 where the table has no case
    const char* title;
    test_handler func;
} test_case;

typedef struct result_view_case {
    int id;
    const char* title;
    test_handler func;
    int reserved;  // always 0
} result_view_case;

#define PHONE_CASE_COUNT 23
#define AUTO_CASE_COUNT 21
#define PRETEST_CASE_COUNT 5
#define SPOT_CASE_COUNT 2
#define INFO_CASE_COUNT 3
#define ROOT_CASE_COUNT 11
#define RESULT_VIEW_CASE_COUNT 27

extern const test_case phone_cases[PHONE_CASE_COUNT];
extern const test_case auto_cases[AUTO_CASE_COUNT];
extern const test_case pretest_cases[PRETEST_CASE_COUNT];
extern const test_case spot_cases[SPOT_CASE_COUNT];
extern const test_case info_cases[INFO_CASE_COUNT];
extern const test_case root_cases[ROOT_CASE_COUNT];
extern const result_view_case result_view_cases[RESULT_VIEW_CASE_COUNT];

// Case ids whose verdict comes from the background work of an automatic run.
int is_pretest_id(int id);

#endif

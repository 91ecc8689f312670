#ifndef MMIRUNNER_CORE_RESULT_STORE_H
#define MMIRUNNER_CORE_RESULT_STORE_H

#include <sys/types.h>

// The verdict of every case, in two in-memory arrays of 64 records, one per result file. Each
// file (256 bytes, no header) is the image of its array; the result byte of record 63 is the
// file's overall verdict.

#define PCBA_RESULT_PATH "/productinfo/PCBAtest.txt"
#define PHONE_RESULT_PATH "/productinfo/wholephonetest.txt"
#define RESULT_DIR "/productinfo"

#define RESULT_RECORD_COUNT 64
#define RESULT_FILE_SIZE (RESULT_RECORD_COUNT * 4)
#define RESULT_VERDICT_OFFSET 255

enum result_kind { RESULT_KIND_PHONE = 0, RESULT_KIND_PCBA = 1 };
enum result_value { RESULT_UNTESTED = 0, RESULT_PASS = 1, RESULT_FAIL = 2, RESULT_UNSUPPORTED = 3 };

typedef struct result_record {
    unsigned char kind;     // result_kind
    unsigned char id;       // the record's index
    unsigned char enabled;  // 1 enabled, copied from the configuration when the file was created
    unsigned char result;   // result_value
} result_record;

// Active record selector of the menus: 0 whole phone, 1 board, 2 spot tests. Lookups go to the
// board array when it is 1, to the whole-phone array otherwise. Set by each menu on entry.
extern unsigned char pcba_phone;

// The record of the case in the array of the active selector; NULL for an id outside 0-63.
result_record* get_result_record(int id);
// Stores verdict 1 or 2 for the case in the array of the active selector (OTG 25 and call 26 in
// the board array too); other verdicts and ids outside 0-63 change nothing.
void save_result(int id, int verdict);
// The enabled byte of configuration slot `slot` (a case's slot is its id); 0 outside 0-63.
int case_enabled(int slot);
// The text a result is shown with ("未测" for an unknown value).
const char* result_text(int result);

// Creates the result files that are missing from the configuration. Returns 0.
int test_result_mkdir(void);
// Start-up read of both files into their arrays, each on its own. An array whose file could not
// be read is never written back.
void read_bin(void);
// Recomputes the overall verdict of the file at path and writes its array to it.
void write_bin(const char* path);

// The write the store writes its files with (pwrite unless replaced; NULL restores it), so that a
// power cut at a write can be shown.
void result_store_set_pwrite(ssize_t (*write_fn)(int, const void*, size_t, off_t));

#endif

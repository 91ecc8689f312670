#ifndef MMIRUNNER_INFO_PHASE_CHECK_H
#define MMIRUNNER_INFO_PHASE_CHECK_H

// The production phase-check record at the start of the miscdata partition: magic, the two serial
// numbers and the stations the phone passed through with their flags.

#define PHASE_CHECK_PATH "/dev/block/platform/sdio_emmc/by-name/miscdata"
#define PHASE_CHECK_SIZE 300
#define PHASE_SN_SIZE 24
#define PHASE_SN_TEXT_SIZE (PHASE_SN_SIZE + 1)
#define PHASE_STATION_MAX 15
#define PHASE_STATION_NAME_SIZE 10

enum phase_station_state { PHASE_NOT_TEST = 0, PHASE_FAILED = 1, PHASE_PASS = 2 };

typedef struct phase_station {
    char name[PHASE_STATION_NAME_SIZE + 1];
    int state;  // phase_station_state
} phase_station;

// 1 when a character is an ASCII digit or letter.
int char_is_alnum(int c);

// Reads the record (all zero when the partition cannot be read), decides its validity and keeps
// both for the getters below. Returns 1 when the record is valid, else 0.
int phase_check_load(void);
// 1 when the magic is "90PS" or "50PS".
int phase_check_valid(const unsigned char* record);

// The serial numbers of the loaded record, or "Invalid sn1" / "Invalid sn2"; out holds at least
// PHASE_SN_TEXT_SIZE bytes.
void getSn1(char* out);
void getSn2(char* out);

// The stations of the loaded record, in order up to the first empty name. Returns their count,
// or -1 when the record is invalid or its first name is not text (the view shows "NOT TEST").
int getTestsAndResult(phase_station stations[PHASE_STATION_MAX]);
// "NOT TEST", "FAILED" or "PASS".
const char* phase_station_text(int state);

#endif

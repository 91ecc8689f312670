#ifndef MMIRUNNER_CORE_CONFIG_H
#define MMIRUNNER_CORE_CONFIG_H

// "/productinfo/PCBA.conf": which cases are enabled, the input-device names of four sensors and
// the keys of the key test. Read once at start-up, before the result files.

#define PCBA_CONFIG_PATH "/productinfo/PCBA.conf"

#define CASE_SLOT_COUNT 64
#define KEY_INFO_MAX 8
#define CONFIG_NAME_SIZE 64  // names hold at most 63 characters
#define CONFIG_NUMBER_MAX_DIGITS 9

// Slot k holds the k-th case line; by convention the file lists the cases in id order, so a
// case's slot is its id.
typedef struct case_slot {
    unsigned char id;
    unsigned char enabled;  // not 0: enabled
} case_slot;

enum sensor_type { SENSOR_TS = 0, SENSOR_ACC, SENSOR_PXY, SENSOR_LUX, SENSOR_TYPE_COUNT };

typedef struct key_record {
    int key;     // Linux input key code, 0-255
    int tested;  // set by the key test
    char name[CONFIG_NAME_SIZE];
    char text[CONFIG_NAME_SIZE];  // the label the key test shows; empty for an unknown name
} key_record;

extern case_slot case_config[CASE_SLOT_COUNT];
extern char sensor_name[SENSOR_TYPE_COUNT][CONFIG_NAME_SIZE];  // "" when not configured
extern key_record key_info[KEY_INFO_MAX];
extern int key_count;

// Reads the file into the tables above, which it clears first. Returns 0 when the whole file was
// read, -1 when it could not be opened or a line was bad (the lines before it stay in force).
int parse_config(void);

// One line each, without its line end. 0, or -1 for a bad line.
int parse_case_entries(const char* line, unsigned char* id, unsigned char* enabled);
int parse_sensor_entries(const char* line);
int parse_key_entries(const char* line);

// The position after the first separator and any run of further ones, or NULL when there is none.
const char* parse_string_ptr(const char* text, char separator);
// Copies the text before the first separator ('\0': the whole text) into out. Returns its length,
// or -1 (out unchanged) when the separator is missing or the text does not fit in size bytes.
int copy_field(const char* text, char separator, char* out, int size);
// Stores the decimal value of the text before the first separator ('\0': the whole text) into one
// byte. Returns the length of that text, or 0 (out unchanged) when the separator is missing or the
// text is empty or longer than CONFIG_NUMBER_MAX_DIGITS.
int parse_number_field(const char* text, char separator, unsigned char* out);

// The index of a sensor type word ("Ts" 0, "Acc" 1, "Pxy" 2, "Lux" 3) or of a key name ("Power"
// 0 ... "Back" 6); -1 for anything else.
int sensor_type_of(const char* word);
int key_type_of(const char* name);

#endif

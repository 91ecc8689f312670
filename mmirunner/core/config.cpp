/*
 * Turns the configuration text into global tables, one line at a time. parse_config clears the
 * tables, then read_config_line delivers each line and parse_config_line picks a parser by how the
 * line starts. The parsers share copy_field and parse_string_ptr and return -1 for a malformed
 * line, which ends the reading, or 0 for a line that was stored or can be skipped. Nothing here
 * locks the tables.
 */
#include "core/config.h"

#include "platform/devroot.h"
#include "core/factory_log.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

case_slot case_config[CASE_SLOT_COUNT];
char sensor_name[SENSOR_TYPE_COUNT][CONFIG_NAME_SIZE];
key_record key_info[KEY_INFO_MAX];
int key_count;

#define CONFIG_LINE_SIZE 256

// Indexed by enum sensor_type, as are the log names and sensor_name, so the orders must agree.
static const char* const g_sensor_words[SENSOR_TYPE_COUNT] = {"Ts", "Acc", "Pxy", "Lux"};
static const char* const g_sensor_log_names[SENSOR_TYPE_COUNT] = {"TS", "ACC", "PXY", "LUX"};

// A key's position is the index key_type_of returns and parse_key_entries uses to fetch the label.
static const struct {
    const char* name;
    const char* text;
} g_key_names[] = {
    {"Power", "电源键"}, {"VolumeDown", "音量下键"}, {"VolumeUp", "音量上键"}, {"Camera", "相机键"},
    {"Home", "主页键"},  {"Menu", "菜单键"},         {"Back", "返回键"},
};

#define KEY_NAME_COUNT (int)(sizeof g_key_names / sizeof g_key_names[0])

int sensor_type_of(const char* word)
{
    for (int i = 0; i < SENSOR_TYPE_COUNT; ++i)
        if (strcmp(word, g_sensor_words[i]) == 0)
            return i;
    return -1;
}

int key_type_of(const char* name)
{
    for (int i = 0; i < KEY_NAME_COUNT; ++i)
        if (strcmp(name, g_key_names[i].name) == 0)
            return i;
    return -1;
}

const char* parse_string_ptr(const char* text, char separator)
{
    const char* p = strchr(text, separator);
    if (!p) {
        LOGD("%s is null!\n", text);
        return NULL;
    }
    // With '\0' as separator, p stands on the terminator; the first test keeps the loop from
    // running past it.
    while (separator && *p == separator)
        ++p;
    return p;
}

int copy_field(const char* text, char separator, char* out, int size)
{
    const char* end = strchr(text, separator);
    // Equality is refused too, to leave room for the terminator: a 64-byte buffer takes 63
    // characters.
    if (!end || end - text >= size)
        return -1;
    int len = (int)(end - text);
    memcpy(out, text, (size_t)len);
    out[len] = '\0';
    return len;
}

int parse_number_field(const char* text, char separator, unsigned char* out)
{
    // Nine digits at most keep atoi within int. The cast to one byte then keeps the low 8 bits, so
    // "300" gives 44.
    char digits[CONFIG_NUMBER_MAX_DIGITS + 1];
    int len = copy_field(text, separator, digits, sizeof digits);
    if (len <= 0)
        return 0;
    *out = (unsigned char)atoi(digits);
    return len;
}

int parse_case_entries(const char* line, unsigned char* id, unsigned char* enabled)
{
    int idLen = parse_number_field(line, '\t', id);
    if (idLen == 0)
        return -1;
    // Both numbers need a TAB after them: "21\t1\tBT" gives id 21, enabled 1, but "21\t1" is bad.
    // Unlike split_entry, a doubled TAB is not skipped and leaves an empty, bad field.
    return parse_number_field(line + idLen + 1, '\t', enabled) > 0 ? 0 : -1;
}

// The two TAB-separated fields after a line's leading word: the first up to the next TAB, the
// second to the end of the line. NULL when a TAB is missing or the first field does not fit
// (*tooLong set for the latter).
static const char* split_entry(const char* line, char* first, bool* tooLong)
{
    *tooLong = false;
    const char* p = parse_string_ptr(line, '\t');
    if (!p)
        return NULL;
    // copy_field returns -1 for both a missing TAB and an overlong field; looking for the TAB
    // again tells them apart.
    if (copy_field(p, '\t', first, CONFIG_NAME_SIZE) < 0) {
        *tooLong = strchr(p, '\t') != NULL;
        return NULL;
    }
    // Cannot be NULL, since copy_field has just found this TAB. For "sensor\tAcc\tabc" it points
    // at "abc".
    return parse_string_ptr(p, '\t');
}

// A name too long for its record loses only its own line, not every line after it.
static int skip_long_name(const char* line)
{
    LOGD_AS("parse_config", "mmitest name beyond %d characters, line ignored: %s\n", CONFIG_NAME_SIZE - 1, line);
    return 0;
}

int parse_sensor_entries(const char* line)
{
    char type[CONFIG_NAME_SIZE];
    char name[CONFIG_NAME_SIZE];
    bool tooLong;
    const char* rest = split_entry(line, type, &tooLong);
    if (tooLong)
        return skip_long_name(line);
    if (!rest)
        return -1;
    if (copy_field(rest, '\0', name, sizeof name) < 0)
        return skip_long_name(line);
    int sensor = sensor_type_of(type);
    // An unknown sensor word is skipped, not treated as bad. A repeated known word replaces the
    // earlier name.
    if (sensor < 0)
        return 0;
    memcpy(sensor_name[sensor], name, sizeof name);
    LOGD("%s_DEV_NAME:%s\n", g_sensor_log_names[sensor], name);
    return 0;
}

int parse_key_entries(const char* line)
{
    key_record record;
    // Zeroing leaves tested at 0 and text empty, which an unknown key name keeps.
    memset(&record, 0, sizeof record);
    unsigned char code = 0;
    bool tooLong;
    const char* rest = split_entry(line, record.name, &tooLong);
    if (tooLong)
        return skip_long_name(line);
    if (!rest || parse_number_field(rest, '\0', &code) == 0)
        return -1;
    record.key = code;
    // Checked after parsing, so a malformed line still ends the reading when the table is full.
    if (key_count >= KEY_INFO_MAX) {
        LOGD("mmitest key line beyond %d keys ignored: %s\n", KEY_INFO_MAX, line);
        return 0;
    }
    int type = key_type_of(record.name);
    if (type < 0)
        LOGD("invalid key\n");
    else
        snprintf(record.text, sizeof record.text, "%s", g_key_names[type].text);
    key_info[key_count] = record;
    LOGD("key_info[%d].key:%s,key_info[%d].key:%d\n", key_count, record.name, key_count, record.key);
    ++key_count;
    return 0;
}

// Reads one line into buf without its "\n" and one CR before it; the rest of a line too long for
// buf is dropped. A last line without "\n" counts. False at the end of the file.
static bool read_config_line(FILE* f, char* buf, int size)
{
    int len = 0;
    bool cut = false;
    int c = fgetc(f);
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = fgetc(f)) {
        if (len < size - 1)
            buf[len++] = (char)c;
        else
            cut = true;
    }
    // In a cut line the last stored character comes from the middle of the line, so a CR there is
    // no line end.
    if (!cut && len > 0 && buf[len - 1] == '\r')
        --len;
    buf[len] = '\0';
    return true;
}

// Parses one line; case lines fill the next slot. Returns the routine's result.
static int parse_config_line(const char* line, int* caseLines)
{
    if (line[0] >= '0' && line[0] <= '9') {
        unsigned char id = 0, enabled = 0;
        if (parse_case_entries(line, &id, &enabled) < 0)
            return -1;
        if (*caseLines >= CASE_SLOT_COUNT) {
            LOGD("mmitest case line beyond %d slots ignored: %s\n", CASE_SLOT_COUNT, line);
            return 0;
        }
        // The slot comes from the count of case lines, not from id; case_enabled looks up by slot,
        // so a missing line shifts all later cases.
        case_config[*caseLines].id = id;
        case_config[*caseLines].enabled = enabled;
        ++*caseLines;
        return 0;
    }
    // Only the prefix is compared; the parser takes its fields after the first TAB.
    if (strncmp(line, "sensor", 6) == 0)
        return parse_sensor_entries(line);
    if (strncmp(line, "key", 3) == 0)
        return parse_key_entries(line);
    return 0;  // comments, empty lines, anything else
}

int parse_config(void)
{
    // Cleared before the open, so a file that cannot be opened leaves every case disabled and no
    // keys.
    memset(case_config, 0, sizeof case_config);
    memset(sensor_name, 0, sizeof sensor_name);
    memset(key_info, 0, sizeof key_info);
    key_count = 0;

    FILE* f = dev_fopen(PCBA_CONFIG_PATH, "r");
    if (!f) {
        LOGE("mmitest open %s failed[%d][%s][%d]\n", PCBA_CONFIG_PATH);
        return -1;
    }
    char line[CONFIG_LINE_SIZE];
    int caseLines = 0;
    while (read_config_line(f, line, sizeof line)) {
        int rc = parse_config_line(line, &caseLines);
        if (rc < 0) {
            LOGD("mmitest parse %s,buffer=%s return %d.  reload\n", PCBA_CONFIG_PATH, line, rc);
            fclose(f);
            return -1;
        }
    }
    fclose(f);
    // Fewer than 64 case lines are only logged; the slots left over stay disabled.
    if (caseLines < CASE_SLOT_COUNT)
        LOGD("mmitest parse PCBA.conf failed\n");
    return 0;
}

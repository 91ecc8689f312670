/*
 * Loads the phase-check record into a static buffer and decodes serial numbers and station results
 * from fixed offsets in it. phase_check_load must run first: it fills g_record and sets g_valid,
 * which getSn1, getSn2 and getTestsAndResult consult before they touch the record. Until a valid
 * record is loaded they report invalid serial numbers and no stations.
 */
#include "info/phase_check.h"

#include "platform/devroot.h"
#include "core/factory_log.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#define PHASE_SN1_OFFSET 4
#define PHASE_SN2_OFFSET 28
#define PHASE_STATION_OFFSET 56
#define PHASE_NOT_TESTED_OFFSET 252
#define PHASE_FAILED_OFFSET 254
#define PHASE_MAGIC_SIZE 4

static unsigned char g_record[PHASE_CHECK_SIZE];
static int g_valid;

int char_is_alnum(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int phase_check_valid(const unsigned char* record)
{
    return (record[0] == '9' || record[0] == '5') && record[1] == '0' && record[2] == 'P' && record[3] == 'S';
}

int phase_check_load(void)
{
    // Clearing first means that a missing or short file leaves zeros rather than bytes of an
    // earlier load; with no file the magic test then fails.
    memset(g_record, 0, sizeof g_record);
    int fd = dev_open(PHASE_CHECK_PATH, O_RDONLY, 0);
    if (fd >= 0) {
        size_t got = 0;
        ssize_t n;
        // read may return fewer bytes than asked for, so it is repeated until the record is full,
        // the file ends or an error occurs.
        while (got < sizeof g_record && (n = read(fd, g_record + got, sizeof g_record - got)) > 0)
            got += (size_t)n;
        close(fd);
    }
    char magic[PHASE_MAGIC_SIZE + 1];
    memcpy(magic, g_record, PHASE_MAGIC_SIZE);
    magic[PHASE_MAGIC_SIZE] = '\0';
    LOGD("mmitest info_show phrase:%s\n", magic);
    g_valid = phase_check_valid(g_record);
    LOGD("mmitest phase_check=%s\n", g_valid ? "Valid" : "Invalid");
    return g_valid;
}

// Copies a NUL-padded field of the record as text.
static void copy_field(char* out, const unsigned char* field, size_t size)
{
    // A field that fills its whole width has no NUL, so the length is bounded by size and out
    // needs size + 1 bytes.
    size_t len = strnlen((const char*)field, size);
    memcpy(out, field, len);
    out[len] = '\0';
}

// One serial number: the field when the record is valid and it starts as text, else the invalid
// text. `logs` are the three outcomes' log lines: invalid record, not text, usable.
static void get_sn(const char* name, char* out, int offset, const char* invalid, const char* const logs[3])
{
    // The status doubles as the index into logs; the record is looked at only when it is valid.
    int status = !g_valid ? 0 : char_is_alnum(g_record[offset]) ? 2 : 1;
    __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, logs[status], name);
    if (status == 2)
        copy_field(out, g_record + offset, PHASE_SN_SIZE);
    else
        strcpy(out, invalid);
}

void getSn1(char* out)
{
    static const char* const logs[3] = {"%s: mmitest out of sn11\n", "%s: mmitest out of sn12\n",
                                        "%s: mmitest out of sn13\n"};
    // The phone information view compares the result with this exact text to choose the colour, so
    // both must change together.
    get_sn(__func__, out, PHASE_SN1_OFFSET, "Invalid sn1", logs);
}

void getSn2(char* out)
{
    static const char* const logs[3] = {"%s: mmitest out of sn21\n", "%s: mmitest out of sn22\n",
                                        "%s: mmitest out of sn23\n"};
    get_sn(__func__, out, PHASE_SN2_OFFSET, "Invalid sn2", logs);
}

static int station_bit(int offset, int i)
{
    // Bits count from the lowest of each byte: station 10 is bit 2 of the byte at offset + 1,
    // which is 253 for the not-tested flags.
    return (g_record[offset + i / 8] >> (i % 8)) & 1;
}

int getTestsAndResult(phase_station stations[PHASE_STATION_MAX])
{
    if (!g_valid) {
        LOGD("mmitest out of Result1\n");
        return -1;
    }
    const unsigned char* names = g_record + PHASE_STATION_OFFSET;
    if (!char_is_alnum(names[0])) {
        LOGD("mmitest out of Result2\n");
        return -1;
    }
    int count = 0;
    for (; count < PHASE_STATION_MAX; ++count) {
        const unsigned char* name = names + count * PHASE_STATION_NAME_SIZE;
        // The names are packed from the front, so the first empty one ends the list.
        if (name[0] == 0)
            break;
        copy_field(stations[count].name, name, PHASE_STATION_NAME_SIZE);
        // A set not-tested bit outranks the failed bit; a station passes only when both are clear.
        if (station_bit(PHASE_NOT_TESTED_OFFSET, count))
            stations[count].state = PHASE_NOT_TEST;
        else if (station_bit(PHASE_FAILED_OFFSET, count))
            stations[count].state = PHASE_FAILED;
        else
            stations[count].state = PHASE_PASS;
    }
    return count;
}

const char* phase_station_text(int state)
{
    switch (state) {
    case PHASE_PASS:
        return "PASS";
    case PHASE_FAILED:
        return "FAILED";
    default:
        return "NOT TEST";
    }
}

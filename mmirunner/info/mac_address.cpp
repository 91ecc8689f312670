/*
 * Finds a MAC address for Bluetooth or Wi-Fi by trying two text files in turn, and makes up and
 * stores a random one when neither yields a usable address. Reading goes through read_first_line
 * and parse_mac, and an all-zero address stands for "none" throughout. Addresses taken from a
 * factory file are copied to the runtime file, and random ones are written there too, so that a
 * later call can find them again.
 */
#include "info/mac_address.h"

#include "platform/devroot.h"
#include "core/factory_log.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#define MAC_LINE_SIZE 100
#define MAC_FILE_MODE 0666

int file_exists(const char* path)
{
    return dev_access(path, F_OK) == 0;
}

void mac_to_text(const unsigned char mac[MAC_SIZE], char* text)
{
    snprintf(text, MAC_TEXT_SIZE, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
             mac[5]);
}

static int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    // The cast keeps a negative char out of tolower, which is defined only for unsigned char
    // values and EOF.
    c = (char)tolower((unsigned char)c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Six fields of one or two hexadecimal digits, separated by ':', then only white space.
static bool parse_mac(const char* s, unsigned char mac[MAC_SIZE])
{
    for (int i = 0; i < MAC_SIZE; ++i) {
        if (i > 0 && *s++ != ':')
            return false;
        int value = 0, digits = 0;
        // Fields may have one digit: "2:4D:4d:0:1f:a0" gives 02 4d 4d 00 1f a0. A third digit
        // stays unread and fails the next ':' test or, after the last field, the end test.
        for (int d; digits < 2 && (d = hex_value(*s)) >= 0; ++s, ++digits)
            value = value * 16 + d;
        if (digits == 0)
            return false;
        mac[i] = (unsigned char)value;
    }
    // fgets leaves the newline in the line, so trailing white space has to be accepted.
    while (isspace((unsigned char)*s))
        ++s;
    return *s == '\0';
}

static bool is_zero(const unsigned char mac[MAC_SIZE])
{
    for (int i = 0; i < MAC_SIZE; ++i)
        if (mac[i])
            return false;
    return true;
}

// The first line of a file, at most MAC_LINE_SIZE - 1 characters; false when it cannot be read.
static bool read_first_line(const char* path, char line[MAC_LINE_SIZE])
{
    FILE* f = dev_fopen(path, "r");
    if (!f)
        return false;
    bool ok = fgets(line, MAC_LINE_SIZE, f) != NULL;
    fclose(f);
    return ok;
}

int read_mac_from_file(const char* path, unsigned char mac[MAC_SIZE])
{
    char line[MAC_LINE_SIZE];
    if (!read_first_line(path, line) || !parse_mac(line, mac)) {
        // parse_mac may have stored some bytes before it failed; clearing them keeps half an
        // address from passing the is_zero test.
        memset(mac, 0, MAC_SIZE);
        return -1;
    }
    char text[MAC_TEXT_SIZE];
    mac_to_text(mac, text);
    LOGD("mac from configuration file %s: %s\n", path, text);
    return 0;
}

// Creates the runtime directory when missing; false (logged) when that fails.
static bool make_runtime_dir(bool bluetooth)
{
    const char* dir = bluetooth ? BT_MAC_RUNTIME_DIR : WIFI_MAC_RUNTIME_DIR;
    if (file_exists(dir) || dev_mkdir(dir, MAC_FILE_MODE) == 0)
        return true;
    if (bluetooth)
        LOGD("mkdir /data/misc/bluedroid/ failed.\n");
    else
        LOGD("mkdir /data/misc/wifi/ failed.\n");
    return false;
}

// Writes text as the whole file; false when it cannot be created.
static bool write_text(const char* path, const char* text)
{
    FILE* f = dev_fopen(path, "w");
    if (!f)
        return false;
    fputs(text, f);
    fclose(f);
    // The umask can take permission bits away from a file fopen creates, so the mode is set
    // explicitly.
    dev_chmod(path, MAC_FILE_MODE);
    return true;
}

void write_mac_to_file(const char* path, const unsigned char mac[MAC_SIZE])
{
    // The path only selects which directory to create: anything but the Bluetooth runtime file
    // counts as Wi-Fi.
    if (!make_runtime_dir(strcmp(path, BT_MAC_RUNTIME_FILE) == 0))
        return;
    char text[MAC_TEXT_SIZE];
    mac_to_text(mac, text);
    write_text(path, text);
    LOGD("write mac to configuration file: %s\n", text);
}

void force_replace_file(const char* destination, const char* source)
{
    char line[MAC_LINE_SIZE];
    if (!read_first_line(source, line))
        return;
    // Here the source path tells Bluetooth from Wi-Fi. The line is copied as read, newline
    // included, without being parsed; both callers have already parsed an address from that
    // source.
    if (!make_runtime_dir(strcmp(source, BT_MAC_FACTORY_FILE) == 0))
        return;
    if (!write_text(destination, line)) {
        LOGE("force_replace_config_file open fail.[%d][%s][%d]\n");
        return;
    }
    char done[MAC_LINE_SIZE + 256];
    // This text is only logged; write_text has already set the mode.
    snprintf(done, sizeof done, "chmod 666 %s", destination);
    LOGD("force_replace_config_file: %s\n", done);
}

unsigned long get_seed(void)
{
    struct timeval tv;
    gettimeofday(&tv, NULL);
    // The cast keeps the low 32 bits, so the seed repeats after 2^32 microseconds, about 71.6
    // minutes.
    unsigned long seed = (unsigned int)((unsigned long long)tv.tv_sec * 1000000ULL + (unsigned long long)tv.tv_usec);
    LOGD("generate seed: %lu\n", seed);
    return seed;
}

void create_random_mac(unsigned char mac[MAC_SIZE])
{
    LOGD("generate random mac\n");
    // This reseeds the rand sequence of the whole process.
    srand((unsigned int)get_seed());
    for (int i = 0; i < MAC_SIZE; ++i)
        mac[i] = (unsigned char)(rand() & 0xff);
    // The fixed prefix replaces the first three random bytes, leaving 24 random bits. In 0x02 the
    // locally administered bit is set and the group bit is clear, so the view does not reject such
    // a Wi-Fi address as a group address.
    mac[0] = 0x02;
    mac[1] = 0x4D;
    mac[2] = 0x4D;
}

// True when the file exists and holds a non-zero address (logging `found` first).
static bool mac_from_file(const char* func, const char* path, const char* found, unsigned char mac[MAC_SIZE])
{
    if (!file_exists(path))
        return false;
    __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, found, func);
    // The result can be ignored because a failed read zeroes mac. An unreadable file and one
    // holding 00:00:00:00:00:00 thus both send the caller on to its next source.
    read_mac_from_file(path, mac);
    return !is_zero(mac);
}

static void random_mac_to_file(const char* path, unsigned char mac[MAC_SIZE])
{
    create_random_mac(mac);
    write_mac_to_file(path, mac);
}

// The runtime file wins here, so a changed factory file has no effect while the runtime file holds
// a non-zero address.
void generate_bt_mac(unsigned char mac[MAC_SIZE])
{
    memset(mac, 0, MAC_SIZE);
    if (mac_from_file(__func__, BT_MAC_RUNTIME_FILE, "%s: bt configuration file exists\n", mac))
        return;
    if (mac_from_file(__func__, BT_MAC_FACTORY_FILE, "%s: bt factory configuration file exists\n", mac)) {
        force_replace_file(BT_MAC_RUNTIME_FILE, BT_MAC_FACTORY_FILE);
        return;
    }
    random_mac_to_file(BT_MAC_RUNTIME_FILE, mac);
}

// The order is the reverse of Bluetooth's: a usable factory address overwrites the runtime file on
// each call, even one stored earlier as random.
void generate_wifi_mac(unsigned char mac[MAC_SIZE])
{
    memset(mac, 0, MAC_SIZE);
    if (mac_from_file(__func__, WIFI_MAC_FACTORY_FILE, "%s: wifi factory configuration file exists\n", mac)) {
        force_replace_file(WIFI_MAC_RUNTIME_FILE, WIFI_MAC_FACTORY_FILE);
        return;
    }
    if (mac_from_file(__func__, WIFI_MAC_RUNTIME_FILE, "%s: wifi configuration file exists\n", mac))
        return;
    random_mac_to_file(WIFI_MAC_RUNTIME_FILE, mac);
}

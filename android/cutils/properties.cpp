// property_get over a "key=value" file under the simulated phone's root.

#include <cutils/properties.h>

#include "host_root.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Cuts white space from both ends of [begin, end) in place; returns the new begin.
char* Trim(char* begin, char* end)
{
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    *end = '\0';
    return begin;
}

// Reads one line into buf; the rest of a line too long for it is dropped. False at end of file.
bool ReadLine(FILE* f, char* buf, int size)
{
    if (!fgets(buf, size, f))
        return false;
    if (!strchr(buf, '\n')) {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n') {
        }
    }
    return true;
}

void CopyValue(char* value, const char* text)
{
    size_t len = strnlen(text, PROPERTY_VALUE_MAX - 1);
    memcpy(value, text, len);
    value[len] = '\0';
}

}  // namespace

extern "C" int property_get(const char* key, char* value, const char* default_value)
{
    CopyValue(value, default_value ? default_value : "");
    char path[PATH_MAX];
    FILE* f = host_device_path(ANDROID_HOST_PROPERTY_FILE, path, sizeof path) ? fopen(path, "r") : NULL;
    if (!f)
        return (int)strlen(value);
    char line[1024];
    while (ReadLine(f, line, sizeof line)) {
        char* text = Trim(line, line + strlen(line));
        char* eq = strchr(text, '=');
        if (*text == '#' || !eq)
            continue;
        char* found = Trim(eq + 1, eq + 1 + strlen(eq + 1));
        if (strcmp(Trim(text, eq), key) == 0)
            CopyValue(value, found);
    }
    fclose(f);
    return (int)strlen(value);
}

/*
 * Cuts the modem's cached calibration replies into short display items and judges an item by the
 * words in it. A list function passes a cached reply to cali_split, which cuts it at ':' and "BIT"
 * and has replace_all reword the items, and then logs the result. No state is kept here between
 * calls; the caller owns the item array.
 */
#include "info/cali_info.h"

#include "core/factory_log.h"
#include "modem/modem.h"

#include <string.h>

const char* find_substring(const char* text, const char* pattern)
{
    return strstr(text, pattern);
}

// Appends up to len bytes of text at *out, never past end - 1.
static void append_bounded(char** out, char* end, const char* text, size_t len)
{
    // One byte is held back for the terminator, so *out must be below end on entry. With 60 of 64
    // bytes used, room is 3.
    size_t room = (size_t)(end - *out) - 1;
    if (len > room)
        len = room;
    memcpy(*out, text, len);
    *out += len;
}

int replace_all(char* destination, size_t size, const char* source, const char* pattern, const char* replacement)
{
    if (size == 0)
        return 0;
    char* out = destination;
    char* end = destination + size;
    size_t patternLen = strlen(pattern);
    int count = 0;
    const char* hit;
    // An empty pattern would match forever without moving source on, so it skips the loop. The
    // search resumes behind the hit, so the "BAND" in an inserted "WCDMA BAND" is not replaced
    // again.
    while (patternLen > 0 && (hit = find_substring(source, pattern)) != NULL) {
        append_bounded(&out, end, source, (size_t)(hit - source));
        append_bounded(&out, end, replacement, strlen(replacement));
        source = hit + patternLen;
        ++count;
    }
    append_bounded(&out, end, source, strlen(source));
    *out = '\0';
    return count;
}

int cali_split(const char* reply, const char* pattern, const char* replacement, cali_item items[CALI_LIST_MAX])
{
    int count = 0;
    const char* pos = reply;
    while (count < CALI_LIST_MAX) {
        const char* colon = strchr(pos, ':');
        if (!colon)
            break;
        // "BIT0:BAND1 Pass BIT1:BAND2 Not" gives "BAND1 Pass " and "BAND2 Not"; the last item has
        // no "BIT" behind it and runs to the end.
        const char* start = colon + 1;
        const char* bit = find_substring(start, "BIT");
        size_t len = bit ? (size_t)(bit - start) : strlen(start);
        cali_item raw;
        if (len > CALI_ITEM_SIZE - 1)
            len = CALI_ITEM_SIZE - 1;
        memcpy(raw, start, len);
        raw[len] = '\0';
        if (pattern)
            replace_all(items[count], CALI_ITEM_SIZE, raw, pattern, replacement);
        else
            memcpy(items[count], raw, len + 1);
        ++count;
        if (!bit)
            break;
        // Resuming at the "BIT" passes over any further ':' inside the item just cut.
        pos = bit;
    }
    return count;
}

int cali_gsm_list(cali_item items[CALI_LIST_MAX])
{
    int count = cali_split(get_cali_info(), "calibrated", "cali", items);
    for (int i = 0; i < count; ++i)
        __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, "%s: mmitest test=%s,gsm_num = %d\n", "test_cali_info",
                            items[i], count);
    return count;
}

int cali_wcdma_list(cali_item items[CALI_LIST_MAX])
{
    int count = cali_split(get_cali_info1(), "BAND", "WCDMA BAND", items);
    for (int i = 0; i < count; ++i)
        __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, "%s: mmitest wcdma_cali[%d]=%s,wcdma_num = %d\n",
                            "test_cali_info", i, items[i], count);
    return count;
}

int cali_lte_list(cali_item items[CALI_LIST_MAX])
{
    int count = modem_is_lte() ? cali_split(get_cali_info3(), "BAND", "WCDMA BAND", items) : 0;
    for (int i = 0; i < count; ++i)
        __android_log_print(ANDROID_LOG_DEBUG, FACTORY_TAG, "%s: mmitest test=%s,lte_num = %d\n", "test_cali_info",
                            items[i], count);
    return count;
}

int cali_item_mark(const char* item)
{
    // "Not" is tested first, so "Not Pass" does not count as a pass.
    if (find_substring(item, "Not"))
        return CALI_MARK_NOT;
    return find_substring(item, "Pass") ? CALI_MARK_PASS : CALI_MARK_NONE;
}

#ifndef MMIRUNNER_INFO_CALI_INFO_H
#define MMIRUNNER_INFO_CALI_INFO_H

// The RF calibration view's lists: items cut from the modem's cached calibration replies.

#include <stddef.h>

#define CALI_ITEM_SIZE 64  // 63 characters and the terminator
#define CALI_LIST_MAX 64

typedef char cali_item[CALI_ITEM_SIZE];

enum cali_mark { CALI_MARK_NONE = 0, CALI_MARK_PASS = 1, CALI_MARK_NOT = 2 };

// The first occurrence of pattern in text, or NULL.
const char* find_substring(const char* text, const char* pattern);
// Copies source into destination (size bytes, always terminated, cut when full), replacing every
// occurrence of pattern from left to right without overlap. Returns the replacements made.
int replace_all(char* destination, size_t size, const char* source, const char* pattern, const char* replacement);

// Splits a cached reply: each item is the text after a ':' up to the next "BIT", with pattern
// replaced (none when pattern is NULL). Returns the item count (at most CALI_LIST_MAX).
int cali_split(const char* reply, const char* pattern, const char* replacement, cali_item items[CALI_LIST_MAX]);
// The lists of the view, from the modem caches ("calibrated" -> "cali"; "BAND" -> "WCDMA BAND");
// the LTE list is empty on modems that are not LTE.
int cali_gsm_list(cali_item items[CALI_LIST_MAX]);
int cali_wcdma_list(cali_item items[CALI_LIST_MAX]);
int cali_lte_list(cali_item items[CALI_LIST_MAX]);
// CALI_MARK_NOT when the item contains "Not", else CALI_MARK_PASS for "Pass", else NONE (the
// item keeps the colour of the one before it).
int cali_item_mark(const char* item);

#endif

// The built-in bitmap font: decoding the run-length data into glyph bitmaps, glyph look-up and
// UTF-8 decoding.
#include "screen/graphics.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

// Five 32-bit fields: the glyph count, the ASCII cell's width and height, then the CJK cell's. The
// code points follow, then the runs.
#define FONT_HEADER_BYTES 20
// Glyphs 0 to 94 use the narrow cell, the rest the wide one.
#define FONT_ASCII_GLYPHS 95
// The character set and the cells are fixed; the screen layout is built on them.
#define FONT_GLYPHS 7540
#define FONT_ASCII_W 18
#define FONT_ASCII_H 35
#define FONT_CJK_W 29
#define FONT_CJK_H 35

struct font {
    int count;
    int asciiW, asciiH, cjkW, cjkH;
    uint32_t* codes;
    uint8_t* pixels;  // all glyphs, index order
};

// All zeros until a decode succeeds; until then font_glyph returns NULL and the metrics are 0.
static struct font g_font;
static pthread_once_t g_font_once = PTHREAD_ONCE_INIT;
static int g_font_status = -1;

static uint32_t get32(const uint8_t* p)
{
    // Little-endian whatever the host's order: 74 1D 00 00 gives 0x1D74, which is 7540. The cast
    // keeps a large top byte from overflowing a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

static size_t glyph_offset(const struct font* f, int index)
{
    size_t ascii = (size_t)f->asciiW * f->asciiH, cjk = (size_t)f->cjkW * f->cjkH;
    if (index < FONT_ASCII_GLYPHS)
        return ascii * index;
    // A narrow glyph takes 18 * 35 = 630 bytes and a wide one 29 * 35 = 1015, so glyph 95 starts
    // at 59850 and glyph 96 at 60865.
    return ascii * FONT_ASCII_GLYPHS + cjk * (index - FONT_ASCII_GLYPHS);
}

// Works on a local struct and replaces g_font only once the whole stream has been checked, so a
// failed decode leaves the earlier font usable. Success frees the old arrays, and pointers that
// font_glyph returned before are then invalid.
int font_decode(const uint8_t* data, size_t size)
{
    struct font f;
    memset(&f, 0, sizeof f);
    if (size < FONT_HEADER_BYTES)
        return -1;
    uint32_t count = get32(data);
    if (count != FONT_GLYPHS || get32(data + 4) != FONT_ASCII_W || get32(data + 8) != FONT_ASCII_H ||
        get32(data + 12) != FONT_CJK_W || get32(data + 16) != FONT_CJK_H ||
        size < FONT_HEADER_BYTES + 4 * (size_t)count)
        return -1;
    f.count = (int)count;
    f.asciiW = (int)get32(data + 4);
    f.asciiH = (int)get32(data + 8);
    f.cjkW = (int)get32(data + 12);
    f.cjkH = (int)get32(data + 16);
    size_t total = glyph_offset(&f, f.count);
    f.codes = (uint32_t*)malloc(sizeof(uint32_t) * count);
    f.pixels = (uint8_t*)calloc(total, 1);
    if (!f.codes || !f.pixels) {
        free(f.codes);
        free(f.pixels);
        return -1;
    }
    for (uint32_t i = 0; i < count; ++i)
        f.codes[i] = get32(data + FONT_HEADER_BYTES + 4 * i);

    // Runs fill one continuous pixel sequence; the stream must end exactly at the pixel total.
    size_t p = 0, at = FONT_HEADER_BYTES + 4 * (size_t)count;
    for (; at < size && data[at]; ++at) {
        // The low seven bits are the run length and the top bit the colour: 0x83 sets three pixels
        // to 255, 0x05 skips five that calloc left at 0. A zero byte ends the stream.
        size_t len = data[at] & 0x7F;
        if (len > total - p)
            break;
        if (data[at] & 0x80)
            memset(f.pixels + p, 255, len);
        p += len;
    }
    if (at >= size || data[at] || p != total) {
        free(f.codes);
        free(f.pixels);
        return -1;
    }
    free(g_font.codes);
    free(g_font.pixels);
    g_font = f;
    return f.count;
}

static void load_builtin(void)
{
    size_t size;
    const uint8_t* data = font_data(&size);
    g_font_status = font_decode(data, size);
}

int font_load(void)
{
    pthread_once(&g_font_once, load_builtin);
    // The count comes first, so a font loaded by a direct font_decode call still counts when the
    // built-in one fails.
    return g_font.count ? g_font.count : g_font_status;
}

void font_get_metrics(int* cjk_width, int* cjk_height, int* ascii_width, int* ascii_height)
{
    *cjk_width = g_font.cjkW;
    *cjk_height = g_font.cjkH;
    *ascii_width = g_font.asciiW;
    *ascii_height = g_font.asciiH;
}

const uint8_t* font_glyph(int index, int* width, int* height)
{
    if (index < 0 || index >= g_font.count)
        return NULL;
    int ascii = index < FONT_ASCII_GLYPHS;
    *width = ascii ? g_font.asciiW : g_font.cjkW;
    *height = ascii ? g_font.asciiH : g_font.cjkH;
    return g_font.pixels + glyph_offset(&g_font, index);
}

static int glyph_of(uint32_t cp)
{
    for (int i = 0; i < g_font.count; ++i)
        if (g_font.codes[i] == cp)
            return i;
    // Glyph 0 is also the fallback, so callers cannot tell an unknown character from a match
    // there.
    return 0;
}

int font_find_glyph(const char* text)
{
    uint32_t cp;
    if (utf8_decode(&cp, text, (int)strnlen(text, 6)) <= 0)
        return 0;
    return glyph_of(cp);
}

struct utf8_row {
    unsigned leadMask, leadValue, shift;
    uint32_t valueMask, minimum;
};

// Row k - 1 describes a sequence of k bytes. minimum rejects encodings longer than needed: C0 80
// decodes to 0, below 0x80, and returns -2.
static const struct utf8_row k_utf8[] = {
    {0x80, 0x00, 0, 0x7F, 0},
    {0xE0, 0xC0, 6, 0x7FF, 0x80},
    {0xF0, 0xE0, 12, 0xFFFF, 0x800},
    {0xF8, 0xF0, 18, 0x1FFFFF, 0x10000},
    {0xFC, 0xF8, 24, 0x3FFFFFF, 0x200000},
    {0xFE, 0xFC, 30, 0x7FFFFFFF, 0x4000000},
    {0, 0, 0, 0, 0},
};

int utf8_decode(uint32_t* code_point, const char* text, int length)
{
    if (length <= 0)
        return 0;
    const unsigned char* s = (const unsigned char*)text;
    unsigned lead = s[0];
    uint64_t value = lead;
    // Each pass tests for a k-byte sequence and otherwise takes in one more continuation byte. For
    // C3 A9, value grows to 0x30E9, and the mask 0x7FF strips the lead's marker bits, leaving
    // 0xE9.
    for (int k = 1; k_utf8[k - 1].leadMask; ++k) {
        const struct utf8_row* row = &k_utf8[k - 1];
        if ((lead & row->leadMask) == row->leadValue) {
            uint32_t cp = (uint32_t)(value & row->valueMask);
            if (cp < row->minimum)
                return -k;
            *code_point = cp;
            return k;
        }
        if (length < k + 1)
            return 0;
        if ((s[k] & 0xC0) != 0x80)
            return -(k + 1);
        value = (value << 6) | (s[k] & 0x3F);
    }
    return -7;  // 0xFE and 0xFF lead nothing
}

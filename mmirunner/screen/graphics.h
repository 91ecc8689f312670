#ifndef MMIRUNNER_SCREEN_GRAPHICS_H
#define MMIRUNNER_SCREEN_GRAPHICS_H

// The screen: the framebuffer with two display pages, a drawing buffer in memory that every
// drawing call lands in, and the built-in bitmap font. A finished screen is shown by
// screen_flip. Every call is harmless (draws nothing) while the screen is not set up.

#include <stddef.h>
#include <stdint.h>

#define FB_DEVICE "/dev/graphics/fb0"
#define FONT_BASELINE 33  // text position y minus glyph top

int screen_init(void);
void screen_exit(void);
int screen_width(void);
int screen_height(void);
void screen_flip(void);
void fb_set_active(int page);
void screen_color(int red, int green, int blue, int alpha);
void screen_fill(int x0, int y0, int x1, int y1);
int screen_text(int x, int y, const char* text);
// Copies the bottom button squares of the drawing buffer into the other page, unpanned.
void ui_show_button_overlay(int with_middle);

// Decodes the built-in font once; the glyph count, or -1 when its data are broken.
int font_load(void);
void font_get_metrics(int* cjk_width, int* cjk_height, int* ascii_width, int* ascii_height);
int font_find_glyph(const char* text);
// Glyph bitmap (one byte per pixel, 0 or 255), or NULL for an index outside the font.
const uint8_t* font_glyph(int index, int* width, int* height);
// The built-in font data as embedded in the program.
const uint8_t* font_data(size_t* size);
// Decodes font data into glyph bitmaps; the glyph count, or -1 when the header, the table or
// the pixel stream are broken. Replaces the loaded font.
int font_decode(const uint8_t* data, size_t size);

int utf8_decode(uint32_t* code_point, const char* text, int length);

#endif

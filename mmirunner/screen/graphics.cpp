// The framebuffer, its two display pages and the drawing buffer, drawn through pixelflinger.
#include "screen/graphics.h"

#include "platform/devroot.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <pixelflinger/pixelflinger.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

// Everything the drawing calls share, kept in one instance. map covers the whole framebuffer and
// its pages, draw.data is a separate heap buffer without line padding, and gl outlives screen_exit
// so that a later screen_init reuses it.
struct screen {
    int ready;
    int fd;
    struct fb_fix_screeninfo fix;
    struct fb_var_screeninfo var;
    uint8_t* map;
    size_t mapSize;
    size_t lineBytes;  // of a framebuffer line
    size_t rowBytes;   // of a drawing-buffer line
    int pages;         // 2, or 1: draw on the page on display without panning
    int page;
    GGLSurface draw;
    GGLContext* gl;
};

static struct screen g_screen = {0, -1, {}, {}, NULL, 0, 0, 0, 0, 0, {}, NULL};
// Held by every drawing call and by the copy into a page, so that a worker thread drawing
// and a flip on the menu thread cannot interleave into the page on display.
static pthread_mutex_t g_draw_lock = PTHREAD_MUTEX_INITIALIZER;

static uint8_t* page_memory(int page)
{
    return g_screen.map + (size_t)page * g_screen.lineBytes * g_screen.var.yres;
}

// Tests each resource by itself and resets it, so it works after a partial start and does nothing
// on a second call.
static void unmap_and_close(void)
{
    if (g_screen.map)
        munmap(g_screen.map, g_screen.mapSize);
    g_screen.map = NULL;
    if (g_screen.fd >= 0)
        dev_close(g_screen.fd);
    g_screen.fd = -1;
}

// Sets up pages and drawing buffer from the framebuffer information; 0 or -1.
static int setup_pages(void)
{
    const struct fb_var_screeninfo* v = &g_screen.var;
    int bytes = v->bits_per_pixel == 16 ? 2 : v->bits_per_pixel == 32 ? 4 : 0;
    // The size limits keep the drawing buffer within 8192 * 4 * 8192 = 268435456 bytes, so its
    // size cannot overflow even a 32-bit size_t.
    if (!bytes || v->xres == 0 || v->yres == 0 || v->xres > 8192 || v->yres > 8192)
        return -1;
    g_screen.rowBytes = (size_t)v->xres * bytes;
    g_screen.lineBytes = g_screen.fix.line_length ? g_screen.fix.line_length : g_screen.rowBytes;
    size_t pageBytes = g_screen.lineBytes * v->yres;
    // screen_flip copies rowBytes into each of yres lines, so a shorter line or a mapping below
    // one page would send it out of bounds.
    if (g_screen.lineBytes < g_screen.rowBytes || g_screen.mapSize < pageBytes)
        return -1;
    g_screen.pages = g_screen.mapSize >= 2 * pageBytes ? 2 : 1;
    uint8_t* pixels = (uint8_t*)calloc(v->yres, g_screen.rowBytes);
    if (!pixels)
        return -1;
    memset(&g_screen.draw, 0, sizeof g_screen.draw);
    g_screen.draw.version = sizeof g_screen.draw;
    g_screen.draw.width = v->xres;
    g_screen.draw.height = v->yres;
    // The stride counts pixels, not bytes, and equals the width because drawing-buffer lines have
    // no padding.
    g_screen.draw.stride = (GGLint)v->xres;
    g_screen.draw.data = pixels;
    g_screen.draw.format = bytes == 2 ? GGL_PIXEL_FORMAT_RGB_565 : GGL_PIXEL_FORMAT_RGBA_8888;
    return 0;
}

// Returns 0 at once when already set up. A failure after the device is open goes through
// screen_exit, which undoes what was acquired. That call takes g_draw_lock, so this must not run
// with the lock held.
int screen_init(void)
{
    if (g_screen.ready)
        return 0;
    if (!g_screen.gl && gglInit(&g_screen.gl) < 0)
        return -1;
    if (font_load() < 0)
        return -1;
    g_screen.fd = dev_open(FB_DEVICE, O_RDWR, 0);
    if (g_screen.fd < 0) {
        perror("cannot open fb0");
        return -1;
    }
    errno = 0;
    perror("can open fb0");
    if (dev_ioctl(g_screen.fd, FBIOGET_FSCREENINFO, &g_screen.fix) < 0 ||
        dev_ioctl(g_screen.fd, FBIOGET_VSCREENINFO, &g_screen.var) < 0) {
        perror("failed to get fb0 info");
        screen_exit();
        return -1;
    }
    g_screen.mapSize = g_screen.fix.smem_len;
    void* map = g_screen.mapSize ? mmap(NULL, g_screen.mapSize, PROT_READ | PROT_WRITE,
                                        MAP_SHARED, g_screen.fd, 0)
                                 : MAP_FAILED;
    if (map == MAP_FAILED) {
        perror("failed to mmap framebuffer");
        screen_exit();
        return -1;
    }
    g_screen.map = (uint8_t*)map;
    if (setup_pages() < 0) {
        fprintf(stderr, "framebuffer: unusable format (%u bpp, %u x %u, %zu bytes)\n",
                g_screen.var.bits_per_pixel, g_screen.var.xres, g_screen.var.yres,
                g_screen.mapSize);
        screen_exit();
        return -1;
    }
    fprintf(stderr, "framebuffer: fd %d (%d x %d)\n", g_screen.fd, (int)g_screen.var.xres,
            (int)g_screen.var.yres);
    // Must come before fb_set_active, because pan_to does nothing while ready is 0. Starting on
    // page 0 makes page 1 the first one written when there are two.
    g_screen.ready = 1;
    fb_set_active(0);
    GGLContext* gl = g_screen.gl;
    gl->colorBuffer(gl, &g_screen.draw);
    gl->activeTexture(gl, 0);
    gl->enable(gl, GGL_BLEND);
    gl->blendFunc(gl, GGL_SRC_ALPHA, GGL_ONE_MINUS_SRC_ALPHA);
    return 0;
}

// Holds the lock so that no drawing call or flip is still using the mapping or the pixels when
// they go; later calls see ready at 0 and draw nothing.
void screen_exit(void)
{
    pthread_mutex_lock(&g_draw_lock);
    g_screen.ready = 0;
    unmap_and_close();
    free(g_screen.draw.data);
    memset(&g_screen.draw, 0, sizeof g_screen.draw);
    g_screen.page = 0;
    pthread_mutex_unlock(&g_draw_lock);
}

int screen_width(void)
{
    return g_screen.ready ? (int)g_screen.var.xres : 0;
}

int screen_height(void)
{
    return g_screen.ready ? (int)g_screen.var.yres : 0;
}

// With the drawing lock held.
static void pan_to(int page)
{
    if (!g_screen.ready)
        return;
    g_screen.var.yoffset = (unsigned)page * g_screen.var.yres;
    if (dev_ioctl(g_screen.fd, FBIOPAN_DISPLAY, &g_screen.var) < 0)
        perror("active fb swap failed");
    g_screen.page = page;
}

// Takes the lock itself, so code already holding it calls pan_to directly; the mutex is not
// recursive.
void fb_set_active(int page)
{
    pthread_mutex_lock(&g_draw_lock);
    pan_to(page);
    pthread_mutex_unlock(&g_draw_lock);
}

// The page to write next: the hidden one, or the only one.
static int next_page(void)
{
    return g_screen.pages == 2 ? 1 - g_screen.page : 0;
}

// Copies line by line because the two buffers can differ in line length. With two pages the pan
// follows the finished copy, so a half-copied page is not put on display; with one page the copy
// is visible as it lands.
void screen_flip(void)
{
    pthread_mutex_lock(&g_draw_lock);
    if (g_screen.ready) {
        int page = next_page();
        uint8_t* dst = page_memory(page);
        for (unsigned y = 0; y < g_screen.var.yres; ++y)
            memcpy(dst + y * g_screen.lineBytes, g_screen.draw.data + y * g_screen.rowBytes,
                   g_screen.rowBytes);
        if (g_screen.pages == 2)
            pan_to(page);
    }
    pthread_mutex_unlock(&g_draw_lock);
}

void ui_show_button_overlay(int with_middle)
{
    pthread_mutex_lock(&g_draw_lock);
    if (g_screen.ready) {
        int w = (int)g_screen.var.xres, h = (int)g_screen.var.yres, side = h / 8;
        if (side > w)
            side = w;
        int bytes = (int)(g_screen.rowBytes / (size_t)w);
        // Left, right and middle squares: on 720 x 1280 the side is 160 and the left edges are 0,
        // 560 and 280.
        int xs[3] = {0, w - side, w / 2 - h / 16};
        int page = next_page();
        // Recorded without a pan, so with two pages the next overlay or flip writes the other
        // page.
        g_screen.page = page;
        uint8_t* dst = page_memory(page);
        for (int y = h - side; y < h; ++y) {
            for (int i = 0; i < (with_middle == 1 ? 3 : 2); ++i) {
                int x = xs[i] < 0 ? 0 : xs[i];
                int n = x + side > w ? w - x : side;
                memcpy(dst + (size_t)y * g_screen.lineBytes + (size_t)x * bytes,
                       g_screen.draw.data + (size_t)y * g_screen.rowBytes + (size_t)x * bytes,
                       (size_t)n * bytes);
            }
        }
    }
    pthread_mutex_unlock(&g_draw_lock);
}

// Each thread draws in the colour it chose last: a worker thread's text and the menu thread's
// buttons share one drawing context, and a colour set by one must not colour the other's.
static thread_local GGLfixed t_color[4] = {0x10000, 0x10000, 0x10000, 0x10000};

void screen_color(int red, int green, int blue, int alpha)
{
    // Maps 0..255 to 16.16 fixed point so that full intensity is exactly 1.0: 255 * 257 + 1 =
    // 65536 = 0x10000. Nothing reaches the shared context until this thread's next drawing call.
    t_color[0] = red * 257 + 1;
    t_color[1] = green * 257 + 1;
    t_color[2] = blue * 257 + 1;
    t_color[3] = alpha * 257 + 1;
}

// Called with the draw lock held.
static void apply_color(GGLContext* gl)
{
    gl->color4xv(gl, t_color);
}

void screen_fill(int x0, int y0, int x1, int y1)
{
    pthread_mutex_lock(&g_draw_lock);
    if (g_screen.ready) {
        GGLContext* gl = g_screen.gl;
        apply_color(gl);
        // A previous screen_text leaves texturing on, which would paint the last glyph into the
        // rectangle.
        gl->disable(gl, GGL_TEXTURE_2D);
        gl->recti(gl, x0, y0, x1, y1);
    }
    pthread_mutex_unlock(&g_draw_lock);
}

// Runs with the draw lock held. A missing glyph yields width 0, so the text position stays where
// it was.
static void draw_glyph(int index, int x, int y, int* width)
{
    int h;
    const uint8_t* bitmap = font_glyph(index, width, &h);
    if (!bitmap) {
        *width = 0;
        return;
    }
    GGLSurface tex;
    memset(&tex, 0, sizeof tex);
    tex.version = sizeof tex;
    tex.width = (GGLuint)*width;
    tex.height = (GGLuint)h;
    tex.stride = *width;
    tex.data = (GGLubyte*)bitmap;
    // The glyph supplies alpha alone; with GGL_REPLACE the colour stays that of the thread, and
    // the alpha passed to screen_color has no effect on text.
    tex.format = GGL_PIXEL_FORMAT_A_8;
    GGLContext* gl = g_screen.gl;
    gl->bindTexture(gl, &tex);
    // One-to-one texturing adds this offset to the pixel position: for x 100 and y 57 the glyph
    // top is 24, and pixel (100, 24) maps to texel (0, 0).
    gl->texCoord2i(gl, -x, FONT_BASELINE - y);
    gl->recti(gl, x, y - FONT_BASELINE, x + *width, y - FONT_BASELINE + h);
}

// Returns the x after the last glyph, so a further call can continue the line; x comes back
// unchanged when nothing is drawn.
int screen_text(int x, int y, const char* text)
{
    pthread_mutex_lock(&g_draw_lock);
    if (g_screen.ready && text) {
        GGLContext* gl = g_screen.gl;
        apply_color(gl);
        gl->texEnvi(gl, GGL_TEXTURE_ENV, GGL_TEXTURE_ENV_MODE, GGL_REPLACE);
        gl->texGeni(gl, GGL_S, GGL_TEXTURE_GEN_MODE, GGL_ONE_TO_ONE);
        gl->texGeni(gl, GGL_T, GGL_TEXTURE_GEN_MODE, GGL_ONE_TO_ONE);
        gl->enable(gl, GGL_TEXTURE_2D);
        const char* end = text + strlen(text);
        while (text < end) {
            // Control characters, newline included, are dropped, so text stays on one line. The
            // cast keeps bytes from 0x80 up from counting as negative where char is signed.
            if ((unsigned char)*text <= 31) {
                ++text;
                continue;
            }
            uint32_t cp;
            int len = utf8_decode(&cp, text, (int)(end - text));
            if (len == 0)
                break;  // cut inside a character
            if (len < 0) {
                ++text;  // not UTF-8: skip the byte
                continue;
            }
            int width;
            draw_glyph(font_find_glyph(text), x, y, &width);
            x += width;
            text += len;
        }
    }
    pthread_mutex_unlock(&g_draw_lock);
    return x;
}

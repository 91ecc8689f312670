#ifndef PIXELFLINGER_PIXELFLINGER_H
#define PIXELFLINGER_PIXELFLINGER_H

// Host stand-in for the pixelflinger drawing library: one context that draws solid and
// alpha-textured rectangles into a colour buffer, clipped to it, with optional blending.

#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t GGLint;
typedef uint32_t GGLuint;
typedef int32_t GGLsizei;
typedef uint32_t GGLenum;
typedef uint8_t GGLubyte;
typedef int32_t GGLfixed;  // 16.16

enum {
    GGL_PIXEL_FORMAT_NONE = 0,
    GGL_PIXEL_FORMAT_RGBA_8888 = 1,  // bytes R, G, B, A
    GGL_PIXEL_FORMAT_RGB_565 = 4,    // 16-bit words, red in the top bits
    GGL_PIXEL_FORMAT_A_8 = 8,
};

enum {
    GGL_ZERO = 0,
    GGL_ONE = 1,
    GGL_SRC_ALPHA = 0x0302,
    GGL_ONE_MINUS_SRC_ALPHA = 0x0303,
    GGL_TEXTURE_2D = 0x0DE1,
    GGL_BLEND = 0x0BE2,
    GGL_REPLACE = 0x1E01,
    GGL_MODULATE = 0x2100,
    GGL_S = 0x2000,
    GGL_T = 0x2001,
    GGL_TEXTURE_ENV_MODE = 0x2200,
    GGL_TEXTURE_ENV = 0x2300,
    GGL_TEXTURE_GEN_MODE = 0x2500,
    GGL_ONE_TO_ONE = 0x8000,  // texture coordinate = window coordinate + origin
};

typedef struct {
    GGLsizei version;  // sizeof(GGLSurface)
    GGLuint width;
    GGLuint height;
    GGLint stride;  // in pixels
    GGLubyte* data;
    GGLubyte format;
    GGLubyte rfu[3];
    void* reserved;
} GGLSurface;

typedef struct GGLContext {
    void (*colorBuffer)(struct GGLContext* c, const GGLSurface* surface);
    void (*activeTexture)(struct GGLContext* c, GGLuint unit);
    void (*bindTexture)(struct GGLContext* c, const GGLSurface* surface);
    void (*enable)(struct GGLContext* c, GGLenum what);
    void (*disable)(struct GGLContext* c, GGLenum what);
    void (*blendFunc)(struct GGLContext* c, GGLenum src, GGLenum dst);
    void (*color4xv)(struct GGLContext* c, const GGLfixed* rgba);
    void (*texEnvi)(struct GGLContext* c, GGLenum target, GGLenum pname, GGLint param);
    void (*texGeni)(struct GGLContext* c, GGLenum coord, GGLenum pname, GGLint param);
    void (*texCoord2i)(struct GGLContext* c, GGLint s, GGLint t);
    void (*recti)(struct GGLContext* c, GGLint l, GGLint t, GGLint r, GGLint b);
} GGLContext;

// 0 with *context set, or -1.
ssize_t gglInit(GGLContext** context);
ssize_t gglUninit(GGLContext* context);

#ifdef __cplusplus
}
#endif

#endif

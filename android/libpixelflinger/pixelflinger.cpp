/*
 * Draws rectangles in software into a caller's pixel buffer. gglInit hands out a table of function
 * pointers that is also the head of the private state; the calls made through it mostly just
 * record surfaces, colour, blending and texture origin, and recti reads all of that when it draws.
 * So state must be set before the recti it is meant for, and it stays in force for later ones.
 * Surfaces are copied but their pixels are not, so the buffers must live as long as they are drawn
 * to or read from. Nothing here locks.
 */
#include <pixelflinger/pixelflinger.h>

#include <new>
#include <string.h>

namespace {

struct Rgba {
    int r, g, b, a;  // 0-255
};

// The public context comes first so that a GGLContext* is the whole state.
struct Context {
    GGLContext ggl;
    GGLSurface color;
    GGLSurface texture;
    bool texturing = false;
    bool blending = false;
    GGLenum blendSrc = GGL_ONE, blendDst = GGL_ZERO;
    GGLenum envMode = GGL_MODULATE;
    GGLint originS = 0, originT = 0;
    Rgba current{255, 255, 255, 255};
};

Context* state(GGLContext* c)
{
    // Holds only for a context made by gglInit; a GGLContext built elsewhere has no state behind
    // it.
    return reinterpret_cast<Context*>(c);
}

int fixed_to_8(GGLfixed v)
{
    if (v <= 0)
        return 0;
    if (v >= 0x10000)
        return 255;
    // 16.16 fixed point to a byte, rounded to nearest: 0x8000 (one half) gives 128. The tests
    // above clamp values outside 0 to 1.
    return (int)(((int64_t)v * 255 + 0x8000) >> 16);
}

int factor(GGLenum f, int srcAlpha)
{
    switch (f) {
    case GGL_ONE: return 255;
    case GGL_SRC_ALPHA: return srcAlpha;
    case GGL_ONE_MINUS_SRC_ALPHA: return 255 - srcAlpha;
    // GGL_ZERO ends here, and so does a factor that is not listed.
    default: return 0;
    }
}

int mix(int s, int sf, int d, int df)
{
    // The factors are in 255ths. With both at 255, 200 and 100 add up to 300, hence the clamp.
    int v = (s * sf + d * df + 127) / 255;
    return v > 255 ? 255 : v;
}

Rgba load(const GGLSurface& s, uint8_t* p)
{
    if (s.format == GGL_PIXEL_FORMAT_RGB_565) {
        uint16_t v;
        memcpy(&v, p, 2);
        int r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
        // The high bits are repeated in the low ones so that full scale stays full: 31 becomes 248
        // | 7 = 255, and 16 becomes 132. The format has no alpha, so the pixel reads as opaque.
        return {(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255};
    }
    return {p[0], p[1], p[2], p[3]};
}

void store(const GGLSurface& s, uint8_t* p, Rgba c)
{
    if (s.format == GGL_PIXEL_FORMAT_RGB_565) {
        // Drops the low bits that load filled in, so a loaded pixel stores back unchanged: 132 >>
        // 3 is 16 again.
        uint16_t v = (uint16_t)(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
        memcpy(p, &v, 2);
        return;
    }
    p[0] = (uint8_t)c.r;
    p[1] = (uint8_t)c.g;
    p[2] = (uint8_t)c.b;
    p[3] = (uint8_t)c.a;
}

int bytes_per_pixel(GGLubyte format)
{
    switch (format) {
    case GGL_PIXEL_FORMAT_RGBA_8888: return 4;
    case GGL_PIXEL_FORMAT_RGB_565: return 2;
    case GGL_PIXEL_FORMAT_A_8: return 1;
    default: return 0;
    }
}

// Alpha of the bound texture at (s, t); nothing outside the texture.
int texel_alpha(const Context& c, GGLint s, GGLint t)
{
    const GGLSurface& tex = c.texture;
    // The signs are tested before the casts, since a negative coordinate would turn into a huge
    // unsigned one.
    if (!tex.data || tex.format != GGL_PIXEL_FORMAT_A_8 || s < 0 || t < 0 ||
        (GGLuint)s >= tex.width || (GGLuint)t >= tex.height)
        return 0;
    return tex.data[(size_t)t * tex.stride + s];
}

void color_buffer(GGLContext* g, const GGLSurface* s)
{
    state(g)->color = *s;
}

void active_texture(GGLContext*, GGLuint)
{
    // One texture unit is all there is.
}

void bind_texture(GGLContext* g, const GGLSurface* s)
{
    state(g)->texture = *s;
}

void set_enabled(GGLContext* g, GGLenum what, bool on)
{
    if (what == GGL_TEXTURE_2D)
        state(g)->texturing = on;
    else if (what == GGL_BLEND)
        state(g)->blending = on;
}

void enable(GGLContext* g, GGLenum what)
{
    set_enabled(g, what, true);
}

void disable(GGLContext* g, GGLenum what)
{
    set_enabled(g, what, false);
}

void blend_func(GGLContext* g, GGLenum src, GGLenum dst)
{
    state(g)->blendSrc = src;
    state(g)->blendDst = dst;
}

void color4xv(GGLContext* g, const GGLfixed* v)
{
    state(g)->current = {fixed_to_8(v[0]), fixed_to_8(v[1]), fixed_to_8(v[2]), fixed_to_8(v[3])};
}

void tex_envi(GGLContext* g, GGLenum target, GGLenum pname, GGLint param)
{
    if (target == GGL_TEXTURE_ENV && pname == GGL_TEXTURE_ENV_MODE)
        state(g)->envMode = (GGLenum)param;
}

void tex_geni(GGLContext*, GGLenum, GGLenum, GGLint)
{
    // Coordinates are always generated one-to-one from the window position.
}

void tex_coord2i(GGLContext* g, GGLint s, GGLint t)
{
    // The origin is added to the window position, not to the rectangle's corner: to show texel 0
    // at window x = 100, s must be -100.
    state(g)->originS = s;
    state(g)->originT = t;
}

void recti(GGLContext* g, GGLint l, GGLint t, GGLint r, GGLint b)
{
    Context& c = *state(g);
    int bpp = bytes_per_pixel(c.color.format);
    // An alpha-only surface can be a texture but not a target, so load and store meet just the two
    // colour formats.
    if (!c.color.data || bpp == 0 || c.color.format == GGL_PIXEL_FORMAT_A_8)
        return;
    // Clipping cannot shift the texture, because texels follow from the window position. An empty
    // or inverted rectangle runs no loop.
    if (l < 0)
        l = 0;
    if (t < 0)
        t = 0;
    if (r > (GGLint)c.color.width)
        r = (GGLint)c.color.width;
    if (b > (GGLint)c.color.height)
        b = (GGLint)c.color.height;
    // Blending that changes nothing counts as plain filling: source alpha with its complement at
    // alpha 255 gives factors 255 and 0. At alpha 254 the slow path runs.
    if (!c.texturing && (!c.blending || (factor(c.blendSrc, c.current.a) == 255 &&
                                         factor(c.blendDst, c.current.a) == 0))) {
        // The colour replaces what is there: pack it once.
        uint8_t packed[4];
        store(c.color, packed, c.current);
        for (GGLint y = t; y < b; ++y) {
            // The stride is in pixels, so it is scaled by bpp.
            uint8_t* row = c.color.data + (size_t)y * c.color.stride * bpp;
            for (GGLint x = l; x < r; ++x)
                memcpy(row + (size_t)x * bpp, packed, bpp);
        }
        return;
    }
    for (GGLint y = t; y < b; ++y) {
        uint8_t* row = c.color.data + (size_t)y * c.color.stride * bpp;
        for (GGLint x = l; x < r; ++x) {
            Rgba src = c.current;
            if (c.texturing) {
                int ta = texel_alpha(c, x + c.originS, y + c.originT);
                // The texture carries alpha alone, so the colour is kept. Modulating 128 by 128
                // gives 64. Without blending, a texel of alpha 0 still writes the colour.
                src.a = (c.envMode == GGL_REPLACE) ? ta : (src.a * ta + 127) / 255;
            }
            uint8_t* p = row + (size_t)x * bpp;
            if (c.blending) {
                Rgba dst = load(c.color, p);
                // Must follow the texture step: the factors use the alpha that the texel has
                // already changed.
                int sf = factor(c.blendSrc, src.a), df = factor(c.blendDst, src.a);
                src = {mix(src.r, sf, dst.r, df), mix(src.g, sf, dst.g, df),
                       mix(src.b, sf, dst.b, df), mix(src.a, sf, dst.a, df)};
            }
            store(c.color, p, src);
        }
    }
}

}  // namespace

ssize_t gglInit(GGLContext** context)
{
    // The parentheses zero the surfaces, so until color_buffer is called data is null and recti
    // draws nothing.
    Context* c = new (std::nothrow) Context();
    if (!c)
        return -1;
    // Filled by position, so the order must match the fields of GGLContext.
    c->ggl = {color_buffer, active_texture, bind_texture, enable, disable, blend_func,
              color4xv,     tex_envi,       tex_geni,     tex_coord2i, recti};
    *context = &c->ggl;
    return 0;
}

ssize_t gglUninit(GGLContext* context)
{
    delete state(context);
    return 0;
}

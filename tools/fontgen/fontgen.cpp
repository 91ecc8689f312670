// Generates the program's built-in bitmap font: printable ASCII in 18x35 cells, then the 7445
// GB2312 characters in GB2312 code order in 29x35 cells, one bit per pixel, run-length coded.
//
//   fontgen OUT.bin [ASCII_FONT CJK_FONT FALLBACK_FONT]
//
// ASCII comes from the ASCII font; the others from the CJK font, else the fallback font, else
// the ASCII font. The few characters none has are composed: angle brackets from their
// mathematical twins, the enumerated digits ("(1)", "1.") from ASCII text set small. The
// result is decoded again and checked before it is written.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const int kAsciiW = 18, kAsciiH = 35, kCjkW = 29, kCjkH = 35;
const int kAsciiCount = 95, kGb2312Count = 7445;
const long kPixelTotal = 95L * 18 * 35 + 7445L * 29 * 35;  // 7,616,525
const int kBaseline = 28;      // cell row of the baseline, shared by both cell kinds
const int kAsciiPixels = 30;   // DejaVu Sans Mono advances 0.6 em: 18 pixels
const int kCjkPixels = 28;
const int kThreshold = 112;    // grey level from which a rendered pixel is on

struct Face {
    FT_Face face;
    std::string path;
};

std::vector<uint32_t> code_points()
{
    std::vector<uint32_t> cps;
    for (uint32_t c = 0x20; c <= 0x7E; ++c)
        cps.push_back(c);
    iconv_t cd = iconv_open("UCS-4LE", "GB2312");
    if (cd == (iconv_t)-1)
        return {};
    for (int row = 0xA1; row <= 0xF7; ++row) {
        for (int col = 0xA1; col <= 0xFE; ++col) {
            char in[2] = {(char)row, (char)col};
            char* ip = in;
            size_t il = 2;
            uint32_t out = 0;
            char* op = (char*)&out;
            size_t ol = 4;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && ol == 0)
                cps.push_back(out);
        }
    }
    iconv_close(cd);
    return cps;
}

// Renders cp from the first face that has it into a cell; false when none has it.
bool render(const std::vector<Face>& faces, int pixels, uint32_t cp, int w, int h,
            std::vector<uint8_t>& cell)
{
    cell.assign((size_t)w * h, 0);
    for (const Face& f : faces) {
        FT_UInt gi = FT_Get_Char_Index(f.face, cp);
        if (!gi)
            continue;
        FT_Set_Pixel_Sizes(f.face, 0, pixels);
        if (FT_Load_Glyph(f.face, gi, FT_LOAD_DEFAULT) ||
            FT_Render_Glyph(f.face->glyph, FT_RENDER_MODE_NORMAL))
            continue;
        FT_GlyphSlot g = f.face->glyph;
        int advance = (int)(g->advance.x >> 6);
        int penX = (w - advance) / 2;
        if (advance > w || penX + g->bitmap_left < 0)  // too wide: centre the ink instead
            penX = (w - (int)g->bitmap.width) / 2 - g->bitmap_left;
        int x0 = penX + g->bitmap_left, y0 = kBaseline - g->bitmap_top;
        for (unsigned r = 0; r < g->bitmap.rows; ++r) {
            for (unsigned c = 0; c < g->bitmap.width; ++c) {
                int x = x0 + (int)c, y = y0 + (int)r;
                if (x < 0 || y < 0 || x >= w || y >= h)
                    continue;
                if (g->bitmap.buffer[r * g->bitmap.pitch + c] >= kThreshold)
                    cell[(size_t)y * w + x] = 1;
            }
        }
        return true;
    }
    return false;
}

// Draws ASCII text centred into a CJK cell, at the largest size up to kCjkPixels that fits.
bool render_text(const Face& f, const char* text, std::vector<uint8_t>& cell)
{
    for (int pixels = kCjkPixels; pixels >= 8; --pixels) {
        FT_Set_Pixel_Sizes(f.face, 0, pixels);
        int width = 0;
        for (const char* t = text; *t; ++t) {
            if (FT_Load_Char(f.face, (unsigned char)*t, FT_LOAD_DEFAULT))
                return false;
            width += (int)(f.face->glyph->advance.x >> 6);
        }
        if (width > kCjkW - 1)
            continue;
        cell.assign((size_t)kCjkW * kCjkH, 0);
        int pen = (kCjkW - width) / 2;
        for (const char* t = text; *t; ++t) {
            if (FT_Load_Char(f.face, (unsigned char)*t, FT_LOAD_RENDER))
                return false;
            FT_GlyphSlot g = f.face->glyph;
            for (unsigned r = 0; r < g->bitmap.rows; ++r) {
                for (unsigned c = 0; c < g->bitmap.width; ++c) {
                    int x = pen + g->bitmap_left + (int)c, y = kBaseline - g->bitmap_top + (int)r;
                    if (x >= 0 && y >= 0 && x < kCjkW && y < kCjkH &&
                        g->bitmap.buffer[r * g->bitmap.pitch + c] >= kThreshold)
                        cell[(size_t)y * kCjkW + x] = 1;
                }
            }
            pen += (int)(g->advance.x >> 6);
        }
        return true;
    }
    return false;
}

bool compose(const Face& f, uint32_t cp, std::vector<uint8_t>& cell)
{
    char text[8];
    if (cp == 0x3008 || cp == 0x3009)  // CJK angle brackets
        return render({f}, kCjkPixels, cp == 0x3008 ? 0x27E8 : 0x27E9, kCjkW, kCjkH, cell);
    if (cp >= 0x2474 && cp <= 0x2487)  // parenthesized 1-20
        snprintf(text, sizeof text, "(%u)", cp - 0x2474 + 1);
    else if (cp >= 0x2488 && cp <= 0x249B)  // 1-20 with a full stop
        snprintf(text, sizeof text, "%u.", cp - 0x2488 + 1);
    else
        return false;
    return render_text(f, text, cell);
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}

uint32_t get32(const std::vector<uint8_t>& in, size_t at)
{
    return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | ((uint32_t)in[at + 3] << 24);
}

// Appends the pixels as runs of at most 127, bit 7 giving the value.
void encode(const std::vector<uint8_t>& pixels, std::vector<uint8_t>& out)
{
    size_t i = 0;
    while (i < pixels.size()) {
        uint8_t v = pixels[i];
        size_t n = 1;
        while (n < 127 && i + n < pixels.size() && pixels[i + n] == v)
            ++n;
        out.push_back((uint8_t)((v ? 0x80 : 0) | n));
        i += n;
    }
    out.push_back(0);
}

bool check(const std::vector<uint8_t>& blob, const std::vector<uint8_t>& pixels)
{
    const uint32_t n = kAsciiCount + kGb2312Count;
    if (blob.size() < 20 + 4 * n || get32(blob, 0) != n || get32(blob, 4) != kAsciiW ||
        get32(blob, 8) != kAsciiH || get32(blob, 12) != kCjkW || get32(blob, 16) != kCjkH)
        return false;
    if (get32(blob, 20) != 0x20 || get32(blob, 20 + 4 * 94) != 0x7E ||
        get32(blob, 20 + 4 * 95) != 0x3000 || get32(blob, 20 + 4 * (n - 1)) != 0x9F44)
        return false;
    long p = 0;
    size_t at = 20 + 4 * n;
    for (; at < blob.size() && blob[at]; ++at) {
        int len = blob[at] & 0x7F;
        uint8_t v = (blob[at] & 0x80) ? 1 : 0;
        for (int k = 0; k < len; ++k, ++p)
            if (p >= kPixelTotal || pixels[p] != v)
                return false;
    }
    return p == kPixelTotal && at == blob.size() - 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths = {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                                      "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                                      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
    if (argc == 5)
        paths.assign(argv + 2, argv + 5);
    else if (argc != 2) {
        fprintf(stderr, "usage: fontgen OUT.bin [ASCII_FONT CJK_FONT FALLBACK_FONT]\n");
        return 2;
    }

    FT_Library lib;
    if (FT_Init_FreeType(&lib))
        return 1;
    std::vector<Face> faces;
    for (const std::string& p : paths) {
        Face f{nullptr, p};
        if (FT_New_Face(lib, p.c_str(), 0, &f.face)) {
            fprintf(stderr, "fontgen: cannot open %s\n", p.c_str());
            return 1;
        }
        faces.push_back(f);
    }
    std::vector<Face> asciiFaces(faces.begin(), faces.begin() + 1);
    std::vector<Face> cjkFaces = {faces[1], faces[2], faces[0]};

    std::vector<uint32_t> cps = code_points();
    if (cps.size() != (size_t)(kAsciiCount + kGb2312Count)) {
        fprintf(stderr, "fontgen: GB2312 table has %zu characters\n", cps.size() - kAsciiCount);
        return 1;
    }
    std::vector<uint8_t> pixels, cell;
    pixels.reserve(kPixelTotal);
    int missing = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
        bool ascii = i < (size_t)kAsciiCount;
        bool ok = ascii ? render(asciiFaces, kAsciiPixels, cps[i], kAsciiW, kAsciiH, cell)
                        : render(cjkFaces, kCjkPixels, cps[i], kCjkW, kCjkH, cell);
        if (!ok && !ascii)
            ok = compose(faces[2], cps[i], cell);
        if (!ok) {
            fprintf(stderr, "fontgen: no font has U+%04X; left blank\n", cps[i]);
            ++missing;
        }
        pixels.insert(pixels.end(), cell.begin(), cell.end());
    }

    std::vector<uint8_t> blob;
    put32(blob, (uint32_t)cps.size());
    put32(blob, kAsciiW);
    put32(blob, kAsciiH);
    put32(blob, kCjkW);
    put32(blob, kCjkH);
    for (uint32_t cp : cps)
        put32(blob, cp);
    encode(pixels, blob);
    if (!check(blob, pixels)) {
        fprintf(stderr, "fontgen: the encoded font does not decode back\n");
        return 1;
    }
    FILE* out = fopen(argv[1], "wb");
    if (!out || fwrite(blob.data(), 1, blob.size(), out) != blob.size() || fclose(out)) {
        fprintf(stderr, "fontgen: cannot write %s\n", argv[1]);
        return 1;
    }
    fprintf(stderr, "fontgen: %zu glyphs, %zu bytes, %d blank\n", cps.size(), blob.size(), missing);
    for (Face& f : faces)
        FT_Done_Face(f.face);
    FT_Done_FreeType(lib);
    return 0;
}

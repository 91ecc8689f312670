#ifndef VELLUM_TESTS_RASTER_RASTERTESTUTIL_H
#define VELLUM_TESTS_RASTER_RASTERTESTUTIL_H

#include "raster/PdfRasterDevice.h"
#include "core/PdfErrors.h"
#include "graphics/PdfColorSpace.h"
#include "raster/PdfRasterPaint.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <vector>

const CPdfMatrix kIdentityMatrix = {1, 0, 0, 1, 0, 0};

// A Pattern space of the test: a 2x2-pixel checkerboard of two colours, or nothing selected.
class CTestPattern : public CPdfColorSpace {
public:
    CTestPattern(bool bSelected) : m_bSelected(bSelected) {}
    uint32_t GetARGB() override { return 0xFF00FF00u; }
    int GetComponentCount() override { return 0; }
    int SetComponent(int, float) override { return PDF_ERR_INVALID; }
    int SetComponentByte(int, int) override { return PDF_ERR_INVALID; }
    void SetInitialColor() override {}
    int IsPattern() override { return 1; }
    uint32_t GetColor(int x, int y) override
    {
        if (!m_bSelected)
            return 0;
        return ((x / 2 + y / 2) % 2) ? 0xFFFF0000u : 0x800000FFu;
    }
    CPdfColorSpace* Clone() override { return new CTestPattern(m_bSelected); }

private:
    bool m_bSelected;
};

// A bitmap of its own, filled with one value, and a device begun over it.
struct SCanvas {
    std::vector<uint32_t> pixels;
    CPdfBitmap bitmap;
    CPdfRasterDevice device;

    SCanvas(int width, int height, uint32_t fill = 0, const CPdfMatrix& m = kIdentityMatrix)
        : pixels(static_cast<size_t>(width) * static_cast<size_t>(height), fill),
          bitmap{pixels.data(), width, height},
          device(&bitmap, nullptr)
    {
        EXPECT_EQ(device.Begin(m), 0);
    }

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(bitmap.width) + x]; }
    // The current path filled in an opaque colour with the rule, through the solid painter.
    int Fill(int nRule, uint32_t nColor = 0)
    {
        CPdfSolidCursor cursor = {&device, pixels.data(), nColor};
        return device.FillSolidPath(cursor, nRule);
    }
    void Polygon(const std::vector<CPdfPoint>& points)
    {
        ASSERT_FALSE(points.empty());
        ASSERT_EQ(device.MoveTo(points[0].x, points[0].y), 0);
        for (size_t i = 1; i < points.size(); ++i)
            ASSERT_EQ(device.LineTo(points[i].x, points[i].y), 0);
        ASSERT_EQ(device.ClosePath(), 0);
    }
};

// A circle clip from four Beziers around (cx, cy).
inline void ClipToCircle(CPdfRasterDevice& device, float cx, float cy, float r)
{
    const float k = 0.5523f * r;
    ASSERT_EQ(device.MoveTo(cx + r, cy), PDF_OK);
    ASSERT_EQ(device.CurveTo(cx + r, cy + k, cx + k, cy + r, cx, cy + r), PDF_OK);
    ASSERT_EQ(device.CurveTo(cx - k, cy + r, cx - r, cy + k, cx - r, cy), PDF_OK);
    ASSERT_EQ(device.CurveTo(cx - r, cy - k, cx - k, cy - r, cx, cy - r), PDF_OK);
    ASSERT_EQ(device.CurveTo(cx + k, cy - r, cx + r, cy - k, cx + r, cy), PDF_OK);
    ASSERT_EQ(device.Clip(1), PDF_OK);
    device.NewPath();
}

// The clip byte of bitmap pixel i: 255 without a mask, 0 outside the clip box (masks hold only
// the box).
inline int ClipByteAt(const CPdfGraphicsState* s, size_t i)
{
    const unsigned char* pMask = s->GetClipMask();
    if (!pMask)
        return 255;
    size_t c0, r0, c1, r1;
    const size_t width = static_cast<size_t>(s->m_pDevice->m_pBitmap->width);
    if (!s->GetMaskBox(&c0, &r0, &c1, &r1) || i % width < c0 || i % width >= c1 || i / width < r0 || i / width >= r1)
        return 0;
    return pMask[i];
}

// A cursor that records the coverage handed to each pixel it paints.
struct SCoverageCursor {
    std::vector<int> coverage;  // per pixel, -1 where nothing was painted
    size_t position = 0;
    int width = 0;

    SCoverageCursor(int w, int h) : coverage(static_cast<size_t>(w) * static_cast<size_t>(h), -1), width(w) {}
    void PaintPixel(int n) { coverage.at(position++) = n; }
    void PaintFull() { PaintPixel(2048); }
    void PaintFullRun(size_t n)
    {
        for (; n; --n)
            PaintFull();
    }
    void Skip(size_t n) { position += n; }
    int At(int x, int y) const { return coverage[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

#endif

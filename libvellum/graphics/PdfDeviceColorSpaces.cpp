#include "graphics/PdfDeviceColorSpaces.h"

#include "core/PdfErrors.h"

#include <lcms2.h>

#include <new>

namespace {

unsigned char ClampByte(int nValue)
{
    return static_cast<unsigned char>(nValue < 0 ? 0 : nValue > 255 ? 255 : nValue);
}

// The grid with each entry's channels in 16-bit lanes (red in bits 32-47, green 16-31, blue
// 0-15), so that one multiplication weighs all three.
static_assert(kPdfCMYKGridStep == 32, "nodes and remainders are taken by shifting 5 bits");
const uint64_t kLanes = 0x0000000100010001ull;

struct SSpreadGrid {
    SSpreadGrid()
    {
        for (int i = 0; i < 6561; ++i) {
            uint32_t rgb = kPdfCMYKGrid[i];
            entries[i] = static_cast<uint64_t>(rgb >> 16) << 32 | static_cast<uint64_t>(rgb >> 8 & 0xFF) << 16 | (rgb & 0xFF);
        }
    }
    uint64_t entries[6561];
};
const SSpreadGrid kSpreadGrid;

// Per lane b + (a - b) w / 32, truncated toward zero (a negative step is floored, then 31/32
// added), for w in 0..32.
uint64_t Blend(uint64_t a, uint64_t b, unsigned w)
{
    uint64_t below = (((b + 0x8000 * kLanes) - a - kLanes) >> 15) & kLanes;
    return ((a * w + b * (32 - w) + below * 31) >> 5) & (0xFF * kLanes);
}

// The black interpolation between grid entry i and the next black node.
uint64_t BlackRow(int i, unsigned rk)
{
    uint64_t a = kSpreadGrid.entries[i];
    return rk ? Blend(a, kSpreadGrid.entries[i + 1], 32 - rk) : a;
}

unsigned Lane(uint64_t v, int nLane)
{
    return static_cast<unsigned>(v >> (16 * nLane) & 0xFF);
}

// v1 + (v0 - v1) (32 - r) / 32 for one channel.
unsigned Mix(unsigned v0, unsigned v1, unsigned r)
{
    int d = static_cast<int>(v0) - static_cast<int>(v1);
    return static_cast<unsigned>(static_cast<int>(v1) + d * static_cast<int>(32 - r) / 32);
}

}  // namespace

int CPdfDeviceGray::SetComponent(int nIndex, float fValue)
{
    return SetComponentByte(nIndex, PdfUnitToByte(fValue));
}

int CPdfDeviceGray::SetComponentByte(int nIndex, int nValue)
{
    if (nIndex != 0)
        return PDF_ERR_WRONG_TYPE;
    uint32_t v = ClampByte(nValue);
    m_nARGB = 0xFF000000u | v | v << 8 | v << 16;
    return PDF_OK;
}

CPdfColorSpace* CPdfDeviceGray::Clone()
{
    return CopyOf(this);
}

uint32_t CPdfDeviceRGB::GetARGB()
{
    if (m_nARGB == 0)
        m_nARGB = 0xFF000000u | static_cast<uint32_t>(m_rgb[0]) << 16 | static_cast<uint32_t>(m_rgb[1]) << 8 |
                  m_rgb[2];
    return m_nARGB;
}

int CPdfDeviceRGB::SetComponent(int nIndex, float fValue)
{
    return SetComponentByte(nIndex, PdfUnitToByte(fValue));
}

int CPdfDeviceRGB::SetComponentByte(int nIndex, int nValue)
{
    if (nIndex < 0 || nIndex > 2)
        return PDF_ERR_WRONG_TYPE;
    m_rgb[nIndex] = ClampByte(nValue);
    m_nARGB = 0;
    return PDF_OK;
}

void CPdfDeviceRGB::SetInitialColor()
{
    m_rgb[0] = m_rgb[1] = m_rgb[2] = 0;
    m_nARGB = 0xFF000000u;
}

CPdfColorSpace* CPdfDeviceRGB::Clone()
{
    return CopyOf(this);
}

uint32_t CPdfDeviceCMYK::Convert(const unsigned char cmyk[4])
{
    // Node q = v / 32 and remainder r = v mod 32 per ink; black is the fastest axis.
    unsigned c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    unsigned rc = c & 31, rm = m & 31, ry = y & 31, rk = k & 31;
    const int n = kPdfCMYKGridNodes;
    int nNear = static_cast<int>((((c >> 5) * n + (m >> 5)) * n + (y >> 5)) * n + (k >> 5));
    uint64_t v0 = BlackRow(nNear, rk);
    if ((rc | rm | ry) == 0)
        return 0xFF000000u | Lane(v0, 2) << 16 | Lane(v0, 1) << 8 | Lane(v0, 0);
    int nFar = nNear + (rc != 0) * n * n * n + (rm != 0) * n * n + (ry != 0) * n;
    uint64_t v1 = BlackRow(nFar, rk);
    // Each channel is driven by one ink: red by cyan, green by magenta, blue by yellow.
    return 0xFF000000u | Mix(Lane(v0, 2), Lane(v1, 2), rc) << 16 | Mix(Lane(v0, 1), Lane(v1, 1), rm) << 8 |
           Mix(Lane(v0, 0), Lane(v1, 0), ry);
}

uint32_t CPdfDeviceCMYK::GetARGB()
{
    if (m_bStale) {
        m_nARGB = Convert(m_cmyk);
        m_bStale = false;
    }
    return m_nARGB;
}

int CPdfDeviceCMYK::SetComponent(int nIndex, float fValue)
{
    return SetComponentByte(nIndex, PdfUnitToByte(fValue));
}

int CPdfDeviceCMYK::SetComponentByte(int nIndex, int nValue)
{
    if (nIndex < 0 || nIndex > 3)
        return PDF_ERR_WRONG_TYPE;
    unsigned char v = ClampByte(nValue);
    if (m_cmyk[nIndex] != v) {
        m_cmyk[nIndex] = v;
        m_bStale = true;
    }
    return PDF_OK;
}

void CPdfDeviceCMYK::SetInitialColor()
{
    m_cmyk[0] = m_cmyk[1] = m_cmyk[2] = 0;
    m_cmyk[3] = 255;
    m_bStale = true;
}

CPdfColorSpace* CPdfDeviceCMYK::Clone()
{
    return CopyOf(this);
}

uint32_t CPdfDeviceCMYK_Calibrated::GetARGB()
{
    if (m_bStale) {
        unsigned char rgb[3] = {0, 0, 0};
        cmsDoTransform(static_cast<cmsHTRANSFORM>(m_pTransform), m_cmyk, rgb, 1);
        m_nARGB = 0xFF000000u | static_cast<uint32_t>(rgb[0]) << 16 | static_cast<uint32_t>(rgb[1]) << 8 | rgb[2];
        m_bStale = false;
    }
    return m_nARGB;
}

CPdfColorSpace* CPdfDeviceCMYK_Calibrated::Clone()
{
    // The clone borrows the same transform.
    return CopyOf(this);
}

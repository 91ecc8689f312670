#include "graphics/PdfDeviceColorSpaces.h"

#include "core/PdfErrors.h"

#include <lcms2.h>

#include <new>
#include <string.h>

namespace {

unsigned char ClampByte(int nValue)
{
    return static_cast<unsigned char>(nValue < 0 ? 0 : nValue > 255 ? 255 : nValue);
}

// The grid with each entry's channels in 16-bit lanes (blue, green, red, 0), so that one vector
// of eight lanes holds two entries and the interpolation weighs them lane by lane.
static_assert(kPdfCMYKGridStep == 32, "nodes and remainders are taken by shifting 5 bits");
typedef int16_t Lanes __attribute__((vector_size(16)));

struct SSpreadGrid {
    SSpreadGrid()
    {
        for (int i = 0; i < 6561; ++i) {
            uint32_t rgb = kPdfCMYKGrid[i];
            entries[i][0] = static_cast<int16_t>(rgb & 0xFF);
            entries[i][1] = static_cast<int16_t>(rgb >> 8 & 0xFF);
            entries[i][2] = static_cast<int16_t>(rgb >> 16 & 0xFF);
            entries[i][3] = 0;
        }
    }
    int16_t entries[6561][4];
};
const SSpreadGrid kSpreadGrid;

// Entry i and the next one (the next black node).
Lanes LoadPair(int i)
{
    Lanes v;
    memcpy(&v, kSpreadGrid.entries[i], sizeof v);
    return v;
}

// Per lane b + (a - b) w / 32, truncated toward zero (a negative step is floored, then 31/32
// added), for w in 0..32. Every term stays below 8192.
Lanes Blend(Lanes a, Lanes b, Lanes w)
{
    return (a * w + b * (32 - w) + ((a < b) & 31)) >> 5;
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
    // The far corner steps only along the inks with a remainder. Black nodes are at most 7, so
    // the next black node always exists; a black remainder of 0 weighs it 0.
    int nFar = nNear + (rc != 0) * n * n * n + (rm != 0) * n * n + (ry != 0) * n;
    Lanes nearPair = LoadPair(nNear), farPair = LoadPair(nFar);
    // The black interpolation of both corners at once: near in lanes 0-3, far in 4-7.
    Lanes corners = __builtin_shufflevector(nearPair, farPair, 0, 1, 2, 3, 8, 9, 10, 11);
    Lanes nextBlack = __builtin_shufflevector(nearPair, farPair, 4, 5, 6, 7, 12, 13, 14, 15);
    Lanes v = Blend(corners, nextBlack, Lanes{} + static_cast<int16_t>(32 - rk));
    // Each channel is driven by one ink: red by cyan, green by magenta, blue by yellow.
    Lanes far = __builtin_shufflevector(v, v, 4, 5, 6, 7, 4, 5, 6, 7);
    Lanes w = {static_cast<int16_t>(32 - ry), static_cast<int16_t>(32 - rm), static_cast<int16_t>(32 - rc), 32,
               32, 32, 32, 32};
    Lanes out = Blend(v, far, w);
    return 0xFF000000u | static_cast<uint32_t>(out[2]) << 16 | static_cast<uint32_t>(out[1]) << 8 |
           static_cast<uint32_t>(out[0]);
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

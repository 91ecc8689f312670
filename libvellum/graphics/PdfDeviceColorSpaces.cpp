#include "graphics/PdfDeviceColorSpaces.h"

#include "core/PdfErrors.h"

#include <lcms2.h>

#include <new>

namespace {

unsigned char ClampByte(int nValue)
{
    return static_cast<unsigned char>(nValue < 0 ? 0 : nValue > 255 ? 255 : nValue);
}

// Black interpolation between the grid entry at nIndex and the next black node, per channel.
void InterpolateBlack(int nIndex, int nRemainder, int rgb[3])
{
    uint32_t a = kPdfCMYKGrid[nIndex];
    uint32_t b = nRemainder ? kPdfCMYKGrid[nIndex + 1] : a;
    for (int c = 0; c < 3; ++c) {
        int nShift = 16 - 8 * c;
        int nA = static_cast<int>(a >> nShift & 0xFF), nB = static_cast<int>(b >> nShift & 0xFF);
        rgb[c] = nB + (nA - nB) * (kPdfCMYKGridStep - nRemainder) / kPdfCMYKGridStep;
    }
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
    int q[4], r[4];
    for (int i = 0; i < 4; ++i) {
        q[i] = cmyk[i] / kPdfCMYKGridStep;
        r[i] = cmyk[i] % kPdfCMYKGridStep;
    }
    const int n = kPdfCMYKGridNodes;
    int nNear = ((q[0] * n + q[1]) * n + q[2]) * n + q[3];
    int nFar = ((((q[0] + (r[0] != 0)) * n + q[1] + (r[1] != 0)) * n) + q[2] + (r[2] != 0)) * n + q[3];
    int v0[3];
    InterpolateBlack(nNear, r[3], v0);
    if (nFar != nNear) {
        int v1[3];
        InterpolateBlack(nFar, r[3], v1);
        // Each channel is driven by one ink: red by cyan, green by magenta, blue by yellow.
        for (int c = 0; c < 3; ++c)
            v0[c] = v1[c] + (v0[c] - v1[c]) * (kPdfCMYKGridStep - r[c]) / kPdfCMYKGridStep;
    }
    return 0xFF000000u | static_cast<uint32_t>(v0[0]) << 16 | static_cast<uint32_t>(v0[1]) << 8 |
           static_cast<uint32_t>(v0[2]);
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

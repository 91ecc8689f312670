#ifndef VELLUM_GRAPHICS_PDFDEVICECOLORSPACES_H
#define VELLUM_GRAPHICS_PDFDEVICECOLORSPACES_H

#include "graphics/PdfColorSpace.h"

// The three device families. Components are bytes; real components are clamped to 0..1 and
// taken as truncate(255 x + 0.5), integer samples are clamped to 0..255.

class CPdfDeviceGray : public CPdfColorSpace {
public:
    uint32_t GetARGB() override { return m_nARGB; }
    int GetComponentCount() override { return 1; }
    int SetComponent(int nIndex, float fValue) override;
    int SetComponentByte(int nIndex, int nValue) override;
    void SetInitialColor() override { m_nARGB = 0xFF000000u; }
    CPdfColorSpace* Clone() override;

private:
    uint32_t m_nARGB = 0xFF000000u;
};

class CPdfDeviceRGB : public CPdfColorSpace {
public:
    uint32_t GetARGB() override;
    int GetComponentCount() override { return 3; }
    int SetComponent(int nIndex, float fValue) override;
    int SetComponentByte(int nIndex, int nValue) override;
    void SetInitialColor() override;
    CPdfColorSpace* Clone() override;

private:
    // 0 is stale: a computed value always has alpha 255.
    uint32_t m_nARGB = 0xFF000000u;
    unsigned char m_rgb[3] = {0, 0, 0};
};

// CMYK through the constant grid of sampled colours, in integer arithmetic only.
class CPdfDeviceCMYK : public CPdfColorSpace {
public:
    uint32_t GetARGB() override;
    int GetComponentCount() override { return 4; }
    int SetComponent(int nIndex, float fValue) override;
    int SetComponentByte(int nIndex, int nValue) override;
    void SetInitialColor() override;
    CPdfColorSpace* Clone() override;

    // The grid conversion of one colour (bytes 0 = no ink, 255 = full ink) to 0xFFRRGGBB.
    static uint32_t Convert(const unsigned char cmyk[4]);

protected:
    unsigned char m_cmyk[4] = {0, 0, 0, 255};
    bool m_bStale = true;
    uint32_t m_nARGB = 0;
};

// CMYK through the document's Little CMS transform, which the document owns and frees; the
// space and its clones only borrow it.
class CPdfDeviceCMYK_Calibrated : public CPdfDeviceCMYK {
public:
    explicit CPdfDeviceCMYK_Calibrated(void* pTransform) : m_pTransform(pTransform) {}
    uint32_t GetARGB() override;
    CPdfColorSpace* Clone() override;

private:
    void* m_pTransform;
};

// The grid: 9 x 9 x 9 x 9 packed 0x00RRGGBB values; node n of an axis stands for the
// component value 32 n, black varies fastest.
extern const uint32_t kPdfCMYKGrid[6561];
const int kPdfCMYKGridStep = 32;
const int kPdfCMYKGridNodes = 9;

#endif

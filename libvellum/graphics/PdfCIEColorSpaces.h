#ifndef VELLUM_GRAPHICS_PDFCIECOLORSPACES_H
#define VELLUM_GRAPHICS_PDFCIECOLORSPACES_H

#include "graphics/PdfColorSpace.h"

// The CIE-based families, converted in the engine's own arithmetic: a gamma or Lab decoding,
// a white-point and black-point normalisation, a fixed XYZ-to-RGB matrix and, for CalRGB and
// Lab, the sRGB transfer curve. A white point equal to the black point on an axis is refused
// at load, and a channel that is not a finite number becomes 0.

class CPdfCalGrayColorSpace : public CPdfColorSpace {
public:
    static int Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                    CPdfArray* pArray, CPdfColorSpace** ppSpace);

    uint32_t GetARGB() override { return m_nARGB; }
    int GetComponentCount() override { return 1; }
    int SetComponent(int nIndex, float fValue) override;
    int SetComponentByte(int nIndex, int nValue) override;
    int GetComponentRange(int, int, int*, int*) override;
    void SetInitialColor() override { SetComponent(0, 0.0f); }
    CPdfColorSpace* Clone() override;

private:
    float m_fGray = -1.0f;
    uint32_t m_nARGB = 0xFF000000u;
    float m_fGamma = 1.0f;
    float m_black[3] = {0, 0, 0};
    float m_white[3] = {1, 1, 1};
};

class CPdfCalRGBColorSpace : public CPdfColorSpace {
public:
    static int Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                    CPdfArray* pArray, CPdfColorSpace** ppSpace);

    uint32_t GetARGB() override;
    int GetComponentCount() override { return 3; }
    int SetComponent(int nIndex, float fValue) override;
    int SetComponentByte(int nIndex, int nValue) override;
    int GetComponentRange(int, int, int*, int*) override;
    void SetInitialColor() override;
    CPdfColorSpace* Clone() override;

private:
    bool m_bStale = true;
    uint32_t m_nARGB = 0xFF000000u;
    float m_abc[3] = {0, 0, 0};
    // Xa Ya Za Xb Yb Zb Xc Yc Zc, as in the PDF array.
    float m_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float m_gamma[3] = {1, 1, 1};
    float m_white[3] = {1, 1, 1};
    float m_black[3] = {0, 0, 0};
};

class CPdfLabColorSpace : public CPdfColorSpace {
public:
    static int Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                    CPdfArray* pArray, CPdfColorSpace** ppSpace);

    uint32_t GetARGB() override;
    int GetComponentCount() override { return 3; }
    // L* in 0..100, a* and b* in their ranges.
    int SetComponent(int nIndex, float fValue) override;
    // Samples are Lab units, not divided by 255.
    int SetComponentByte(int nIndex, int nValue) override;
    int HasComponentRange(int nIndex) override { return nIndex >= 0 && nIndex < 3; }
    int GetComponentRange(int nIndex, int nBits, int* pMin, int* pMax) override;
    void SetInitialColor() override;
    CPdfColorSpace* Clone() override;

private:
    uint32_t m_nARGB = 0xFF000000u;
    float m_white[3] = {1, 1, 1};
    float m_lab[3] = {0, 0, 0};
    // a-min, a-max, b-min, b-max.
    float m_range[4] = {-100, 100, -100, 100};
    bool m_bValid = false;
};

#endif

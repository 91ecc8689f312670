#ifndef VELLUM_GRAPHICS_PDFTINTCOLORSPACES_H
#define VELLUM_GRAPHICS_PDFTINTCOLORSPACES_H

#include "core/PdfRefHandler.h"
#include "core/PdfVector.h"
#include "graphics/PdfColorSpace.h"

class CPdfFunction;

// The alternate space and tint transform of a Separation or DeviceN space, shared by the space
// and its clones through the reference count.
class CPdfTintTransform : public CPdfRefHandler {
public:
    // Elements 2 (the alternate space) and 3 (the function) of the family array.
    static int Load(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfArray* pArray,
                    CPdfTintTransform** ppTransform);

    CPdfFunction* GetFunction() const { return m_pFunction; }
    // Evaluates the function on the inputs already set and gives the alternate's colour
    // (unchanged on failure); outputs the function lacks count as 0.
    int Convert(uint32_t* pARGB);

private:
    CPdfTintTransform() = default;
    ~CPdfTintTransform() override;

    CPdfColorSpace* m_pAlternate = nullptr;
    CPdfFunction* m_pFunction = nullptr;
};

// One colorant through a tint transform; the colorant /None paints nothing (ARGB 0).
class CPdfSeparationColorSpace : public CPdfColorSpace {
public:
    static int Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                    CPdfArray* pArray, CPdfColorSpace** ppSpace);
    ~CPdfSeparationColorSpace() override;

    uint32_t GetARGB() override { return m_nARGB; }
    int GetComponentCount() override { return 1; }
    int SetComponent(int nIndex, float fValue) override;
    int SetComponentByte(int nIndex, int nValue) override;
    int GetComponentRange(int, int, int*, int*) override;
    void SetInitialColor() override;
    CPdfColorSpace* Clone() override;

private:
    uint32_t m_nARGB = 0xFF000000u;
    // Null for /None.
    CPdfTintTransform* m_pTransform = nullptr;
};

// N colorants through one tint transform; the colour changes once all N have been given.
class CPdfDeviceNColorSpace : public CPdfColorSpace {
public:
    static int Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                    CPdfArray* pArray, CPdfColorSpace** ppSpace);
    ~CPdfDeviceNColorSpace() override;

    uint32_t GetARGB() override { return m_nARGB; }
    int GetComponentCount() override { return m_nComponents; }
    int SetComponent(int nIndex, float fValue) override;
    int SetComponentByte(int nIndex, int nValue) override;
    int GetComponentRange(int, int, int*, int*) override;
    void SetInitialColor() override;
    CPdfColorSpace* Clone() override;

private:
    // Makes the flags of received components, all clear.
    int Init(int nComponents, CPdfTintTransform* pTransform);

    uint32_t m_nARGB = 0xFF000000u;
    CPdfTintTransform* m_pTransform = nullptr;
    int m_nComponents = 0;
    // One flag per component given since the last conversion, and their number.
    CPdfVector<unsigned char, 8> m_received;
    int m_nReceived = 0;
};

#endif

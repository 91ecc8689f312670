#ifndef VELLUM_GRAPHICS_PDFICCBASEDCOLORSPACE_H
#define VELLUM_GRAPHICS_PDFICCBASEDCOLORSPACE_H

#include "graphics/PdfColorSpace.h"

// An ICC-based space takes its colours from another space: its /Alternate, or the device space
// of its component count /N. The profile itself is not applied, so its data are never read.
class CPdfICCBasedColorSpace : public CPdfColorSpace {
public:
    explicit CPdfICCBasedColorSpace(CPdfColorSpace* pInner) : m_pInner(pInner) {}
    ~CPdfICCBasedColorSpace() override { delete m_pInner; }

    static int Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                    CPdfArray* pArray, CPdfColorSpace** ppSpace);

    uint32_t GetARGB() override { return m_pInner->GetARGB(); }
    int GetComponentCount() override { return m_pInner->GetComponentCount(); }
    int SetComponent(int nIndex, float fValue) override { return m_pInner->SetComponent(nIndex, fValue); }
    int SetComponentByte(int nIndex, int nValue) override { return m_pInner->SetComponentByte(nIndex, nValue); }
    int HasComponentRange(int nIndex) override { return m_pInner->HasComponentRange(nIndex); }
    int GetComponentRange(int nIndex, int nBits, int* pMin, int* pMax) override
    {
        return m_pInner->GetComponentRange(nIndex, nBits, pMin, pMax);
    }
    void SetInitialColor() override;
    CPdfColorSpace* Clone() override;

private:
    CPdfColorSpace* m_pInner;
};

#endif

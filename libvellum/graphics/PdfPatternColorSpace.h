#ifndef VELLUM_GRAPHICS_PDFPATTERNCOLORSPACE_H
#define VELLUM_GRAPHICS_PDFPATTERNCOLORSPACE_H

#include "core/PdfGeometry.h"
#include "graphics/PdfColorSpace.h"

class CPdfPattern;

// The Pattern colour space: its current colour is a pattern chosen by name (scn, SCN), painted
// per device pixel; uncoloured patterns take their colour from the underlying space.
class CPdfPatternColorSpace : public CPdfColorSpace {
public:
    // pUnderlying is taken over (null for none).
    CPdfPatternColorSpace(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                          CPdfColorSpace* pUnderlying);
    ~CPdfPatternColorSpace() override;

    // [/Pattern] or [/Pattern base]; -996 for more elements.
    static int Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                    CPdfArray* pArray, CPdfColorSpace** ppSpace);

    uint32_t GetARGB() override;
    int GetComponentCount() override;
    int SetComponent(int nIndex, float fValue) override;
    int SetComponentByte(int nIndex, int nValue) override;
    // The /Pattern resource of that name, loaded (its tile rendered); the previous pattern
    // stays after a failure.
    int SetPattern(const char* name) override;
    int HasComponentRange(int) override { return 0; }
    int GetComponentRange(int, int, int*, int*) override;
    void SetInitialColor() override;
    int IsPattern() override { return 1; }
    uint32_t GetColor(int x, int y) override;
    CPdfColorSpace* Clone() override;

    // Selects a pattern already loaded (retained); null selects none.
    void SelectPattern(CPdfPattern* pPattern);
    CPdfPattern* GetPattern() const { return m_pPattern; }

private:
    CPdfPatternColorSpace(const CPdfPatternColorSpace& other, CPdfColorSpace* pUnderlying);

    CPdfDocument* m_pDocument;
    CPdfDictionary* m_pResources;
    CPdfMatrix m_baseMatrix;
    CPdfPattern* m_pPattern = nullptr;
    CPdfColorSpace* m_pUnderlying;
};

#endif

#ifndef VELLUM_GRAPHICS_PDFSHADINGPATTERN_H
#define VELLUM_GRAPHICS_PDFSHADINGPATTERN_H

#include "graphics/PdfPattern.h"

class CPdfShading;

// A shading painted as a pattern: each device pixel is mapped back into the shading's space and
// asked for its colour, the background where the shading gives none.
class CPdfShadingPattern : public CPdfPattern {
public:
    int Load(CPdfDocument* pDocument, const CPdfMatrix& baseMatrix, CPdfDictionary* pDict) override;
    uint32_t GetColor(CPdfColorSpace* pSpace, int x, int y) override;
    // A mesh answers no colours, and a mesh type that is not built gave no shading at all.
    bool PaintsColors() const override;

private:
    ~CPdfShadingPattern() override;

    CPdfShading* m_pShading = nullptr;
    // Device pixel to shading space: u = i0 x + i2 y + i4, v = i1 x + i3 y + i5.
    double m_inverse[6] = {1, 0, 0, 1, 0, 0};
};

#endif

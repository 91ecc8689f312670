#ifndef VELLUM_FONTS_PDFTYPE3GLYPHEXECUTOR_H
#define VELLUM_FONTS_PDFTYPE3GLYPHEXECUTOR_H

#include "graphics/PdfOperatorExecutor.h"

// Runs one Type 3 glyph procedure. After d1 the glyph is a shape only: its colour operators
// are ignored, so it paints in the colour current where the text is shown; after d0 it is
// drawn like any content.
class CPdfType3GlyphExecutor : public CPdfOperatorExecutor {
public:
    enum { kBeforeWidth = 0, kShapeOnly = 1, kColoured = 2 };

    CPdfType3GlyphExecutor(CPdfDocument* pDocument, CPdfRasterDevice* pDevice)
        : CPdfOperatorExecutor(pDocument, pDevice)
    {
    }

    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override;
    int GetGlyphMode() const { return m_nGlyphMode; }

private:
    int m_nGlyphMode = kBeforeWidth;
};

#endif

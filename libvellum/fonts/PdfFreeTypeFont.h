#ifndef VELLUM_FONTS_PDFFREETYPEFONT_H
#define VELLUM_FONTS_PDFFREETYPEFONT_H

#include "core/PdfGeometry.h"
#include "core/PdfMap.h"
#include "core/PdfStream.h"
#include "core/PdfString.h"
#include "fonts/PdfFont.h"
#include "fonts/PdfGlyphCoverageCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <stddef.h>
#include <stdint.h>

class CPdfDocument;
class CPdfObject;

// Room for nNeeded bytes in a buffer that grows geometrically; -1000 when it cannot.
int PdfReserveBytes(unsigned char** ppData, int64_t* pCapacity, int64_t nNeeded);
// Appends to a buffer that grows geometrically; -1000 when it cannot.
int PdfAppendBytes(unsigned char** ppData, int64_t* pUsed, int64_t* pCapacity, const unsigned char* pBytes,
                   size_t nLength);

// The decoded bytes of an embedded font program. The declared lengths cap what is kept; the
// buffer grows with the data, so a false length allocates nothing up front.
class CPdfFreeTypeStream : public CPdfStream {
public:
    enum Kind { kType1 = 0, kTrueType = 1, kUnknownLength = 2 };
    // Hostile-input bound on a program of unknown length.
    static constexpr uint64_t kMaxProgram = 1u << 28;

    CPdfFreeTypeStream(CPdfDocument* pDocument, int nKind);
    ~CPdfFreeTypeStream() override;

    void OnStreamBegin(CPdfParser* pParser) override;
    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;
    // A non-negative integer of the stream dictionary: -998 absent, -996 a name or string,
    // -999 anything else that is no such integer.
    int GetLength(const char* key, int* pValue);

    const unsigned char* GetData() const { return m_pData; }
    int64_t GetUsed() const { return m_nUsed; }
    int GetKind() const { return m_nKind; }

private:
    int m_nKind;
    unsigned char* m_pData = nullptr;
    int64_t m_nCapacity = 0;
    int64_t m_nUsed = 0;
    uint64_t m_nLimit = kMaxProgram;
    CPdfDocument* m_pDocument;
};

// A font whose glyphs come from FreeType faces: its embedded program, else system faces that
// the resource manager supplies, added while glyphs are missing. Each font has a FreeType
// library of its own.
class CPdfFreeTypeFont : public CPdfFont {
public:
    // Embedded faces carry this candidate, so that system candidates start at 0.
    static constexpr int kEmbeddedCandidate = -1;

    struct SFace {
        FT_Face face;
        unsigned char used;
        int candidate;
    };

    CPdfFreeTypeFont() = default;
    ~CPdfFreeTypeFont() override;

    float GetAscent() override { return m_fAscent; }
    float GetDescent() override { return m_fDescent; }

    // The extreme ascender and descender over the faces, for a font size of 1.
    void GetAscentDescent(float* pAscent, float* pDescent) const;
    // Draws a glyph of the current face at the device's text position as the state's text
    // rendering mode asks (fill, stroke, add to the text clip) and gives its advance, with the
    // font size and horizontal scaling of the state applied (size 1 without a device, which
    // only measures). A FreeType failure or a mode outside 0-7 writes no advance.
    int DrawGlyph(unsigned int nGlyph, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY);
    // FreeType's 16.16 matrix and 26.6 delta; false when an entry does not fit them.
    static bool ToFreeTypeTransform(const CPdfMatrix& m, FT_Matrix* pMatrix, FT_Vector* pDelta);
    // Glyphs loaded so far.
    unsigned GetCachedGlyphCount() const { return m_glyphs.Count(); }
    // Rendered coverages kept for filling and clipping.
    unsigned GetCachedCoverageCount() const { return m_coverages.Count(); }

    uint64_t GetProgramSize() const override { return m_pProgram ? static_cast<uint64_t>(m_pProgram->GetUsed()) : 0; }
    bool IsEmbedded() const { return m_bEmbedded != 0; }
    int GetFaceCount() const { return m_nFaces; }
    const SFace& GetFace(int nSlot) const { return m_pFaces[nSlot]; }
    int GetFlags() const { return m_nFlags; }
    int GetWeight() const { return m_nWeight; }
    const char* GetFontName() const { return m_name.Data(); }
    // units_per_EM, 1000 where the face's value cannot be divided by.
    static int UnitsPerEm(FT_Face face);
    // FreeType's out-of-memory error gives -1000, every other error -999.
    static int MapError(FT_Error error);

protected:
    int Init(CPdfDocument* pDocument, CPdfDictionary* pFont, const char* collection);
    int LoadFontDescriptor(CPdfDocument* pDocument, CPdfObject* pDescriptor, const char* name, const char* collection);
    int AddSystemFace(int nCandidate);
    // Moves past the current face, which lacks a glyph; -998 when no face is left to try.
    int NextFace();
    FT_Face CurrentFace() const { return m_pFaces[m_nCurrent].face; }
    void MarkCurrentUsed() { m_pFaces[m_nCurrent].used = 1; }
    // The font size and horizontal scaling of the device's state (1 and 1 without one).
    static void GetTextScale(CPdfRasterDevice* pDevice, float* pSize, float* pHorizontalScaling);

    CPdfDocument* m_pDocument = nullptr;
    unsigned m_nCurrent = 0;
    int m_nFlags = 0;
    int m_nWeight = 400;
    float m_fDescent = 0.0f;
    float m_fAscent = 1.0f;
    unsigned char m_bEmbedded = 1;
    CPdfAsciiStringBuffer m_name;

private:
    // Cached glyphs are keyed by the face's candidate: slots shift when an unused face goes.
    struct SGlyphKey {
        int face;
        int glyph;
    };
    struct SGlyphKeyOrder {
        static int Compare(const SGlyphKey& a, const SGlyphKey& b)
        {
            return a.face != b.face ? (a.face > b.face) - (a.face < b.face) : (a.glyph > b.glyph) - (a.glyph < b.glyph);
        }
    };
    // A coverage bitmap ready for the device: rows in increasing device y.
    struct SCoverage {
        int x;
        int y;
        const unsigned char* first;
        ptrdiff_t stride;
        int width;
        int height;
    };

    int LoadGlyph(unsigned nGlyph, FT_Glyph* pGlyph);
    int PaintGlyph(FT_Glyph glyph, CPdfRasterDevice* pDevice, float sx, float sy);
    int FillOrClip(FT_Glyph glyph, CPdfRasterDevice* pDevice, const CPdfMatrix& toDevice, bool bFill, bool bClip,
                   const int* pClip);
    // The part inside the clip box of the glyph's coverage from the coverage cache, rendered
    // into it first; *pCached false when the glyph is not kept there (too large, or placed
    // beyond any bitmap).
    int CachedCoverage(FT_Glyph glyph, const CPdfMatrix& toDevice, const int* pClip, SCoverage* pCoverage,
                       bool* pCached);
    int StrokeOutline(FT_Glyph glyph, CPdfRasterDevice* pDevice, const CPdfMatrix& toUser, const int* pClip);
    // Renders a device-space outline only where it overlaps the clip box, into the font's
    // buffer; a zero-sized result when nothing overlaps.
    int RenderCoverage(FT_Outline* pOutline, const int* pClip, SCoverage* pCoverage);
    int AppendFace(FT_Face face, int nCandidate);
    void RemoveFace(unsigned nSlot);
    bool HasCandidate(int nCandidate) const;
    int OpenEmbeddedFace(CPdfDocument* pDocument, int nNumber, int nGeneration, int nKind);
    int UseSystemFaces(const char* name, const char* collection);

    FT_Library m_library = nullptr;
    SFace* m_pFaces = nullptr;
    int m_nCapacity = 0;
    int m_nFaces = 0;
    unsigned char m_bMoreSystemFaces = 1;
    CPdfFreeTypeStream* m_pProgram = nullptr;
    FT_Stroker m_stroker = nullptr;
    char* m_pCollection = nullptr;
    CPdfMap<SGlyphKey, FT_Glyph, SGlyphKeyOrder> m_glyphs;
    unsigned char* m_pCoverage = nullptr;
    int64_t m_nCoverageCapacity = 0;
    CPdfGlyphCoverageCache m_coverages;
};

#endif

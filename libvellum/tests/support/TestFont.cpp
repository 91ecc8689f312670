/*
 * Simulates a font from plain tables that a test fills in: codes, advances, characters and missing
 * glyphs. ReadCharCode splits the bytes into codes, and ToUnicode uses it too, so both agree on
 * code lengths. GetGlyph logs the code, reports its advance and, unless the glyph is missing,
 * draws a solid box in place of an outline.
 */
#include "TestFont.h"

#include "core/PdfErrors.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>

CTestFont::CTestFont(CPdfDictionary* pDict, bool* pDeleted) : m_pDeleted(pDeleted)
{
    if (pDict)
        ReadToUnicodeReference(pDict);
}

CTestFont::~CTestFont()
{
    // The caller's flag must outlive the font.
    if (m_pDeleted)
        *m_pDeleted = true;
}

const unsigned char* CTestFont::ReadCharCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pCode)
{
    // Reads the first byte unchecked, so nLength must be at least 1. With 0x81 as a lead byte,
    // 0x81 0x40 gives code 0x8140, while a lone 0x81 gives null and leaves *pCode alone.
    if (!leadBytes.count(pBytes[0])) {
        *pCode = pBytes[0];
        return pBytes + 1;
    }
    if (nLength < 2)
        return nullptr;
    *pCode = static_cast<unsigned>(pBytes[0]) << 8 | pBytes[1];
    return pBytes + 2;
}

float CTestFont::Advance(unsigned nCode) const
{
    auto it = advances.find(nCode);
    return it == advances.end() ? defaultAdvance : it->second;
}

// The origin of the glyph goes through translate(0, rise), the text matrix and the CTM; the
// box's bottom-left pixel is the one holding the origin.
void CTestFont::DrawBox(CPdfRasterDevice* pDevice) const
{
    if (boxWidth <= 0 || boxHeight <= 0 || !pDevice->m_pState)
        return;
    const CPdfGraphicsState* s = pDevice->m_pState;
    // Rise is applied first, in text space, so the text matrix and the CTM scale and turn it as
    // well.
    const CPdfMatrix rise{1, 0, 0, 1, 0, s->m_fRise};
    const CPdfMatrix m = CPdfMatrix::Multiply(CPdfMatrix::Multiply(rise, pDevice->m_TextMatrix), s->m_CTM);
    // Far off the page (or not finite) there is nothing to draw.
    if (!(fabsf(m.e) < 1e6f && fabsf(m.f) < 1e6f))
        return;
    const std::vector<unsigned char> coverage(static_cast<size_t>(boxWidth) * static_cast<size_t>(boxHeight), 255);
    // floorf rounds down where a bare cast rounds towards zero: -0.5 belongs to pixel -1, not 0.
    const int x = static_cast<int>(floorf(m.e));
    // y is the top row, with rows counted downwards. For m.f = 20.3 and a height of 5 it is 16, so
    // the box covers rows 16 to 20.
    const int y = static_cast<int>(floorf(m.f)) - boxHeight + 1;
    pDevice->FillGlyph(x, y, coverage.data(), boxWidth, boxWidth, boxHeight);
}

int CTestFont::GetGlyph(unsigned int nCode, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY)
{
    shown.push_back(nCode);
    // Without a device or state, size and scaling count as 1 and the bare advance is reported.
    const CPdfGraphicsState* s = pDevice ? pDevice->m_pState : nullptr;
    const float fSize = s ? s->m_fFontSize : 1.0f;
    const float fScaling = s ? s->m_fHorizontalScaling : 1.0f;
    // An advance of 0.5 at size 12 and scaling 1 gives 6. Vertical advances leave horizontal
    // scaling out.
    if (pAdvanceX)
        *pAdvanceX = vertical ? 0 : Advance(nCode) * fSize * fScaling;
    if (pAdvanceY)
        *pAdvanceY = vertical ? Advance(nCode) * fSize : 0;
    // Comes after the advances are set, so a caller can still step over a glyph that is missing.
    if (missing.count(nCode))
        return glyphStatus;
    if (pDevice)
        DrawBox(pDevice);
    return 0;
}

int CTestFont::ToUnicode(CPdfDocument* pDocument, const unsigned char* pBytes, unsigned nLength,
                         unsigned int* pUnicode, CPdfCodePointList* pSequence)
{
    unsigned nCode = 0;
    if (!ReadCharCode(pBytes, nLength, &nCode))
        return PDF_ERR_INVALID;
    auto it = unicode.find(nCode);
    if (it == unicode.end()) {
        // The lookup's outcome is not passed on: a code without a mapping still returns 0.
        LookupToUnicode(pDocument, nCode, pUnicode, pSequence);
        return 0;
    }
    if (it->second.size() == 1) {
        *pUnicode = it->second[0];
        return 0;
    }
    *pUnicode = CPdfGenericCMap::kSeveralCharacters;
    // Without a list the caller gets just the marker. If an Append fails, the characters added
    // before it stay in the list.
    if (pSequence)
        for (unsigned u : it->second)
            if (pSequence->Append(u) != PDF_OK)
                return PDF_ERR_NO_MEMORY;
    return 0;
}

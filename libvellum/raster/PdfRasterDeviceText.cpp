#include "core/PdfErrors.h"
#include "fonts/PdfFont.h"
#include "fonts/PdfTextBuilder.h"
#include "raster/PdfRasterDevice.h"

namespace {

// Word spacing belongs only to a code that is the single byte 32.
bool IsSingleSpace(const unsigned char* pStart, const unsigned char* pEnd)
{
    return pEnd == pStart + 1 && *pStart == 32;
}

}  // namespace

int CPdfRasterDevice::ShowVertical(CPdfFont* pFont, const unsigned char* pBytes, unsigned nLength)
{
    const CPdfGraphicsState* s = m_pState;
    const unsigned char* pEnd = pBytes + nLength;
    while (pBytes < pEnd) {
        unsigned int nCode = 0;
        const unsigned char* pNext = pFont->ReadCharCode(pBytes, static_cast<unsigned>(pEnd - pBytes), &nCode);
        if (!pNext)
            return PDF_ERR_INVALID;
        float wy = 0;
        // A glyph that cannot be drawn still advances, as in horizontal writing.
        if (pFont->GetGlyph(nCode, this, nullptr, &wy) == PDF_ERR_NO_MEMORY)
            return PDF_ERR_NO_MEMORY;
        wy += s->m_fCharSpacing;
        if (IsSingleSpace(pBytes, pNext))
            wy += s->m_fWordSpacing;
        TranslateTextMatrix(0, wy);
        pBytes = pNext;
    }
    return PDF_OK;
}

// The string's box for the text sink: ascent at most 1 and descent at least -0.5 of the size.
int CPdfRasterDevice::ReportString(CPdfFont* pFont)
{
    const CPdfGraphicsState* s = m_pState;
    float fAscent = pFont->GetAscent();
    float fDescent = pFont->GetDescent();
    fAscent = fAscent < 1.0f ? fAscent : 1.0f;
    fDescent = fDescent > -0.5f ? fDescent : -0.5f;
    const float fSize = s->m_fFontSize;
    const CPdfMatrix rise{1, 0, 0, 1, 0, fDescent * fSize + s->m_fRise};
    CPdfMatrix m = CPdfMatrix::Multiply(CPdfMatrix::Multiply(rise, m_TextMatrix), s->m_CTM);
    m.e += m_fSinkX;
    m.f += m_fSinkY;
    return m_pTextSink->AddGlyph(m, fSize * (fAscent - fDescent), -(fDescent * fSize));
}

// The Unicode of one code to the sink: a code of several characters gives them one by one, the
// advance going with the first.
int CPdfRasterDevice::ReportChar(CPdfDocument* pDocument, CPdfFont* pFont, const unsigned char* pCode,
                                 unsigned nRemaining, float fAdvance, CPdfCodePointList* pSequence)
{
    unsigned int u = 63;
    pSequence->Clear();
    if (pFont->ToUnicode(pDocument, pCode, nRemaining, &u, pSequence) == PDF_ERR_NO_MEMORY)
        return PDF_ERR_NO_MEMORY;
    if (u != CPdfGenericCMap::kSeveralCharacters || pSequence->Size() == 0)
        return m_pTextSink->AddChar(u, fAdvance) == PDF_ERR_NO_MEMORY ? PDF_ERR_NO_MEMORY : PDF_OK;
    for (unsigned i = 0; i < pSequence->Size(); ++i)
        if (m_pTextSink->AddChar((*pSequence)[i], i == 0 ? fAdvance : 0) == PDF_ERR_NO_MEMORY)
            return PDF_ERR_NO_MEMORY;
    return PDF_OK;
}

int CPdfRasterDevice::ShowText(CPdfDocument* pDocument, const unsigned char* pBytes, unsigned nLength)
{
    if (!m_pState)
        return PDF_ERR_BUSY;
    CPdfFont* pFont = m_pState->GetFont();
    if (!pFont)
        return PDF_ERR_INVALID;
    if (!pFont->IsHorizontal())
        return ShowVertical(pFont, pBytes, nLength);
    if (m_pTextSink) {
        int status = ReportString(pFont);
        if (status != PDF_OK)
            return status;
    }
    const CPdfGraphicsState* s = m_pState;
    CPdfCodePointList sequence;
    const unsigned char* pEnd = pBytes + nLength;
    while (pBytes < pEnd) {
        const unsigned nRemaining = static_cast<unsigned>(pEnd - pBytes);
        unsigned int nCode = 0;
        const unsigned char* pNext = pFont->ReadCharCode(pBytes, nRemaining, &nCode);
        if (!pNext)
            return PDF_ERR_INVALID;
        float wx = 0;
        // Only memory stops the string; an undrawable glyph keeps its reported advance.
        if (pFont->GetGlyph(nCode, this, &wx, nullptr) == PDF_ERR_NO_MEMORY)
            return PDF_ERR_NO_MEMORY;
        wx += s->m_fCharSpacing * s->m_fHorizontalScaling;
        if (IsSingleSpace(pBytes, pNext))
            wx += s->m_fWordSpacing * s->m_fHorizontalScaling;
        if (m_pTextSink) {
            int status = ReportChar(pDocument, pFont, pBytes, nRemaining, wx, &sequence);
            if (status != PDF_OK)
                return status;
        }
        TranslateTextMatrix(wx, 0);
        pBytes = pNext;
    }
    return PDF_OK;
}

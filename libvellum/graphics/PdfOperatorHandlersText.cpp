/*
 * Carries out the text operators of page content: the handlers check their operands, then change
 * the graphics state, move the device's text matrices or pass string bytes to ShowText. Line moves
 * go through MoveTextLine, which updates the line matrix and copies it over the text matrix, so a
 * new line starts from the start of the previous line and not from where its glyphs ended. Strings
 * go through ShowString, which needs a font selected earlier. An error code reports a failed
 * operator, while text that can't be drawn for want of a font just marks the page incomplete.
 */
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "fonts/PdfFont.h"
#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfOperatorHandlers.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>

namespace {

// Tlm = translate(tx, ty) x Tlm, then Tm = Tlm; a line matrix that would stop being finite is
// left as it was.
void MoveTextLine(CPdfRasterDevice* pDevice, float tx, float ty)
{
    CPdfMatrix& m = pDevice->m_TextLineMatrix;
    // The offset is in text space, so the matrix scales and turns it: with {2, 0, 0, 2, 100, 700}
    // and (0, -12), e stays 100 and f becomes 676. Both sums are tested before either is stored,
    // so a refused move leaves no half-changed matrix.
    float e = tx * m.a + ty * m.c + m.e;
    float f = tx * m.b + ty * m.d + m.f;
    if (!isfinite(e) || !isfinite(f))
        return;
    m.e = e;
    m.f = f;
    pDevice->m_TextMatrix = m;
}

void NextLine(CPdfRasterDevice* pDevice)
{
    // Leading counts downwards while y grows upwards, hence the sign: a leading of 14 moves by (0,
    // -14).
    MoveTextLine(pDevice, 0, -pDevice->m_pState->m_fLeading);
}

// A string shown before any font was selected is left undrawn instead of stopping the page.
int ShowString(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice, const char* pData, unsigned nLength)
{
    if (!pDevice->m_pState->GetFont()) {
        // An empty string loses nothing, so it doesn't make the page incomplete.
        if (nLength)
            pExecutor->MarkIncomplete();
        return PDF_OK;
    }
    return pDevice->ShowText(pExecutor->GetDocument(), reinterpret_cast<const unsigned char*>(pData), nLength);
}

}  // namespace

VELLUM_OPERATOR(PdfOpBeginText)
{
    // The operator takes no operands; with any left over it fails before the device is touched.
    return ops.Size() ? PDF_ERR_INVALID : pDevice->BeginText();
}

VELLUM_OPERATOR(PdfOpEndText)
{
    return ops.Size() ? PDF_ERR_INVALID : pDevice->EndText();
}

// Tc, Tw, Tz, TL and Ts: one number into one text-state field. With a bad operand Tw and Ts
// fail, the others change nothing and are no error.
VELLUM_OPERATOR(PdfOpTextState)
{
    CPdfGraphicsState* s = pDevice->m_pState;
    // The second letter of the operator name picks the field. Tc has no case of its own and ends
    // with this default.
    float* pField = &s->m_fCharSpacing;
    float fDivisor = 1;
    bool bStrict = false;
    switch (pName[1]) {
    case 'w':
        pField = &s->m_fWordSpacing;
        bStrict = true;
        break;
    case 'z':
        pField = &s->m_fHorizontalScaling;
        // The operand is a percentage and the field a factor: 80 is stored as 0.8, which
        // PdfOpShowArray multiplies by directly.
        fDivisor = 100;
        break;
    case 'L':
        pField = &s->m_fLeading;
        break;
    case 's':
        pField = &s->m_fRise;
        bStrict = true;
        break;
    default:
        break;
    }
    float v = 0;
    if (!PdfOperandNumber(ops, 0, &v))
        return bStrict ? PDF_ERR_INVALID : PDF_OK;
    *pField = v / fDivisor;
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpRenderMode)
{
    int n = 0;
    // A mode outside 0 to 7, or an operand that is no integer, keeps the current mode without an
    // error.
    if (PdfOperandInteger(ops, 0, &n) && n >= 0 && n <= 7)
        pDevice->m_pState->m_nRenderMode = n;
    return PDF_OK;
}

// The size counts even when the font cannot be loaded. A font that cannot be had (missing,
// broken, no face to draw it with) leaves its text undrawn instead of the rest of the page.
VELLUM_OPERATOR(PdfOpFont)
{
    const char* pFontName = nullptr;
    float fSize = 0;
    // Both operands are read before anything changes, so a bad size also leaves the old font
    // selected.
    if (!PdfOperandName(ops, 0, &pFontName) || !PdfOperandNumber(ops, 1, &fSize))
        return PDF_ERR_INVALID;
    CPdfGraphicsState* s = pDevice->m_pState;
    s->SetFontSize(fSize);
    int status = s->SetFont(pExecutor->GetDocument(), pExecutor->GetFontCache(), pExecutor->GetResources(), pFontName);
    // Running out of memory is the one font failure that is passed on as an error; the others end
    // as an incomplete page.
    if (status == PDF_OK || status == PDF_ERR_NO_MEMORY)
        return status;
    pExecutor->MarkIncomplete();
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpMoveText)
{
    float v[2];
    if (!PdfOperandNumbers(ops, 2, v))
        return PDF_ERR_INVALID;
    MoveTextLine(pDevice, v[0], v[1]);
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpMoveTextSetLeading)
{
    float v[2];
    if (!PdfOperandNumbers(ops, 2, v))
        return PDF_OK;
    // The leading is the downward part of this move: operands 0 and -14 store 14, so a later
    // NextLine moves by -14 again.
    pDevice->m_pState->m_fLeading = -v[1];
    MoveTextLine(pDevice, v[0], v[1]);
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpTextMatrix)
{
    float v[6];
    if (!PdfOperandNumbers(ops, 6, v))
        return PDF_ERR_INVALID;
    for (float f : v)
        if (!isfinite(f))
            return PDF_OK;
    // The operands replace both matrices and are not multiplied into the old ones, so earlier line
    // moves no longer count.
    pDevice->m_TextMatrix = pDevice->m_TextLineMatrix = CPdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpNextLine)
{
    if (ops.Size())
        return PDF_ERR_INVALID;
    NextLine(pDevice);
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpShow)
{
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (!PdfOperandString(ops, 0, &pData, &nLength))
        return PDF_ERR_INVALID;
    return ShowString(pExecutor, pDevice, pData, nLength);
}

VELLUM_OPERATOR(PdfOpShowArray)
{
    if (ops.Size() != 1 || !ops[0] || ops[0]->GetType() != PDF_TYPE_ARRAY)
        return PDF_ERR_INVALID;
    CPdfArray* pArray = static_cast<CPdfArray*>(ops[0]);
    for (CPdfArray::Node* node = pArray->Head(); node; node = node->next) {
        CPdfObject* pElement = node->value;
        // Adjustments move along the font's writing direction; without a font they are skipped.
        if (PdfIsNumber(pElement)) {
            CPdfFont* pFont = pDevice->m_pState->GetFont();
            float n = 0;
            if (pFont && static_cast<CPdfSimpleObject*>(pElement)->GetReal(&n) == PDF_OK) {
                const CPdfGraphicsState* s = pDevice->m_pState;
                // Numbers are thousandths of the font size and are subtracted: 250 at size 12
                // gives t = 3, which pulls the next glyph back by 3 units. Horizontal scaling
                // applies to horizontal writing alone.
                const float t = n / 1000 * s->m_fFontSize;
                if (pFont->IsHorizontal())
                    pDevice->TranslateTextMatrix(-t * s->m_fHorizontalScaling, 0);
                else
                    pDevice->TranslateTextMatrix(0, -t);
            }
            continue;
        }
        // Elements are handled as they are met, so strings ahead of a bad element have already
        // been shown when the operator fails.
        if (!pElement || pElement->GetType() != PDF_TYPE_STRING)
            return PDF_ERR_INVALID;
        const char* pData = nullptr;
        unsigned nLength = 0;
        static_cast<CPdfSimpleObject*>(pElement)->GetString(&pData, &nLength);
        int status = ShowString(pExecutor, pDevice, pData, nLength);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpNextLineShow)
{
    if (ops.Size() == 0)
        return PDF_ERR_INVALID;
    // The line move comes before the string is checked, so an operand of the wrong type still
    // leaves the text position on the next line.
    NextLine(pDevice);
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (!PdfOperandString(ops, 0, &pData, &nLength))
        return PDF_ERR_INVALID;
    return ShowString(pExecutor, pDevice, pData, nLength);
}

VELLUM_OPERATOR(PdfOpNextLineShowSpaced)
{
    if (ops.Size() != 3)
        return PDF_ERR_INVALID;
    float fWord = 0, fChar = 0;
    if (!PdfOperandNumber(ops, 0, &fWord))
        return PDF_ERR_WRONG_TYPE;
    // Word spacing comes first and character spacing second. Each is stored as soon as it is read
    // and stays in force for later text; if a later operand fails, the values stored before it
    // remain.
    pDevice->m_pState->m_fWordSpacing = fWord;
    if (!PdfOperandNumber(ops, 1, &fChar))
        return PDF_ERR_WRONG_TYPE;
    pDevice->m_pState->m_fCharSpacing = fChar;
    NextLine(pDevice);
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (!PdfOperandString(ops, 2, &pData, &nLength))
        return PDF_ERR_INVALID;
    return ShowString(pExecutor, pDevice, pData, nLength);
}

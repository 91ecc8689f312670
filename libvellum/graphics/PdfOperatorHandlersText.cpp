#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfOperatorHandlers.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>

namespace {

// Tlm = translate(tx, ty) x Tlm, then Tm = Tlm; a line matrix that would stop being finite is
// left as it was.
void MoveTextLine(CPdfRasterDevice* pDevice, float tx, float ty)
{
    CPdfMatrix& m = pDevice->m_TextLineMatrix;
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
    MoveTextLine(pDevice, 0, -pDevice->m_pState->m_fLeading);
}

// Glyphs are not drawn yet: the string leaves the page incomplete.
int ShowString(CPdfOperatorExecutor* pExecutor, const char* pData, unsigned nLength)
{
    (void)pData;
    if (nLength)
        pExecutor->MarkIncomplete();
    return PDF_OK;
}

// Tc, Tz and TL with a bad operand change nothing and are no error; Tw and Ts fail.
bool FirstNumber(const CPdfOperatorExecutor::COperands& ops, float* pValue)
{
    return PdfOperandNumber(ops, 0, pValue);
}

}  // namespace

VELLUM_OPERATOR(PdfOpBeginText)
{
    (void)pExecutor;
    (void)pName;
    return ops.Size() ? PDF_ERR_INVALID : pDevice->BeginText();
}

VELLUM_OPERATOR(PdfOpEndText)
{
    (void)pExecutor;
    (void)pName;
    return ops.Size() ? PDF_ERR_INVALID : pDevice->EndText();
}

VELLUM_OPERATOR(PdfOpCharSpacing)
{
    (void)pExecutor;
    (void)pName;
    float v = 0;
    if (FirstNumber(ops, &v))
        pDevice->m_pState->m_fCharSpacing = v;
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpWordSpacing)
{
    (void)pExecutor;
    (void)pName;
    float v = 0;
    if (!FirstNumber(ops, &v))
        return PDF_ERR_INVALID;
    pDevice->m_pState->m_fWordSpacing = v;
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpHorizontalScaling)
{
    (void)pExecutor;
    (void)pName;
    float v = 0;
    if (FirstNumber(ops, &v))
        pDevice->m_pState->m_fHorizontalScaling = v / 100;
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpLeading)
{
    (void)pExecutor;
    (void)pName;
    float v = 0;
    if (FirstNumber(ops, &v))
        pDevice->m_pState->m_fLeading = v;
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpRise)
{
    (void)pExecutor;
    (void)pName;
    float v = 0;
    if (!FirstNumber(ops, &v))
        return PDF_ERR_INVALID;
    pDevice->m_pState->m_fRise = v;
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpRenderMode)
{
    (void)pExecutor;
    (void)pName;
    int n = 0;
    if (PdfOperandInteger(ops, 0, &n) && n >= 0 && n <= 7)
        pDevice->m_pState->m_nRenderMode = n;
    return PDF_OK;
}

// The font itself is chosen once fonts draw; the size counts already.
VELLUM_OPERATOR(PdfOpFont)
{
    (void)pExecutor;
    (void)pName;
    const char* pFontName = nullptr;
    float fSize = 0;
    if (!PdfOperandName(ops, 0, &pFontName) || !PdfOperandNumber(ops, 1, &fSize))
        return PDF_ERR_INVALID;
    pDevice->m_pState->SetFontSize(fSize);
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpMoveText)
{
    (void)pExecutor;
    (void)pName;
    float v[2];
    if (!PdfOperandNumbers(ops, 2, v))
        return PDF_ERR_INVALID;
    MoveTextLine(pDevice, v[0], v[1]);
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpMoveTextSetLeading)
{
    (void)pExecutor;
    (void)pName;
    float v[2];
    if (!PdfOperandNumbers(ops, 2, v))
        return PDF_OK;
    pDevice->m_pState->m_fLeading = -v[1];
    MoveTextLine(pDevice, v[0], v[1]);
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpTextMatrix)
{
    (void)pExecutor;
    (void)pName;
    float v[6];
    if (!PdfOperandNumbers(ops, 6, v))
        return PDF_ERR_INVALID;
    for (float f : v)
        if (!isfinite(f))
            return PDF_OK;
    pDevice->m_TextMatrix = pDevice->m_TextLineMatrix = CPdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]};
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpNextLine)
{
    (void)pExecutor;
    (void)pName;
    if (ops.Size())
        return PDF_ERR_INVALID;
    NextLine(pDevice);
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpShow)
{
    (void)pDevice;
    (void)pName;
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (!PdfOperandString(ops, 0, &pData, &nLength))
        return PDF_ERR_INVALID;
    return ShowString(pExecutor, pData, nLength);
}

VELLUM_OPERATOR(PdfOpShowArray)
{
    (void)pDevice;
    (void)pName;
    if (ops.Size() != 1 || !ops[0] || ops[0]->GetType() != PDF_TYPE_ARRAY)
        return PDF_ERR_INVALID;
    CPdfArray* pArray = static_cast<CPdfArray*>(ops[0]);
    for (CPdfArray::Node* node = pArray->Head(); node; node = node->next) {
        CPdfObject* pElement = node->value;
        // Adjustments move along the font's writing direction; without a font they are skipped.
        if (PdfIsNumber(pElement))
            continue;
        if (!pElement || pElement->GetType() != PDF_TYPE_STRING)
            return PDF_ERR_INVALID;
        const char* pData = nullptr;
        unsigned nLength = 0;
        static_cast<CPdfSimpleObject*>(pElement)->GetString(&pData, &nLength);
        int status = ShowString(pExecutor, pData, nLength);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpNextLineShow)
{
    (void)pName;
    if (ops.Size() == 0)
        return PDF_ERR_INVALID;
    NextLine(pDevice);
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (!PdfOperandString(ops, 0, &pData, &nLength))
        return PDF_ERR_INVALID;
    return ShowString(pExecutor, pData, nLength);
}

VELLUM_OPERATOR(PdfOpNextLineShowSpaced)
{
    (void)pName;
    if (ops.Size() != 3)
        return PDF_ERR_INVALID;
    float fWord = 0, fChar = 0;
    if (!PdfOperandNumber(ops, 0, &fWord))
        return PDF_ERR_WRONG_TYPE;
    pDevice->m_pState->m_fWordSpacing = fWord;
    if (!PdfOperandNumber(ops, 1, &fChar))
        return PDF_ERR_WRONG_TYPE;
    pDevice->m_pState->m_fCharSpacing = fChar;
    NextLine(pDevice);
    const char* pData = nullptr;
    unsigned nLength = 0;
    if (!PdfOperandString(ops, 2, &pData, &nLength))
        return PDF_ERR_INVALID;
    return ShowString(pExecutor, pData, nLength);
}

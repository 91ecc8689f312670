/*
 * Turns path, painting, clipping and graphics-state operators into calls on the raster device and
 * its current state, and supplies the operand readers the other handler files share. A handler
 * checks its operands, hands the numbers on and answers a status; anything but PDF_OK ends the
 * content stream. Path operators only build up the device's path. Painting operators then use it
 * up, and all of them leave through FinishPainting, which is also where a clip requested earlier
 * by W or W* takes effect.
 */
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfOperatorHandlers.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

bool PdfIsNumber(const CPdfObject* pObject)
{
    return pObject && (pObject->GetType() == PDF_TYPE_INTEGER || pObject->GetType() == PDF_TYPE_REAL);
}

// Integers and reals are interchangeable here. The index and type tests must come before the cast,
// since an operand may also be an array or a dictionary; when they fail, the output is left
// untouched.
bool PdfOperandNumber(const CPdfOperatorExecutor::COperands& ops, unsigned i, float* pValue)
{
    return i < ops.Size() && PdfIsNumber(ops[i]) && static_cast<CPdfSimpleObject*>(ops[i])->GetReal(pValue) == PDF_OK;
}

// A real passes the type test too; GetInteger decides whether it converts.
bool PdfOperandInteger(const CPdfOperatorExecutor::COperands& ops, unsigned i, int* pValue)
{
    return i < ops.Size() && PdfIsNumber(ops[i]) &&
           static_cast<CPdfSimpleObject*>(ops[i])->GetInteger(pValue) == PDF_OK;
}

bool PdfOperandName(const CPdfOperatorExecutor::COperands& ops, unsigned i, const char** ppName)
{
    return i < ops.Size() && ops[i] && ops[i]->GetType() == PDF_TYPE_NAME &&
           static_cast<CPdfSimpleObject*>(ops[i])->GetName(ppName) == PDF_OK;
}

bool PdfOperandString(const CPdfOperatorExecutor::COperands& ops, unsigned i, const char** ppData, unsigned* pLength)
{
    return i < ops.Size() && ops[i] && ops[i]->GetType() == PDF_TYPE_STRING &&
           static_cast<CPdfSimpleObject*>(ops[i])->GetString(ppData, pLength) == PDF_OK;
}

// Checks only that the first n operands are numbers, so a caller that needs an exact count must
// compare Size() itself. After a failure the values read so far are already in pValues.
bool PdfOperandNumbers(const CPdfOperatorExecutor::COperands& ops, unsigned n, float* pValues)
{
    for (unsigned i = 0; i < n; ++i)
        if (!PdfOperandNumber(ops, i, &pValues[i]))
            return false;
    return true;
}

namespace {

// A single infinite or NaN entry is enough to fail.
bool IsFiniteMatrix(const CPdfMatrix& m)
{
    return isfinite(m.a) && isfinite(m.b) && isfinite(m.c) && isfinite(m.d) && isfinite(m.e) && isfinite(m.f);
}

// The painting steps of f, B and b and their even-odd forms: the rule comes from the star.
int FillThenStroke(CPdfRasterDevice* pDevice, const char* pName)
{
    // For a one-letter name pName[1] is the terminating zero, so B gives 1 (nonzero winding) and
    // B* gives 0 (even-odd).
    int nRule = pName[1] == '*' ? 0 : 1;
    if (pName[0] == 'b') {
        int status = pDevice->ClosePath();
        if (status != PDF_OK)
            return status;
    }
    // A failed fill skips the stroke, and its status is the one reported.
    int status = pDevice->Fill(nRule);
    return status == PDF_OK ? pDevice->Stroke() : status;
}

// Every painting operator ends the same way: the pending clip after a successful painting,
// then a new path whatever happened.
int FinishPainting(CPdfRasterDevice* pDevice, int status)
{
    if (status == PDF_OK)
        status = pDevice->ApplyPendingClip();
    pDevice->NewPath();
    return status;
}

}  // namespace

VELLUM_OPERATOR(PdfOpNothing)
{
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpSave)
{
    return ops.Size() ? PDF_ERR_INVALID : pExecutor->SaveState();
}

VELLUM_OPERATOR(PdfOpRestore)
{
    return ops.Size() ? PDF_ERR_INVALID : pExecutor->RestoreState();
}

VELLUM_OPERATOR(PdfOpConcat)
{
    float v[6];
    if (ops.Size() != 6 || !PdfOperandNumbers(ops, 6, v))
        return PDF_ERR_INVALID;
    CPdfGraphicsState* pState = pDevice->m_pState;
    // Concat changes the CTM in place, so the old one is copied first to be put back if the
    // product overflows.
    const CPdfMatrix before = pState->m_CTM;
    pState->Concat(CPdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]});
    // A CTM that is not finite would poison every later coordinate: the operator is dropped.
    if (!IsFiniteMatrix(pState->m_CTM))
        pState->m_CTM = before;
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpLineWidth)
{
    float w = 0;
    if (ops.Size() != 1 || !PdfOperandNumber(ops, 0, &w))
        return PDF_ERR_INVALID;
    // Negative widths are passed on and SetLineWidth's status becomes the operator's, whereas the
    // LW key of an ExtGState drops them beforehand.
    return pDevice->m_pState->SetLineWidth(w);
}

// J and j: caps and joins are kept as read; the stroker takes unknown values as 0.
VELLUM_OPERATOR(PdfOpLineStyle)
{
    int n = 0;
    if (ops.Size() != 1 || !PdfOperandInteger(ops, 0, &n))
        return PDF_ERR_INVALID;
    (pName[0] == 'J' ? pDevice->m_pState->m_nLineCap : pDevice->m_pState->m_nLineJoin) = n;
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpMiterLimit)
{
    float m = 0;
    if (ops.Size() != 1 || !PdfOperandNumber(ops, 0, &m))
        return PDF_ERR_INVALID;
    // Limits below 1 are raised to 1, so 0.5 becomes 1; NaN fails the comparison and becomes 1 as
    // well.
    pDevice->m_pState->SetMiterLimit(m >= 1 ? m : 1);
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpDash)
{
    float fPhase = 0;
    if (ops.Size() != 2 || !ops[0] || ops[0]->GetType() != PDF_TYPE_ARRAY || !PdfOperandNumber(ops, 1, &fPhase))
        return PDF_ERR_INVALID;
    CPdfArray* pArray = static_cast<CPdfArray*>(ops[0]);
    unsigned n = pArray->Size();
    // An empty array is valid and means a solid line. At least one float is requested because
    // malloc(0) may return null, which would be taken for lack of memory.
    float* pValues = static_cast<float*>(malloc(sizeof(float) * (n ? n : 1)));
    if (!pValues)
        return PDF_ERR_NO_MEMORY;
    unsigned i = 0;
    for (CPdfArray::Node* node = pArray->Head(); node; node = node->next, ++i) {
        CPdfObject* pValue = node->value;
        // The negated comparison refuses NaN along with negative lengths. One bad element, as in
        // [3 -1], rejects the whole operator and the previous dash stays.
        if (!PdfIsNumber(pValue) || static_cast<CPdfSimpleObject*>(pValue)->GetReal(&pValues[i]) != PDF_OK ||
            !(pValues[i] >= 0)) {
            free(pValues);
            return PDF_ERR_INVALID;
        }
    }
    int status = pDevice->m_pState->SetDash(pValues, static_cast<int>(n), fPhase);
    free(pValues);
    return status;
}

VELLUM_OPERATOR(PdfOpFlatness)
{
    float f = 0;
    // A missing or out-of-range flatness, such as 101, is ignored rather than stopping the stream.
    if (PdfOperandNumber(ops, 0, &f) && f >= 0 && f <= 100)
        pDevice->m_pState->SetFlatness(f);
    return PDF_OK;
}

VELLUM_OPERATOR(PdfOpMoveTo)
{
    float v[2];
    // Operands after the second are ignored: 1 2 3 m moves to (1, 2).
    if (!PdfOperandNumbers(ops, 2, v))
        return PDF_ERR_INVALID;
    return pDevice->MoveTo(v[0], v[1]);
}

// A segment without a current point adds nothing and is no error.
VELLUM_OPERATOR(PdfOpLineTo)
{
    float v[2];
    if (!PdfOperandNumbers(ops, 2, v))
        return PDF_ERR_INVALID;
    return pDevice->LineTo(v[0], v[1]) == PDF_ERR_NO_MEMORY ? PDF_ERR_NO_MEMORY : PDF_OK;
}

VELLUM_OPERATOR(PdfOpCurveTo)
{
    float v[6];
    if (!PdfOperandNumbers(ops, 6, v))
        return PDF_ERR_INVALID;
    int status = pDevice->CurveTo(v[0], v[1], v[2], v[3], v[4], v[5]);
    // As with l, only lack of memory is reported.
    return status == PDF_ERR_NO_MEMORY ? PDF_ERR_NO_MEMORY : PDF_OK;
}

VELLUM_OPERATOR(PdfOpCurveFromCurrent)
{
    float x0 = 0, y0 = 0;
    // The current point serves as the first control point, so it is fetched before the operands
    // are looked at.
    int status = pDevice->GetCurrentPoint(&x0, &y0);
    if (status != PDF_OK)
        return status;
    float v[4];
    if (!PdfOperandNumbers(ops, 4, v))
        return PDF_ERR_INVALID;
    return pDevice->CurveTo(x0, y0, v[0], v[1], v[2], v[3]);
}

VELLUM_OPERATOR(PdfOpCurveToEnd)
{
    float v[4];
    if (!PdfOperandNumbers(ops, 4, v))
        return PDF_ERR_INVALID;
    // The last pair is both second control point and end point: 1 2 3 4 y calls CurveTo(1, 2, 3,
    // 4, 3, 4).
    return pDevice->CurveTo(v[0], v[1], v[2], v[3], v[2], v[3]);
}

VELLUM_OPERATOR(PdfOpClosePath)
{
    return ops.Size() ? PDF_ERR_INVALID : pDevice->ClosePath();
}

VELLUM_OPERATOR(PdfOpRectangle)
{
    float v[4];
    if (!PdfOperandNumbers(ops, 4, v))
        return PDF_ERR_INVALID;
    // 10 20 30 40 re visits (10, 20), (40, 20), (40, 60) and (10, 60), then closes. Negative sizes
    // are not normalised; they reverse the direction of travel.
    const float x = v[0], y = v[1], w = v[2], h = v[3];
    int status = pDevice->MoveTo(x, y);
    if (status == PDF_OK)
        status = pDevice->LineTo(x + w, y);
    if (status == PDF_OK)
        status = pDevice->LineTo(x + w, y + h);
    if (status == PDF_OK)
        status = pDevice->LineTo(x, y + h);
    if (status == PDF_OK)
        status = pDevice->ClosePath();
    return status;
}

// f, F, f* and n.
VELLUM_OPERATOR(PdfOpFill)
{
    if (ops.Size())
        return PDF_ERR_INVALID;
    int status = PDF_OK;
    // n paints nothing but still goes through FinishPainting, which is how W n clips without
    // leaving a mark.
    if (pName[0] != 'n')
        status = pDevice->Fill(pName[1] == '*' ? 0 : 1);
    return FinishPainting(pDevice, status);
}

// S and s.
VELLUM_OPERATOR(PdfOpStroke)
{
    if (ops.Size())
        return PDF_ERR_INVALID;
    // s closes the path first so that the stroke includes the closing segment.
    int status = pName[0] == 's' ? pDevice->ClosePath() : PDF_OK;
    if (status == PDF_OK)
        status = pDevice->Stroke();
    return FinishPainting(pDevice, status);
}

// B, B*, b and b*.
VELLUM_OPERATOR(PdfOpFillStroke)
{
    if (ops.Size())
        return PDF_ERR_INVALID;
    return FinishPainting(pDevice, FillThenStroke(pDevice, pName));
}

// W and W*: the clip waits for the next painting operator.
VELLUM_OPERATOR(PdfOpClip)
{
    // Bit 1 asks for an even-odd clip and bit 2 for a nonzero one. They are combined, so W
    // followed by W* before any painting leaves 3. With operands present the request is dropped
    // without an error.
    if (ops.Size() == 0)
        pDevice->m_nPendingClip |= pName[1] == '*' ? 1 : 2;
    return PDF_OK;
}

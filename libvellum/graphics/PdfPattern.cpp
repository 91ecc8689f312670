/*
 * Holds what patterns share: a PutData that refuses stream data unless a pattern overrides it, and
 * the reader of /Matrix.
 */
#include "graphics/PdfPattern.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"

int CPdfPattern::PutData(const unsigned char*, size_t, bool)
{
    return PDF_ERR_INVALID;
}

int PdfPatternMatrix(CPdfDictionary* pDict, const CPdfMatrix& base, CPdfMatrix* pMatrix)
{
    *pMatrix = base;
    CPdfObject* pValue = pDict->Find("Matrix");
    if (!pValue || pValue->GetType() != PDF_TYPE_ARRAY)
        return PDF_OK;
    CPdfArray* pArray = static_cast<CPdfArray*>(pValue);
    if (pArray->Size() != 6)
        return PDF_ERR_INVALID;
    float v[6];
    // The result stays the base matrix until all six numbers are read, so a failure never leaves a
    // partly filled one.
    for (unsigned i = 0; i < 6; ++i) {
        int status = pArray->GetReal(i, &v[i]);
        if (status != PDF_OK)
            return status;
    }
    *pMatrix = CPdfMatrix::Multiply(CPdfMatrix{v[0], v[1], v[2], v[3], v[4], v[5]}, base);
    return PDF_OK;
}

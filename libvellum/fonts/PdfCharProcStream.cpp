/*
 * Runs a glyph procedure as a content stream, first storing its bytes if they arrive whole.
 */
#include "fonts/PdfCharProcStream.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <limits.h>

CPdfCharProcStream::CPdfCharProcStream(IPdfObjectSource* pDocument, CPdfOperatorExecutor* pExecutor,
                                       CPdfDictionary* pProcedures, const char* name)
    : CPdfContentStream(pDocument, pExecutor, true), m_pProcedures(pProcedures), m_name(name)
{
}

int CPdfCharProcStream::OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast)
{
    // Only a chunk that is both first and last holds the whole procedure; pieces are run but not
    // stored. The length test keeps the cast from cutting the size.
    if (m_bFirstChunk && bLast && nLength <= UINT_MAX) {
        int status = m_pProcedures->SetString(m_name, pData, static_cast<unsigned>(nLength));
        if (status != PDF_OK)
            return status;
    }
    m_bFirstChunk = false;
    return CPdfContentStream::OnDecodedData(pData, nLength, bLast);
}

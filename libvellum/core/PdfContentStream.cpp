/*
 * Passes each decoded chunk on to the operator executor and ends every stream with one extra
 * space, which is marked as the final chunk only for the last part.
 */
#include "core/PdfContentStream.h"

#include "core/PdfErrors.h"
#include "graphics/PdfOperatorExecutor.h"

CPdfContentStream::CPdfContentStream(IPdfObjectSource* pDocument, CPdfOperatorExecutor* pExecutor, bool bLastPart)
    : CPdfStream(pDocument), m_pExecutor(pExecutor), m_bLastPart(bLastPart)
{
}

int CPdfContentStream::OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast)
{
    if (!m_pExecutor)
        return PDF_ERR_INVALID;
    int status = m_pExecutor->ProcessData(pData, nLength, false);
    if (status != PDF_OK || !bLast)
        return status;
    // A token that runs to the end of the stream ends here.
    static const unsigned char kSpace = ' ';
    // Set before the call, so it holds even when the final chunk fails.
    m_bFinished = m_bLastPart;
    return m_pExecutor->ProcessData(&kSpace, 1, m_bLastPart);
}

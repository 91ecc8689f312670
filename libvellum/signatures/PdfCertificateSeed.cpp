/*
 * Ties a seed to its document; loading always succeeds.
 */
#include "signatures/PdfCertificateSeed.h"

#include "core/PdfErrors.h"

int CPdfCertificateSeed::Load(CPdfDocument* pDocument, CPdfDictionary*)
{
    // Borrowed pointer, not freed by this class.
    m_pDocument = pDocument;
    return PDF_OK;
}

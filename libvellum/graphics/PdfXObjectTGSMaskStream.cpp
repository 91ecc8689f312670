/*
 * Loading a soft mask's group object is what renders it: Load passes the stream to the document,
 * and CreateHandler, run once the data begin, answers with a mask group that takes the decoded
 * bytes and writes the mask when they end.
 */
#include "graphics/PdfXObjectTGSMaskStream.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfXObjectTransparencyGroupMask.h"

#include <string.h>

CPdfXObjectTGSMaskStream::CPdfXObjectTGSMaskStream(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice,
                                                   const CPdfSoftMask& mask, CPdfArray* pBackdrop)
    : CPdfXObjectStream(pExecutor, pDevice), m_mask(mask), m_pBackdrop(pBackdrop)
{
}

int CPdfXObjectTGSMaskStream::CreateHandler(CPdfDictionary* pDictionary, CDataHandler** ppHandler)
{
    const char* pSubtype = nullptr;
    int status = pDictionary->GetName("Subtype", &pSubtype);
    // m_bDefaultForm is not consulted, so a group without a readable /Subtype stops here.
    if (status != PDF_OK)
        return status;
    if (strcmp(pSubtype, "Form") != 0)
        return PDF_ERR_WRONG_TYPE;
    CPdfXObjectForm* pGroup = nullptr;
    // Create nulls pGroup before it can fail, so a failure leaves *ppHandler null.
    status =
        CPdfXObjectTransparencyGroupMask::Create(m_pExecutor, m_pDevice, pDictionary, m_mask, m_pBackdrop, &pGroup);
    *ppHandler = pGroup;
    return status;
}

int CPdfXObjectTGSMaskStream::Load(int nNumber, int nGeneration, CPdfXObjectTGSMaskStream* pStream)
{
    CPdfDocument* pDocument = pStream->m_pExecutor->GetDocument();
    if (!pDocument)
        return PDF_ERR_NOT_FOUND;
    int status = pDocument->LoadObject(nNumber, nGeneration, pStream);
    // PDF_OK alone does not prove that a group was read.
    if (status == PDF_OK && !pStream->m_bStreamSeen)
        status = PDF_ERR_INVALID;
    return status;
}

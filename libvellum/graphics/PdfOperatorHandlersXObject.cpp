/*
 * Draws the external objects that page content names and switches the parser into and out of
 * inline image data. PdfOpDo resolves a name to an object number and lets CPdfXObjectStream load
 * and draw it. For an inline image, StartInlineImage makes a loader the parser's data handler, and
 * EndInlineImage puts the executor back and frees the loader.
 */
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfInlineImageLoader.h"
#include "graphics/PdfOperatorHandlers.h"
#include "graphics/PdfXObjectStream.h"

VELLUM_OPERATOR(PdfOpDo)
{
    const char* pXObject = nullptr;
    if (ops.Size() != 1 || !PdfOperandName(ops, 0, &pXObject))
        return PDF_ERR_INVALID;
    CPdfObject* pEntry = nullptr;
    int status = pExecutor->GetResource("XObject", pXObject, &pEntry);
    if (status != PDF_OK)
        return status;
    int nNumber = 0, nGeneration = 0;
    if (pEntry->IsContainer())
        status = PDF_ERR_INVALID;
    else
        status = static_cast<CPdfSimpleObject*>(pEntry)->GetReference(&nNumber, &nGeneration);
    // The two numbers are copied out by now, so the entry can go before either return.
    pEntry->Release();
    if (status != PDF_OK)
        return status;
    // A spent render budget skips the rest without reading anything more.
    if (pExecutor->GetRenderScope()->IsSpent()) {
        pExecutor->MarkIncomplete();
        return PDF_OK;
    }
    CPdfXObjectStream stream(pExecutor, pDevice);
    return CPdfXObjectStream::DrawObject(nNumber, nGeneration, &stream);
}

void CPdfOperatorExecutor::StartInlineImage(CPdfParser* pParser)
{
    // A loader left over from an image that never reached its end is freed first.
    delete m_pInlineImage;
    m_pInlineImage = nullptr;
    int status = CPdfInlineImageLoader::Create(this, m_pDevice, &m_pInlineImage);
    if (status != PDF_OK) {
        pParser->Stop(status);
        return;
    }
    m_pInlineImage->SetDelegate(this);
    pParser->SetDataHandler(m_pInlineImage);
}

void CPdfOperatorExecutor::EndInlineImage(CPdfParser* pParser)
{
    // The parser must let go of the loader before it is deleted below.
    pParser->SetDataHandler(this);
    // Data that could not be drawn leave the page incomplete; the content goes on.
    if (m_pInlineImage->Failed())
        MarkIncomplete();
    delete m_pInlineImage;
    m_pInlineImage = nullptr;
}

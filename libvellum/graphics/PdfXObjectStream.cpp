/*
 * Finds or builds the handler for an XObject and gets it drawn. Draw tries the document's cache
 * first; otherwise it loads the object with the stream as receiver, so that OnStreamBegin creates
 * a handler by subtype, the filter hooks adjust it and OnDecodedData feeds it. Images are drawn
 * once complete and then cached, while forms consume their content as it arrives and are not
 * cached. DrawObject wraps this so that one bad object marks the page incomplete instead of ending
 * it.
 */
#include "graphics/PdfXObjectStream.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "filters/PdfFilter.h"
#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfXObjectCache.h"
#include "graphics/PdfXObjectForm.h"
#include "graphics/PdfXObjectImage.h"
#include "raster/PdfRasterDevice.h"

#include <string.h>

int CPdfXObjectStream::CDataHandler::SetFilter(CPdfJPXFilter*, const CPdfMatrix&)
{
    // A handler that does not override this cannot take JPX data, so the stream fails.
    return PDF_ERR_INVALID;
}

int CPdfXObjectStream::CDataHandler::Draw(CPdfOperatorExecutor*, CPdfRasterDevice*)
{
    return PDF_ERR_UNSUPPORTED;
}

CPdfXObjectStream::CPdfXObjectStream(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice)
    : CPdfStream(pExecutor->GetDocument()), m_pExecutor(pExecutor), m_pDevice(pDevice)
{
}

CPdfXObjectStream::~CPdfXObjectStream()
{
    ReleaseHandler();
}

void CPdfXObjectStream::ReleaseHandler()
{
    if (!m_pHandler)
        return;
    // Images may be shared with the cache and other pages' draws.
    CPdfDocument* pDocument = m_pExecutor->GetDocument();
    // The document lock guards the reference count, which other threads may be changing for the
    // same image.
    if (pDocument)
        pDocument->Lock();
    m_pHandler->Release();
    if (pDocument)
        pDocument->Unlock();
    m_pHandler = nullptr;
}

void CPdfXObjectStream::OnClear()
{
    CPdfStream::OnClear();
    // A form that has drawn part of its content must not draw it again when the document
    // reads the object a second time (after a content error, or to measure a /Length).
    if (m_pHandler && !m_pHandler->IsImage())
        m_bDrawn = true;
    ReleaseHandler();
}

bool CPdfXObjectStream::IsVisible(const CPdfRasterDevice* pDevice)
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Also guarantees callers that a visible device has a state.
    if (!pDevice->m_pState || !pDevice->GetClipBox(&x0, &y0, &x1, &y1))
        return false;
    const CPdfMatrix& m = pDevice->m_pState->m_CTM;
    // Images fill the unit square, so its four transformed corners bound what can be painted.
    const CPdfPoint corners[4] = {m.Transform({0, 0}), m.Transform({0, 1}), m.Transform({1, 0}), m.Transform({1, 1})};
    bool bLeft = true, bAbove = true, bRight = true, bBelow = true;
    for (const CPdfPoint& p : corners) {
        // Hidden only if all corners lie on or beyond the same clip edge. With a clip of x 0 to
        // 100, corners at x 100 to 180 are out. A rotated image just past a clip corner may still
        // count as visible, which costs a decode but loses nothing.
        bLeft = bLeft && p.x <= x0;
        bAbove = bAbove && p.y <= y0;
        bRight = bRight && p.x >= x1;
        bBelow = bBelow && p.y >= y1;
    }
    return !(bLeft || bAbove || bRight || bBelow);
}

int CPdfXObjectStream::CreateHandler(CPdfDictionary* pDictionary, CDataHandler** ppHandler)
{
    const char* pSubtype = nullptr;
    if (pDictionary->GetName("Subtype", &pSubtype) != PDF_OK) {
        // The default covers only an absent Subtype; one that is present but not a name is an
        // error.
        if (!m_bDefaultForm || pDictionary->Find("Subtype"))
            return PDF_ERR_WRONG_TYPE;
        pSubtype = "Form";
    }
    if (strcmp(pSubtype, "Form") == 0) {
        CPdfXObjectForm* pForm = nullptr;
        int status = pDictionary->Find("Group")
                         ? CPdfXObjectTransparencyGroup::Create(m_pExecutor, m_pDevice, pDictionary, &pForm)
                         : CPdfXObjectForm::Create(m_pExecutor, m_pDevice, pDictionary, &pForm);
        *ppHandler = pForm;
        return status;
    }
    if (strcmp(pSubtype, "Image") == 0) {
        // Invisible images are neither decoded nor cached.
        if (!IsVisible(m_pDevice))
            return PDF_OK;
        CPdfXObjectImage* pImage = nullptr;
        int status = CPdfXObjectImage::Create(m_pExecutor, pDictionary, &pImage);
        *ppHandler = pImage;
        return status;
    }
    return PDF_ERR_WRONG_TYPE;
}

void CPdfXObjectStream::OnStreamBegin(CPdfParser* pParser)
{
    // Set before any early stop, so that Draw can tell a stream that drew nothing from an object
    // that is no stream.
    m_bStreamSeen = true;
    CPdfDictionary* pDictionary = GetDictionary();
    if (m_bDrawn || !pDictionary) {
        // A repeated read ends with the status recorded the first time, so a content error is not
        // turned into success.
        pParser->Stop(m_bDrawn ? m_nDataStatus : PDF_ERR_WRONG_TYPE);
        return;
    }
    // CreateHandler overwrites the pointer, so an earlier handler has to be let go first.
    ReleaseHandler();
    int status = CreateHandler(pDictionary, &m_pHandler);
    if (status != PDF_OK || !m_pHandler) {
        // PDF_OK with no handler means an invisible image: parsing ends early and counts as
        // success.
        pParser->Stop(status);
        return;
    }
    // Comes last because the filter hooks and OnDecodedData need the handler in place.
    CPdfStream::OnStreamBegin(pParser);
}

int CPdfXObjectStream::OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast)
{
    if (!m_pHandler)
        return PDF_ERR_INVALID;
    int status = m_pHandler->PutData(pData, nLength, bLast);
    // An image waits for its last chunk; a form has already handled the data in PutData.
    if (status == PDF_OK && bLast && m_pHandler->IsImage())
        status = m_pHandler->Draw(m_pExecutor, m_pDevice);
    // Only failures are stored, so a later success does not hide an earlier error.
    if (status != PDF_OK)
        m_nDataStatus = status;
    return status;
}

CPdfMatrix CPdfXObjectStream::ImageMatrix() const
{
    return m_pDevice->m_pState ? m_pDevice->m_pState->m_CTM : CPdfMatrix{1, 0, 0, 1, 0, 0};
}

int CPdfXObjectStream::SetFilter(CPdfFilter* pFilter)
{
    if (!m_pHandler || !pFilter->AsJPXFilter())
        return PDF_ERR_INVALID;
    int status = m_pHandler->SetFilter(pFilter->AsJPXFilter(), ImageMatrix());
    // The decoder already holds the pixels, so the image is drawn here without waiting for
    // OnDecodedData.
    if (status == PDF_OK && m_pHandler->IsImage())
        status = m_pHandler->Draw(m_pExecutor, m_pDevice);
    if (status != PDF_OK)
        m_nDataStatus = status;
    return status;
}

int CPdfXObjectStream::PrepareFilter(CPdfFilter* pFilter)
{
    CPdfCDTFilter* pJpeg = pFilter->AsCDTFilter();
    // Reduced decoding is optional, so a missing handler or another kind of filter is no error.
    return m_pHandler && pJpeg ? m_pHandler->PrepareFilter(pJpeg, ImageMatrix()) : PDF_OK;
}

int CPdfXObjectStream::Draw(int nNumber, int nGeneration, CPdfXObjectStream* pStream)
{
    CPdfRasterDevice* pDevice = pStream->m_pDevice;
    CPdfOperatorExecutor* pExecutor = pStream->m_pExecutor;
    CPdfDocument* pDocument = pExecutor->GetDocument();
    if (!pDocument)
        return PDF_ERR_NOT_FOUND;
    CPdfXObjectCache* pCache = pDocument->GetXObjectCache();
    // Find hands out a reference, and each path below gives it back exactly once.
    CDataHandler* pCached = pCache->Find(nNumber, nGeneration);
    // The same object may be cached as a plain image and now be wanted as a mask, or the reverse;
    // it is then loaded anew.
    if (pCached && !pStream->Accepts(pCached)) {
        pCache->Release(pCached);
        pCached = nullptr;
    }
    if (pCached && !IsVisible(pDevice)) {
        pCache->Release(pCached);
        return PDF_OK;
    }
    // The state can be used unchecked because IsVisible has just been passed.
    if (pCached && !pCached->NeedsRedecode(pDevice->m_pState->m_CTM)) {
        int status = pCached->Draw(pExecutor, pDevice);
        pCache->Release(pCached);
        return status;
    }
    if (pCached) {
        // The coarse copy is taken out so that the finer decode below can take its place.
        pCache->Remove(nNumber, nGeneration);
        pCache->Release(pCached);
    }
    int status = pDocument->LoadObject(nNumber, nGeneration, pStream);
    // An object that is no stream draws nothing.
    if (status == PDF_OK && !pStream->m_bStreamSeen)
        status = PDF_ERR_WRONG_TYPE;
    // Null when the image was invisible, which leaves nothing to cache.
    CDataHandler* pHandler = pStream->GetHandler();
    if (status == PDF_OK && pHandler && pHandler->IsImage())
        status = pCache->Insert(nNumber, nGeneration, pHandler);
    return status;
}

int CPdfXObjectStream::DrawObject(int nNumber, int nGeneration, CPdfXObjectStream* pStream)
{
    int status = Draw(nNumber, nGeneration, pStream);
    if (status == PDF_OK)
        return PDF_OK;
    // Set for each failure, but only lack of memory is reported to the caller; after other errors
    // the rest of the page is still drawn.
    pStream->m_pDevice->m_nIncomplete = 1;
    return status == PDF_ERR_NO_MEMORY ? status : PDF_OK;
}

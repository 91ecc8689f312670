#include "graphics/PdfShadingStream.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "graphics/PdfShading.h"

#include <string.h>

CPdfShadingStream::CPdfShadingStream(CPdfDocument* pDocument)
    : CPdfStream(pDocument), m_pShadingDocument(pDocument), m_nCreateStatus(PDF_ERR_INVALID)
{
}

CPdfShadingStream::~CPdfShadingStream()
{
    delete m_pShading;
}

void CPdfShadingStream::OnClear()
{
    // A load that starts over makes the shading anew.
    CPdfStream::OnClear();
    delete m_pShading;
    m_pShading = nullptr;
    m_nCreateStatus = PDF_ERR_INVALID;
}

int CPdfShadingStream::Load(CPdfDocument* pDocument, int nNumber, int nGeneration, CPdfShading** ppShading)
{
    *ppShading = nullptr;
    if (!pDocument)
        return PDF_ERR_INVALID;
    CPdfShadingStream stream(pDocument);
    int status = pDocument->LoadObject(nNumber, nGeneration, &stream);
    if (status != PDF_OK)
        return status;
    if (stream.m_nCreateStatus != PDF_OK)
        return stream.m_nCreateStatus;
    *ppShading = stream.m_pShading;
    stream.m_pShading = nullptr;
    return PDF_OK;
}

void CPdfShadingStream::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    // The dictionary is complete. A factory failure (an unsupported type among them) is kept
    // for the caller rather than stopping the load, which would count as a damaged object.
    if (m_nState == kAfterDictionary && !m_pShading &&
        (strcmp(pKeyword, "stream") == 0 || strcmp(pKeyword, "endobj") == 0))
        m_nCreateStatus = CPdfShading::Create(m_pShadingDocument, GetDictionary(), &m_pShading);
    CPdfStream::OnKeyword(pParser, pKeyword);
}

int CPdfShadingStream::OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast)
{
    // Only meshes read data: a function-based, axial or radial shading written as a stream is
    // read as its dictionary. With a failed factory there is nothing to give it to.
    if (!m_pShading || m_pShading->AnswersColors() || nLength == 0)
        return PDF_OK;
    return m_pShading->PutData(pData, nLength, bLast);
}

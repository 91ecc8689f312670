/*
 * Turns a pattern object into a CPdfPattern while the document reads it. Load runs a temporary
 * CPdfPatternObject through LoadObject: OnKeyword makes the pattern once the dictionary is
 * complete, OnDecodedData feeds it the stream's bytes, and Load then takes the pattern out. The
 * pattern has to exist before the first bytes arrive.
 */
#include "graphics/PdfPatternObject.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfShadingPattern.h"
#include "graphics/PdfTilingPattern.h"

#include <new>
#include <string.h>

namespace {

// The caller's pointer is set after Load has succeeded, so it never sees a half-loaded pattern; on
// failure the single reference is released, which deletes the object.
int CreatePattern(CPdfDocument* pDocument, const CPdfMatrix& baseMatrix, CPdfDictionary* pDict, CPdfPattern** ppPattern)
{
    *ppPattern = nullptr;
    if (!pDict)
        return PDF_ERR_INVALID;
    int nType = 0;
    int status = pDict->GetInteger("PatternType", &nType);
    if (status != PDF_OK)
        return status;
    CPdfPattern* pPattern = nullptr;
    if (nType == 1)
        pPattern = new (std::nothrow) CPdfTilingPattern();
    else if (nType == 2)
        pPattern = new (std::nothrow) CPdfShadingPattern();
    else
        return PDF_ERR_INVALID;
    if (!pPattern)
        return PDF_ERR_NO_MEMORY;
    status = pPattern->Load(pDocument, baseMatrix, pDict);
    if (status != PDF_OK) {
        pPattern->Release();
        return status;
    }
    *ppPattern = pPattern;
    return PDF_OK;
}

} // namespace

CPdfPatternObject::CPdfPatternObject(CPdfDocument* pDocument, const CPdfMatrix& baseMatrix)
    : CPdfStream(pDocument), m_pPatternDocument(pDocument), m_baseMatrix(baseMatrix)
{
}

CPdfPatternObject::~CPdfPatternObject()
{
    if (m_pPattern)
        m_pPattern->Release();
}

void CPdfPatternObject::OnClear()
{
    // A load that starts over makes the pattern anew.
    CPdfStream::OnClear();
    if (m_pPattern)
        m_pPattern->Release();
    m_pPattern = nullptr;
}

int CPdfPatternObject::Load(CPdfDocument* pDocument, const CPdfMatrix& baseMatrix, int nNumber, int nGeneration,
                            CPdfPattern** ppPattern)
{
    *ppPattern = nullptr;
    if (!pDocument)
        return PDF_ERR_INVALID;
    CPdfPatternObject object(pDocument, baseMatrix);
    int status = pDocument->LoadObject(nNumber, nGeneration, &object);
    if (status != PDF_OK)
        return status;
    if (!object.m_pPattern)
        return PDF_ERR_INVALID;
    *ppPattern = object.m_pPattern;
    // The reference moves to the caller. Without this line the destructor of the local object
    // would release it.
    object.m_pPattern = nullptr;
    return PDF_OK;
}

void CPdfPatternObject::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    // A pattern with a stream is made at "stream", one that is just a dictionary at "endobj". The
    // test for an existing pattern keeps one object from making two.
    if (m_nState == kAfterDictionary && !m_pPattern &&
        (strcmp(pKeyword, "stream") == 0 || strcmp(pKeyword, "endobj") == 0)) {
        int status = CreatePattern(m_pPatternDocument, m_baseMatrix, GetDictionary(), &m_pPattern);
        if (status != PDF_OK) {
            pParser->Stop(status);
            return;
        }
    }
    // The base class gets the keyword last, so the data it starts to deliver after "stream" finds
    // the pattern ready.
    CPdfStream::OnKeyword(pParser, pKeyword);
}

int CPdfPatternObject::OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast)
{
    return m_pPattern ? m_pPattern->PutData(pData, nLength, bLast) : PDF_ERR_INVALID;
}

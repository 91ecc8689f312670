#include "core/PdfIndirectObjectCopy.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfObject.h"
#include "core/PdfObjectStreamBuilder.h"
#include "core/PdfStreamWriter.h"
#include "filters/PdfSecurityHandler.h"

#include <string.h>

namespace {

// Signature and time-stamp dictionaries keep their /Contents bytes as they are: written with
// hexadecimal strings and never inside an object stream.
bool IsSignatureDictionary(const CPdfObject* pValue)
{
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return false;
    const CPdfObject* pType = static_cast<const CPdfDictionary*>(pValue)->Find("Type");
    const char* name = nullptr;
    if (!pType || pType->GetType() != PDF_TYPE_NAME || static_cast<const CPdfSimpleObject*>(pType)->GetName(&name))
        return false;
    return strcmp(name, "Sig") == 0 || strcmp(name, "DocTimeStamp") == 0;
}

// An object stream collects small objects only: a large one gains little from sharing a
// stream, and the builder holds everything it collects in memory until it is flushed. Written
// sizes are over-estimated (every byte of a string or name as if escaped); the walk stops as
// soon as the limit is passed.
bool IsSmallValue(const CPdfObject* pValue)
{
    const size_t kLimit = CPdfIndirectObjectCopy::kMaxObjectStreamValue;
    size_t nSize = 0;
    CPdfVector<const CPdfObject*, 16> pending;
    if (pending.Append(pValue) != PDF_OK)
        return false;
    while (pending.Size() > 0 && nSize <= kLimit) {
        const CPdfObject* p = pending[pending.Size() - 1];
        pending.SetSize(pending.Size() - 1);
        nSize += 16;
        if (!p)
            continue;
        const char* pData = nullptr;
        unsigned nLength = 0;
        if (p->GetType() == PDF_TYPE_STRING) {
            static_cast<const CPdfSimpleObject*>(p)->GetString(&pData, &nLength);
            nSize += 2 * static_cast<size_t>(nLength);
        } else if (p->GetType() == PDF_TYPE_NAME) {
            static_cast<const CPdfSimpleObject*>(p)->GetName(&pData);
            nSize += 3 * strlen(pData);
        } else if (p->GetType() == PDF_TYPE_ARRAY) {
            for (CPdfArray::Node* node = static_cast<const CPdfArray*>(p)->Head(); node; node = node->next)
                if (pending.Append(node->value) != PDF_OK)
                    return false;
        } else if (p->GetType() == PDF_TYPE_DICTIONARY) {
            const CPdfDictionary* pDictionary = static_cast<const CPdfDictionary*>(p);
            for (CPdfDictionary::Entry* e = pDictionary->First(); e; e = CPdfDictionary::Next(e)) {
                nSize += 3 * strlen(e->key) + 2;
                if (pending.Append(e->value) != PDF_OK)
                    return false;
            }
        }
    }
    return nSize <= kLimit;
}

}  // namespace

CPdfIndirectObjectCopy::CPdfIndirectObjectCopy(CPdfDocument* pDocument, CPdfFile* pTarget,
                                               CPdfObjectStreamBuilder* pBuilder, CPdfSecurityHandler* pSecurity,
                                               int nMode)
    : CPdfStream(pDocument), m_pTarget(pTarget), m_pBuilder(pBuilder), m_pSecurity(pSecurity), m_nMode(nMode)
{
    if (m_pSecurity)
        m_pSecurity->Retain();
    // The data keeps its filters; only the document's encryption is taken off.
    SetDecryptOnly(true);
    if (!pDocument)
        SetRawData(true);
}

CPdfIndirectObjectCopy::~CPdfIndirectObjectCopy()
{
    if (m_pWriter)
        m_pWriter->Release();
    if (m_pSecurity)
        m_pSecurity->Release();
}

void CPdfIndirectObjectCopy::OnClear()
{
    CPdfStream::OnClear();
    if (m_pWriter)
        m_pWriter->Release();
    m_pWriter = nullptr;
    m_bIsStream = false;
    m_bInObjectStream = false;
    m_bNeedsRawStrings = false;
    // A first attempt that wrote part of the object leaves nothing behind.
    uint64_t nPosition = 0;
    if (m_pTarget->Tell(&nPosition) == PDF_OK && nPosition > m_nStartPosition &&
        m_pTarget->Seek(m_nStartPosition) == PDF_OK)
        m_pTarget->Truncate(m_nStartPosition);
}

void CPdfIndirectObjectCopy::OnInteger(CPdfParser* pParser, int nValue)
{
    CPdfIndirectObject::OnInteger(pParser, nValue);
}

void CPdfIndirectObjectCopy::OnReal(CPdfParser* pParser, float fValue)
{
    CPdfIndirectObject::OnReal(pParser, fValue);
}

void CPdfIndirectObjectCopy::OnWideReal(CPdfParser* pParser, double dValue)
{
    CPdfIndirectObject::OnWideReal(pParser, dValue);
}

void CPdfIndirectObjectCopy::OnBoolean(CPdfParser* pParser, int bValue)
{
    CPdfIndirectObject::OnBoolean(pParser, bValue);
}

void CPdfIndirectObjectCopy::OnNull(CPdfParser* pParser)
{
    CPdfIndirectObject::OnNull(pParser);
}

void CPdfIndirectObjectCopy::OnString(CPdfParser* pParser, const char* pData, unsigned nLength)
{
    CPdfIndirectObject::OnString(pParser, pData, nLength);
}

void CPdfIndirectObjectCopy::OnArrayBegin(CPdfParser* pParser)
{
    CPdfIndirectObject::OnArrayBegin(pParser);
}

void CPdfIndirectObjectCopy::OnStreamBegin(CPdfParser* pParser)
{
    m_bIsStream = true;
    CPdfDictionary* pDictionary = GetDictionary();
    if (!pDictionary || m_bSignatureOnly) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    // The stream writer keeps a metadata stream in the clear when the output does not encrypt
    // metadata.
    if (m_pWriter)
        m_pWriter->Release();
    m_pWriter = nullptr;
    CPdfDictionary* pDirect = nullptr;
    int status = WithDirectFilters(pDictionary, &pDirect);
    if (status == PDF_OK)
        status = CPdfStreamWriter::Create(m_pTarget, static_cast<uint32_t>(m_nNumber),
                                          static_cast<uint32_t>(m_nGeneration), m_nMode != kModeMetadata, nullptr,
                                          m_pSecurity, false, &m_pWriter);
    if (status == PDF_OK)
        status = m_pWriter->Begin(pDirect);
    if (pDirect)
        pDirect->Release();
    if (status != PDF_OK) {
        pParser->Stop(status);
        return;
    }
    CPdfStream::OnStreamBegin(pParser);
}

// A direct copy of a /Filter or /DecodeParms value that is a reference or an array holding
// references, resolved as the reader resolves them; null when the value is direct already.
int CPdfIndirectObjectCopy::DirectCopy(CPdfObject* pValue, CPdfObject** ppCopy)
{
    *ppCopy = nullptr;
    CPdfIndirectObject resolver(GetDocument());
    int status = PDF_OK;
    if (pValue->GetType() == PDF_TYPE_REFERENCE) {
        int nNumber = 0, nGeneration = 0;
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
        status = GetDocument()->LoadObject(nNumber, nGeneration, &resolver);
        pValue = resolver.GetObject();
        if (status == PDF_OK && !pValue)
            status = PDF_ERR_INVALID;
        if (status == PDF_OK)
            status = pValue->Clone(ppCopy);
    }
    if (status != PDF_OK || pValue->GetType() != PDF_TYPE_ARRAY)
        return status;
    CPdfVector<unsigned, 8> references;
    unsigned nIndex = 0;
    for (CPdfArray::Node* node = static_cast<CPdfArray*>(pValue)->Head(); node && status == PDF_OK;
         node = node->next, ++nIndex)
        if (node->value && node->value->GetType() == PDF_TYPE_REFERENCE)
            status = references.Append(nIndex);
    if (status == PDF_OK && references.Size() > 0 && !*ppCopy)
        status = pValue->Clone(ppCopy);
    for (unsigned i = 0; i < references.Size() && status == PDF_OK; ++i) {
        CPdfArray* pArray = static_cast<CPdfArray*>(*ppCopy);
        CPdfIndirectObject elementResolver(GetDocument());
        CPdfObject* pElement = nullptr;
        CPdfObject* pClone = nullptr;
        status = pArray->GetResolvedValue(references[i], &elementResolver, &pElement);
        if (status == PDF_OK)
            status = pElement ? pElement->Clone(&pClone) : PDF_ERR_INVALID;
        if (status == PDF_OK)
            status = pArray->SetValue(references[i], pClone);
        if (pClone)
            pClone->Release();
    }
    if (status != PDF_OK && *ppCopy) {
        (*ppCopy)->Release();
        *ppCopy = nullptr;
    }
    return status;
}

// The writer decides from /Filter and /DecodeParms whether it may deflate the data: held in
// other objects (which PDF allows), they are given to it direct.
int CPdfIndirectObjectCopy::WithDirectFilters(CPdfDictionary* pDictionary, CPdfDictionary** ppDirect)
{
    static const char* const kKeys[] = {"Filter", "DecodeParms"};
    CPdfDictionary* pCopy = nullptr;
    int status = PDF_OK;
    for (unsigned k = 0; k < 2 && status == PDF_OK && GetDocument(); ++k) {
        CPdfObject* pValue = pDictionary->Find(kKeys[k]);
        CPdfObject* pDirect = nullptr;
        if (pValue)
            status = DirectCopy(pValue, &pDirect);
        if (status == PDF_OK && pDirect && !pCopy) {
            CPdfObject* pWhole = nullptr;
            status = pDictionary->Clone(&pWhole);
            pCopy = static_cast<CPdfDictionary*>(pWhole);
        }
        if (status == PDF_OK && pDirect)
            status = pCopy->SetValue(kKeys[k], pDirect);
        if (pDirect)
            pDirect->Release();
    }
    if (status != PDF_OK) {
        if (pCopy)
            pCopy->Release();
        return status;
    }
    if (!pCopy) {
        pCopy = pDictionary;
        pCopy->Retain();
    }
    *ppDirect = pCopy;
    return PDF_OK;
}

int CPdfIndirectObjectCopy::OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast)
{
    return m_pWriter ? m_pWriter->Write(pData, nLength, bLast) : PDF_ERR_INVALID;
}

void CPdfIndirectObjectCopy::OnEndObject(CPdfParser* pParser)
{
    int status = PDF_OK;
    CPdfObject* pValue = GetObject();
    bool bSignature = IsSignatureDictionary(pValue);
    if (m_bSignatureOnly && !bSignature) {
        status = PDF_ERR_INVALID;
    } else if (m_bIsStream) {
        status = m_pWriter ? m_pWriter->End() : PDF_ERR_INVALID;
    } else if (m_pBuilder && m_nGeneration == 0 && m_nMode == kModeOther && !bSignature &&
               !(pValue && pValue->GetType() == PDF_TYPE_REFERENCE) && IsSmallValue(pValue)) {
        status = m_pBuilder->AddObject(static_cast<uint32_t>(m_nNumber), pValue);
        if (status == PDF_OK) {
            m_bInObjectStream = true;
            m_nObjectStreamNumber = m_pBuilder->GetStreamNumber();
            m_nObjectStreamIndex = m_pBuilder->Count() - 1;
        }
    } else if (bSignature) {
        status = WriteSignature(pValue);
    } else {
        uint32_t n = static_cast<uint32_t>(m_nNumber), g = static_cast<uint32_t>(m_nGeneration);
        status = BeginObject(m_pTarget, n, g);
        if (status == PDF_OK)
            status = WriteValue(m_pTarget, n, g, pValue, m_pSecurity, false);
        if (status == PDF_OK)
            status = EndObject(m_pTarget);
    }
    pParser->Stop(status);
}

// /Contents of a signature is stored in the clear even in an encrypted document, and the
// signature code finds it by its hexadecimal digits: its bytes must come through unchanged.
int CPdfIndirectObjectCopy::WriteSignature(CPdfObject* pValue)
{
    IPdfObjectSource* pDocument = GetDocument();
    bool bEncrypted = pDocument && pDocument->GetEncryptDictionary();
    if (bEncrypted && !m_bFromObjectStream && !m_bNoDecryption) {
        m_bNeedsRawStrings = true;
        return PDF_OK;
    }
    uint32_t n = static_cast<uint32_t>(m_nNumber), g = static_cast<uint32_t>(m_nGeneration);
    const CPdfObject* pContents = static_cast<CPdfDictionary*>(pValue)->Find("Contents");
    int status = BeginObject(m_pTarget, n, g);
    if (status != PDF_OK)
        return status;
    if (!bEncrypted || m_bNoDecryption) {
        // The strings as stored (encrypted for this very object where they were): written back
        // as they are.
        status = WriteValue(m_pTarget, n, g, pValue, nullptr, true);
    } else if (pContents && pContents->GetType() == PDF_TYPE_STRING) {
        // From an object stream, whose strings are not encrypted one by one: every string but
        // /Contents is encrypted for the object on its own.
        status = WriteSignatureDictionary(m_pTarget, n, g, static_cast<CPdfDictionary*>(pValue), m_pSecurity);
    } else {
        status = WriteValue(m_pTarget, n, g, pValue, m_pSecurity, true);
    }
    return status == PDF_OK ? EndObject(m_pTarget) : status;
}

/*
 * Turns the raw bytes after a "stream" keyword into decoded data and pushes it to the subclass
 * piece by piece. OnStreamBegin needs the finished dictionary, because it builds m_chain from it:
 * the decryptor first, then the /Filter stages in order. OnData then finds the first data byte,
 * works out the length and asks the parser for the rest, and Deliver sends each chunk through
 * RunFilterChain. m_nPhase tracks the search for the first byte; m_nState moves to kEndStream once
 * the last chunk has gone through without error.
 */
#include "core/PdfStream.h"

#include "core/PdfObject.h"
#include "core/PdfObjectSource.h"
#include "filters/PdfFilter.h"

#include <string.h>

CPdfStream::CPdfStream(IPdfObjectSource* pDocument) : CPdfIndirectObject(pDocument) {}

CPdfStream::~CPdfStream()
{
    ReleaseChain();
}

void CPdfStream::ReleaseChain()
{
    // A slot is null once RunFilterChain has drained its stage. Clearing the vector afterwards
    // keeps a second call from releasing a stage twice.
    for (unsigned i = 0; i < m_chain.Size(); ++i)
        if (m_chain[i])
            m_chain[i]->Release();
    m_chain.Clear();
}

void CPdfStream::OnClear()
{
    ReleaseChain();
    m_nPhase = kBeforeData;
}

CPdfDictionary* CPdfStream::GetDictionary() const
{
    CPdfObject* p = GetObject();
    return p && p->GetType() == PDF_TYPE_DICTIONARY ? static_cast<CPdfDictionary*>(p) : nullptr;
}

// Refusing here means that a JPX stage ends the parse with an error at the last chunk, unless a
// subclass overrides this.
int CPdfStream::SetFilter(CPdfFilter*)
{
    return PDF_ERR_INVALID;
}

int CPdfStream::PrepareFilter(CPdfFilter*)
{
    return PDF_OK;
}

// A stream object's value is a dictionary: other values are refused where they would begin.
void CPdfStream::OnInteger(CPdfParser* pParser, int nValue)
{
    if (m_nState == kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else
        CPdfIndirectObject::OnInteger(pParser, nValue);
}

// From here to OnArrayBegin the value is refused whatever m_nState is, unlike an integer.
void CPdfStream::OnReal(CPdfParser* pParser, float)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfStream::OnWideReal(CPdfParser* pParser, double)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfStream::OnBoolean(CPdfParser* pParser, int)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfStream::OnNull(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfStream::OnString(CPdfParser* pParser, const char*, unsigned)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfStream::OnArrayBegin(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfStream::OnStreamBegin(CPdfParser* pParser)
{
    // Stages left from an earlier stream must go first, or the new ones would be appended behind
    // them.
    ReleaseChain();
    // Object streams hold no streams.
    if (m_bFromObjectStream) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    // The chain stays empty in raw mode, so RunFilterChain passes the stored bytes straight to
    // OnDecodedData, even in an encrypted document.
    if (m_bRawData) {
        m_nPhase = kBeforeData;
        pParser->SetRawDataMode(1);
        return;
    }
    IPdfObjectSource* pDocument = GetDocument();
    if (pDocument && pDocument->GetEncryptDictionary()) {
        CPdfFilter* pDecryptor = nullptr;
        int status = pDocument->CreateStreamDecryptor(GetDictionary(), m_nNumber, m_nGeneration, &pDecryptor);
        // The chain owns the decryptor only once it is appended; until then it has to be released
        // here.
        if (status == PDF_OK && m_chain.Append(pDecryptor) != PDF_OK) {
            pDecryptor->Release();
            status = PDF_ERR_NO_MEMORY;
        }
        if (status != PDF_OK) {
            pParser->Stop(status);
            return;
        }
    }
    // With decrypt-only the chain ends after the decryptor and PrepareFilter is skipped. Otherwise
    // the stage PrepareFilter gets can be the decryptor itself, when the dictionary has no
    // /Filter.
    int status = m_bDecryptOnly ? PDF_OK : BuildFilterChain();
    if (status == PDF_OK && !m_bDecryptOnly && m_chain.Size() > 0)
        status = PrepareFilter(m_chain[m_chain.Size() - 1]);
    if (status != PDF_OK) {
        // The subclass gets its closing call although no data will come; the status it returns is
        // dropped in favour of the first error.
        OnDecodedData(nullptr, 0, true);
        pParser->Stop(status);
        return;
    }
    m_nPhase = kBeforeData;
    pParser->SetRawDataMode(1);
}

int CPdfStream::BuildFilterChain()
{
    CPdfDictionary* pDict = GetDictionary();
    if (!pDict)
        return PDF_ERR_WRONG_TYPE;
    CPdfObject* pFilter = pDict->Find("Filter");
    CPdfObject* pParams = pDict->Find("DecodeParms");
    // References are resolved first; without a document they cannot be.
    CPdfIndirectObject filterResolver(GetDocument());
    // After resolving, pFilter and pParams may point into these two resolvers, so both must live
    // until the last AddFilter call.
    CPdfIndirectObject paramsResolver(GetDocument());
    int status = Resolve(&pFilter, &filterResolver);
    if (status == PDF_OK)
        status = Resolve(&pParams, &paramsResolver);
    if (status != PDF_OK)
        return status;
    if (!pFilter)
        return PDF_OK;
    if (pFilter->GetType() == PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    if (pFilter->GetType() != PDF_TYPE_ARRAY)
        return AddFilter(pFilter, pParams);
    CPdfArray* pNames = static_cast<CPdfArray*>(pFilter);
    CPdfArray* pParamArray = pParams && pParams->GetType() == PDF_TYPE_ARRAY ? static_cast<CPdfArray*>(pParams) : nullptr;
    // Parameters pair with names by position: two names need exactly two entries. Parameters that
    // are not an array are ignored beside an array of names.
    if (pParamArray && pParamArray->Size() != pNames->Size())
        return PDF_ERR_INVALID;
    CPdfArray::Node* pParamNode = pParamArray ? pParamArray->Head() : nullptr;
    for (CPdfArray::Node* node = pNames->Head(); node; node = node->next) {
        status = AddFilter(node->value, pParamNode ? pParamNode->value : nullptr);
        if (status != PDF_OK)
            return status;
        if (pParamNode)
            pParamNode = pParamNode->next;
    }
    return PDF_OK;
}

// A reference among the filter values is loaded through the document; without one it
// cannot be, and is the wrong type here.
int CPdfStream::Resolve(CPdfObject** ppValue, CPdfIndirectObject* pResolver)
{
    CPdfObject* pValue = *ppValue;
    if (!pValue || pValue->GetType() != PDF_TYPE_REFERENCE)
        return PDF_OK;
    if (!GetDocument())
        return PDF_ERR_WRONG_TYPE;
    int n = 0, g = 0;
    static_cast<CPdfSimpleObject*>(pValue)->GetReference(&n, &g);
    // The caller's value is replaced even when loading fails, so the status must be tested before
    // the value is used.
    int status = GetDocument()->LoadObject(n, g, pResolver);
    *ppValue = pResolver->GetObject();
    return status;
}

// Array elements can be references themselves, which BuildFilterChain has not followed, so both
// values are resolved here as well.
int CPdfStream::AddFilter(CPdfObject* pName, CPdfObject* pParams)
{
    CPdfIndirectObject nameResolver(GetDocument());
    CPdfIndirectObject paramsResolver(GetDocument());
    int status = Resolve(&pName, &nameResolver);
    if (status == PDF_OK)
        status = Resolve(&pParams, &paramsResolver);
    if (status != PDF_OK)
        return status;
    if (!pName || pName->IsContainer())
        return PDF_ERR_INVALID;
    const char* name = nullptr;
    if (static_cast<CPdfSimpleObject*>(pName)->GetName(&name) != PDF_OK)
        return PDF_ERR_WRONG_TYPE;
    if (pParams && pParams->GetType() != PDF_TYPE_DICTIONARY)
        return pParams->GetType() == PDF_TYPE_ARRAY ? PDF_ERR_INVALID : PDF_OK;
    CPdfFilter* pFilter = nullptr;
    if (strcmp(name, "Crypt") == 0 && GetDocument())
        status = CreateCryptFilter(static_cast<CPdfDictionary*>(pParams), &pFilter);
    else
        status = CPdfFilter::Create(name, GetDocument(), static_cast<CPdfDictionary*>(pParams), &pFilter);
    if (status != PDF_OK)
        return status;
    if (m_chain.Append(pFilter) != PDF_OK) {
        pFilter->Release();
        return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

// A /Crypt entry of the chain names its crypt filter in /Name; without one it is Identity.
int CPdfStream::CreateCryptFilter(CPdfDictionary* pParams, CPdfFilter** ppFilter)
{
    const char* name = "Identity";
    if (pParams)
        pParams->GetName("Name", &name);
    return GetDocument()->CreateCryptFilter(name, m_nNumber, m_nGeneration, ppFilter);
}

int CPdfStream::TakeDataLength(uint64_t* pLength)
{
    // A positive known length wins over the dictionary; zero or less means that /Length decides.
    if (m_nKnownLength > 0) {
        *pLength = static_cast<uint64_t>(m_nKnownLength);
        return PDF_OK;
    }
    CPdfDictionary* pDict = GetDictionary();
    if (!pDict)
        return PDF_ERR_WRONG_TYPE;
    CPdfObject* pValue = pDict->Find("Length");
    // Without a document an indirect /Length cannot be had.
    if (pValue && pValue->GetType() == PDF_TYPE_REFERENCE && !GetDocument())
        return PDF_ERR_WRONG_TYPE;
    CPdfIndirectObject resolver(GetDocument());
    int nLength = 0;
    int status = pDict->GetInteger("Length", &nLength, &resolver);
    if (status != PDF_OK)
        return status;
    if (nLength < 0)
        return PDF_ERR_WRONG_TYPE;
    *pLength = static_cast<uint64_t>(nLength);
    return PDF_OK;
}

int CPdfStream::Deliver(CPdfParser* pParser, const unsigned char* pData, size_t nLength, bool bLast)
{
    int status = RunFilterChain(pData, nLength, bLast);
    if (status != PDF_OK)
        pParser->Stop(status);
    return status;
}

void CPdfStream::OnData(CPdfParser* pParser, const unsigned char* pData, unsigned nLength, int bLast)
{
    if (m_nState != kStreamData) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    if (m_nPhase == kInData) {
        if (Deliver(pParser, pData, nLength, bLast != 0) == PDF_OK && bLast)
            m_nState = kEndStream;
        return;
    }
    // One byte at a time until the data begins: CR, LF or CR LF end the "stream" line.
    if (m_nPhase == kBeforeData && nLength == 1 && pData[0] == '\r') {
        // A CR alone does not settle where the data begins: the next byte may be the LF of the
        // same line end.
        m_nPhase = kAfterCarriageReturn;
        pParser->SetRawDataMode(1);
        return;
    }
    m_nPhase = kInData;
    unsigned nDelivered = 0;
    // With /Length 5, CR LF "Hello" delivers nothing here and requests 5 bytes. After a lone CR
    // the "H" is already data, so it is delivered now and 4 bytes remain.
    if (nLength == 1 && pData[0] != '\n') {
        if (Deliver(pParser, pData, 1, false) != PDF_OK)
            return;
        nDelivered = 1;
    }
    uint64_t nTotal = 0;
    int status = TakeDataLength(&nTotal);
    if (status != PDF_OK) {
        pParser->Stop(status);
        return;
    }
    if (nTotal < nDelivered) {
        pParser->Stop(PDF_ERR_WRONG_TYPE);
        return;
    }
    uint64_t nRemaining = nTotal - nDelivered;
    // Nothing is left to request, so the closing call is made here: /Length 0 after a line feed,
    // or /Length 1 whose byte has just been delivered.
    if (nRemaining == 0) {
        if (Deliver(pParser, nullptr, 0, true) == PDF_OK)
            m_nState = kEndStream;
        return;
    }
    // The cast below would drop the high bits: 0x100000005 bytes would be requested as 5.
    if (nRemaining > 0xFFFFFFFFu) {
        pParser->Stop(PDF_ERR_OVERFLOW);
        return;
    }
    pParser->SetRawDataMode(static_cast<unsigned>(nRemaining));
}

int CPdfStream::RunFilterChain(const unsigned char* pData, size_t nLength, bool bLast)
{
    unsigned n = m_chain.Size();
    if (n == 0)
        return OnDecodedData(pData, nLength, bLast);
    int status = PDF_OK;
    if ((nLength || bLast) && m_chain[0])
        status = m_chain[0]->PutData(pData, nLength, bLast);
    // Each stage is emptied into the next before the loop moves on, so a stage has received all
    // its input for this chunk when its turn comes.
    for (unsigned i = 0; i < n && status == PDF_OK; ++i) {
        CPdfFilter* pFilter = m_chain[i];
        if (!pFilter)
            continue;
        // Input collects in the JPX stage until the last chunk, and later stages do not run. The
        // slot keeps its reference until ReleaseChain, so an override that keeps the filter longer
        // needs its own.
        if (pFilter->AsJPXFilter())
            return bLast ? SetFilter(pFilter) : PDF_OK;
        CPdfFilter* pNext = i + 1 < n ? m_chain[i + 1] : nullptr;
        for (;;) {
            const unsigned char* pOut = nullptr;
            size_t nOut = 0;
            status = pFilter->GetOutput(&pOut, &nOut);
            if (status != PDF_OK)
                return status;
            if (nOut == 0)
                break;
            status = pNext ? pNext->PutData(pOut, nOut, false) : OnDecodedData(pOut, nOut, false);
            if (status != PDF_OK)
                return status;
        }
        // The end is signalled only after all output has been passed on, as a separate empty call,
        // so the next stage never sees it ahead of data. The drained stage is released even if
        // that call fails.
        if (bLast) {
            static const unsigned char kNothing = 0;
            status = pNext ? pNext->PutData(&kNothing, 0, true) : OnDecodedData(nullptr, 0, true);
            pFilter->Release();
            m_chain[i] = nullptr;
        }
    }
    return status;
}

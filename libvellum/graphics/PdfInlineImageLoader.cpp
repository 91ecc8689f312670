#include "graphics/PdfInlineImageLoader.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "filters/PdfFilter.h"
#include "graphics/PdfOperatorExecutor.h"
#include "graphics/PdfXObjectImage.h"

#include <new>
#include <string.h>

namespace {

struct SAbbreviation {
    const char* pShort;
    const char* pFull;
};

const SAbbreviation kKeys[] = {
    {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"},       {"DP", "DecodeParms"},
    {"F", "Filter"},             {"H", "Height"},      {"IM", "ImageMask"},   {"Intent", "Intent"},
    {"I", "Interpolate"},        {"W", "Width"},
};

const SAbbreviation kFilters[] = {
    {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},   {"LZW", "LZWDecode"}, {"Fl", "FlateDecode"},
    {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"}, {"DCT", "DCTDecode"},
};

const SAbbreviation kColorSpaces[] = {
    {"RGB", "DeviceRGB"}, {"G", "DeviceGray"}, {"CMYK", "DeviceCMYK"}, {"I", "Indexed"}};

// The full key for an abbreviation or a full key, else null (the entry is dropped).
const char* FullKey(const char* pKey)
{
    for (const SAbbreviation& a : kKeys)
        if (strcmp(pKey, a.pShort) == 0 || strcmp(pKey, a.pFull) == 0)
            return a.pFull;
    return nullptr;
}

template <size_t N>
const char* Expand(const SAbbreviation (&table)[N], const char* pName)
{
    for (const SAbbreviation& a : table)
        if (strcmp(pName, a.pShort) == 0)
            return a.pFull;
    return pName;
}

bool IsWhiteSpace(unsigned char c)
{
    return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

// A name element of an array replaced by its expansion; other elements stay.
int ExpandArrayName(CPdfArray* pArray, unsigned nIndex)
{
    const char* pName = nullptr;
    if (pArray->GetName(nIndex, &pName) != PDF_OK)
        return PDF_OK;
    const char* pExpanded = Expand(kColorSpaces, pName);
    return pExpanded == pName ? PDF_OK : pArray->SetName(nIndex, pExpanded);
}

}  // namespace

int CPdfInlineImageLoader::Create(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice,
                                  CPdfInlineImageLoader** ppLoader)
{
    *ppLoader = nullptr;
    CPdfDictionary* pDictionary = CPdfDictionary::Create();
    if (!pDictionary)
        return PDF_ERR_NO_MEMORY;
    *ppLoader = new (std::nothrow) CPdfInlineImageLoader(pExecutor, pDevice, pDictionary);
    if (!*ppLoader) {
        pDictionary->Release();
        return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

CPdfInlineImageLoader::CPdfInlineImageLoader(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice,
                                             CPdfDictionary* pDictionary)
    : m_pDictionary(pDictionary), m_pExecutor(pExecutor), m_pDevice(pDevice)
{
}

CPdfInlineImageLoader::~CPdfInlineImageLoader()
{
    delete m_pNested;
    m_pDictionary->Release();
    if (m_pImage)
        m_pImage->Release();
    for (unsigned i = 0; i < m_filters.Size(); ++i)
        if (m_filters[i])
            m_filters[i]->Release();
}

// Dictionary

void CPdfInlineImageLoader::StoreValue(CPdfParser* pParser, CPdfObject* pValue)
{
    m_nState = kKey;
    const char* pFull = FullKey(m_key);
    if (!pValue) {
        pParser->Stop(PDF_ERR_NO_MEMORY);
        return;
    }
    int status = pFull ? m_pDictionary->SetValue(pFull, pValue) : PDF_OK;
    pValue->Release();
    if (status != PDF_OK)
        pParser->Stop(status);
}

void CPdfInlineImageLoader::OnName(CPdfParser* pParser, const char* pName)
{
    if (m_nState == kKey) {
        strncpy(m_key, pName, sizeof(m_key) - 1);
        m_key[sizeof(m_key) - 1] = 0;
        m_nState = kValue;
    } else if (m_nState == kValue) {
        StoreValue(pParser, CPdfSimpleObject::CreateName(pName));
    } else {
        pParser->Stop(PDF_ERR_INVALID);
    }
}

void CPdfInlineImageLoader::OnInteger(CPdfParser* pParser, int nValue)
{
    if (m_nState != kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else
        StoreValue(pParser, CPdfSimpleObject::CreateInteger(nValue));
}

void CPdfInlineImageLoader::OnReal(CPdfParser* pParser, float fValue)
{
    if (m_nState != kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else
        StoreValue(pParser, CPdfSimpleObject::CreateReal(fValue));
}

void CPdfInlineImageLoader::OnBoolean(CPdfParser* pParser, int bValue)
{
    if (m_nState != kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else
        StoreValue(pParser, CPdfSimpleObject::CreateBoolean(bValue != 0));
}

void CPdfInlineImageLoader::OnString(CPdfParser* pParser, const char* pData, unsigned nLength)
{
    if (m_nState != kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else
        StoreValue(pParser, CPdfSimpleObject::CreateString(pData, nLength));
}

void CPdfInlineImageLoader::OnNull(CPdfParser* pParser)
{
    if (m_nState != kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else
        m_nState = kKey;
}

void CPdfInlineImageLoader::OnArrayBegin(CPdfParser* pParser)
{
    if (m_nState != kValue) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    // Content strings are never encrypted.
    const CPdfObjectLoader::CSource source = {nullptr, 0, 0, true};
    m_pNested = CPdfObjectLoader::StartNested(true, source, this, pParser);
}

void CPdfInlineImageLoader::OnDictionaryBegin(CPdfParser* pParser)
{
    if (m_nState != kValue) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    const CPdfObjectLoader::CSource source = {nullptr, 0, 0, true};
    m_pNested = CPdfObjectLoader::StartNested(false, source, this, pParser);
}

void CPdfInlineImageLoader::OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser)
{
    pParser->SetDataHandler(this);
    CPdfObject* pValue = pLoader->TakeObject();
    delete pLoader;
    m_pNested = nullptr;
    StoreValue(pParser, pValue);
}

void CPdfInlineImageLoader::OnArrayEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfInlineImageLoader::OnDictionaryEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfInlineImageLoader::OnProcedureBegin(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfInlineImageLoader::OnProcedureEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfInlineImageLoader::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    if (m_nState == kKey && strcmp(pKeyword, "ID") == 0)
        BeginData(pParser);
    else
        pParser->Stop(PDF_ERR_INVALID);
}

// Set-up at ID

int CPdfInlineImageLoader::AddFilter(CPdfObject* pName, CPdfObject* pParams)
{
    const char* pFilter = nullptr;
    if (!pName || pName->IsContainer() || static_cast<CPdfSimpleObject*>(pName)->GetName(&pFilter) != PDF_OK)
        return PDF_ERR_WRONG_TYPE;
    CPdfDictionary* pDictionary =
        pParams && pParams->GetType() == PDF_TYPE_DICTIONARY ? static_cast<CPdfDictionary*>(pParams) : nullptr;
    CPdfFilter* pCreated = nullptr;
    int status = CPdfFilter::Create(Expand(kFilters, pFilter), m_pExecutor->GetDocument(), pDictionary, &pCreated);
    if (status != PDF_OK)
        return status;
    if (m_filters.Append(pCreated) != PDF_OK) {
        pCreated->Release();
        return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

int CPdfInlineImageLoader::CreateFilters()
{
    CPdfObject* pFilter = m_pDictionary->Find("Filter");
    CPdfObject* pParams = m_pDictionary->Find("DecodeParms");
    if (!pFilter)
        return PDF_OK;
    if (pFilter->GetType() == PDF_TYPE_NAME) {
        if (pParams && pParams->GetType() != PDF_TYPE_DICTIONARY)
            return PDF_ERR_WRONG_TYPE;
        return AddFilter(pFilter, pParams);
    }
    if (pFilter->GetType() != PDF_TYPE_ARRAY)
        return PDF_ERR_WRONG_TYPE;
    CPdfArray* pNames = static_cast<CPdfArray*>(pFilter);
    CPdfArray* pParamArray = pParams && pParams->GetType() == PDF_TYPE_ARRAY ? static_cast<CPdfArray*>(pParams) : nullptr;
    if (pParamArray && pParamArray->Size() != pNames->Size())
        return PDF_ERR_WRONG_TYPE;
    for (unsigned i = 0; i < pNames->Size(); ++i) {
        int status = AddFilter(pNames->GetValue(i), pParamArray ? pParamArray->GetValue(i) : nullptr);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfInlineImageLoader::ExpandColorSpace(CPdfObject* pValue, int nDepth)
{
    if (!pValue || pValue->GetType() != PDF_TYPE_ARRAY || nDepth >= kMaxColorSpaceDepth)
        return PDF_OK;
    CPdfArray* pArray = static_cast<CPdfArray*>(pValue);
    int status = ExpandArrayName(pArray, 0);
    if (status == PDF_OK)
        status = ExpandArrayName(pArray, 1);
    if (status == PDF_OK && pArray->Size() > 1)
        status = ExpandColorSpace(pArray->GetValue(1), nDepth + 1);
    return status;
}

void CPdfInlineImageLoader::BeginData(CPdfParser* pParser)
{
    int status = CreateFilters();
    const char* pName = nullptr;
    if (status == PDF_OK && m_pDictionary->GetName("ColorSpace", &pName) == PDF_OK) {
        const char* pExpanded = Expand(kColorSpaces, pName);
        if (pExpanded != pName)
            status = m_pDictionary->SetName("ColorSpace", pExpanded);
    } else if (status == PDF_OK) {
        status = ExpandColorSpace(m_pDictionary->Find("ColorSpace"), 0);
    }
    if (status == PDF_OK)
        status = CPdfXObjectImage::Create(m_pExecutor, m_pDictionary, &m_pImage);
    if (status != PDF_OK) {
        pParser->Stop(status);
        return;
    }
    m_nState = kAfterID;
    pParser->SetRawDataMode(1);
}

// Data

void CPdfInlineImageLoader::OnData(CPdfParser* pParser, const unsigned char* pData, unsigned nLength, int bLast)
{
    if (nLength != 1 || !bLast) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    DataByte(pParser, pData[0]);
}

void CPdfInlineImageLoader::DataByte(CPdfParser* pParser, unsigned char c)
{
    switch (m_nState) {
    case kAfterID:
        // The white-space byte after ID is no data.
        m_bWhiteSpace = IsWhiteSpace(c);
        m_nState = kData;
        break;
    case kAfterE:
        if (c == 'I') {
            Flush(pParser, true);
            m_nState = kDone;
            Complete(pParser);
            return;
        }
        m_nState = kData;
        Push(pParser, 'E');
        m_bWhiteSpace = false;
        DataByte(pParser, c);
        return;
    case kData:
        // The first filter must have seen everything before the E to know its end.
        if (c == 'E' && !m_bWhiteSpace && m_filters.Size() && m_nPiece)
            Flush(pParser, false);
        if (c == 'E' && (m_bWhiteSpace || (m_filters.Size() && m_filters[0] && m_filters[0]->IsEndOfData()))) {
            m_nState = kAfterE;
            break;
        }
        m_bWhiteSpace = IsWhiteSpace(c);
        Push(pParser, c);
        break;
    default:
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    if (m_nState != kDone)
        pParser->SetRawDataMode(1);
}

void CPdfInlineImageLoader::Push(CPdfParser* pParser, unsigned char c)
{
    m_piece[m_nPiece++] = c;
    if (m_nPiece == kPieceSize)
        Flush(pParser, false);
}

void CPdfInlineImageLoader::Flush(CPdfParser* pParser, bool bLast)
{
    const size_t nPiece = m_nPiece;
    m_nPiece = 0;
    if (m_bFailed)
        return;
    int status = RunChain(m_piece, nPiece, bLast);
    if (status == PDF_OK && bLast)
        status = m_pImage->Draw(m_pExecutor, m_pDevice);
    if (status == PDF_OK)
        return;
    m_bFailed = true;
    if (status == PDF_ERR_NO_MEMORY)
        pParser->Stop(status);
}

int CPdfInlineImageLoader::RunChain(const unsigned char* pData, size_t nLength, bool bLast)
{
    const unsigned n = m_filters.Size();
    if (n == 0)
        return m_pImage->PutData(pData, nLength, bLast);
    int status = PDF_OK;
    if ((nLength || bLast) && m_filters[0])
        status = m_filters[0]->PutData(pData, nLength, bLast);
    for (unsigned i = 0; i < n && status == PDF_OK; ++i) {
        CPdfFilter* pFilter = m_filters[i];
        if (!pFilter)
            continue;
        CPdfFilter* pNext = i + 1 < n ? m_filters[i + 1] : nullptr;
        for (;;) {
            const unsigned char* pOut = nullptr;
            size_t nOut = 0;
            status = pFilter->GetOutput(&pOut, &nOut);
            if (status != PDF_OK || nOut == 0)
                break;
            status = pNext ? pNext->PutData(pOut, nOut, false) : m_pImage->PutData(pOut, nOut, false);
            if (status != PDF_OK)
                break;
        }
        if (status == PDF_OK && bLast) {
            static const unsigned char kNothing = 0;
            status = pNext ? pNext->PutData(&kNothing, 0, true) : m_pImage->PutData(&kNothing, 0, true);
            pFilter->Release();
            m_filters[i] = nullptr;
        }
    }
    return status;
}

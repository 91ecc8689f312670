/*
 * Turns a filter name and its decode parameters into a ready decoder. Create clears the result and
 * calls CreateByName, which matches the name, reads parameters through CParamReader for the
 * decoders that take them as plain values, and builds the decoder with Make, or with MakePlain
 * when there is no Init to run. Both helpers write the result only on success, so a failure leaves
 * the null that Create stored. The output limit is set last, on the finished decoder.
 */
#include "filters/PdfFilter.h"

#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfObjectSource.h"
#include "filters/PdfASCII85Filter.h"
#include "filters/PdfASCIIHexFilter.h"
#include "filters/PdfCDTFilter.h"
#include "filters/PdfFaxFilter.h"
#include "filters/PdfFlateFilter.h"
#include "filters/PdfJBIG2Filter.h"
#include "filters/PdfJPXFilter.h"
#include "filters/PdfLZWFilter.h"
#include "filters/PdfRunLengthFilter.h"

#include <new>
#include <string.h>

namespace {

const size_t kDctMemoryWithoutBudget = 1000000;

// Reads decode parameters; a value that is absent, of another type or unresolvable keeps the
// default. References are resolved through the document.
class CParamReader {
public:
    // pParams may be null; each read then leaves its default in place.
    CParamReader(IPdfObjectSource* pDocument, CPdfDictionary* pParams) : m_resolver(pDocument), m_pParams(pParams) {}

    void Integer(const char* key, int* pValue)
    {
        // Read into a local first, so that a failed lookup cannot overwrite the caller's default.
        int n = 0;
        if (m_pParams && m_pParams->GetInteger(key, &n, &m_resolver) == PDF_OK)
            *pValue = n;
    }
    void Boolean(const char* key, bool* pValue)
    {
        unsigned char b = 0;
        if (m_pParams && m_pParams->GetBoolean(key, &b, &m_resolver) == PDF_OK)
            *pValue = b != 0;
    }

private:
    CPdfIndirectObject m_resolver;
    CPdfDictionary* m_pParams;
};

PdfPredictorParams ReadPredictorParams(CParamReader& reader)
{
    PdfPredictorParams params;
    reader.Integer("Predictor", &params.Predictor);
    reader.Integer("Colors", &params.Colors);
    reader.Integer("BitsPerComponent", &params.BitsPerComponent);
    reader.Integer("Columns", &params.Columns);
    reader.Integer("EarlyChange", &params.EarlyChange);
    return params;
}

SPdfFaxParams ReadFaxParams(CParamReader& reader)
{
    SPdfFaxParams params;
    reader.Integer("K", &params.nK);
    reader.Boolean("EndOfLine", &params.bEndOfLine);
    reader.Boolean("EncodedByteAlign", &params.bEncodedByteAlign);
    // Goes through a local because a Columns of 0 or less must not replace the default: 0 or -5
    // leaves 1728, while 2480 is taken. K and Rows are passed on as read.
    int nColumns = params.nColumns;
    reader.Integer("Columns", &nColumns);
    if (nColumns > 0)
        params.nColumns = nColumns;
    reader.Integer("Rows", &params.nRows);
    reader.Boolean("EndOfBlock", &params.bEndOfBlock);
    reader.Boolean("BlackIs1", &params.bBlackIs1);
    reader.Integer("DamagedRowsBeforeError", &params.nDamagedRowsBeforeError);
    return params;
}

template <typename T, typename... A>
int Make(CPdfFilter** ppFilter, A&&... args)
{
    T* p = new (std::nothrow) T();
    if (!p)
        return PDF_ERR_NO_MEMORY;
    int status = p->Init(args...);
    if (status != PDF_OK) {
        // The filter still holds only the reference it was created with, so this deletes it.
        p->Release();
        return status;
    }
    *ppFilter = p;
    return PDF_OK;
}

template <typename T>
int MakePlain(CPdfFilter** ppFilter)
{
    T* p = new (std::nothrow) T();
    if (!p)
        return PDF_ERR_NO_MEMORY;
    *ppFilter = p;
    return PDF_OK;
}

bool Is(const char* name, const char* full, const char* shortName)
{
    // shortName is null for filters accepted only under their full name, and strcmp must not be
    // given that null.
    return strcmp(name, full) == 0 || (shortName && strcmp(name, shortName) == 0);
}

int CreateByName(const char* name, IPdfObjectSource* pDocument, CPdfDictionary* pParams, CPdfFilter** ppFilter)
{
    CParamReader reader(pDocument, pParams);
    uint32_t nBudget = pDocument ? pDocument->GetMemoryBudget() : 0;
    if (Is(name, "FlateDecode", "Fl")) {
        PdfPredictorParams params = ReadPredictorParams(reader);
        // Without a parameter dictionary Init gets a null pointer, not a pointer to a set of
        // defaults.
        return Make<CPdfFlateFilter>(ppFilter, pParams ? &params : nullptr);
    }
    if (Is(name, "LZWDecode", nullptr)) {
        PdfPredictorParams params = ReadPredictorParams(reader);
        return Make<CPdfLZWFilter>(ppFilter, pParams ? &params : nullptr);
    }
    if (Is(name, "DCTDecode", "DCT")) {
        SPdfDctParams params;
        // A budget of 32 MiB gives 2 MiB here; a missing document or a budget of 0 gives the fixed
        // 1,000,000.
        params.nMemoryLimit = nBudget ? nBudget >> 4 : kDctMemoryWithoutBudget;
        params.nMemoryBudget = nBudget;
        return Make<CPdfCDTFilter>(ppFilter, params);
    }
    if (Is(name, "CCITTFaxDecode", "CCF"))
        return Make<CPdfFaxFilter>(ppFilter, ReadFaxParams(reader));
    if (Is(name, "ASCII85Decode", "A85"))
        return MakePlain<CPdfASCII85Filter>(ppFilter);
    if (Is(name, "RunLengthDecode", "RL"))
        return MakePlain<CPdfRunLengthFilter>(ppFilter);
    if (Is(name, "ASCIIHexDecode", nullptr))
        return MakePlain<CPdfASCIIHexFilter>(ppFilter);
    if (Is(name, "JBIG2Decode", nullptr))
        return Make<CPdfJBIG2Filter>(ppFilter, pParams, pDocument);
    if (Is(name, "JPXDecode", nullptr))
        return Make<CPdfJPXFilter>(ppFilter);
    return PDF_ERR_UNSUPPORTED;
}

}  // namespace

int CPdfFilter::Create(const char* name, IPdfObjectSource* pDocument, CPdfDictionary* pParams, CPdfFilter** ppFilter)
{
    *ppFilter = nullptr;
    if (!name)
        return PDF_ERR_INVALID;
    // Init runs inside this call, before the limit is set, so OutputLimit() still gives
    // kDefaultOutputLimit there. Afterwards a 32 MiB budget yields a limit of 64 MiB, and a 100
    // MiB budget stays 100 MiB.
    int status = CreateByName(name, pDocument, pParams, ppFilter);
    // The decoded size of one stream is bounded by the document's memory budget.
    if (status == PDF_OK)
        (*ppFilter)->SetOutputLimit(StreamLimit(pDocument ? pDocument->GetMemoryBudget() : 0));
    return status;
}

/*
 * Builds a PDF function from a dictionary or an indirect object and owns the arrays that its
 * evaluator works on. A direct dictionary goes straight to Load; a referenced one is parsed
 * through LoadObject, during which OnKeyword calls Load once the dictionary is complete and
 * OnDecodedData passes the stream data on. Load has to come first because it creates the evaluator
 * that receives those data. Reset brings the object back to its empty state for the destructor,
 * for a restarted parse and for Load itself.
 */
#include "graphics/PdfFunction.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfCalculatorFunction.h"
#include "graphics/PdfFunctionTypes.h"

#include <new>
#include <string.h>

namespace {

// Functions made on this thread for the top-level function being built.
thread_local unsigned t_nDepth = 0;
thread_local unsigned t_nBuilt = 0;

// CreateFromDictionary and CreateFromReference each hold one scope while they build, so nested
// subfunctions add to the count of the outermost call, which alone resets it. With two references
// per level, 12 levels make 4095 functions and pass; a 13th level would make 8191 and is refused
// at the 4097th.
class CBuildScope {
public:
    CBuildScope()
    {
        if (t_nDepth++ == 0)
            t_nBuilt = 0;
    }
    ~CBuildScope() { --t_nDepth; }
    bool Admit() { return ++t_nBuilt <= CPdfFunction::kMaxFunctions; }
};

}  // namespace

int PdfReadReals(CPdfArray* pArray, unsigned nCount, float** ppValues)
{
    *ppValues = nullptr;
    // One element is allocated even for a count of 0, so that a null pointer can only mean an
    // absent array. Load relies on this to tell an empty /Range from a missing one.
    float* p = new (std::nothrow) float[nCount ? nCount : 1];
    if (!p)
        return PDF_ERR_NO_MEMORY;
    for (unsigned i = 0; i < nCount; ++i) {
        int status = pArray->GetReal(i, &p[i]);
        if (status != PDF_OK) {
            delete[] p;
            return status;
        }
    }
    *ppValues = p;
    return PDF_OK;
}

CPdfFunction::CPdfFunction(CPdfDocument* pDocument) : CPdfStream(pDocument), m_pFunctionDocument(pDocument) {}

CPdfFunction::~CPdfFunction()
{
    Reset();
}

// Pointers are nulled and counts zeroed after the deletes, so Reset can run twice in a row, as it
// does when OnClear is followed by a new Load.
void CPdfFunction::Reset()
{
    delete[] m_pInputs;
    delete[] m_pOutputs;
    delete m_pEvaluator;
    delete[] m_pDomain;
    delete[] m_pRange;
    m_pInputs = m_pOutputs = m_pDomain = m_pRange = nullptr;
    m_pEvaluator = nullptr;
    m_nInputs = m_nRangePairs = m_nOutputs = 0;
    m_bStale = true;
}

void CPdfFunction::OnClear()
{
    // A load that starts over (the document measuring a stream's length anew) builds the
    // function anew.
    CPdfStream::OnClear();
    Reset();
}

int CPdfFunction::CreateFromDictionary(CPdfDocument* pDocument, CPdfDictionary* pDict, CPdfFunction** ppFunction)
{
    *ppFunction = nullptr;
    CBuildScope scope;
    if (!scope.Admit())
        return PDF_ERR_INVALID;
    int nType = 0;
    int status = pDict->GetInteger("FunctionType", &nType);
    if (status != PDF_OK)
        return status;
    CPdfFunction* pFunction = new (std::nothrow) CPdfFunction(pDocument);
    if (!pFunction)
        return PDF_ERR_NO_MEMORY;
    status = pFunction->Load(pDict);
    if (status != PDF_OK) {
        delete pFunction;
        return status;
    }
    *ppFunction = pFunction;
    return PDF_OK;
}

int CPdfFunction::CreateFromReference(CPdfDocument* pDocument, int nNumber, int nGeneration,
                                      CPdfFunction** ppFunction)
{
    *ppFunction = nullptr;
    CBuildScope scope;
    if (!scope.Admit())
        return PDF_ERR_INVALID;
    if (!pDocument)
        return PDF_ERR_INVALID;
    CPdfFunction* pFunction = new (std::nothrow) CPdfFunction(pDocument);
    if (!pFunction)
        return PDF_ERR_NO_MEMORY;
    int status = pDocument->LoadObject(nNumber, nGeneration, pFunction);
    // A value that is not a dictionary never reached Load.
    if (status == PDF_OK && !pFunction->m_pEvaluator)
        status = PDF_ERR_INVALID;
    if (status != PDF_OK) {
        delete pFunction;
        return status;
    }
    *ppFunction = pFunction;
    return PDF_OK;
}

int CPdfFunction::CreateFromValue(CPdfDocument* pDocument, CPdfObject* pValue, CPdfFunction** ppFunction)
{
    *ppFunction = nullptr;
    if (pValue && pValue->GetType() == PDF_TYPE_REFERENCE) {
        int nNumber = 0, nGeneration = 0;
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
        return CreateFromReference(pDocument, nNumber, nGeneration, ppFunction);
    }
    if (pValue && pValue->GetType() == PDF_TYPE_DICTIONARY)
        return CreateFromDictionary(pDocument, static_cast<CPdfDictionary*>(pValue), ppFunction);
    return PDF_ERR_INVALID;
}

int CPdfFunction::Load(CPdfDictionary* pDict)
{
    Reset();
    CPdfArray* pDomain = nullptr;
    int status = pDict->GetArray("Domain", &pDomain);
    if (status == PDF_OK)
        status = PdfReadReals(pDomain, pDomain->Size(), &m_pDomain);
    if (status != PDF_OK)
        return status;
    // Integer division drops an unpaired last number: five /Domain numbers give two inputs.
    m_nInputs = static_cast<int>(pDomain->Size() / 2);
    CPdfArray* pRange = nullptr;
    if (pDict->GetArray("Range", &pRange) == PDF_OK) {
        status = PdfReadReals(pRange, pRange->Size(), &m_pRange);
        if (status != PDF_OK)
            return status;
        m_nRangePairs = static_cast<int>(pRange->Size() / 2);
    }
    int nType = 0;
    status = pDict->GetInteger("FunctionType", &nType);
    if (status != PDF_OK)
        return status;
    // Sampled and calculator functions take their output count from /Range.
    if ((nType == 0 || nType == 4) && !m_pRange)
        return PDF_ERR_INVALID;
    switch (nType) {
    case 0:
        // The evaluator borrows m_pRange as its default for /Decode. The array stays owned here,
        // so it must not be replaced while this evaluator exists.
        m_pEvaluator = new (std::nothrow) CPdfSampledFunction(m_nInputs, m_nRangePairs, m_pRange);
        break;
    case 2:
        // Evaluation of this type reads input 0 without a check, so a function without inputs is
        // refused here.
        if (m_nInputs < 1)
            return PDF_ERR_INVALID;
        m_pEvaluator = new (std::nothrow) CPdfExpInterpolFunction();
        break;
    case 3:
        if (m_nInputs != 1)
            return PDF_ERR_INVALID;
        m_pEvaluator = new (std::nothrow) CPdfStitchingFunction();
        break;
    case 4:
        m_pEvaluator = new (std::nothrow) CPdfCalculatorFunction(m_nInputs, m_nRangePairs);
        break;
    default:
        return PDF_ERR_INVALID;
    }
    if (!m_pEvaluator)
        return PDF_ERR_NO_MEMORY;
    status = m_pEvaluator->Load(m_pFunctionDocument, pDict);
    if (status != PDF_OK)
        return status;
    // The count is asked for only now because types 2 and 3 learn it from their own dictionary
    // entries during the evaluator's Load.
    int nOutputs = m_pEvaluator->GetOutputCount();
    m_pInputs = new (std::nothrow) float[m_nInputs ? m_nInputs : 1]();
    m_pOutputs = new (std::nothrow) float[nOutputs ? nOutputs : 1]();
    if (!m_pInputs || !m_pOutputs)
        return PDF_ERR_NO_MEMORY;
    m_nOutputs = nOutputs;
    // Each input starts at the lower end of its Domain pair, so one that is never set still holds
    // a value in range: a /Domain of 0 1 -1 1 gives 0 and -1.
    for (int i = 0; i < m_nInputs; ++i)
        m_pInputs[i] = m_pDomain[2 * i];
    m_bStale = true;
    return PDF_OK;
}

void CPdfFunction::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    // The dictionary is complete: the evaluator must exist before stream data arrive.
    if (m_nState == kAfterDictionary && !m_pEvaluator &&
        (strcmp(pKeyword, "stream") == 0 || strcmp(pKeyword, "endobj") == 0)) {
        // A failed Load stops the parser with its status, and the keyword is not passed on, so no
        // stream data are read for a function that could not be set up.
        int status = GetDictionary() ? Load(GetDictionary()) : PDF_ERR_INVALID;
        if (status != PDF_OK) {
            pParser->Stop(status);
            return;
        }
    }
    CPdfStream::OnKeyword(pParser, pKeyword);
}

int CPdfFunction::OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast)
{
    return m_pEvaluator ? m_pEvaluator->PutData(pData, nLength, bLast) : PDF_ERR_INVALID;
}

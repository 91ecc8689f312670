#ifndef VELLUM_GRAPHICS_PDFFUNCTION_H
#define VELLUM_GRAPHICS_PDFFUNCTION_H

#include "core/PdfStream.h"

#include <stddef.h>

class CPdfArray;
class CPdfDictionary;
class CPdfDocument;

// A PDF function (types 0, 2, 3 and 4): m inputs clamped to /Domain, outputs clamped to /Range
// where it has pairs for them, evaluation only after an input changed. Types 0 and 4 are
// streams whose decoded data go to the type's evaluator; types 2 and 3 are dictionaries.
class CPdfFunction : public CPdfStream {
public:
    // The type-specific part of a function.
    class CFunction {
    public:
        virtual int Load(CPdfDocument* pDocument, CPdfDictionary* pDict) = 0;
        virtual ~CFunction() = default;
        // Inputs are clamped to the Domain already; outputs are clamped to the Range when
        // they are read.
        virtual int Evaluate(const float* pInputs, const float* pDomain, float* pOutputs) = 0;
        virtual int PutData(const unsigned char* pData, size_t nLength, bool bLast) = 0;
        virtual int GetOutputCount() = 0;
        // Operators one evaluation runs, for budgets of work per pixel.
        virtual unsigned GetOperatorCount() const { return 1; }
    };

    explicit CPdfFunction(CPdfDocument* pDocument);
    ~CPdfFunction() override;

    // A function from a direct dictionary (it gets no stream data: missing samples read 0,
    // a calculator function has no program).
    static int CreateFromDictionary(CPdfDocument* pDocument, CPdfDictionary* pDict, CPdfFunction** ppFunction);
    // A function loaded as the indirect object (number, generation).
    static int CreateFromReference(CPdfDocument* pDocument, int nNumber, int nGeneration,
                                   CPdfFunction** ppFunction);
    // A function from a value that is a reference or a dictionary; -999 for anything else.
    static int CreateFromValue(CPdfDocument* pDocument, CPdfObject* pValue, CPdfFunction** ppFunction);

    // Reads /Domain, /Range and /FunctionType and makes the evaluator.
    int Load(CPdfDictionary* pDict);

    int GetInputCount() const { return m_nInputs; }
    // -996 for an index of m or more; the value is clamped to its Domain pair.
    int SetInput(int nIndex, float fValue);
    int Evaluate();
    int GetOutputCount() const { return m_nOutputs; }
    unsigned GetOperatorCount() const { return m_pEvaluator ? m_pEvaluator->GetOperatorCount() : 1; }
    // Output i clamped to its Range pair; 0 beyond the outputs.
    float GetOutput(int nIndex) const;

    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override;
    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;

    // Functions built for one top-level function, subfunctions of stitching functions
    // included: references fanning out would otherwise grow exponentially.
    static const unsigned kMaxFunctions = 4096;

protected:
    void OnClear() override;

private:
    void Reset();

    CPdfDocument* m_pFunctionDocument;
    int m_nInputs = 0;
    float* m_pInputs = nullptr;
    float* m_pOutputs = nullptr;
    CFunction* m_pEvaluator = nullptr;
    float* m_pDomain = nullptr;
    float* m_pRange = nullptr;
    int m_nRangePairs = 0;
    int m_nOutputs = 0;
    bool m_bStale = true;
};

// Elements 0 .. nCount - 1 of the array as reals, in a new[] array; the getter's status for a
// missing or mistyped element.
int PdfReadReals(CPdfArray* pArray, unsigned nCount, float** ppValues);

#endif

/*
 * Compiles the program text through the parser into m_factory, then runs it on a new local stack
 * at each evaluation. The last PutData must come before the first Evaluate.
 */
#include "graphics/PdfCalculatorFunction.h"

#include "core/PdfErrors.h"

CPdfCalculatorFunction::CPdfCalculatorFunction(int nInputs, int nOutputs) : m_nInputs(nInputs), m_nOutputs(nOutputs)
{
    m_parser.SetDataHandler(&m_factory);
}

int CPdfCalculatorFunction::PutData(const unsigned char* pData, size_t nLength, bool bLast)
{
    return m_parser.Parse(pData, nLength, bLast) == 1 ? PDF_OK : m_parser.GetStatus();
}

int CPdfCalculatorFunction::Evaluate(const float* pInputs, const float*, float* pOutputs)
{
    const int kSize = CPdfExpressionFactory::kStackSize;
    if (m_nInputs > kSize)
        return PDF_ERR_OVERFLOW;
    float stack[kSize];
    for (int i = 0; i < m_nInputs; ++i)
        stack[i] = pInputs[i];
    float* pTop = stack + m_nInputs;
    int status = m_factory.Run(&pTop, stack, stack + kSize);
    if (status != PDF_OK)
        return status;
    // Exactly m_nOutputs values must remain. A surplus operand is an error, not dropped, and
    // pOutputs is written only after this test.
    if (pTop - stack != m_nOutputs)
        return PDF_ERR_INVALID;
    for (int i = 0; i < m_nOutputs; ++i)
        pOutputs[i] = stack[i];
    return PDF_OK;
}

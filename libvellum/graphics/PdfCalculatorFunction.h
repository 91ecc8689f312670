#ifndef VELLUM_GRAPHICS_PDFCALCULATORFUNCTION_H
#define VELLUM_GRAPHICS_PDFCALCULATORFUNCTION_H

#include "core/PdfParser.h"
#include "graphics/PdfExpressionFactory.h"
#include "graphics/PdfFunction.h"

// Type 4: a PostScript calculator program, compiled while the stream is decoded and run on
// a stack of 100 floats.
class CPdfCalculatorFunction : public CPdfFunction::CFunction {
public:
    CPdfCalculatorFunction(int nInputs, int nOutputs);

    int Load(CPdfDocument*, CPdfDictionary*) override { return 0; }
    int Evaluate(const float* pInputs, const float* pDomain, float* pOutputs) override;
    int PutData(const unsigned char* pData, size_t nLength, bool bLast) override;
    int GetOutputCount() override { return m_nOutputs; }
    unsigned GetOperatorCount() const override { return m_factory.GetOperatorCount() + 1; }

private:
    CPdfParser m_parser;
    int m_nInputs;
    int m_nOutputs;
    CPdfExpressionFactory m_factory;
};

#endif

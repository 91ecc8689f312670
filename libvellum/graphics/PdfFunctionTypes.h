#ifndef VELLUM_GRAPHICS_PDFFUNCTIONTYPES_H
#define VELLUM_GRAPHICS_PDFFUNCTIONTYPES_H

#include "graphics/PdfFunction.h"

#include <stdint.h>

// Type 0: samples on a grid of /Size points per input, the nearest one taken (no
// interpolation). The sample buffer is zero-filled, so samples that never arrive read 0.
class CPdfSampledFunction : public CPdfFunction::CFunction {
public:
    // pRange: the function's /Range (nOutputs pairs), Decode's default; it outlives this.
    CPdfSampledFunction(int nInputs, int nOutputs, const float* pRange)
        : m_nInputs(nInputs), m_nOutputs(nOutputs), m_pRange(pRange)
    {
    }
    ~CPdfSampledFunction() override;

    int Load(CPdfDocument* pDocument, CPdfDictionary* pDict) override;
    int Evaluate(const float* pInputs, const float* pDomain, float* pOutputs) override;
    int PutData(const unsigned char* pData, size_t nLength, bool bLast) override;
    int GetOutputCount() override { return m_nOutputs; }

private:
    uint32_t ReadSample(uint64_t nBit) const;

    int m_nInputs;
    int m_nOutputs;
    int* m_pSize = nullptr;
    int m_nBitsPerSample = 0;
    float* m_pEncode = nullptr;
    float* m_pDecode = nullptr;
    const float* m_pRange;
    unsigned char* m_pSamples = nullptr;
    size_t m_nSampleBytes = 0;
    size_t m_nReceived = 0;
};

// Type 2: C0 + x^N (C1 - C0).
class CPdfExpInterpolFunction : public CPdfFunction::CFunction {
public:
    ~CPdfExpInterpolFunction() override;

    int Load(CPdfDocument* pDocument, CPdfDictionary* pDict) override;
    int Evaluate(const float* pInputs, const float* pDomain, float* pOutputs) override;
    int PutData(const unsigned char*, size_t, bool) override;
    int GetOutputCount() override { return m_nOutputs; }

private:
    int m_nOutputs = 0;
    float m_fExponent = 1.0f;
    float* m_pC0 = nullptr;
    float* m_pC1 = nullptr;
};

// Type 3: one input split by /Bounds among k subfunctions, each fed through its /Encode pair.
class CPdfStitchingFunction : public CPdfFunction::CFunction {
public:
    ~CPdfStitchingFunction() override;

    int Load(CPdfDocument* pDocument, CPdfDictionary* pDict) override;
    int Evaluate(const float* pInputs, const float* pDomain, float* pOutputs) override;
    int PutData(const unsigned char*, size_t, bool) override;
    int GetOutputCount() override;

private:
    int m_nFunctions = 0;
    CPdfFunction** m_ppFunctions = nullptr;
    float* m_pBounds = nullptr;
    float* m_pEncode = nullptr;
};

#endif

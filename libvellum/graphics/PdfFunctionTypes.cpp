/*
 * Evaluates three kinds of PDF function: a table of samples, an exponential blend of two value
 * lists, and a chain of subfunctions. Load reads and checks the dictionary entries and fixes the
 * array sizes that Evaluate later indexes without checks, so Evaluate may run only after Load has
 * succeeded. PutData fills the sample table and rejects data for the other two kinds. When Load
 * fails halfway, the destructors free what had been built up to then.
 */
#include "graphics/PdfFunctionTypes.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfBufferedStream.h"
#include "graphics/PdfColorSpace.h"

#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

bool IsSupportedBitsPerSample(int nBits)
{
    static const int kBits[] = {1, 2, 4, 8, 12, 16, 24, 32};
    for (int n : kBits)
        if (n == nBits)
            return true;
    return false;
}

// An optional array of exactly nCount reals: absent leaves *ppValues null.
int ReadOptionalReals(CPdfDictionary* pDict, const char* key, unsigned nCount, float** ppValues)
{
    // An array longer than nCount is read only up to nCount, and a shorter one fails with the
    // getter's status.
    CPdfArray* pArray = nullptr;
    if (pDict->GetArray(key, &pArray) != PDF_OK)
        return PDF_OK;
    return PdfReadReals(pArray, nCount, ppValues);
}

// The linear map of x from [x0, x1] to [y0, y1]; a zero-width interval maps to y0.
float Interpolate(float x, float x0, float x1, float y0, float y1)
{
    // The zero-width test comes first to avoid a division by zero. Otherwise, 0.25 from [0, 1] to
    // [0, 3] gives 0.75.
    return x1 == x0 ? y0 : (x - x0) * (y1 - y0) / (x1 - x0) + y0;
}

}  // namespace

CPdfSampledFunction::~CPdfSampledFunction()
{
    delete[] m_pSize;
    delete[] m_pEncode;
    delete[] m_pDecode;
    free(m_pSamples);
}

int CPdfSampledFunction::Load(CPdfDocument* pDocument, CPdfDictionary* pDict)
{
    CPdfArray* pSize = nullptr;
    int status = pDict->GetArray("Size", &pSize);
    if (status != PDF_OK)
        return status;
    // One /Size entry per input, each at least 1, and at least one output.
    if (pSize->Size() != static_cast<unsigned>(m_nInputs) || m_nOutputs < 1)
        return PDF_ERR_INVALID;
    m_pSize = new (std::nothrow) int[m_nInputs ? m_nInputs : 1];
    if (!m_pSize)
        return PDF_ERR_NO_MEMORY;
    for (int i = 0; i < m_nInputs; ++i) {
        status = pSize->GetInteger(static_cast<unsigned>(i), &m_pSize[i]);
        if (status != PDF_OK)
            return status;
        if (m_pSize[i] < 1)
            return PDF_ERR_INVALID;
    }
    status = pDict->GetInteger("BitsPerSample", &m_nBitsPerSample);
    if (status != PDF_OK)
        return status;
    if (!IsSupportedBitsPerSample(m_nBitsPerSample))
        return PDF_ERR_INVALID;
    // The buffer size in 64 bits, checked against the stream output limit at every step.
    uint64_t nLimitBits = static_cast<uint64_t>(PdfStreamOutputLimit(pDocument)) * 8;
    // Bits of one grid point times the number of points. Two inputs of size 4 with three 8-bit
    // outputs need 8 * 3 * 4 * 4 = 384 bits, or 48 bytes. The loop stops as soon as the product
    // passes the limit, before another factor is applied.
    uint64_t nBits = static_cast<uint64_t>(m_nBitsPerSample) * static_cast<uint64_t>(m_nOutputs);
    for (int i = 0; i < m_nInputs && nBits <= nLimitBits; ++i)
        nBits *= static_cast<uint64_t>(m_pSize[i]);
    if (nBits > nLimitBits)
        return PDF_ERR_INVALID;
    // Samples are packed without padding between them, so only the total is rounded up to a whole
    // byte: ten 1-bit samples take 2 bytes.
    m_nSampleBytes = static_cast<size_t>((nBits + 7) / 8);
    m_pSamples = static_cast<unsigned char*>(calloc(m_nSampleBytes, 1));
    if (!m_pSamples)
        return PDF_ERR_NO_MEMORY;
    status = ReadOptionalReals(pDict, "Encode", 2 * static_cast<unsigned>(m_nInputs), &m_pEncode);
    if (status == PDF_OK)
        status = ReadOptionalReals(pDict, "Decode", 2 * static_cast<unsigned>(m_nOutputs), &m_pDecode);
    return status;
}

int CPdfSampledFunction::PutData(const unsigned char* pData, size_t nLength, bool bLast)
{
    // Data may arrive in several pieces, and m_nReceived marks where the next one goes. Bytes
    // beyond the table are dropped, which keeps the copy inside the buffer.
    size_t nRoom = m_nSampleBytes - m_nReceived;
    if (nLength > nRoom)
        nLength = nRoom;
    if (nLength == 0)
        return PDF_OK;
    memcpy(m_pSamples + m_nReceived, pData, nLength);
    m_nReceived += nLength;
    return bLast && m_nReceived != m_nSampleBytes ? PDF_ERR_INVALID : PDF_OK;
}

uint32_t CPdfSampledFunction::ReadSample(uint64_t nBit) const
{
    // At most 32 bits starting anywhere in a byte: five bytes at most, all inside the buffer.
    const unsigned char* p = m_pSamples + (nBit >> 3);
    // The bits skipped in the first byte plus the sample itself. For the 12-bit sample at bit 12,
    // reading starts in byte 1 with 4 bits to skip, so 16 bits or two bytes are read, nothing is
    // shifted out and the mask removes the 4 leading bits.
    unsigned nNeeded = static_cast<unsigned>(nBit & 7) + static_cast<unsigned>(m_nBitsPerSample);
    unsigned nBytes = (nNeeded + 7) / 8;
    uint64_t v = 0;
    for (unsigned i = 0; i < nBytes; ++i)
        v = v << 8 | p[i];
    v >>= nBytes * 8 - nNeeded;
    // The 64-bit constant matters for 32-bit samples, where shifting a 32-bit 1 by 32 would be
    // undefined.
    return static_cast<uint32_t>(v & ((1ull << m_nBitsPerSample) - 1));
}

int CPdfSampledFunction::Evaluate(const float* pInputs, const float* pDomain, float* pOutputs)
{
    // The first input varies fastest: each stride is the product of the sizes before it. With
    // sizes 4 and 3, indexes 2 and 1 select sample 2 + 1 * 4 = 6.
    uint64_t nSample = 0, nStride = 1;
    for (int i = 0; i < m_nInputs; ++i) {
        float e0 = m_pEncode ? m_pEncode[2 * i] : 0.0f;
        // Without /Encode the Domain spans the whole grid, from index 0 to size - 1.
        float e1 = m_pEncode ? m_pEncode[2 * i + 1] : static_cast<float>(m_pSize[i] - 1);
        float e = Interpolate(pInputs[i], pDomain[2 * i], pDomain[2 * i + 1], e0, e1);
        // Adding 0.5 before truncation picks the nearest grid point, so 1.6 becomes 2. The bounds
        // are needed because /Encode may map an input outside the grid, and ReadSample does not
        // check its position.
        int nIndex = PdfTruncateToInt(static_cast<double>(e) + 0.5, 0, m_pSize[i] - 1);
        nSample += static_cast<uint64_t>(nIndex) * nStride;
        nStride *= static_cast<uint64_t>(m_pSize[i]);
    }
    uint64_t nBit = nSample * static_cast<uint64_t>(m_nBitsPerSample) * static_cast<uint64_t>(m_nOutputs);
    // The largest sample value, so that it maps to d1 and 0 maps to d0; an 8-bit sample of 51 with
    // a pair of 0 and 1 gives 51 / 255 = 0.2. The value for 32 bits is written out because 1u <<
    // 32 is undefined.
    double fDivisor = m_nBitsPerSample > 31 ? 4294967295.0 : static_cast<double>((1u << m_nBitsPerSample) - 1);
    const float* pDecode = m_pDecode ? m_pDecode : m_pRange;
    for (int j = 0; j < m_nOutputs; ++j) {
        float d0 = pDecode[2 * j], d1 = pDecode[2 * j + 1];
        pOutputs[j] = static_cast<float>(static_cast<double>(ReadSample(nBit)) * (d1 - d0) / fDivisor + d0);
        nBit += static_cast<uint64_t>(m_nBitsPerSample);
    }
    return PDF_OK;
}

CPdfExpInterpolFunction::~CPdfExpInterpolFunction()
{
    delete[] m_pC0;
    delete[] m_pC1;
}

int CPdfExpInterpolFunction::Load(CPdfDocument*, CPdfDictionary* pDict)
{
    int status = pDict->GetReal("N", &m_fExponent);
    if (status != PDF_OK)
        return status;
    CPdfArray* pC0 = nullptr;
    status = pDict->GetArray("C0", &pC0);
    if (status == PDF_OK) {
        m_nOutputs = static_cast<int>(pC0->Size());
        status = PdfReadReals(pC0, pC0->Size(), &m_pC0);
    } else if (status == PDF_ERR_NOT_FOUND) {
        m_nOutputs = 1;
        m_pC0 = new (std::nothrow) float[1]{0.0f};
        status = m_pC0 ? PDF_OK : PDF_ERR_NO_MEMORY;
    }
    if (status != PDF_OK)
        return status;
    CPdfArray* pC1 = nullptr;
    status = pDict->GetArray("C1", &pC1);
    if (status == PDF_OK) {
        // Evaluate walks both lists with one index, so their lengths must agree.
        if (pC1->Size() != static_cast<unsigned>(m_nOutputs))
            return PDF_ERR_INVALID;
        return PdfReadReals(pC1, pC1->Size(), &m_pC1);
    }
    if (status != PDF_ERR_NOT_FOUND)
        return status;
    // The default C1 is a single 1, which fits only a C0 of one element; three C0 values without a
    // C1 are refused.
    if (m_nOutputs != 1)
        return PDF_ERR_INVALID;
    m_pC1 = new (std::nothrow) float[1]{1.0f};
    return m_pC1 ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int CPdfExpInterpolFunction::Evaluate(const float* pInputs, const float*, float* pOutputs)
{
    // Only the first input counts. With N = 2, x = 0.5, C0 = 0 and C1 = 1, e is 0.25 and so is the
    // output.
    float e = powf(pInputs[0], m_fExponent);
    for (int i = 0; i < m_nOutputs; ++i)
        pOutputs[i] = m_pC0[i] + e * (m_pC1[i] - m_pC0[i]);
    return PDF_OK;
}

int CPdfExpInterpolFunction::PutData(const unsigned char*, size_t, bool)
{
    return PDF_ERR_INVALID;
}

CPdfStitchingFunction::~CPdfStitchingFunction()
{
    for (int i = 0; i < m_nFunctions; ++i)
        delete m_ppFunctions[i];
    delete[] m_ppFunctions;
    delete[] m_pBounds;
    delete[] m_pEncode;
}

int CPdfStitchingFunction::Load(CPdfDocument* pDocument, CPdfDictionary* pDict)
{
    CPdfArray* pFunctions = nullptr;
    int status = pDict->GetArray("Functions", &pFunctions);
    if (status != PDF_OK)
        return status;
    unsigned k = pFunctions->Size();
    if (k == 0)
        return PDF_ERR_INVALID;
    m_ppFunctions = new (std::nothrow) CPdfFunction*[k]();
    if (!m_ppFunctions)
        return PDF_ERR_NO_MEMORY;
    for (unsigned i = 0; i < k; ++i) {
        status = CPdfFunction::CreateFromValue(pDocument, pFunctions->GetValue(i), &m_ppFunctions[i]);
        if (status != PDF_OK)
            return status;
        // The count grows only after a subfunction was built, so after a failure the destructor
        // deletes exactly the finished ones.
        m_nFunctions = static_cast<int>(i + 1);
    }
    CPdfArray* pBounds = nullptr;
    status = pDict->GetArray("Bounds", &pBounds);
    if (status != PDF_OK)
        return status;
    // k subfunctions have k - 1 borders between them; a single one needs an empty /Bounds.
    if (pBounds->Size() != k - 1)
        return PDF_ERR_INVALID;
    status = PdfReadReals(pBounds, k - 1, &m_pBounds);
    if (status != PDF_OK)
        return status;
    CPdfArray* pEncode = nullptr;
    status = pDict->GetArray("Encode", &pEncode);
    if (status != PDF_OK)
        return status;
    if (pEncode->Size() != 2 * k)
        return PDF_ERR_INVALID;
    return PdfReadReals(pEncode, 2 * k, &m_pEncode);
}

int CPdfStitchingFunction::GetOutputCount()
{
    // The first subfunction decides the output count for the whole chain, and the caller sizes its
    // output array by it.
    return m_nFunctions ? m_ppFunctions[0]->GetOutputCount() : 0;
}

int CPdfStitchingFunction::Evaluate(const float* pInputs, const float* pDomain, float* pOutputs)
{
    float x = pInputs[0];
    int i = 0;
    // A value equal to a bound belongs to the interval above it, and the last subfunction takes
    // what remains. With /Bounds 0.5, an x of 0.5 selects subfunction 1.
    while (i < m_nFunctions - 1 && !(x < m_pBounds[i]))
        ++i;
    float fLow = i == 0 ? pDomain[0] : m_pBounds[i - 1];
    float fHigh = i == m_nFunctions - 1 ? pDomain[1] : m_pBounds[i];
    // The position within the interval as 0 to 1, then mapped by the /Encode pair. In the interval
    // 0 to 0.5, an x of 0.125 gives t = 0.25, and a pair of 1 and 0 turns that into y = 0.75. An
    // empty interval gives t = 0.
    float t = PdfClampUnit(Interpolate(x, fLow, fHigh, 0.0f, 1.0f));
    float y = m_pEncode[2 * i] + t * (m_pEncode[2 * i + 1] - m_pEncode[2 * i]);
    CPdfFunction* pFunction = m_ppFunctions[i];
    int status = pFunction->SetInput(0, y);
    if (status == PDF_OK)
        status = pFunction->Evaluate();
    if (status != PDF_OK)
        return status;
    // A subfunction with another output count gives only the outputs that both have.
    int nOutputs = GetOutputCount();
    for (int j = 0; j < nOutputs; ++j)
        pOutputs[j] = j < pFunction->GetOutputCount() ? pFunction->GetOutput(j) : 0.0f;
    return PDF_OK;
}

int CPdfStitchingFunction::PutData(const unsigned char*, size_t, bool)
{
    return PDF_ERR_INVALID;
}

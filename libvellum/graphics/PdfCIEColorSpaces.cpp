/*
 * Turns CalGray, CalRGB and Lab components into opaque packed colours. Each loader fills a new
 * space over its field defaults and passes it to Finish, which either deletes it or sets the
 * initial colour and hands it to the caller. CalGray converts as soon as its component changes,
 * while CalRGB and Lab only mark their cached colour outdated and convert at the next GetARGB. The
 * parameters must therefore be in place before the first component is set, and a later change to
 * them would not reach a colour already cached.
 */
#include "graphics/PdfCIEColorSpaces.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <math.h>
#include <new>

namespace {

// The first element that fails ends the read, with the earlier ones already stored. The length is
// not compared with 3, so a longer array passes unless the caller tests Size first.
int ReadTriple(CPdfArray* pArray, float values[3])
{
    for (unsigned i = 0; i < 3; ++i) {
        int status = pArray->GetReal(i, &values[i]);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

// An entry that is an array (references are not followed), else null.
CPdfArray* FindArray(CPdfDictionary* pDict, const char* key)
{
    CPdfObject* p = pDict->Find(key);
    return p && p->GetType() == PDF_TYPE_ARRAY ? static_cast<CPdfArray*>(p) : nullptr;
}

// The family array [/Family dict]: exactly two elements, the dictionary resolved.
int FamilyDictionary(CPdfArray* pArray, CPdfIndirectObject* pResolver, CPdfDictionary** ppDict)
{
    if (pArray->Size() != 2)
        return PDF_ERR_INVALID;
    return pArray->GetDictionary(1, ppDict, pResolver);
}

// The normalisation divides by white minus black on every axis.
bool SeparatePoints(const float white[3], const float black[3])
{
    return white[0] != black[0] && white[1] != black[1] && white[2] != black[2];
}

// A linear channel 0..1 to a byte without a transfer curve.
uint32_t LinearByte(double v)
{
    // This test precedes the cast because converting NaN or a negative fraction's larger relatives
    // to an unsigned integer is undefined. Positive infinity also ends here and gives 0, not 255.
    if (!isfinite(v) || v < 0)
        return 0;
    return v > 1 ? 255 : static_cast<uint32_t>(v * 255);
}

// A linear channel through the sRGB transfer curve, so that 1 gives 254.
uint32_t SRGBByte(double v)
{
    if (!isfinite(v) || v < 0)
        return 0;
    if (v > 1)
        v = 1;
    // Close to zero the curve is a straight line, above that a power. For 0.5 the power branch
    // gives about 0.7354, times 255 is 187.5, cut to 187.
    if (v <= 0.0031308)
        return static_cast<uint32_t>(v * 12.92 * 255);
    return static_cast<uint32_t>((1.055 * pow(v, 1 / 2.4) - 0.055) * 255);
}

// Alpha is fixed at 255. Each channel must already be at most 255, or its high bits would spill
// into the neighbouring channel.
uint32_t Pack(uint32_t r, uint32_t g, uint32_t b)
{
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// NaN fails the negated comparison and becomes fMin; a plain v < fMin would let it through
// unchanged.
float Clamp(float v, float fMin, float fMax)
{
    if (!(v >= fMin))
        return fMin;
    return v > fMax ? fMax : v;
}

// Takes ownership of pSpace: a failed load deletes it and leaves *ppSpace alone. The initial
// colour is set here, after the parameters are read, because setting a component may clamp to them
// or convert with them.
template <typename T>
int Finish(T* pSpace, int status, CPdfColorSpace** ppSpace)
{
    if (status != PDF_OK) {
        delete pSpace;
        return status;
    }
    pSpace->SetInitialColor();
    *ppSpace = pSpace;
    return PDF_OK;
}

}  // namespace

int CPdfCalGrayColorSpace::Load(CPdfDocument* pDocument, CPdfDictionary*, const CPdfMatrix*, CPdfArray* pArray,
                                CPdfColorSpace** ppSpace)
{
    CPdfIndirectObject resolver(pDocument);
    CPdfDictionary* pDict = nullptr;
    int status = FamilyDictionary(pArray, &resolver, &pDict);
    if (status != PDF_OK)
        return status;
    CPdfCalGrayColorSpace* pSpace = new (std::nothrow) CPdfCalGrayColorSpace();
    if (!pSpace)
        return PDF_ERR_NO_MEMORY;
    // The status is ignored, so a Gamma that cannot be read does not refuse the space.
    pDict->GetReal("Gamma", &pSpace->m_fGamma);
    CPdfArray* pWhite = nullptr;
    // WhitePoint is required here, and a failure to get it refuses the space. BlackPoint is
    // optional and stays 0 0 0 when absent.
    status = pDict->GetArray("WhitePoint", &pWhite);
    if (status == PDF_OK)
        status = ReadTriple(pWhite, pSpace->m_white);
    CPdfArray* pBlack = FindArray(pDict, "BlackPoint");
    if (status == PDF_OK && pBlack)
        status = ReadTriple(pBlack, pSpace->m_black);
    // Checked after both points are final, so defaults count too: a white point of 1 0 1 with no
    // BlackPoint is refused, since Y is 0 in both.
    if (status == PDF_OK && !SeparatePoints(pSpace->m_white, pSpace->m_black))
        status = PDF_ERR_INVALID;
    return Finish(pSpace, status, ppSpace);
}

int CPdfCalGrayColorSpace::SetComponent(int nIndex, float fValue)
{
    if (nIndex != 0)
        return PDF_ERR_WRONG_TYPE;
    float a = PdfClampUnit(fValue);
    // The stored value starts at -1, which a clamped component cannot equal, so the first call
    // always converts, even for 0.
    if (a == m_fGray)
        return PDF_OK;
    m_fGray = a;
    // With gamma 2 and the default points, a component of 0.5 gives h = 0.25 and x = y = z = 0.25.
    // The coefficients of each row below add up to 1, so equal inputs stay grey: every channel is
    // about 0.25, which becomes byte 63.
    float h = static_cast<float>(pow(static_cast<double>(a), static_cast<double>(m_fGamma)));
    float x = (m_white[0] * h - m_black[0]) / (m_white[0] - m_black[0]);
    float y = (m_white[1] * h - m_black[1]) / (m_white[1] - m_black[1]);
    float z = (m_white[2] * h - m_black[2]) / (m_white[2] - m_black[2]);
    double r = 2.5623 * x - 1.1661 * y - 0.3962 * z;
    double g = -1.0215 * x + 1.9778 * y + 0.0437 * z;
    double b = 0.0752 * x - 0.2562 * y + 1.181 * z;
    m_nARGB = Pack(LinearByte(r), LinearByte(g), LinearByte(b));
    return PDF_OK;
}

int CPdfCalGrayColorSpace::SetComponentByte(int nIndex, int nValue)
{
    return SetComponent(nIndex, static_cast<float>(nValue) / 255.0f);
}

// HasComponentRange is not overridden, so it answers 0 and integer samples are taken as 0..255.
int CPdfCalGrayColorSpace::GetComponentRange(int, int, int*, int*)
{
    return PDF_ERR_INVALID;
}

CPdfColorSpace* CPdfCalGrayColorSpace::Clone()
{
    return CopyOf(this);
}

int CPdfCalRGBColorSpace::Load(CPdfDocument* pDocument, CPdfDictionary*, const CPdfMatrix*, CPdfArray* pArray,
                               CPdfColorSpace** ppSpace)
{
    CPdfIndirectObject resolver(pDocument);
    CPdfDictionary* pDict = nullptr;
    int status = FamilyDictionary(pArray, &resolver, &pDict);
    if (status != PDF_OK)
        return status;
    CPdfCalRGBColorSpace* pSpace = new (std::nothrow) CPdfCalRGBColorSpace();
    if (!pSpace)
        return PDF_ERR_NO_MEMORY;
    CPdfArray* pGamma = FindArray(pDict, "Gamma");
    // Gamma and Matrix must have exactly 3 and 9 elements when present. From here on a failed
    // status skips the remaining reads and reaches Finish, which frees the space.
    if (pGamma)
        status = pGamma->Size() == 3 ? ReadTriple(pGamma, pSpace->m_gamma) : PDF_ERR_INVALID;
    CPdfArray* pMatrix = FindArray(pDict, "Matrix");
    if (status == PDF_OK && pMatrix) {
        status = pMatrix->Size() == 9 ? PDF_OK : PDF_ERR_INVALID;
        for (unsigned i = 0; i < 9 && status == PDF_OK; ++i)
            status = pMatrix->GetReal(i, &pSpace->m_matrix[i]);
    }
    // WhitePoint is optional in this family: if it is missing or not a direct array, 1 1 1 stays.
    CPdfArray* pWhite = FindArray(pDict, "WhitePoint");
    if (status == PDF_OK && pWhite)
        status = ReadTriple(pWhite, pSpace->m_white);
    CPdfArray* pBlack = FindArray(pDict, "BlackPoint");
    if (status == PDF_OK && pBlack)
        status = ReadTriple(pBlack, pSpace->m_black);
    if (status == PDF_OK && !SeparatePoints(pSpace->m_white, pSpace->m_black))
        status = PDF_ERR_INVALID;
    return Finish(pSpace, status, ppSpace);
}

uint32_t CPdfCalRGBColorSpace::GetARGB()
{
    // Setting three components costs one conversion, done here on demand. The flag starts out
    // true, so the first call converts even if no component ever changed from 0.
    if (!m_bStale)
        return m_nARGB;
    float p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = static_cast<float>(pow(static_cast<double>(m_abc[i]), static_cast<double>(m_gamma[i])));
    float xyz[3];
    for (int i = 0; i < 3; ++i) {
        // The matrix is stored by columns, so X takes entries 0, 3 and 6. The next step maps the
        // black point to 0 and the white point to 1 on each axis; a colour equal to the white
        // point therefore comes out neutral.
        float v = m_matrix[i] * p[0] + m_matrix[3 + i] * p[1] + m_matrix[6 + i] * p[2];
        xyz[i] = (v - m_black[i]) / (m_white[i] - m_black[i]);
    }
    double r = 2.3706743 * xyz[0] - 0.9000405 * xyz[1] - 0.4706338 * xyz[2];
    double g = -0.513885 * xyz[0] + 1.4253036 * xyz[1] + 0.0885814 * xyz[2];
    double b = 0.0052982 * xyz[0] - 0.0146949 * xyz[1] + 1.0093968 * xyz[2];
    m_nARGB = Pack(SRGBByte(r), SRGBByte(g), SRGBByte(b));
    m_bStale = false;
    return m_nARGB;
}

int CPdfCalRGBColorSpace::SetComponent(int nIndex, float fValue)
{
    if (nIndex < 0 || nIndex > 2)
        return PDF_ERR_WRONG_TYPE;
    float v = PdfClampUnit(fValue);
    if (v != m_abc[nIndex]) {
        m_abc[nIndex] = v;
        m_bStale = true;
    }
    return PDF_OK;
}

int CPdfCalRGBColorSpace::SetComponentByte(int nIndex, int nValue)
{
    return SetComponent(nIndex, static_cast<float>(nValue) / 255.0f);
}

int CPdfCalRGBColorSpace::GetComponentRange(int, int, int*, int*)
{
    return PDF_ERR_INVALID;
}

void CPdfCalRGBColorSpace::SetInitialColor()
{
    for (int i = 0; i < 3; ++i)
        SetComponent(i, 0.0f);
}

// The cached colour and its stale flag are copied too, so a clone of a converted space need not
// convert again.
CPdfColorSpace* CPdfCalRGBColorSpace::Clone()
{
    return CopyOf(this);
}

int CPdfLabColorSpace::Load(CPdfDocument* pDocument, CPdfDictionary*, const CPdfMatrix*, CPdfArray* pArray,
                            CPdfColorSpace** ppSpace)
{
    CPdfIndirectObject resolver(pDocument);
    CPdfDictionary* pDict = nullptr;
    int status = FamilyDictionary(pArray, &resolver, &pDict);
    if (status != PDF_OK)
        return status;
    CPdfLabColorSpace* pSpace = new (std::nothrow) CPdfLabColorSpace();
    if (!pSpace)
        return PDF_ERR_NO_MEMORY;
    // No black point is read and no separation test is made, because the Lab conversion multiplies
    // by the white point and divides by neither.
    CPdfArray* pWhite = nullptr;
    status = pDict->GetArray("WhitePoint", &pWhite);
    if (status == PDF_OK)
        status = pWhite->Size() == 3 ? ReadTriple(pWhite, pSpace->m_white) : PDF_ERR_INVALID;
    CPdfArray* pRange = FindArray(pDict, "Range");
    if (status == PDF_OK && pRange) {
        status = pRange->Size() == 4 ? PDF_OK : PDF_ERR_INVALID;
        for (unsigned i = 0; i < 4 && status == PDF_OK; ++i)
            status = pRange->GetReal(i, &pSpace->m_range[i]);
        // An empty range (or NaN) would leave no value to clamp to.
        if (status == PDF_OK && !(pSpace->m_range[0] <= pSpace->m_range[1] && pSpace->m_range[2] <= pSpace->m_range[3]))
            status = PDF_ERR_INVALID;
    }
    return Finish(pSpace, status, ppSpace);
}

int CPdfLabColorSpace::SetComponent(int nIndex, float fValue)
{
    if (nIndex < 0 || nIndex > 2)
        return PDF_ERR_WRONG_TYPE;
    // Component 1 uses range entries 0 and 1, component 2 entries 2 and 3. With the default range,
    // an a* of 150 is stored as 100.
    float v = nIndex == 0 ? Clamp(fValue, 0, 100) : Clamp(fValue, m_range[2 * nIndex - 2], m_range[2 * nIndex - 1]);
    if (v != m_lab[nIndex]) {
        m_lab[nIndex] = v;
        m_bValid = false;
    }
    return PDF_OK;
}

int CPdfLabColorSpace::SetComponentByte(int nIndex, int nValue)
{
    // A sample of 200 for component 0 is therefore clamped to 100.
    return SetComponent(nIndex, static_cast<float>(nValue));
}

int CPdfLabColorSpace::GetComponentRange(int nIndex, int, int* pMin, int* pMax)
{
    if (nIndex < 0 || nIndex > 2)
        return PDF_ERR_WRONG_TYPE;
    // Fractions are cut toward zero, so a range of -86.5 to 98.5 is reported as -86 and 98. The
    // bit count plays no part.
    float fMin = nIndex == 0 ? 0 : m_range[2 * nIndex - 2], fMax = nIndex == 0 ? 100 : m_range[2 * nIndex - 1];
    *pMin = PdfTruncateToInt(fMin, -0x7FFFFFFF - 1, 0x7FFFFFFF);
    *pMax = PdfTruncateToInt(fMax, -0x7FFFFFFF - 1, 0x7FFFFFFF);
    return PDF_OK;
}

// Zero still passes through the clamp: with an a* range of 10 to 50 the initial a* is 10.
void CPdfLabColorSpace::SetInitialColor()
{
    for (int i = 0; i < 3; ++i)
        SetComponent(i, 0.0f);
}

uint32_t CPdfLabColorSpace::GetARGB()
{
    if (m_bValid)
        return m_nARGB;
    // L* alone sets m, which drives Y; a* shifts X and b* shifts Z away from it. L* = 100 with a*
    // = b* = 0 gives 1 for all three, so XYZ equals the white point.
    float m = (m_lab[0] + 16) / 116;
    float p = m + m_lab[1] / 500;
    float q = m - m_lab[2] / 200;
    // The cube and the straight line meet at 6/29, where both give about 0.00886. The subtracted
    // constant is 4/29, the value of m for L* = 0, so black comes out as 0.
    auto f = [](float t) { return t >= 6.0f / 29 ? t * t * t : 108 * (t - 0.13793103448275862f) / 841; };
    float x = m_white[0] * f(p), y = m_white[1] * f(m), z = m_white[2] * f(q);
    double r = 2.041369 * x - 0.5649464 * y - 0.3446944 * z;
    double g = -0.969266 * x + 1.8760108 * y + 0.041556 * z;
    double b = 0.0134474 * x - 0.1183897 * y + 1.0154096 * z;
    m_nARGB = Pack(SRGBByte(r), SRGBByte(g), SRGBByte(b));
    m_bValid = true;
    return m_nARGB;
}

CPdfColorSpace* CPdfLabColorSpace::Clone()
{
    return CopyOf(this);
}

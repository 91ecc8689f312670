/*
 * Answers the colour at a point in two ways. The function-based shading maps the point through an
 * inverse matrix and evaluates its functions on every call, charging their operators to a budget.
 * The axial and radial shadings reduce the point to one parameter s and look it up in a table that
 * loading fills, so their painting evaluates no function. In both, 0 means no colour, and GetColor
 * relies on a Load that succeeded.
 */
#include "graphics/PdfShadingTypes.h"

#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfFunction.h"
#include "graphics/PdfRenderBudget.h"

#include <math.h>

namespace {

// An optional real array: absent leaves the defaults; otherwise exactly nCount reals.
int ReadOptionalReals(CPdfDocument* pDocument, CPdfDictionary* pDict, const char* pKey, float* pValues, unsigned nCount)
{
    // Values land here first, so a failed read leaves the caller's defaults whole. The buffer
    // limits nCount to 6, the size of a matrix.
    float v[6];
    int status = PdfReadRealArray(pDocument, pDict, pKey, v, nCount);
    if (status == PDF_ERR_NOT_FOUND)
        return PDF_OK;
    if (status != PDF_OK)
        return status;
    for (unsigned i = 0; i < nCount; ++i)
        pValues[i] = v[i];
    return PDF_OK;
}

} // namespace

// Function-based

CPdfFunctionBasedShading::~CPdfFunctionBasedShading()
{
    DeleteFunctions(&m_functions);
}

int CPdfFunctionBasedShading::Load(CPdfDocument* pDocument, CPdfDictionary* pDict)
{
    int status = CPdfShading::Load(pDocument, pDict);
    if (status == PDF_OK)
        status = ReadOptionalReals(pDocument, pDict, "Domain", m_domain, 4);
    float m[6] = {1, 0, 0, 1, 0, 0};
    if (status == PDF_OK)
        status = ReadOptionalReals(pDocument, pDict, "Matrix", m, 6);
    if (status == PDF_OK)
        status = LoadFunctions(pDocument, pDict, &m_functions);
    if (status != PDF_OK)
        return status;
    const double det = static_cast<double>(m[0]) * m[3] - static_cast<double>(m[1]) * m[2];
    // A singular matrix is not an error: m_inverse keeps its identity and points are used as they
    // come. Otherwise this is the inverse of x' = m0 x + m2 y + m4, y' = m1 x + m3 y + m5.
    if (det != 0 && isfinite(det)) {
        m_inverse[0] = m[3] / det;
        m_inverse[1] = -m[1] / det;
        m_inverse[2] = -m[2] / det;
        m_inverse[3] = m[0] / det;
        m_inverse[4] = (static_cast<double>(m[2]) * m[5] - static_cast<double>(m[3]) * m[4]) / det;
        m_inverse[5] = (static_cast<double>(m[1]) * m[4] - static_cast<double>(m[0]) * m[5]) / det;
    }
    // The sum of all functions' operator counts is what a single point costs, since GetColor
    // evaluates the whole set.
    m_nCost = 0;
    for (unsigned i = 0; i < m_functions.Size(); ++i)
        m_nCost += m_functions[i]->GetOperatorCount();
    return PDF_OK;
}

uint32_t CPdfFunctionBasedShading::GetColor(float x, float y)
{
    const double u = m_inverse[0] * x + m_inverse[2] * y + m_inverse[4];
    const double v = m_inverse[1] * x + m_inverse[3] * y + m_inverse[5];
    // NaN fails these as well.
    if (!(u >= m_domain[0] && u <= m_domain[1] && v >= m_domain[2] && v <= m_domain[3]))
        return 0;
    if (m_functions.Size() == 0)
        return m_pColorSpace->GetARGB();
    // Charged before evaluating and after the Domain test, so points outside the Domain cost
    // nothing.
    if (!CPdfRenderScope::SpendOperatorsOnThread(m_nCost))
        return 0;
    const float inputs[2] = {static_cast<float>(u), static_cast<float>(v)};
    uint32_t nColor = 0;
    return EvaluateColor(m_functions, inputs, 2, true, &nColor) ? nColor : 0;
}

// Axial and radial

CPdfParametricShading::~CPdfParametricShading()
{
    DeleteFunctions(&m_functions);
}

int CPdfParametricShading::LoadParametric(CPdfDocument* pDocument, CPdfDictionary* pDict, float* pCoords,
                                          unsigned nCoords)
{
    int status = CPdfShading::Load(pDocument, pDict);
    if (status != PDF_OK)
        return status;
    // Coords, Domain and Extend are read only as direct arrays.
    CPdfArray* pCoordsArray = nullptr;
    status = pDict->GetArray("Coords", &pCoordsArray);
    if (status != PDF_OK)
        return status;
    if (pCoordsArray->Size() != nCoords)
        return PDF_ERR_INVALID;
    for (unsigned i = 0; i < nCoords; ++i) {
        status = pCoordsArray->GetReal(i, &pCoords[i]);
        if (status != PDF_OK)
            return status;
    }
    CPdfArray* pArray = nullptr;
    // When no array is found the default range 0..1 stays; an array that is found must hold two
    // readable numbers or the load fails.
    if (pDict->GetArray("Domain", &pArray) == PDF_OK) {
        if (pArray->Size() != 2)
            return PDF_ERR_INVALID;
        status = pArray->GetReal(0, &m_fT0);
        if (status == PDF_OK)
            status = pArray->GetReal(1, &m_fT1);
        if (status != PDF_OK)
            return status;
    }
    if (pDict->GetArray("Extend", &pArray) == PDF_OK) {
        // Both flags are read before either member is set, so a bad second entry cannot leave only
        // one end extended.
        unsigned char b0 = 0, b1 = 0;
        if (pArray->Size() != 2)
            return PDF_ERR_INVALID;
        status = pArray->GetBoolean(0, &b0);
        if (status == PDF_OK)
            status = pArray->GetBoolean(1, &b1);
        if (status != PDF_OK)
            return status;
        m_bExtendStart = b0 != 0;
        m_bExtendEnd = b1 != 0;
    }
    status = LoadFunctions(pDocument, pDict, &m_functions);
    if (status != PDF_OK)
        return status;
    // Entry 0 is the colour at m_fT0 and entry 255 the one at m_fT1; with a Domain of 0..2, entry
    // 51 is taken at t = 0.4. Evaluation is not strict here: a failing function still supplies its
    // outputs, and only a component the colour space refuses fails the load.
    for (int i = 0; i < 256; ++i) {
        const float t = m_fT0 + static_cast<float>(i) * (m_fT1 - m_fT0) / 255.0f;
        if (!EvaluateColor(m_functions, &t, 1, false, &m_table[i]))
            return PDF_ERR_INVALID;
    }
    return PDF_OK;
}

bool CPdfParametricShading::IsExtendedParameter(double s) const
{
    return (s >= 0 || m_bExtendStart) && (s <= 1 || m_bExtendEnd);
}

uint32_t CPdfParametricShading::TableColor(double s) const
{
    // NaN needs its own test: with both ends extended, IsExtendedParameter would accept it, and it
    // has no table index.
    if (isnan(s) || !IsExtendedParameter(s))
        return 0;
    const double i = 255.0 * s;
    // Clamped before the cast, because an extended s can be too large for an int. It also gives
    // extended parameters the end colours. Inside the range the index is truncated: s = 0.5 gives
    // 127.5, entry 127.
    return m_table[i <= 0 ? 0 : i >= 255 ? 255 : static_cast<int>(i)];
}

int CPdfAxialShading::Load(CPdfDocument* pDocument, CPdfDictionary* pDict)
{
    return LoadParametric(pDocument, pDict, m_coords, 4);
}

uint32_t CPdfAxialShading::GetColor(float x, float y)
{
    const double dx = static_cast<double>(m_coords[2]) - m_coords[0];
    const double dy = static_cast<double>(m_coords[3]) - m_coords[1];
    const double d = dx * dx + dy * dy;
    // Coinciding end points define no direction, so nothing is painted and the division by zero is
    // avoided.
    if (d == 0)
        return 0;
    // Projects the point onto the axis. For an axis from (0, 0) to (10, 0), the point (5, 7) gives
    // 50 / 100 = 0.5; the distance from the axis does not matter.
    return TableColor(((x - m_coords[0]) * dx + (y - m_coords[1]) * dy) / d);
}

int CPdfRadialShading::Load(CPdfDocument* pDocument, CPdfDictionary* pDict)
{
    return LoadParametric(pDocument, pDict, m_coords, 6);
}

uint32_t CPdfRadialShading::GetColor(float x, float y)
{
    const double x0 = m_coords[0], y0 = m_coords[1], r0 = m_coords[2];
    const double dx = m_coords[3] - x0, dy = m_coords[4] - y0, dr = static_cast<double>(m_coords[5]) - r0;
    const double px = x - x0, py = y - y0;
    // The circle at s has centre (x0 + s dx, y0 + s dy) and radius r0 + s dr. Requiring the point
    // to lie on it gives a s² - 2 b s + c = 0.
    const double a = dx * dx + dy * dy - dr * dr;
    const double b = px * dx + py * dy + r0 * dr;
    const double c = px * px + py * py - r0 * r0;
    double roots[2];
    int n = 0;
    if (a == 0) {
        // One circle grows as fast as its centre moves: a single root (none for B = 0).
        roots[n++] = c / (2 * b);
    } else {
        const double disc = b * b - a * c;
        if (disc < 0)
            return 0;
        const double q = sqrt(disc);
        const double s1 = (b + q) / a, s2 = (b - q) / a;
        // Sorted explicitly because a negative a reverses the order. For concentric circles of
        // radius 0 and 10 and a point 5 away, a = -100, b = 0 and c = 25 give s1 = -0.5 and s2 =
        // 0.5, so 0.5 is tried first.
        roots[n++] = s1 > s2 ? s1 : s2;
        roots[n++] = s1 > s2 ? s2 : s1;
    }
    for (int i = 0; i < n; ++i) {
        const double s = roots[i];
        // The finite test also drops the division by b = 0 above. A larger root with a negative
        // radius or beyond an unextended end gives way to the smaller one.
        if (isfinite(s) && r0 + s * dr >= 0 && IsExtendedParameter(s))
            return TableColor(s);
    }
    return 0;
}

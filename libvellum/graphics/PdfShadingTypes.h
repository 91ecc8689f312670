#ifndef VELLUM_GRAPHICS_PDFSHADINGTYPES_H
#define VELLUM_GRAPHICS_PDFSHADINGTYPES_H

#include "graphics/PdfShading.h"

// Type 1: colours from a function of the point, evaluated per point.
class CPdfFunctionBasedShading : public CPdfShading {
public:
    ~CPdfFunctionBasedShading() override;
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDict) override;
    // No colour outside the Domain, for a failing evaluation or once the render's operator
    // budget is spent (calculator functions count their operators against it).
    uint32_t GetColor(float x, float y) override;

private:
    float m_domain[4] = {0, 1, 0, 1};
    // Point to function space: the inverse of /Matrix, the identity for a singular one.
    double m_inverse[6] = {1, 0, 0, 1, 0, 0};
    CFunctions m_functions;
    uint64_t m_nCost = 1;
};

// Types 2 and 3: a colour table of 256 entries over the Domain, built once at load, and the
// Extend rules for parameters outside 0..1.
class CPdfParametricShading : public CPdfShading {
public:
    ~CPdfParametricShading() override;

protected:
    // Coords of nCoords reals, then Domain, Extend, Function and the table.
    int LoadParametric(CPdfDocument* pDocument, CPdfDictionary* pDict, float* pCoords, unsigned nCoords);
    // The table entry of parameter s, or 0 for no colour (NaN, or outside 0..1 without Extend).
    uint32_t TableColor(double s) const;
    // Whether s lies within 0..1 once extended.
    bool IsExtendedParameter(double s) const;

    float m_fT0 = 0, m_fT1 = 1;
    bool m_bExtendStart = false, m_bExtendEnd = false;
    CFunctions m_functions;
    uint32_t m_table[256] = {};
};

class CPdfAxialShading : public CPdfParametricShading {
public:
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDict) override;
    uint32_t GetColor(float x, float y) override;

private:
    float m_coords[4] = {0, 0, 0, 0};
};

class CPdfRadialShading : public CPdfParametricShading {
public:
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDict) override;
    // The largest parameter whose circle passes through the point with a radius of 0 or more.
    uint32_t GetColor(float x, float y) override;

private:
    // x0 y0 r0 x1 y1 r1.
    float m_coords[6] = {0, 0, 0, 0, 0, 0};
};

#endif

#ifndef VELLUM_GRAPHICS_PDFSHADING_H
#define VELLUM_GRAPHICS_PDFSHADING_H

#include "core/PdfVector.h"

#include <stddef.h>
#include <stdint.h>

class CPdfColorSpace;
class CPdfDictionary;
class CPdfDocument;
class CPdfFunction;
class CPdfObject;
class CPdfRasterDevice;

// A shading resource: sh paints it over the clip, shading patterns ask it for the colour at
// points. Types 1 to 3 answer colours per point and are painted pixel by pixel; meshes draw
// themselves from their stream data and answer no colours.
class CPdfShading {
public:
    CPdfShading() = default;
    CPdfShading(const CPdfShading&) = delete;
    CPdfShading& operator=(const CPdfShading&) = delete;
    virtual ~CPdfShading();

    // The shading of a dictionary, owned by the caller. Types 4 and 5 give -997, type 6 -989,
    // other unknown types -999.
    static int Create(CPdfDocument* pDocument, CPdfDictionary* pDict, CPdfShading** ppShading);
    // A function from a dictionary or a reference; -996 for anything else.
    static int LoadFunction(CPdfDocument* pDocument, CPdfObject* pObject, CPdfFunction** ppFunction);

    // Paints the shading over the device's clip.
    virtual int Draw(CPdfRasterDevice* pDevice);
    // The colour at a user-space point; alpha 0 where the shading paints nothing.
    virtual uint32_t GetColor(float x, float y) = 0;
    // The decoded data of a stream shading; -999 for the types that take none.
    virtual int PutData(const unsigned char* pData, size_t nLength, bool bLast);
    // The entries every type shares: /ColorSpace, /BBox and /Background.
    virtual int Load(CPdfDocument* pDocument, CPdfDictionary* pDict);
    // Whether GetColor answers colours: meshes only draw themselves.
    virtual bool AnswersColors() const { return true; }

    // Draw within the BBox clip, the device's state restored afterwards in every case.
    int Paint(CPdfRasterDevice* pDevice);
    // True without a BBox, else whether the point lies in it (edges included).
    bool IsInsideBBox(float x, float y) const;
    uint32_t GetBackground() const { return m_nBackground; }
    CPdfColorSpace* GetColorSpace() const { return m_pColorSpace; }

protected:
    typedef CPdfVector<CPdfFunction*, 10> CFunctions;

    // The /Function entry: one function or an array of them, appended to the vector.
    static int LoadFunctions(CPdfDocument* pDocument, CPdfDictionary* pDict, CFunctions* pFunctions);
    static void DeleteFunctions(CFunctions* pFunctions);
    // The colour of the functions at the inputs: one function's outputs, or each function's
    // first output, as components (never more than the space has). False when a component
    // fails, or with bStrict when an evaluation fails (else its outputs are taken as they are).
    bool EvaluateColor(CFunctions& functions, const float* pInputs, int nInputs, bool bStrict, uint32_t* pColor);
    // Components from reals in order, never more than the space has.
    int SetComponents(const float* pValues, int nCount);

    CPdfColorSpace* m_pColorSpace = nullptr;
    bool m_bHasBBox = false;
    // Normalised: x0 <= x1, y0 <= y1.
    float m_fBBoxX0 = 0, m_fBBoxY0 = 0, m_fBBoxX1 = 0, m_fBBoxY1 = 0;
    uint32_t m_nBackground = 0;
};

// A real array entry of exactly nCount elements, direct or by reference (pDocument may be
// null). -998 when absent, -999 for another length or a value that is no array.
int PdfReadRealArray(CPdfDocument* pDocument, CPdfDictionary* pDict, const char* pKey, float* pValues, unsigned nCount);

#endif

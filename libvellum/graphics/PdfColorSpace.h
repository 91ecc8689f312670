#ifndef VELLUM_GRAPHICS_PDFCOLORSPACE_H
#define VELLUM_GRAPHICS_PDFCOLORSPACE_H

#include <new>
#include <stdint.h>

class CPdfArray;
class CPdfDictionary;
class CPdfDocument;
class CPdfObject;
struct CPdfMatrix;

// A colour space together with its current colour: components come in from operators, image
// samples, tint transforms and palettes, and GetARGB gives the colour as 0xAARRGGBB. Every
// holder owns its space; a holder that needs its own copy takes Clone. Component indices are
// checked (-996) and values outside a family's range are clamped, never wrapped.
class CPdfColorSpace {
public:
    CPdfColorSpace() = default;
    CPdfColorSpace& operator=(const CPdfColorSpace&) = delete;
    virtual ~CPdfColorSpace() = default;

    virtual uint32_t GetARGB() = 0;
    virtual int GetComponentCount() = 0;
    // A real component (0..1 for most families; an index for Indexed, Lab units for Lab).
    virtual int SetComponent(int nIndex, float fValue) = 0;
    // An integer sample (0..255 for most families; an index for Indexed, Lab units for Lab).
    virtual int SetComponentByte(int nIndex, int nValue) = 0;
    // Only the Pattern family selects patterns: -999.
    virtual int SetPattern(const char* name);
    // 1 when integer samples of the component use GetComponentRange instead of 0..255.
    virtual int HasComponentRange(int nIndex);
    virtual int GetComponentRange(int nIndex, int nBitsPerComponent, int* pMin, int* pMax);
    virtual void SetInitialColor() = 0;
    virtual int IsPattern() { return 0; }
    // The colour at a device pixel: only patterns depend on the position.
    virtual uint32_t GetColor(int, int) { return GetARGB(); }
    // Same family, parameters and current colour; null without memory.
    virtual CPdfColorSpace* Clone() = 0;

    // A colour space from a PDF value: a name, an array naming a family, or a reference to
    // either. The document may be null (references and resource names cannot be followed),
    // the resources too; the matrix maps the default space of the content to device space
    // and goes to Pattern spaces. 0 and a space owned by the caller, or a status.
    static int Create(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                      CPdfObject* pObject, CPdfColorSpace** ppSpace);
    // A device family by its exact name, else a /ColorSpace resource of that name.
    static int CreateByName(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                            const char* name, CPdfColorSpace** ppSpace);

    // Spaces inside spaces (resource names, bases, alternates, references) nested deeper
    // than this are refused with -999: a space that names itself would never end.
    static const unsigned kMaxNesting = 8;

protected:
    // Families whose fields are plain values clone by copying them.
    CPdfColorSpace(const CPdfColorSpace&) = default;
    template <typename T>
    static CPdfColorSpace* CopyOf(const T* pSpace)
    {
        return new (std::nothrow) T(*pSpace);
    }
};

// Float-to-integer conversion of untrusted values: truncated toward zero within [nMin, nMax];
// NaN counts as the minimum, values beyond the ends give the ends.
inline int PdfTruncateToInt(double fValue, int nMin, int nMax)
{
    if (!(fValue > nMin))
        return nMin;
    return fValue >= nMax ? nMax : static_cast<int>(fValue);
}
// A component clamped to 0..1; NaN gives 0.
float PdfClampUnit(float fValue);
// A unit component as a byte: truncate(255 x + 0.5) of the clamped value.
int PdfUnitToByte(float fValue);

#endif

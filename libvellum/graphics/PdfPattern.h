#ifndef VELLUM_GRAPHICS_PDFPATTERN_H
#define VELLUM_GRAPHICS_PDFPATTERN_H

#include "core/PdfGeometry.h"

#include <stddef.h>
#include <stdint.h>

class CPdfColorSpace;
class CPdfDictionary;
class CPdfDocument;

// A pattern that a Pattern colour space paints with: the colour at each device pixel. Made
// while its object loads (CPdfPatternObject) with a plain reference count of 1; whoever keeps
// a pointer retains it, and the last release deletes it.
class CPdfPattern {
public:
    CPdfPattern() = default;
    CPdfPattern(const CPdfPattern&) = delete;
    CPdfPattern& operator=(const CPdfPattern&) = delete;

    void Retain() { ++m_nRefCount; }
    void Release()
    {
        if (--m_nRefCount == 0)
            delete this;
    }

    // The pattern's dictionary, with the matrix from the default space of the content that
    // uses it to device space.
    virtual int Load(CPdfDocument* pDocument, const CPdfMatrix& baseMatrix, CPdfDictionary* pDict) = 0;
    // The decoded data of the pattern's stream; -999 for patterns that take none.
    virtual int PutData(const unsigned char* pData, size_t nLength, bool bLast);
    // The colour at device pixel (x, y); an uncoloured pattern takes its colour from the space
    // (null: none).
    virtual uint32_t GetColor(CPdfColorSpace* pSpace, int x, int y) = 0;
    // Whether painting with it shows anything: a shading pattern over a mesh does not.
    virtual bool PaintsColors() const { return true; }

protected:
    virtual ~CPdfPattern() = default;

private:
    int m_nRefCount = 1;
};

// Gives a cached pattern up.
struct CPdfReleasePattern {
    void operator()(CPdfPattern* p) const { p->Release(); }
};

// The pattern's /Matrix (when it is an array of 6 reals) times the base matrix; -999 for an
// array of another length, the reader's failure for an element.
int PdfPatternMatrix(CPdfDictionary* pDict, const CPdfMatrix& base, CPdfMatrix* pMatrix);

#endif

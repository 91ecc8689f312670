#ifndef VELLUM_GRAPHICS_PDFINDEXEDCOLORSPACE_H
#define VELLUM_GRAPHICS_PDFINDEXEDCOLORSPACE_H

#include "core/PdfRefHandler.h"
#include "core/PdfStream.h"
#include "core/PdfVector.h"
#include "graphics/PdfColorSpace.h"

// A palette of up to 256 colours in a base space, converted to ARGB once at load. Clones share
// the palette by reference count, so a clone outlives the space it was cloned from.
class CPdfIndexedColorSpace : public CPdfColorSpace {
public:
    static int Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix* pBaseMatrix,
                    CPdfArray* pArray, CPdfColorSpace** ppSpace);
    ~CPdfIndexedColorSpace() override;

    uint32_t GetARGB() override { return m_nARGB; }
    int GetComponentCount() override { return 1; }
    int SetComponent(int nIndex, float fValue) override;
    // Indices below 0 select entry 0, those beyond the palette its last entry.
    int SetComponentByte(int nIndex, int nValue) override;
    int HasComponentRange(int nIndex) override { return nIndex == 0; }
    // 0 .. 2^bits - 1.
    int GetComponentRange(int nIndex, int nBits, int* pMin, int* pMax) override;
    void SetInitialColor() override { SetComponentByte(0, 0); }
    CPdfColorSpace* Clone() override;

    unsigned GetPaletteSize() const { return m_pPalette->colors.Size(); }

private:
    struct SPalette : public CPdfRefHandler {
        CPdfVector<uint32_t, 10> colors;
    };

    explicit CPdfIndexedColorSpace(SPalette* pPalette) : m_pPalette(pPalette) {}
    int BuildPalette(CPdfColorSpace* pBase, const unsigned char* pTable, int nEntries);

    SPalette* m_pPalette;
    uint32_t m_nARGB = 0xFF000000u;
};

// The lookup stream of an Indexed space: its decoded bytes fill a buffer of fixed capacity,
// and whatever does not fit is dropped.
class CLookupStream : public CPdfStream {
public:
    CLookupStream(IPdfObjectSource* pDocument, unsigned char* pBuffer, size_t nCapacity)
        : CPdfStream(pDocument), m_pData(pBuffer), m_nCapacity(nCapacity)
    {
    }
    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;
    size_t Length() const { return m_nLength; }

protected:
    void OnClear() override;

private:
    unsigned char* m_pData;
    size_t m_nCapacity;
    size_t m_nLength = 0;
};

#endif

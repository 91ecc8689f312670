#ifndef VELLUM_GRAPHICS_PDFXOBJECTIMAGE_H
#define VELLUM_GRAPHICS_PDFXOBJECTIMAGE_H

#include "graphics/PdfXObjectStream.h"

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

class CPdfArray;
class CPdfColorSpace;
class CPdfDictionary;

// The image record the rasteriser draws from: an image XObject's (or inline image's)
// dictionary read into sizes, colour space and decode tables, and its decoded samples (or the
// JPX decoder that produces them). Fields are set by Load and PutData and only read after.
class CPdfXObjectImageBase : public CPdfXObjectStream::CDataHandler {
public:
    // Width and Height in samples, both at least 1: those of the dictionary, or of the rows held
    // when a JPEG was decoded at a reduced scale (m_nScale).
    int m_nWidth = 0;
    int m_nHeight = 0;
    // 1, 2, 4, 8 or 16; 1 for image masks; 0 when the dictionary gives none (only a JPX image
    // can then be drawn).
    int m_nBitsPerComponent = 0;
    // Owned; DeviceGray for image masks; null without BitsPerComponent.
    CPdfColorSpace* m_pColorSpace = nullptr;
    // Height rows of m_nRowSize bytes from the top down, zero-filled before data arrive;
    // samples left to right, components interleaved, sub-byte samples most significant bit
    // first, 16-bit samples high byte first. m_nReceived bytes have arrived.
    unsigned char* m_pData = nullptr;
    size_t m_nDataSize = 0;
    size_t m_nReceived = 0;
    bool m_bImageMask = false;
    // The colour space's component count (0 without one).
    int m_nComponents = 0;
    // (BitsPerComponent x Width x components + 7) / 8.
    size_t m_nRowSize = 0;
    // Per component {low, high} on the scale the colour space takes (0..255 for most
    // families, the space's own range for Indexed and Lab). An image mask's pair is swapped,
    // so that by default sample 0 maps to 255 (painted).
    int32_t (*m_pDecodeRanges)[2] = nullptr;
    // For BitsPerComponent up to 8: 2^bpc entries per component, component after component;
    // entry k of component c is the decoded value of sample value k. Null for 16 bits.
    int32_t* m_pDecodeTable = nullptr;
    // The JPX decoder holding the pixels of a JPXDecode image (one reference), else null.
    CPdfJPXFilter* m_pJPXFilter = nullptr;
    // 2, 4 or 8 when a JPEG drawn minified was decoded at that fraction of its size, else 1.
    int m_nScale = 1;

    ~CPdfXObjectImageBase() override;

    // Reads the image dictionary; the executor gives the document, resources and pattern
    // base matrix for the colour space.
    virtual int Load(CPdfOperatorExecutor* pExecutor, CPdfDictionary* pDictionary);

    int SetFilter(CPdfJPXFilter* pFilter, const CPdfMatrix& imageMatrix) override;
    int PrepareFilter(CPdfCDTFilter* pFilter, const CPdfMatrix& imageMatrix) override;
    int PutData(const unsigned char* pData, size_t nLength, bool bLast) override;
    bool IsImage() const override { return true; }
    uint64_t GetMemorySize() const override;
    bool NeedsRedecode(const CPdfMatrix& imageMatrix) const override;

    // Drawing writes the colour space (and the JPX decoder) per sample: a shared image is
    // drawn by one thread at a time.
    class CDrawLock {
    public:
        explicit CDrawLock(CPdfXObjectImageBase* pImage) : m_pImage(pImage) { pthread_mutex_lock(&pImage->m_drawMutex); }
        ~CDrawLock() { pthread_mutex_unlock(&m_pImage->m_drawMutex); }
        CDrawLock(const CDrawLock&) = delete;
        CDrawLock& operator=(const CDrawLock&) = delete;

    private:
        CPdfXObjectImageBase* m_pImage;
    };

    // Dereferences of one number chain (Width, Height) followed at most.
    static const int kMaxReferenceChain = 8;

protected:
    CPdfXObjectImageBase();
    // Whether samples can be drawn: data arrived, or a JPX decoder holds them. -999 otherwise.
    int CheckDrawable() const;

private:
    int ReadDecode(CPdfDictionary* pDictionary);
    int MakeDecodeTable();
    // The size of the rows a JPEG decoder hands out; the decoder is let go.
    void TakeDecodedSize();

    pthread_mutex_t m_drawMutex;
    // The JPEG decoder asked for a reduced scale, until its first rows (one reference).
    CPdfCDTFilter* m_pCDTFilter = nullptr;
    // The dictionary's Width and Height.
    int m_nFullWidth = 0;
    int m_nFullHeight = 0;
};

// An image XObject or inline image with its masks.
class CPdfXObjectImage : public CPdfXObjectImageBase {
public:
    // A loaded image handler (one reference for the caller).
    static int Create(CPdfOperatorExecutor* pExecutor, CPdfDictionary* pDictionary, CPdfXObjectImage** ppImage);
    ~CPdfXObjectImage() override;

    int Load(CPdfOperatorExecutor* pExecutor, CPdfDictionary* pDictionary) override;
    int SetFilter(CPdfJPXFilter* pFilter, const CPdfMatrix& imageMatrix) override;
    int PrepareFilter(CPdfCDTFilter* pFilter, const CPdfMatrix& imageMatrix) override;
    int Draw(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice) override;

    // The /SMask stream, or failing that a /Mask stencil stream; 0 0 without.
    int m_nMaskNumber = 0;
    int m_nMaskGeneration = 0;
    // From a /Mask array: per component {min, max} of the samples left out; null without.
    int32_t (*m_pColorKeyRanges)[2] = nullptr;

private:
    CPdfXObjectImage() = default;
    int ReadMasks(CPdfDocument* pDocument, CPdfDictionary* pDictionary);
    int ReadColorKeys(CPdfDocument* pDocument, CPdfArray* pArray);
};

// An image's soft mask or stencil mask: drawing it makes it the soft mask of the current
// graphics state.
class CPdfXObjectMask : public CPdfXObjectImageBase {
public:
    static int Create(CPdfOperatorExecutor* pExecutor, CPdfDictionary* pDictionary, CPdfXObjectMask** ppMask);
    bool IsMask() const override { return true; }
    int Draw(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice) override;

private:
    CPdfXObjectMask() = default;
};

// Reads an image's mask object: /Subtype must be /Image.
class CPdfXObjectMaskStream : public CPdfXObjectStream {
public:
    CPdfXObjectMaskStream(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice)
        : CPdfXObjectStream(pExecutor, pDevice)
    {
    }

protected:
    int CreateHandler(CPdfDictionary* pDictionary, CDataHandler** ppHandler) override;
    bool Accepts(const CDataHandler* pHandler) const override { return pHandler->IsMask(); }
};

#endif

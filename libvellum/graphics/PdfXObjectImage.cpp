/*
 * Turns an image dictionary and its decoded stream into a record the raster device can draw, with
 * its soft mask, stencil or colour keys. Load has to succeed first, since it fixes the row size,
 * the decode ranges and the table that later steps rely on. A filter hook may then attach a
 * decoder before any data: a JPX decoder keeps the pixels itself, while a JPEG decoder may shrink
 * the rows that PutData goes on to collect. Draw comes last and holds the image's lock; a separate
 * mask object is drawn first, through a nested stream, into a saved graphics state that is dropped
 * afterwards.
 */
#include "graphics/PdfXObjectImage.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "filters/PdfCDTFilter.h"
#include "filters/PdfFilter.h"
#include "filters/PdfJPXFilter.h"
#include "graphics/PdfBufferedStream.h"
#include "graphics/PdfColorSpace.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfRasterImage.h"

#include <limits.h>
#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

// A positive whole number (an integer, or a real with an integral value), following at most
// kMaxReferenceChain references. -999 for anything else.
int ReadPositiveCount(CPdfDocument* pDocument, CPdfDictionary* pDictionary, const char* pKey, int* pValue)
{
    CPdfObject* pHeld = pDictionary->Find(pKey);
    if (!pHeld)
        return PDF_ERR_INVALID;
    // One reference is held on the current object throughout. Each hop gives it up before loading
    // the target and takes a new one on the result, so the early returns have nothing left to
    // release.
    pHeld->Retain();
    for (int nHops = 0; pHeld->GetType() == PDF_TYPE_REFERENCE; ++nHops) {
        int nNumber = 0, nGeneration = 0;
        static_cast<CPdfSimpleObject*>(pHeld)->GetReference(&nNumber, &nGeneration);
        pHeld->Release();
        // Hops 0 to 7 are followed and a ninth reference in a row is refused, which also ends a
        // chain that leads back to itself.
        if (nHops == CPdfXObjectImageBase::kMaxReferenceChain || !pDocument)
            return PDF_ERR_INVALID;
        CPdfIndirectObject resolver(pDocument);
        int status = pDocument->LoadObject(nNumber, nGeneration, &resolver);
        // Only lack of memory is passed on as it is; other load failures count as an invalid
        // value.
        if (status == PDF_ERR_NO_MEMORY)
            return status;
        pHeld = status == PDF_OK ? resolver.GetObject() : nullptr;
        if (!pHeld)
            return PDF_ERR_INVALID;
        // Retained before the resolver of this hop goes out of scope.
        pHeld->Retain();
    }
    double d = 0;
    int status = PDF_ERR_INVALID;
    // The range is tested before the cast, so the conversion to int is always defined; a NaN fails
    // the comparisons. 8.0 is taken as 8, while 8.5 and 0 are refused and leave *pValue untouched.
    if (!pHeld->IsContainer() && static_cast<CPdfSimpleObject*>(pHeld)->GetReal(&d) == PDF_OK && d >= 1 &&
        d <= INT_MAX && floor(d) == d) {
        *pValue = static_cast<int>(d);
        status = PDF_OK;
    }
    pHeld->Release();
    return status;
}

bool IsDrawableDepth(int nBits)
{
    return nBits == 1 || nBits == 2 || nBits == 4 || nBits == 8 || nBits == 16;
}

}  // namespace

CPdfXObjectImageBase::CPdfXObjectImageBase()
{
    pthread_mutex_init(&m_drawMutex, nullptr);
}

CPdfXObjectImageBase::~CPdfXObjectImageBase()
{
    // Also runs on a record whose Load failed half way, so each member may still be null. The
    // filters are shared by reference count and are released, not deleted.
    delete m_pColorSpace;
    free(m_pData);
    delete[] m_pDecodeRanges;
    delete[] m_pDecodeTable;
    if (m_pJPXFilter)
        m_pJPXFilter->Release();
    if (m_pCDTFilter)
        m_pCDTFilter->Release();
    pthread_mutex_destroy(&m_drawMutex);
}

int CPdfXObjectImageBase::Load(CPdfOperatorExecutor* pExecutor, CPdfDictionary* pDictionary)
{
    CPdfDocument* pDocument = pExecutor->GetDocument();
    int status = ReadPositiveCount(pDocument, pDictionary, "Width", &m_nWidth);
    if (status == PDF_OK)
        status = ReadPositiveCount(pDocument, pDictionary, "Height", &m_nHeight);
    if (status != PDF_OK)
        return status;
    // Kept apart because TakeDecodedSize may overwrite m_nWidth and m_nHeight with a reduced size,
    // while NeedsRedecode has to measure against the original one.
    m_nFullWidth = m_nWidth;
    m_nFullHeight = m_nHeight;
    CPdfObject* pMask = pDictionary->Find("ImageMask");
    unsigned char bMask = 0;
    // A value that GetBoolean refuses leaves the image an ordinary one.
    if (pMask && !pMask->IsContainer() && static_cast<CPdfSimpleObject*>(pMask)->GetBoolean(&bMask) == PDF_OK)
        m_bImageMask = bMask != 0;
    if (m_bImageMask) {
        // A mask's layout is fixed here; BitsPerComponent and ColorSpace in its dictionary are not
        // consulted.
        m_nBitsPerComponent = 1;
        status = CPdfColorSpace::CreateByName(nullptr, nullptr, nullptr, "DeviceGray", &m_pColorSpace);
    } else if (pDictionary->Find("BitsPerComponent")) {
        status = ReadPositiveCount(pDocument, pDictionary, "BitsPerComponent", &m_nBitsPerComponent);
        if (status == PDF_OK && !IsDrawableDepth(m_nBitsPerComponent))
            status = PDF_ERR_INVALID;
        if (status == PDF_OK)
            status = CPdfColorSpace::Create(pDocument, pExecutor->GetResources(), &pExecutor->GetPatternMatrix(),
                                            pDictionary->Find("ColorSpace"), &m_pColorSpace);
        // Samples need components; patterns are no colours of samples.
        if (status == PDF_OK && (m_pColorSpace->GetComponentCount() < 1 || m_pColorSpace->IsPattern()))
            status = PDF_ERR_INVALID;
    }
    // Without BitsPerComponent this is a successful end: depth, components and row size stay 0 and
    // there are no decode ranges. PutData refuses such an image, so its pixels can come only from
    // a JPX decoder.
    if (status != PDF_OK || !m_pColorSpace)
        return status;
    m_nComponents = m_pColorSpace->GetComponentCount();
    // Rows are padded to whole bytes: 5 samples of 3 components at 4 bits are 60 bits, and (60 +
    // 7) / 8 gives 8 bytes with 4 bits unused.
    const uint64_t nRowBits = uint64_t(m_nBitsPerComponent) * uint64_t(m_nWidth) * uint64_t(m_nComponents);
    const uint64_t nRowSize = (nRowBits + 7) / 8;
    // A picture larger than one stream may decode goes undrawn instead of stopping the page at
    // a giant allocation.
    if (nRowSize * uint64_t(m_nHeight) > PdfStreamOutputLimit(pDocument))
        return PDF_ERR_INVALID;
    m_nRowSize = static_cast<size_t>(nRowSize);
    status = ReadDecode(pDictionary);
    if (status == PDF_OK && m_bImageMask) {
        // Swapped before the table is built from it. The default {0, 255} becomes {255, 0}, so
        // entry 0 is 255 and entry 1 is 0; a Decode of [1 0] ends as {0, 255} and paints the other
        // samples.
        int32_t nLow = m_pDecodeRanges[0][0];
        m_pDecodeRanges[0][0] = m_pDecodeRanges[0][1];
        m_pDecodeRanges[0][1] = nLow;
    }
    // At 16 bits a table would take 65536 entries per component, so only the ranges are kept.
    if (status == PDF_OK && m_nBitsPerComponent <= 8)
        status = MakeDecodeTable();
    return status;
}

int CPdfXObjectImageBase::ReadDecode(CPdfDictionary* pDictionary)
{
    m_pDecodeRanges = new (std::nothrow) int32_t[m_nComponents][2];
    if (!m_pDecodeRanges)
        return PDF_ERR_NO_MEMORY;
    CPdfObject* pDecode = pDictionary->Find("Decode");
    // Anything but an array is ignored and gives the default ranges; an array of the wrong length
    // fails the image.
    CPdfArray* pArray = pDecode && pDecode->GetType() == PDF_TYPE_ARRAY ? static_cast<CPdfArray*>(pDecode) : nullptr;
    if (pArray && pArray->Size() != 2u * unsigned(m_nComponents))
        return PDF_ERR_WRONG_TYPE;
    for (int i = 0; i < m_nComponents; ++i) {
        int32_t* pRange = m_pDecodeRanges[i];
        // Decides the scale of both the defaults and the Decode numbers: a component with its own
        // range takes them as they are, the others are stretched from 0..1 to 0..255.
        const bool bOwnRange = m_pColorSpace->HasComponentRange(i) != 0;
        if (!pArray) {
            pRange[0] = 0;
            pRange[1] = 255;
            if (bOwnRange) {
                int nMin = 0, nMax = 0;
                int status = m_pColorSpace->GetComponentRange(i, m_nBitsPerComponent, &nMin, &nMax);
                if (status != PDF_OK)
                    return status;
                pRange[0] = nMin;
                pRange[1] = nMax;
            }
            continue;
        }
        for (int j = 0; j < 2; ++j) {
            float f = 0;
            if (pArray->GetReal(2 * i + j, &f) != PDF_OK)
                return PDF_ERR_WRONG_TYPE;
            // The added half makes the truncation round for values from 0 up: 0.5 gives 127.5 +
            // 0.5 = 128, and 1 gives 255.5, cut to 255.
            pRange[j] = bOwnRange ? PdfTruncateToInt(f, INT_MIN, INT_MAX)
                                  : PdfTruncateToInt(double(f) * 255 + 0.5, INT_MIN, INT_MAX);
        }
    }
    return PDF_OK;
}

int CPdfXObjectImageBase::MakeDecodeTable()
{
    const int nEntries = 1 << m_nBitsPerComponent;
    m_pDecodeTable = new (std::nothrow) int32_t[size_t(nEntries) * size_t(m_nComponents)];
    if (!m_pDecodeTable)
        return PDF_ERR_NO_MEMORY;
    // At least 1, as the depth is at least 1 bit, so the division below is never by zero.
    const int64_t nMax = nEntries - 1;
    for (int i = 0; i < m_nComponents; ++i) {
        const int64_t nLow = m_pDecodeRanges[i][0], nHigh = m_pDecodeRanges[i][1];
        // Component i owns the entries from i * nEntries on. Multiplying before dividing makes
        // both ends exact: at 2 bits, {0, 255} gives 0, 85, 170, 255, and the reversed {255, 0}
        // gives 255, 170, 85, 0.
        int32_t* pEntries = m_pDecodeTable + size_t(i) * size_t(nEntries);
        // The span may pass 32 bits (a Decode of large values for Lab or Indexed).
        for (int64_t k = 0; k <= nMax; ++k)
            pEntries[k] = static_cast<int32_t>(k * (nHigh - nLow) / nMax + nLow);
    }
    return PDF_OK;
}

int CPdfXObjectImageBase::PutData(const unsigned char* pData, size_t nLength, bool)
{
    // Without a depth there is no row size to store samples by.
    if (m_nBitsPerComponent == 0)
        return PDF_ERR_INVALID;
    if (!m_pData) {
        // Has to precede the size calculation, because a reduced JPEG changes the height and the
        // row size. With 3 components and an output of 500 by 400, rows are 1500 bytes and the
        // buffer 600000.
        TakeDecodedSize();
        m_nDataSize = m_nRowSize * size_t(m_nHeight);
        // Zeroed: a stream that ends early leaves no stale memory to be drawn.
        m_pData = static_cast<unsigned char*>(calloc(m_nDataSize, 1));
        if (!m_pData)
            return PDF_ERR_NO_MEMORY;
    }
    // m_nReceived never passes m_nDataSize, so this cannot wrap. Bytes beyond the last row are
    // dropped without an error.
    size_t nRoom = m_nDataSize - m_nReceived;
    size_t nCopy = nLength < nRoom ? nLength : nRoom;
    // An empty chunk may come with a null pointer, which memcpy must not be given.
    if (nCopy)
        memcpy(m_pData + m_nReceived, pData, nCopy);
    m_nReceived += nCopy;
    return PDF_OK;
}

int CPdfXObjectImageBase::SetFilter(CPdfJPXFilter* pFilter, const CPdfMatrix& imageMatrix)
{
    if (m_pJPXFilter)
        m_pJPXFilter->Release();
    // The reference is kept even if a later step fails; the destructor gives it back.
    pFilter->AddRef();
    m_pJPXFilter = pFilter;
    // Stencils are drawn from 1-bit samples, which this path does not supply.
    if (m_bImageMask)
        return PDF_ERR_UNSUPPORTED;
    // The colour space is null here when the dictionary gave no BitsPerComponent.
    int status = pFilter->SetColorSpace(m_pColorSpace, false, false);
    return status == PDF_OK ? pFilter->PrepareImage(imageMatrix) : status;
}

// Only plain 8-bit samples in the colour space's layout are decoded smaller: the drawing maps
// any number of samples onto the unit square, and the rows then still fit the record.
int CPdfXObjectImageBase::PrepareFilter(CPdfCDTFilter* pFilter, const CPdfMatrix& imageMatrix)
{
    // When no reduction applies the decoder is not kept, so TakeDecodedSize later leaves the
    // dictionary's sizes alone.
    if (m_bImageMask || m_nBitsPerComponent != 8 || !m_pColorSpace ||
        CPdfCDTFilter::ScaleFor(m_nWidth, m_nHeight, imageMatrix) == 1)
        return PDF_OK;
    if (m_pCDTFilter)
        m_pCDTFilter->Release();
    // Held until the first PutData, which asks the decoder for its scale and output size.
    pFilter->AddRef();
    m_pCDTFilter = pFilter;
    pFilter->PrepareImage(imageMatrix, m_nWidth, m_nHeight, m_nComponents);
    return PDF_OK;
}

void CPdfXObjectImageBase::TakeDecodedSize()
{
    if (!m_pCDTFilter)
        return;
    const int nScale = m_pCDTFilter->GetScale();
    if (nScale > 1) {
        m_pCDTFilter->GetOutputSize(&m_nWidth, &m_nHeight);
        // One byte per sample, since PrepareFilter lets only 8-bit images get here.
        m_nRowSize = size_t(m_nWidth) * size_t(m_nComponents);
        m_nScale = nScale;
    }
    // Let go at any scale; nothing needs the decoder once the sizes are known.
    m_pCDTFilter->Release();
    m_pCDTFilter = nullptr;
}

uint64_t CPdfXObjectImageBase::GetMemorySize() const
{
    // The buffer as allocated, however little of it the stream filled.
    return m_pJPXFilter ? m_pJPXFilter->GetMemorySize() : m_nDataSize;
}

bool CPdfXObjectImageBase::NeedsRedecode(const CPdfMatrix& imageMatrix) const
{
    if (m_pJPXFilter)
        return m_pJPXFilter->NeedsRedecode(imageMatrix);
    // True only when the new matrix needs more detail than is held. Samples decoded at 4 are too
    // coarse if 2 is now enough, but still serve if 8 would do.
    return m_nScale > 1 && CPdfCDTFilter::ScaleFor(m_nFullWidth, m_nFullHeight, imageMatrix) < m_nScale;
}

int CPdfXObjectImageBase::CheckDrawable() const
{
    // A stream that delivered no byte at all is refused; a partly filled buffer is drawn with its
    // remaining samples zero.
    return m_pJPXFilter || m_nReceived ? PDF_OK : PDF_ERR_INVALID;
}

// Image with masks

int CPdfXObjectImage::Create(CPdfOperatorExecutor* pExecutor, CPdfDictionary* pDictionary, CPdfXObjectImage** ppImage)
{
    *ppImage = nullptr;
    CPdfXObjectImage* pImage = new (std::nothrow) CPdfXObjectImage();
    if (!pImage)
        return PDF_ERR_NO_MEMORY;
    int status = pImage->Load(pExecutor, pDictionary);
    if (status != PDF_OK) {
        // Drops the only reference to the half-loaded image; the caller's pointer stays null.
        pImage->Release();
        return status;
    }
    *ppImage = pImage;
    return PDF_OK;
}

CPdfXObjectImage::~CPdfXObjectImage()
{
    delete[] m_pColorKeyRanges;
}

int CPdfXObjectImage::Load(CPdfOperatorExecutor* pExecutor, CPdfDictionary* pDictionary)
{
    int status = CPdfXObjectImageBase::Load(pExecutor, pDictionary);
    // The base goes first because the colour-key array is checked against its component count.
    return status == PDF_OK ? ReadMasks(pExecutor->GetDocument(), pDictionary) : status;
}

int CPdfXObjectImage::ReadMasks(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    // Lives to the end of the function, since pMask may point at the object it holds while the
    // colour keys are read.
    CPdfIndirectObject resolver(pDocument);
    if (pDictionary->GetReference("SMask", &m_nMaskNumber, &m_nMaskGeneration) != PDF_OK) {
        // Number 0 stands for no mask, so whatever the failed lookup left is cleared. Mask is
        // looked at only when SMask is not a reference.
        m_nMaskNumber = m_nMaskGeneration = 0;
        CPdfObject* pMask = pDictionary->Find("Mask");
        int nNumber = 0, nGeneration = 0;
        if (pMask && pMask->GetType() == PDF_TYPE_REFERENCE) {
            // A stencil image, or a colour-key array stored on its own.
            static_cast<CPdfSimpleObject*>(pMask)->GetReference(&nNumber, &nGeneration);
            int status = pDocument ? pDocument->LoadObject(nNumber, nGeneration, &resolver) : PDF_ERR_NOT_FOUND;
            if (status == PDF_ERR_NO_MEMORY)
                return status;
            pMask = status == PDF_OK ? resolver.GetObject() : nullptr;
            // A target that could not be loaded is recorded too; the failure then shows when Draw
            // loads the mask, and the image is not drawn.
            if (!pMask || pMask->GetType() != PDF_TYPE_ARRAY) {
                m_nMaskNumber = nNumber;
                m_nMaskGeneration = nGeneration;
            }
        }
        if (pMask && pMask->GetType() == PDF_TYPE_ARRAY) {
            int status = ReadColorKeys(pDocument, static_cast<CPdfArray*>(pMask));
            if (status != PDF_OK)
                return status;
        }
    }
    // Alpha inside a JPX codestream is not read; 0 asks to ignore it.
    int nInData = 0;
    CPdfObject* pInData = pDictionary->Find("SMaskInData");
    if (pInData && pInData->GetType() == PDF_TYPE_INTEGER &&
        static_cast<CPdfSimpleObject*>(pInData)->GetInteger(&nInData) == PDF_OK && nInData != 0)
        return PDF_ERR_UNSUPPORTED;
    return PDF_OK;
}

int CPdfXObjectImage::ReadColorKeys(CPdfDocument* pDocument, CPdfArray* pArray)
{
    // Each component needs a minimum and a maximum, so 3 components take exactly 6 numbers.
    if (pArray->Size() != 2u * unsigned(m_nComponents))
        return PDF_ERR_INVALID;
    m_pColorKeyRanges = new (std::nothrow) int32_t[m_nComponents][2];
    if (!m_pColorKeyRanges)
        return PDF_ERR_NO_MEMORY;
    for (int i = 0; i < 2 * m_nComponents; ++i) {
        CPdfIndirectObject resolver(pDocument);
        int nValue = 0;
        if (pArray->GetInteger(i, &nValue, &resolver) != PDF_OK)
            return PDF_ERR_INVALID;
        // Pairs are stored in array order: i = 3 is the maximum of component 1.
        m_pColorKeyRanges[i / 2][i % 2] = nValue;
    }
    return PDF_OK;
}

int CPdfXObjectImage::SetFilter(CPdfJPXFilter* pFilter, const CPdfMatrix& imageMatrix)
{
    int status = CPdfXObjectImageBase::SetFilter(pFilter, imageMatrix);
    // The decoder produces the pixels itself, so it also gets the colour keys, or null if there
    // are none.
    if (status == PDF_OK)
        status = pFilter->SetColorKeyMask(m_pColorKeyRanges ? &m_pColorKeyRanges[0][0] : nullptr, 2 * m_nComponents);
    return status;
}

// Colour keys select exact sample values, which a reduced decode would blend.
int CPdfXObjectImage::PrepareFilter(CPdfCDTFilter* pFilter, const CPdfMatrix& imageMatrix)
{
    return m_pColorKeyRanges ? PDF_OK : CPdfXObjectImageBase::PrepareFilter(pFilter, imageMatrix);
}

int CPdfXObjectImage::Draw(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice)
{
    int status = CheckDrawable();
    if (status != PDF_OK)
        return status;
    // Held while the mask is loaded and drawn as well; the mask then takes its own lock inside
    // this one.
    CDrawLock lock(this);
    if (!m_nMaskNumber)
        return pDevice->DrawImage(this);
    // The mask becomes the soft mask of a state of the image's own.
    status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    CPdfXObjectMaskStream stream(pExecutor, pDevice);
    // Goes through the document's cache, so a mask used by several images need not be decoded
    // again. If it fails, the image is left out instead of being painted unmasked.
    status = CPdfXObjectStream::Draw(m_nMaskNumber, m_nMaskGeneration, &stream);
    if (status == PDF_OK)
        status = pDevice->DrawImage(this);
    // Reached on failure too, so the soft mask never outlasts this image.
    pDevice->RestoreState();
    return status;
}

// Masks

int CPdfXObjectMask::Create(CPdfOperatorExecutor* pExecutor, CPdfDictionary* pDictionary, CPdfXObjectMask** ppMask)
{
    *ppMask = nullptr;
    CPdfXObjectMask* pMask = new (std::nothrow) CPdfXObjectMask();
    if (!pMask)
        return PDF_ERR_NO_MEMORY;
    // This is the base Load, so SMask and Mask entries in a mask's own dictionary are not followed
    // and masks do not nest.
    int status = pMask->Load(pExecutor, pDictionary);
    if (status != PDF_OK) {
        pMask->Release();
        return status;
    }
    *ppMask = pMask;
    return PDF_OK;
}

int CPdfXObjectMask::Draw(CPdfOperatorExecutor*, CPdfRasterDevice* pDevice)
{
    int status = CheckDrawable();
    if (status != PDF_OK)
        return status;
    CDrawLock lock(this);
    return pDevice->DrawSoftMaskImage(this);
}

int CPdfXObjectMaskStream::CreateHandler(CPdfDictionary* pDictionary, CDataHandler** ppHandler)
{
    const char* pSubtype = nullptr;
    int status = pDictionary->GetName("Subtype", &pSubtype);
    if (status != PDF_OK)
        return status;
    if (strcmp(pSubtype, "Image") != 0)
        return PDF_ERR_WRONG_TYPE;
    // The handler stays null with PDF_OK, which makes OnStreamBegin stop the parser without an
    // error.
    if (!IsVisible(m_pDevice))
        return PDF_OK;
    CPdfXObjectMask* pMask = nullptr;
    status = CPdfXObjectMask::Create(m_pExecutor, pDictionary, &pMask);
    *ppHandler = pMask;
    return status;
}

#ifndef VELLUM_GRAPHICS_PDFXOBJECTSTREAM_H
#define VELLUM_GRAPHICS_PDFXOBJECTSTREAM_H

#include "core/PdfErrors.h"
#include "core/PdfGeometry.h"
#include "core/PdfStream.h"

#include <stddef.h>
#include <stdint.h>

class CPdfCDTFilter;
class CPdfDocument;
class CPdfJPXFilter;
class CPdfOperatorExecutor;
class CPdfRasterDevice;

// An XObject read for drawing: when its data begin, a data handler is chosen by /Subtype
// (image, form, transparency group) and the decoded bytes go to it. Forms draw while their
// data arrive; images draw once they are complete, and Do may keep them in the document's
// XObject cache for later draws.
class CPdfXObjectStream : public CPdfStream {
public:
    // The receiver of an XObject's data. Counted with a plain integer (1 at creation); images
    // are shared between pages through the cache, whose lock guards every count change.
    class CDataHandler {
    public:
        CDataHandler() = default;
        CDataHandler(const CDataHandler&) = delete;
        CDataHandler& operator=(const CDataHandler&) = delete;
        virtual ~CDataHandler() = default;

        // The chain ends in a JPX decoder that hands itself over; only images take it.
        virtual int SetFilter(CPdfJPXFilter*, const CPdfMatrix&);
        // The chain ends in a JPEG decoder, before its data: an image may have it decode at the
        // size it is drawn. Others ignore it.
        virtual int PrepareFilter(CPdfCDTFilter*, const CPdfMatrix&) { return PDF_OK; }
        virtual int PutData(const unsigned char* pData, size_t nLength, bool bLast) = 0;
        virtual bool IsImage() const { return false; }
        // A soft or stencil mask of an image, cached under the same keys as images.
        virtual bool IsMask() const { return false; }
        // Bytes held, for the cache's budget.
        virtual uint64_t GetMemorySize() const { return 0; }
        virtual int Draw(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice);
        // Whether drawing under this matrix needs the data read again (a JPX image decoded
        // at a lower resolution than the drawing now needs).
        virtual bool NeedsRedecode(const CPdfMatrix&) const { return false; }

        void AddRef() { ++m_nRefCount; }
        void Release()
        {
            if (m_nRefCount-- == 1)
                delete this;
        }
        int RefCount() const { return m_nRefCount; }

    private:
        int m_nRefCount = 1;
    };

    // A stream of the executor's document drawn on the device; neither is owned.
    CPdfXObjectStream(CPdfOperatorExecutor* pExecutor, CPdfRasterDevice* pDevice);
    ~CPdfXObjectStream() override;

    // Streams without /Subtype are read as forms (annotation appearances).
    void SetDefaultForm(bool bDefaultForm) { m_bDefaultForm = bDefaultForm; }
    // The handler made at the start of the data, or null; owned by the stream.
    CDataHandler* GetHandler() const { return m_pHandler; }

    // False when the unit square under the CTM lies wholly outside the clip box.
    static bool IsVisible(const CPdfRasterDevice* pDevice);
    // Draws object n g through the stream (fresh, on the stack of the caller): a cached image
    // when it needs no new decode, else the object read through the stream, an image then
    // cached. Answers the first failure.
    static int Draw(int nNumber, int nGeneration, CPdfXObjectStream* pStream);
    // Draw for content: what cannot be drawn sets the device's incomplete flag and gives 0;
    // only -1000 is returned.
    static int DrawObject(int nNumber, int nGeneration, CPdfXObjectStream* pStream);

    void OnStreamBegin(CPdfParser* pParser) override;
    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;
    int SetFilter(CPdfFilter* pFilter) override;
    int PrepareFilter(CPdfFilter* pFilter) override;

protected:
    void OnClear() override;
    // The handler for the stream dictionary; a non-zero status stops the parse (0 with no
    // handler stops it too, quietly: nothing to draw).
    virtual int CreateHandler(CPdfDictionary* pDictionary, CDataHandler** ppHandler);
    // Whether a cached handler is of the kind this stream makes (an image, or a mask).
    virtual bool Accepts(const CDataHandler* pHandler) const { return !pHandler->IsMask(); }
    void ReleaseHandler();
    // The image matrix decoders are prepared for: the device's current CTM.
    CPdfMatrix ImageMatrix() const;

    CPdfOperatorExecutor* m_pExecutor;
    CPdfRasterDevice* m_pDevice;
    CDataHandler* m_pHandler = nullptr;
    bool m_bDefaultForm = false;
    // A form's content ran once: a second read of the object stops with its first failure.
    bool m_bDrawn = false;
    bool m_bStreamSeen = false;
    int m_nDataStatus = PDF_ERR_INVALID;
};

#endif

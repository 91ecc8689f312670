#ifndef VELLUM_FILTERS_PDFCDTFILTER_H
#define VELLUM_FILTERS_PDFCDTFILTER_H

#include "core/PdfGeometry.h"
#include "filters/PdfFilter.h"

#include <setjmp.h>
#include <stddef.h>
#include <stdio.h>

#include <jpeglib.h>

// Memory the DCT decoder may use.
struct SPdfDctParams {
    // What libjpeg may always use: a sixteenth of the document's memory budget, or 1,000,000.
    size_t nMemoryLimit = 1000000;
    // The document's memory budget (0: none): no image may need more than one stream may
    // decode to (CPdfFilter::StreamLimit).
    size_t nMemoryBudget = 0;
};

// Decodes DCTDecode (baseline and progressive JPEG) data with libjpeg while it arrives. Rows
// come out in libjpeg's default output colour space for the file, 8 bits per component.
class CPdfCDTFilter : public CPdfFilter {
public:
    CPdfCDTFilter();
    ~CPdfCDTFilter() override;

    // -1000 when libjpeg cannot be set up.
    int Init(const SPdfDctParams& params);

    int PutData(const unsigned char* data, size_t length, bool last) override;
    int GetOutput(const unsigned char** data, size_t* length) override;
    CPdfCDTFilter* AsCDTFilter() override { return this; }

    // Before any data, for a drawing: when the header shows the image the drawing expects
    // (width, height and output components), rows come out at the scale ScaleFor gives for the
    // image matrix. Size checks stay those of the full-size image.
    void PrepareImage(const CPdfMatrix& imageMatrix, int nWidth, int nHeight, int nComponents);
    // Once rows come out: the scale's denominator (1 at full size) and the rows' size in pixels.
    int GetScale() const { return m_nState >= kStarted ? m_nScale : 1; }
    void GetOutputSize(int* pWidth, int* pHeight) const;
    // The largest denominator of 1, 2, 4 and 8 at which a width x height image still has at
    // least as many samples along each edge as the matrix draws that edge device pixels long.
    static int ScaleFor(int nWidth, int nHeight, const CPdfMatrix& imageMatrix);
    static const int kMaxScale = 8;

    // Most encoded bytes libjpeg may need to see at once before the data is judged hostile.
    static const size_t kMaxWindow = 16u << 20;

    struct SErrorManager {
        jpeg_error_mgr pub;
        jmp_buf jump;
    };

private:
    enum EState { kBeforeHeader = 0, kHeaderRead, kStarted, kScanlinesRead, kFinished };

    int CreateDecompressor();
    int Decode();
    int Step();
    int CheckImageSize();
    void ApplyScale();
    int ReadScanlines(bool* done);
    int FeedWindow(bool whole);

    static void ErrorExit(j_common_ptr cinfo);
    static void OutputMessage(j_common_ptr cinfo);
    static void InitSource(j_decompress_ptr cinfo);
    static boolean FillInputBuffer(j_decompress_ptr cinfo);
    static void SkipInputData(j_decompress_ptr cinfo, long count);
    static void TermSource(j_decompress_ptr cinfo);

    jpeg_decompress_struct m_cinfo;
    SErrorManager m_error;
    jpeg_source_mgr m_source;
    bool m_bCreated = false;
    bool m_bFailed = false;
    // libjpeg's arithmetic decoder cannot suspend: such data is held until its last chunk.
    bool m_bHoldInput = false;
    bool m_bInputComplete = false;
    int m_nState = kBeforeHeader;
    SPdfDctParams m_params;
    // The scale PrepareImage asked for and the image it expects.
    int m_nScale = 1;
    int m_nExpectedWidth = 0;
    int m_nExpectedHeight = 0;
    int m_nExpectedComponents = 0;

    // Encoded bytes libjpeg has not consumed yet, then the newest bytes of the current chunk.
    unsigned char* m_pWindow = nullptr;
    size_t m_nWindowCapacity = 0;
    const unsigned char* m_pChunk = nullptr;
    size_t m_nChunkLeft = 0;
    size_t m_nPendingSkip = 0;

    unsigned char* m_pOutput = nullptr;
    size_t m_nOutputLength = 0;
    size_t m_nOutputCapacity = 0;
    size_t m_nRowBytes = 0;
};

#endif

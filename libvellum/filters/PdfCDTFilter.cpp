#include "filters/PdfCDTFilter.h"

#include "core/PdfErrors.h"
#include "core/PdfTrace.h"

#include <jerror.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

// libjpeg reports errors by calling ErrorExit, which longjmps back to Decode or
// CreateDecompressor. Every frame in between is libjpeg's own C code or one of the static
// callbacks below, and none of them holds an object with a destructor.

namespace {

const size_t kInitialWindow = 65536;
// Rows asked of libjpeg per call; it hands out fewer when its own buffers are smaller.
const int kRowsPerRead = 16;

CPdfCDTFilter* FilterOf(j_decompress_ptr cinfo)
{
    return (CPdfCDTFilter*)cinfo->client_data;
}

size_t RoundUp(size_t value, size_t step)
{
    return (value + step - 1) / step * step;
}

// What libjpeg will allocate for this image, judged from its header: the whole-image
// coefficient arrays of a multi-scan file, plus generous room for its per-row buffers and
// tables. Sizes stay far from overflow: dimensions are below 65,536 and there are at most
// ten components.
size_t DecoderMemoryNeed(j_decompress_ptr cinfo)
{
    size_t need = 1u << 20;
    need += (size_t)cinfo->image_width * (size_t)cinfo->num_components * 64 * 4;
    if (jpeg_has_multiple_scans(cinfo)) {
        for (int i = 0; i < cinfo->num_components; ++i) {
            const jpeg_component_info& c = cinfo->comp_info[i];
            size_t blocksWide = RoundUp(c.width_in_blocks, (size_t)c.h_samp_factor);
            size_t blocksHigh = RoundUp(c.height_in_blocks, (size_t)c.v_samp_factor);
            need += blocksWide * blocksHigh * DCTSIZE2 * sizeof(JCOEF);
        }
    }
    return need;
}

}  // namespace

CPdfCDTFilter::CPdfCDTFilter()
{
    memset(&m_cinfo, 0, sizeof(m_cinfo));
    memset(&m_error, 0, sizeof(m_error));
    memset(&m_source, 0, sizeof(m_source));
}

CPdfCDTFilter::~CPdfCDTFilter()
{
    if (m_bCreated)
        jpeg_destroy_decompress(&m_cinfo);
    free(m_pWindow);
    free(m_pOutput);
}

int CPdfCDTFilter::Init(const SPdfDctParams& params)
{
    m_params = params;
    m_nState = kBeforeHeader;
    m_cinfo.err = jpeg_std_error(&m_error.pub);
    m_error.pub.error_exit = ErrorExit;
    m_error.pub.output_message = OutputMessage;
    m_cinfo.client_data = this;
    int status = CreateDecompressor();
    if (status != PDF_OK)
        return status;

    m_pWindow = (unsigned char*)malloc(kInitialWindow);
    if (!m_pWindow) {
        m_bFailed = true;
        return PDF_ERR_NO_MEMORY;
    }
    m_nWindowCapacity = kInitialWindow;
    m_source.init_source = InitSource;
    m_source.fill_input_buffer = FillInputBuffer;
    m_source.skip_input_data = SkipInputData;
    m_source.resync_to_restart = jpeg_resync_to_restart;
    m_source.term_source = TermSource;
    m_source.next_input_byte = nullptr;
    m_source.bytes_in_buffer = 0;
    m_cinfo.src = &m_source;
    return PDF_OK;
}

int CPdfCDTFilter::CreateDecompressor()
{
    if (setjmp(m_error.jump)) {
        m_bFailed = true;
        return PDF_ERR_NO_MEMORY;
    }
    jpeg_create_decompress(&m_cinfo);
    m_bCreated = true;
    if ((long)m_params.nMemoryLimit > m_cinfo.mem->max_memory_to_use)
        m_cinfo.mem->max_memory_to_use = (long)m_params.nMemoryLimit;
    return PDF_OK;
}

int CPdfCDTFilter::PutData(const unsigned char* data, size_t length, bool last)
{
    // Not initialised, or failed before: libjpeg is not called again.
    if (m_bFailed || !m_pWindow)
        return PDF_ERR_INVALID;
    if (m_nState == kFinished)
        return PDF_OK;
    m_pChunk = data;
    m_nChunkLeft = length;
    m_bInputComplete = last;
    do {
        int status = FeedWindow(m_bHoldInput);
        if (status == PDF_OK)
            status = Decode();
        if (status != PDF_OK) {
            m_bFailed = true;
            return status;
        }
    } while (m_nChunkLeft > 0 && m_nState != kFinished);
    return PDF_OK;
}

int CPdfCDTFilter::GetOutput(const unsigned char** data, size_t* length)
{
    if (m_nOutputLength == 0) {
        // Kept while rows may still come, so that it is allocated once per image.
        if (m_bFailed || m_nState >= kScanlinesRead) {
            free(m_pOutput);
            m_pOutput = nullptr;
            m_nOutputCapacity = 0;
        }
        *data = nullptr;
        *length = 0;
        return PDF_OK;
    }
    *data = m_pOutput;
    *length = m_nOutputLength;
    m_nOutputLength = 0;
    return PDF_OK;
}

// The bytes libjpeg has not consumed move to the front of the window and as much of the chunk
// as fits follows them (all of it when `whole`). A window full of unconsumed bytes grows:
// libjpeg must always get new bytes, or the data is refused.
int CPdfCDTFilter::FeedWindow(bool whole)
{
    size_t kept = m_source.bytes_in_buffer;
    if (kept > 0 && m_source.next_input_byte != m_pWindow)
        memmove(m_pWindow, m_source.next_input_byte, kept);

    size_t skip = m_nPendingSkip < m_nChunkLeft ? m_nPendingSkip : m_nChunkLeft;
    if (skip > 0) {
        m_pChunk += skip;
        m_nChunkLeft -= skip;
        m_nPendingSkip -= skip;
    }

    size_t want = whole ? m_nChunkLeft : 1;
    if (m_nChunkLeft > 0 && want > m_nWindowCapacity - kept) {
        size_t limit = whole ? OutputLimit() : kMaxWindow;
        if (want > limit - kept) {
            PdfTrace("libJpeg: %s", "more buffered data than the decoder accepts");
            return whole ? PDF_ERR_NO_MEMORY : PDF_ERR_INVALID;
        }
        size_t capacity = m_nWindowCapacity * 2;
        if (capacity < kept + want)
            capacity = kept + want;
        if (capacity > limit)
            capacity = limit;
        unsigned char* grown = (unsigned char*)realloc(m_pWindow, capacity);
        if (!grown)
            return PDF_ERR_NO_MEMORY;
        m_pWindow = grown;
        m_nWindowCapacity = capacity;
    }
    size_t count = m_nWindowCapacity - kept;
    if (count > m_nChunkLeft)
        count = m_nChunkLeft;
    if (count > 0) {
        memcpy(m_pWindow + kept, m_pChunk, count);
        m_pChunk += count;
        m_nChunkLeft -= count;
    }
    m_source.next_input_byte = m_pWindow;
    m_source.bytes_in_buffer = kept + count;
    return PDF_OK;
}

int CPdfCDTFilter::Decode()
{
    if (setjmp(m_error.jump))
        return PDF_ERR_INVALID;
    return Step();
}

// Runs the decoder as far as the data allows; libjpeg suspending is not an error.
int CPdfCDTFilter::Step()
{
    if (m_nState == kBeforeHeader) {
        if (jpeg_read_header(&m_cinfo, TRUE) == JPEG_SUSPENDED)
            return PDF_OK;
        m_nState = kHeaderRead;
        m_bHoldInput = m_cinfo.arith_code != FALSE;
        int status = CheckImageSize();
        if (status != PDF_OK)
            return status;
        ApplyScale();
    }
    if (m_nState == kHeaderRead) {
        if (m_bHoldInput && !m_bInputComplete)
            return PDF_OK;
        if (!jpeg_start_decompress(&m_cinfo))
            return PDF_OK;
        m_nRowBytes = (size_t)m_cinfo.output_width * (size_t)m_cinfo.output_components;
        m_nState = kStarted;
    }
    if (m_nState == kStarted) {
        bool done = false;
        int status = ReadScanlines(&done);
        if (status != PDF_OK || !done)
            return status;
        m_nState = kScanlinesRead;
    }
    if (m_nState == kScanlinesRead) {
        if (!jpeg_finish_decompress(&m_cinfo))
            return PDF_OK;
        m_nState = kFinished;
    }
    return PDF_OK;
}

// Refuses an image whose decoded size or decoder memory would exceed what this stream may use,
// and lets libjpeg use what this image needs.
int CPdfCDTFilter::CheckImageSize()
{
    jpeg_calc_output_dimensions(&m_cinfo);
    size_t rowBytes = (size_t)m_cinfo.output_width * (size_t)m_cinfo.output_components;
    size_t imageBytes = rowBytes * (size_t)m_cinfo.output_height;
    size_t need = DecoderMemoryNeed(&m_cinfo);
    size_t budget = StreamLimit(m_params.nMemoryBudget);
    if (imageBytes > OutputLimit() || need > budget) {
        PdfTrace("libJpeg: image of %ux%u is too large\n", (unsigned)m_cinfo.output_width,
                 (unsigned)m_cinfo.output_height);
        return PDF_ERR_NO_MEMORY;
    }
    if (need < m_params.nMemoryLimit)
        need = m_params.nMemoryLimit;
    m_cinfo.mem->max_memory_to_use = (long)need;
    return PDF_OK;
}

void CPdfCDTFilter::PrepareImage(const CPdfMatrix& imageMatrix, int nWidth, int nHeight, int nComponents)
{
    if (m_nState != kBeforeHeader)
        return;
    m_nScale = ScaleFor(nWidth, nHeight, imageMatrix);
    m_nExpectedWidth = nWidth;
    m_nExpectedHeight = nHeight;
    m_nExpectedComponents = nComponents;
}

int CPdfCDTFilter::ScaleFor(int nWidth, int nHeight, const CPdfMatrix& m)
{
    const double l1 = hypot(m.a, m.b), l2 = hypot(m.c, m.d);
    // Comparisons with a non-finite length fail: full size.
    for (int nScale = kMaxScale; nScale > 1; nScale /= 2)
        if (nWidth >= nScale * l1 && nHeight >= nScale * l2)
            return nScale;
    return 1;
}

void CPdfCDTFilter::GetOutputSize(int* pWidth, int* pHeight) const
{
    *pWidth = (int)m_cinfo.output_width;
    *pHeight = (int)m_cinfo.output_height;
}

// The image must be the one the drawing expects: its rows then fit the expected layout scaled
// down; any other image keeps its full size.
void CPdfCDTFilter::ApplyScale()
{
    if (m_nScale == 1)
        return;
    if (m_cinfo.image_width != (JDIMENSION)m_nExpectedWidth || m_cinfo.image_height != (JDIMENSION)m_nExpectedHeight ||
        m_cinfo.output_components != m_nExpectedComponents) {
        m_nScale = 1;
        return;
    }
    m_cinfo.scale_num = 1;
    m_cinfo.scale_denom = (unsigned)m_nScale;
    jpeg_calc_output_dimensions(&m_cinfo);
}

// Appends scanlines to the output; `done` stays false when libjpeg suspended before the last one.
// The buffer is made large enough for every row still to come, once: the image's size has been
// checked against the output limit, pages that no row reaches are never touched, and growing
// step by step would copy a large image over and over.
int CPdfCDTFilter::ReadScanlines(bool* done)
{
    size_t rest = (size_t)(m_cinfo.output_height - m_cinfo.output_scanline) * m_nRowBytes;
    if (m_nOutputLength + rest > m_nOutputCapacity) {
        unsigned char* grown = (unsigned char*)realloc(m_pOutput, m_nOutputLength + rest);
        if (!grown)
            return PDF_ERR_NO_MEMORY;
        m_pOutput = grown;
        m_nOutputCapacity = m_nOutputLength + rest;
    }
    while (m_cinfo.output_scanline < m_cinfo.output_height) {
        JDIMENSION rows = m_cinfo.output_height - m_cinfo.output_scanline;
        if (rows > (JDIMENSION)kRowsPerRead)
            rows = kRowsPerRead;
        JSAMPROW pointers[kRowsPerRead];
        for (JDIMENSION i = 0; i < rows; ++i)
            pointers[i] = m_pOutput + m_nOutputLength + i * m_nRowBytes;
        JDIMENSION read = jpeg_read_scanlines(&m_cinfo, pointers, rows);
        if (read == 0)
            return PDF_OK;
        m_nOutputLength += read * m_nRowBytes;
    }
    *done = true;
    return PDF_OK;
}

void CPdfCDTFilter::ErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    longjmp(((SErrorManager*)cinfo->err)->jump, 1);
}

void CPdfCDTFilter::OutputMessage(j_common_ptr cinfo)
{
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    PdfTrace("libJpeg: %s", message);
}

void CPdfCDTFilter::InitSource(j_decompress_ptr /*cinfo*/)
{
}

// The filter puts every byte it has in the window before decoding, so libjpeg asking for more
// means it must wait for the next chunk: suspend, keeping its unconsumed bytes where they are.
// Held data that is used up is truncated: an end-of-image marker lets libjpeg finish.
boolean CPdfCDTFilter::FillInputBuffer(j_decompress_ptr cinfo)
{
    const CPdfCDTFilter* filter = FilterOf(cinfo);
    if (!filter->m_bHoldInput || !filter->m_bInputComplete)
        return FALSE;
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = sizeof(kEndOfImage);
    return TRUE;
}

void CPdfCDTFilter::SkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    if ((size_t)count <= src->bytes_in_buffer) {
        src->next_input_byte += count;
        src->bytes_in_buffer -= (size_t)count;
        return;
    }
    FilterOf(cinfo)->m_nPendingSkip += (size_t)count - src->bytes_in_buffer;
    src->next_input_byte += src->bytes_in_buffer;
    src->bytes_in_buffer = 0;
}

void CPdfCDTFilter::TermSource(j_decompress_ptr /*cinfo*/)
{
}

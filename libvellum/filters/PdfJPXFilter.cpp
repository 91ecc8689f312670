/*
 * Decodes JPEG 2000 images with OpenJPEG and serves them pixel by pixel rather than as a byte
 * stream. PutData collects the codestream and reads its header at the last chunk; PrepareImage
 * picks a resolution from the image matrix, decodes and settles the colour space; GetPixel and
 * GetSample then read the decoded components. Decode frees the codestream, so decoding again at a
 * finer resolution needs the data fed again. The given colour space and the key ranges are
 * borrowed and must stay alive while pixels are read.
 */
#include "filters/PdfJPXFilter.h"

#include "core/PdfErrors.h"
#include "core/PdfTrace.h"
#include "graphics/PdfColorSpace.h"

#include <openjpeg.h>

#include <atomic>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace {

// Process-wide counters for the trace lines; filters run on several threads.
std::atomic<unsigned> g_nFilters{0};
std::atomic<long> g_nDecodeTicks{0};

const OPJ_SIZE_T kStreamBuffer = 10000;

// The codestream as OpenJPEG reads it.
struct SMemoryReader {
    uint64_t nLength;
    uint64_t nPosition;
    const unsigned char* pData;
};

// OpenJPEG takes -1, not 0, as the end of the stream. With 12000 bytes and requests of 10000, the
// answers are 10000, 2000 and then -1.
OPJ_SIZE_T ReadBytes(void* pBuffer, OPJ_SIZE_T nBytes, void* pUser)
{
    SMemoryReader* p = static_cast<SMemoryReader*>(pUser);
    // SkipBytes and SeekTo may leave the position past the end, so this test must come before the
    // unsigned subtraction below, which would wrap.
    if (p->nPosition >= p->nLength)
        return static_cast<OPJ_SIZE_T>(-1);
    uint64_t nLeft = p->nLength - p->nPosition;
    OPJ_SIZE_T nCopy = nBytes < nLeft ? nBytes : static_cast<OPJ_SIZE_T>(nLeft);
    if (nCopy == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    memcpy(pBuffer, p->pData + p->nPosition, nCopy);
    p->nPosition += nCopy;
    return nCopy;
}

OPJ_OFF_T SkipBytes(OPJ_OFF_T nBytes, void* pUser)
{
    // A negative count would become a huge unsigned one in the cast. Skipping past the end is
    // accepted and shows up as end of stream at the next read.
    if (nBytes < 0)
        return -1;
    static_cast<SMemoryReader*>(pUser)->nPosition += static_cast<uint64_t>(nBytes);
    return nBytes;
}

OPJ_BOOL SeekTo(OPJ_OFF_T nPosition, void* pUser)
{
    if (nPosition < 0)
        return OPJ_FALSE;
    static_cast<SMemoryReader*>(pUser)->nPosition = static_cast<uint64_t>(nPosition);
    return OPJ_TRUE;
}

void TraceInfo(const char* pMessage, void*)
{
    PdfTrace("JPXFilter: [INFO] %s", pMessage);
}

void TraceWarning(const char* pMessage, void*)
{
    PdfTrace("JPXFilter: [WARNING] %s", pMessage);
}

void TraceError(const char* pMessage, void*)
{
    PdfTrace("JPXFilter: [ERROR] %s", pMessage);
}

// Keeps the precision within 1 to 31, so that shifts by precision - 1 are valid and the largest
// sample value, 2^31 - 1 at most, still fits an int.
int ClampedPrecision(const opj_image_comp_t& comp)
{
    return comp.prec < 1 ? 1 : comp.prec > 31 ? 31 : static_cast<int>(comp.prec);
}

int Clamp(int64_t v, int nMax)
{
    return v < 0 ? 0 : v > nMax ? nMax : static_cast<int>(v);
}

}  // namespace

// Owns the stream and codec of one pass, so every return path releases them. The stream holds the
// address of `reader`, so the struct must not be moved or copied once opened.
struct CPdfJPXFilter::SDecoder {
    SMemoryReader reader = {0, 0, nullptr};
    opj_stream_t* pStream = nullptr;
    opj_codec_t* pCodec = nullptr;
    ~SDecoder()
    {
        if (pCodec)
            opj_destroy_codec(pCodec);
        if (pStream)
            opj_stream_destroy(pStream);
    }
};

// Counts Init calls in the whole process; a filter initialised twice counts twice.
unsigned CPdfJPXFilter::InitCount()
{
    return g_nFilters.load();
}

CPdfJPXFilter::~CPdfJPXFilter()
{
    FreeCodestream();
    FreeImage();
    delete m_pDefault;
}

void CPdfJPXFilter::FreeImage()
{
    if (m_pImage)
        opj_image_destroy(m_pImage);
    m_pImage = nullptr;
    // Cleared together with the image, so that GetPixel and GetSample answer 0 instead of reading
    // freed components.
    m_bDecoded = false;
}

void CPdfJPXFilter::FreeCodestream()
{
    free(m_pCodestream);
    m_pCodestream = nullptr;
    m_nLength = m_nCapacity = 0;
}

// Makes the filter ready for a new image. It also forgets the colour space, mask mode and key
// ranges, so these must be set after Init.
int CPdfJPXFilter::Init()
{
    FreeCodestream();
    FreeImage();
    delete m_pDefault;
    m_pDefault = nullptr;
    ++g_nFilters;
    m_pUsed = m_pGiven = nullptr;
    m_bMask = m_bInvert = false;
    m_pKeys = nullptr;
    m_nKeys = 0;
    m_bFast = false;
    return PDF_OK;
}

int CPdfJPXFilter::PutData(const unsigned char* data, size_t length, bool last)
{
    // Written as a subtraction so that the sum cannot overflow. It relies on m_nLength being
    // within the limit, which this test maintains while the limit stays the same.
    if (length > OutputLimit() - m_nLength)
        return PDF_ERR_NO_MEMORY;
    if (m_nLength + length > m_nCapacity) {
        // Doubling keeps the number of copies low, and a chunk larger than that sets the size
        // itself: with 4000 bytes held in 4096, a chunk of 10000 gives 14000, not 8192.
        size_t nCapacity = m_nCapacity < 4096 ? 4096 : m_nCapacity * 2;
        if (nCapacity < m_nLength + length)
            nCapacity = m_nLength + length;
        // The result goes to a local first: when realloc fails, the old block is still valid and
        // owned by m_pCodestream.
        unsigned char* p = static_cast<unsigned char*>(realloc(m_pCodestream, nCapacity));
        if (!p)
            return PDF_ERR_NO_MEMORY;
        m_pCodestream = p;
        m_nCapacity = nCapacity;
    }
    if (length)
        memcpy(m_pCodestream + m_nLength, data, length);
    m_nLength += length;
    return last ? ReadHeader() : PDF_OK;
}

// Pixels are read through GetPixel and GetSample, so there is no byte output to hand out.
int CPdfJPXFilter::GetOutput(const unsigned char**, size_t* length)
{
    *length = 0;
    return PDF_ERR_INVALID;
}

int CPdfJPXFilter::SetColorSpace(CPdfColorSpace* pColorSpace, bool bMask, bool bInvert)
{
    // Takes effect at the next PrepareImage, which checks the component count and sets m_pUsed.
    m_pGiven = pColorSpace;
    m_bMask = bMask;
    m_bInvert = bInvert;
    // Entry 1 answers a sample of 255 and entry 0 any other sample; GetSample consults them only
    // in mask mode.
    if (bMask) {
        m_maskValues[0] = bInvert ? 255 : 0;
        m_maskValues[1] = bInvert ? 0 : 255;
    }
    return PDF_OK;
}

int CPdfJPXFilter::SetColorKeyMask(const int32_t* pRanges, int nCount)
{
    // The header must have been read, because the needed length depends on the component count.
    if (!m_pImage)
        return PDF_ERR_INVALID;
    m_pKeys = nullptr;
    m_nKeys = 0;
    if (!pRanges)
        return PDF_OK;
    // Each image component, alpha included, needs a minimum and a maximum, so three components
    // need six values. The old ranges are already dropped here, so a refused list leaves colour
    // keying off.
    if (nCount < 2 * static_cast<int>(m_pImage->numcomps))
        return PDF_ERR_INVALID;
    m_pKeys = pRanges;
    m_nKeys = nCount;
    return PDF_OK;
}

// Each pass, header or decode, gets a new stream and codec starting at byte 0. On failure,
// whatever was created stays in pDecoder for its destructor to free.
int CPdfJPXFilter::OpenDecoder(int nFactor, SDecoder* pDecoder)
{
    pDecoder->reader = {m_nLength, 0, m_pCodestream};
    pDecoder->pStream = opj_stream_create(kStreamBuffer, OPJ_TRUE);
    if (!pDecoder->pStream)
        return PDF_ERR_NO_MEMORY;
    // No free function is passed, because the reader belongs to pDecoder and not to the stream.
    opj_stream_set_user_data(pDecoder->pStream, &pDecoder->reader, nullptr);
    opj_stream_set_user_data_length(pDecoder->pStream, m_nLength);
    opj_stream_set_read_function(pDecoder->pStream, ReadBytes);
    opj_stream_set_skip_function(pDecoder->pStream, SkipBytes);
    opj_stream_set_seek_function(pDecoder->pStream, SeekTo);
    // A bare codestream starts with SOC and SIZ; JPXDecode allows it as well as the file.
    const bool bCodestream = m_nLength >= 4 && m_pCodestream[0] == 0xFF && m_pCodestream[1] == 0x4F &&
                             m_pCodestream[2] == 0xFF && m_pCodestream[3] == 0x51;
    pDecoder->pCodec = opj_create_decompress(bCodestream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!pDecoder->pCodec)
        return PDF_ERR_NO_MEMORY;
    opj_set_info_handler(pDecoder->pCodec, TraceInfo, nullptr);
    opj_set_warning_handler(pDecoder->pCodec, TraceWarning, nullptr);
    opj_set_error_handler(pDecoder->pCodec, TraceError, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    // Each step of the reduce factor leaves out one resolution level and halves width and height:
    // a factor of 3 turns 4000 columns into 500.
    params.cp_reduce = static_cast<OPJ_UINT32>(nFactor);
    if (!opj_setup_decoder(pDecoder->pCodec, &params))
        return PDF_ERR_INVALID;
    // Strict: the lenient mode, which would decode truncated data as far as they go, crashes
    // the library on tile parts whose lengths disagree with the data.
    opj_decoder_set_strict_mode(pDecoder->pCodec, OPJ_TRUE);
    return PDF_OK;
}

int CPdfJPXFilter::ReadHeader()
{
    if (!m_pCodestream)
        return PDF_ERR_INVALID;
    SDecoder decoder;
    int status = OpenDecoder(0, &decoder);
    if (status == PDF_OK) {
        // opj_read_header overwrites the pointer, so an earlier image must be freed first.
        FreeImage();
        if (!opj_read_header(decoder.pStream, decoder.pCodec, &m_pImage))
            status = PDF_ERR_FORMAT;
    }
    if (status == PDF_OK) {
        opj_codestream_info_v2_t* pInfo = opj_get_cstr_info(decoder.pCodec);
        if (!pInfo) {
            status = PDF_ERR_INVALID;
        } else {
            // Finds the smallest resolution count among the components, since a reduction must be
            // possible for all of them. Counts of 6, 6 and 5 give 5, which allows factors 0 to 4.
            m_nResolutions = 33;
            for (OPJ_UINT32 i = 0; i < pInfo->nbcomps; ++i) {
                int n = static_cast<int>(pInfo->m_default_tile_info.tccp_info[i].numresolutions);
                if (n < m_nResolutions)
                    m_nResolutions = n;
            }
            opj_destroy_cstr_info(&pInfo);
        }
    }
    // An empty area is refused because GetWidth and GetHeight subtract unsigned values and
    // RawSample divides by the results.
    if (status == PDF_OK && (!m_pImage || m_pImage->numcomps == 0 || m_pImage->x1 <= m_pImage->x0 ||
                             m_pImage->y1 <= m_pImage->y0))
        status = PDF_ERR_FORMAT;
    if (status != PDF_OK)
        FreeImage();
    PdfTrace(status == PDF_OK ? "JPXFilter: success decoding\n\n" : "JPXFilter: error decoding\n\n");
    return status;
}

int CPdfJPXFilter::GetWidth() const
{
    return m_pImage ? static_cast<int>(m_pImage->x1 - m_pImage->x0) : 0;
}

int CPdfJPXFilter::GetHeight() const
{
    return m_pImage ? static_cast<int>(m_pImage->y1 - m_pImage->y0) : 0;
}

// Compares the image size with the lengths of the matrix's two axes, pairing the longer side with
// the longer axis, and takes the smaller ratio so that neither direction gets too few samples. For
// 4000 x 3000 pixels drawn at 500 x 300, the ratios are 8 and 10; log2(8) gives factor 3, a decode
// of 500 x 375.
int CPdfJPXFilter::GetReduceFactor(const CPdfMatrix& m) const
{
    if (!m_pImage)
        return 0;
    const double l1 = sqrt(double(m.a) * m.a + double(m.b) * m.b), l2 = sqrt(double(m.c) * m.c + double(m.d) * m.d);
    const double w = GetWidth(), h = GetHeight();
    const bool bStraight = (w - h) * (l1 - l2) > 0;
    const double r1 = bStraight ? w / l1 : w / l2, r2 = bStraight ? h / l2 : h / l1;
    const double fLog = log2(r1 < r2 ? r1 : r2);
    // The negated test also sends a NaN from the matrix to factor 0. When both axes have length
    // zero the ratio is infinite, and the cap of 31 applies before the conversion to int.
    if (!(fLog >= 1))
        return 0;
    int nFactor = fLog >= 31 ? 31 : static_cast<int>(fLog);
    if (nFactor > m_nResolutions - 1)
        nFactor = m_nResolutions - 1 > 0 ? m_nResolutions - 1 : 0;
    return nFactor;
}

int CPdfJPXFilter::Decode(int nFactor)
{
    if (!m_pCodestream)
        return PDF_ERR_INVALID;
    PdfTrace("Decode image, reduce factor=%d\n\n", nFactor);
    const clock_t start = clock();
    SDecoder decoder;
    int status = OpenDecoder(nFactor, &decoder);
    if (status == PDF_OK) {
        FreeImage();
        if (!opj_read_header(decoder.pStream, decoder.pCodec, &m_pImage) || !m_pImage || m_pImage->numcomps == 0)
            status = PDF_ERR_FORMAT;
    }
    // The decoded components must fit one stream's output: a coarser resolution, else nothing.
    while (status == PDF_OK) {
        // Estimates four bytes per sample for each component, rounding up after subsampling and
        // again after reduction. Width 1001 with dx 2 gives 501 columns, and factor 1 makes that
        // 251.
        uint64_t nBytes = 0;
        for (OPJ_UINT32 i = 0; i < m_pImage->numcomps; ++i) {
            const opj_image_comp_t& c = m_pImage->comps[i];
            const uint64_t dx = c.dx ? c.dx : 1, dy = c.dy ? c.dy : 1;
            const uint64_t w = ((m_pImage->x1 - m_pImage->x0 + dx - 1) / dx + (uint64_t(1) << nFactor) - 1) >> nFactor;
            const uint64_t h = ((m_pImage->y1 - m_pImage->y0 + dy - 1) / dy + (uint64_t(1) << nFactor) - 1) >> nFactor;
            nBytes += w * h * 4;
        }
        if (nBytes <= OutputLimit())
            break;
        // OpenJPEG takes a new factor only between reading the header and decoding. nFactor
        // follows it, because m_nFactor must name the resolution really decoded.
        if (nFactor + 1 >= m_nResolutions || nFactor >= 31 ||
            !opj_set_decoded_resolution_factor(decoder.pCodec, static_cast<OPJ_UINT32>(nFactor + 1)))
            status = PDF_ERR_INVALID;
        else
            ++nFactor;
    }
    if (status == PDF_OK &&
        (!opj_decode(decoder.pCodec, decoder.pStream, m_pImage) || !opj_end_decompress(decoder.pCodec, decoder.pStream)))
        status = PDF_ERR_FORMAT;
    // RawSample reads the data unchecked and clamps to w - 1 and h - 1, so a component without
    // samples must fail here.
    for (OPJ_UINT32 i = 0; status == PDF_OK && i < m_pImage->numcomps; ++i)
        if (!m_pImage->comps[i].data || m_pImage->comps[i].w == 0 || m_pImage->comps[i].h == 0)
            status = PDF_ERR_FORMAT;
    if (status == PDF_OK && (m_pImage->color_space == OPJ_CLRSPC_SYCC || m_pImage->color_space == OPJ_CLRSPC_EYCC))
        status = ConvertYCCToRGB();
    // The codestream goes on failure too, so a second Decode without new data answers
    // PDF_ERR_INVALID.
    FreeCodestream();
    if (status != PDF_OK) {
        FreeImage();
        PdfTrace("JPXFilter: error decoding\n\n");
    } else {
        m_bDecoded = true;
        m_nFactor = nFactor;
        PdfTrace("JPXFilter: success decoding\n\n");
    }
    // Processor time in thousandths of a million-tick second where CLOCKS_PER_SEC is 1000000, that
    // is, milliseconds.
    const long nTicks = static_cast<long>((clock() - start) / 1000);
    // The atomic addition yields the new total, so each thread traces a sum that includes its own
    // time.
    const long nTotal = g_nDecodeTicks += nTicks;
    PdfTrace("JPXFilter: Image No: %d, Decompress time: %d, Total decompressed time: %d\n\n",
             static_cast<int>(g_nFilters.load()), static_cast<int>(nTicks), static_cast<int>(nTotal));
    return status;
}

int CPdfJPXFilter::ConvertYCCToRGB()
{
    if (m_pImage->numcomps < 3)
        return PDF_OK;
    opj_image_comp_t* c = m_pImage->comps;
    const OPJ_UINT32 w = c[0].w, h = c[0].h;
    // Chroma planes at the luma's size.
    for (int k = 1; k < 3; ++k) {
        if (c[k].w == w && c[k].h == h)
            continue;
        // Must come from OpenJPEG's allocator, because opj_image_destroy later frees it with the
        // matching function.
        OPJ_INT32* pFull = static_cast<OPJ_INT32*>(opj_image_data_alloc(size_t(w) * h * sizeof(OPJ_INT32)));
        if (!pFull)
            return PDF_ERR_NO_MEMORY;
        for (OPJ_UINT32 y = 0; y < h; ++y) {
            // Picks the nearest earlier chroma row, without interpolation: for 240 chroma rows
            // under 480 luma rows, row 101 reads row 50. The 64-bit product cannot overflow.
            const OPJ_UINT32 sy = static_cast<OPJ_UINT32>(uint64_t(y) * c[k].h / h);
            for (OPJ_UINT32 x = 0; x < w; ++x)
                pFull[size_t(y) * w + x] = c[k].data[size_t(sy) * c[k].w + uint64_t(x) * c[k].w / w];
        }
        opj_image_data_free(c[k].data);
        c[k].data = pFull;
        c[k].w = w;
        c[k].h = h;
        // The enlarged plane takes over the luma's grid as well, since PrepareImage tests these
        // fields to choose the fast path.
        c[k].dx = c[0].dx;
        c[k].dy = c[0].dy;
        c[k].x0 = c[0].x0;
        c[k].y0 = c[0].y0;
    }
    const int nPrec = ClampedPrecision(c[0]);
    const int64_t nMax = (int64_t(1) << nPrec) - 1;
    // Signed luma is lifted to start at 0, and unsigned chroma is lowered to centre on 0. With 8
    // unsigned bits, Y 100, Cb 128 and Cr 228 become cb 0 and cr 100, which gives red 240, green
    // 29 and blue 100.
    const double fYOffset = c[0].sgnd ? double(int64_t(1) << (nPrec - 1)) : 0;
    const double fCOffset = c[1].sgnd ? 0 : double(int64_t(1) << (ClampedPrecision(c[1]) - 1));
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        const double y = c[0].data[i] + fYOffset, cb = c[1].data[i] - fCOffset, cr = c[2].data[i] - fCOffset;
        const double r = y + 1.402 * cr, g = y - 0.344136 * cb - 0.714136 * cr, b = y + 1.772 * cb;
        c[0].data[i] = Clamp(llround(r), static_cast<int>(nMax));
        c[1].data[i] = Clamp(llround(g), static_cast<int>(nMax));
        c[2].data[i] = Clamp(llround(b), static_cast<int>(nMax));
    }
    // The samples are now unsigned at the luma's precision; RawSample and ScaleToByte depend on
    // these fields to read them correctly.
    for (int k = 0; k < 3; ++k) {
        c[k].sgnd = 0;
        c[k].prec = static_cast<OPJ_UINT32>(nPrec);
    }
    // Makes CreateDefaultColorSpace choose DeviceRGB for the converted samples.
    m_pImage->color_space = OPJ_CLRSPC_SRGB;
    return PDF_OK;
}

// Alpha channels are left out, so RGB with alpha counts 3. If every component is marked alpha, all
// are counted, so the result is not zero for an image that has components.
int CPdfJPXFilter::ColorComponentCount() const
{
    int n = 0;
    for (OPJ_UINT32 i = 0; i < m_pImage->numcomps; ++i)
        if (!m_pImage->comps[i].alpha)
            ++n;
    return n ? n : static_cast<int>(m_pImage->numcomps);
}

int CPdfJPXFilter::CreateDefaultColorSpace()
{
    delete m_pDefault;
    m_pDefault = nullptr;
    const char* pName = nullptr;
    // A profiled image takes the device space of its component count, as ICCBased does.
    if (m_pImage->color_space == OPJ_CLRSPC_SRGB)
        pName = "DeviceRGB";
    else if (m_pImage->color_space == OPJ_CLRSPC_GRAY)
        pName = "DeviceGray";
    else
        switch (ColorComponentCount()) {
        case 1:
            pName = "DeviceGray";
            break;
        case 3:
            pName = "DeviceRGB";
            break;
        case 4:
            pName = "DeviceCMYK";
            break;
        default:
            break;
        }
    // Reached, for example, with two colour components and no grey or sRGB marking.
    if (!pName) {
        PdfTrace("JPXFilter: Could not create default color space\n");
        return PDF_ERR_UNSUPPORTED;
    }
    int status = CPdfColorSpace::CreateByName(nullptr, nullptr, nullptr, pName, &m_pDefault);
    if (status == PDF_OK)
        m_pDefault->SetInitialColor();
    return status;
}

// Must succeed before pixels are read. A header already read is reused; the decode always runs,
// and the colour space is matched to the decoded components afterwards.
int CPdfJPXFilter::PrepareImage(const CPdfMatrix& imageMatrix)
{
    int status = m_pImage ? PDF_OK : ReadHeader();
    if (status == PDF_OK)
        status = Decode(GetReduceFactor(imageMatrix));
    if (status != PDF_OK)
        return status;
    const int nComponents = ColorComponentCount();
    m_pUsed = nullptr;
    if (m_pGiven && m_pGiven->GetComponentCount() == nComponents) {
        m_pUsed = m_pGiven;
    } else {
        if (m_pGiven)
            PdfTrace("JPXFilter: mismatching number of components: Image=%d, CS=%d\n", nComponents,
                     m_pGiven->GetComponentCount());
        // A one-component mask space is kept even when the image has more components; only
        // component 0 is then read.
        if (m_bMask && m_pGiven && m_pGiven->GetComponentCount() == 1) {
            m_pUsed = m_pGiven;
        } else {
            status = CreateDefaultColorSpace();
            if (status != PDF_OK)
                return PDF_ERR_UNSUPPORTED;
            m_pUsed = m_pDefault;
        }
    }
    const int nUsed = m_pUsed->GetComponentCount();
    if (m_bMask && nUsed > 1) {
        PdfTrace("JPXFilter: Mask image has more than one component: %d\n", nUsed);
        return PDF_ERR_INVALID;
    }
    // GetPixel reads one image component for each component of the colour space. An image marked
    // sRGB with a single component would otherwise be read past its last one.
    if (nUsed > static_cast<int>(m_pImage->numcomps))
        return PDF_ERR_INVALID;
    // The fast path needs 8-bit unsigned samples on an unshifted, unsubsampled grid: a shift by
    // the reduce factor then finds the sample, and its value is already a byte. One component that
    // differs turns it off for all.
    m_bFast = true;
    for (int i = 0; i < nUsed; ++i) {
        const opj_image_comp_t& c = m_pImage->comps[i];
        if (c.dx != 1 || c.dy != 1 || c.x0 != 0 || c.y0 != 0 || c.prec != 8 || c.sgnd)
            m_bFast = false;
    }
    return PDF_OK;
}

bool CPdfJPXFilter::NeedsRedecode(const CPdfMatrix& imageMatrix) const
{
    if (!m_bDecoded || !m_pImage)
        return true;
    // Only a finer resolution calls for a new decode. After decoding at factor 2, a matrix asking
    // for 1 answers true, while one asking for 3 keeps the present samples.
    return GetReduceFactor(imageMatrix) < m_nFactor;
}

// Maps a full-resolution position to a decoded sample and returns it as an unsigned value at the
// component's own precision. With width 1000 and a component 500 wide, x 301 reads column 150.
// Positions outside the image take the nearest edge sample.
int64_t CPdfJPXFilter::RawSample(int n, int x, int y) const
{
    const opj_image_comp_t& c = m_pImage->comps[n];
    int64_t col, row;
    if (m_bFast) {
        col = x < 1 ? 0 : x >> m_nFactor;
        row = y < 1 ? 0 : y >> m_nFactor;
    } else {
        // Subsampled and reduced grids alike: the full-resolution position scaled to the
        // component's own decoded size.
        col = x < 1 ? 0 : int64_t(x) * c.w / uint64_t(GetWidth());
        row = y < 1 ? 0 : int64_t(y) * c.h / uint64_t(GetHeight());
    }
    // Rounding in the reduced size, as well as an x beyond the image, can lead past the last
    // column.
    if (col >= c.w)
        col = c.w - 1;
    if (row >= c.h)
        row = c.h - 1;
    int64_t v = c.data[size_t(row) * c.w + size_t(col)];
    // Moves signed samples to start at 0: with 8 bits, -128 becomes 0 and 127 becomes 255.
    if (c.sgnd)
        v += int64_t(1) << (ClampedPrecision(c) - 1);
    return v;
}

int CPdfJPXFilter::ScaleToByte(int n, int64_t v) const
{
    const int nPrec = ClampedPrecision(m_pImage->comps[n]);
    if (nPrec == 8)
        return Clamp(v, 255);
    const int64_t nMax = (int64_t(1) << nPrec) - 1;
    // Multiplies before dividing, in 64 bits, to keep precision without overflow: the 12-bit
    // sample 2048 gives 2048 * 255 / 4095 = 127, and 4095 gives 255.
    return Clamp(v * 255 / nMax, 255);
}

// Loads the sample into the colour space's current components and asks it for the colour, so each
// call changes the state of m_pUsed.
uint32_t CPdfJPXFilter::GetPixel(int x, int y)
{
    if (!m_bDecoded || !m_pUsed)
        return 0;
    const int n = m_pUsed->GetComponentCount();
    bool bKeyed = m_pKeys != nullptr;
    for (int i = 0; i < n; ++i) {
        const int64_t v = RawSample(i, x, y);
        // Keys are compared with the raw sample, before scaling to a byte. The pixel is
        // transparent only if every component is in range: with ranges of 0 to 10, (5, 5, 5) gives
        // 0 but (5, 5, 11) gives its colour.
        if (bKeyed && (v < m_pKeys[2 * i] || v > m_pKeys[2 * i + 1]))
            bKeyed = false;
        m_pUsed->SetComponentByte(i, m_bFast ? static_cast<int>(v & 0xFF) : ScaleToByte(i, v));
    }
    return bKeyed ? 0 : m_pUsed->GetARGB();
}

// Reads component 0 alone and needs no colour space, unlike GetPixel.
int CPdfJPXFilter::GetSample(int x, int y) const
{
    if (!m_bDecoded)
        return 0;
    const int64_t v = RawSample(0, x, y);
    const int nByte = m_bFast ? static_cast<int>(v & 0xFF) : ScaleToByte(0, v);
    // Only a full 255 selects the second value; without inversion 254 gives 0 and 255 gives 255.
    if (m_bMask)
        return m_maskValues[nByte == 255 ? 1 : 0];
    return nByte;
}

uint64_t CPdfJPXFilter::GetMemorySize() const
{
    uint64_t n = m_nLength;
    if (!m_pImage)
        return n;
    n += 36 + 52 * uint64_t(m_pImage->numcomps) + m_pImage->icc_profile_len;
    // Sample planes are counted only once decoded, because the header already gives sizes for
    // samples not yet held.
    if (m_bDecoded)
        for (OPJ_UINT32 i = 0; i < m_pImage->numcomps; ++i)
            n += uint64_t(m_pImage->comps[i].w) * m_pImage->comps[i].h * 4;
    return n;
}

#include "filters/PdfFlateFilter.h"

#include "core/PdfErrors.h"

#include <string.h>

namespace {

const size_t kInflateWindow = 64 * 1024;

int ZlibStatus(int ret)
{
    return ret == Z_MEM_ERROR ? PDF_ERR_NO_MEMORY : PDF_ERR_FORMAT;
}

}  // namespace

CPdfFlateFilter::CPdfFlateFilter()
{
    memset(&m_stream, 0, sizeof(m_stream));
}

CPdfFlateFilter::~CPdfFlateFilter()
{
    if (m_bOpen)
        inflateEnd(&m_stream);
}

int CPdfFlateFilter::Init(const PdfPredictorParams* params)
{
    int ret = inflateInit(&m_stream);
    if (ret != Z_OK)
        return ZlibStatus(ret);
    m_bOpen = true;
    // Complete deflate data with a wrong check value are the data: fonts and CMaps written so
    // would be lost for a checksum, while a truncated stream hands its data out.
    ret = inflateValidate(&m_stream, 0);
    if (ret != Z_OK)
        return ZlibStatus(ret);
    return m_predictor.Init(params ? *params : PdfPredictorParams());
}

int CPdfFlateFilter::PutData(const unsigned char* data, size_t length, bool last)
{
    if (m_nFailure != 0)
        return m_nFailure;
    m_output.Compact();
    if (m_bOpen && !m_bStreamEnd && length > 0) {
        // zlib counts input in 32 bits: feed larger chunks in slices.
        while (length > 0) {
            uInt slice = length > 0x40000000u ? 0x40000000u : static_cast<uInt>(length);
            m_stream.next_in = const_cast<unsigned char*>(data);
            m_stream.avail_in = slice;
            int status = Inflate();
            if (status != PDF_OK)
                return Fail(status);
            if (m_bStreamEnd)
                break;
            data += slice;
            length -= slice;
        }
    }
    if (!last || !m_bOpen)
        return PDF_OK;
    if (m_bSyncing)
        return Fail(PDF_ERR_FORMAT);
    return End();
}

int CPdfFlateFilter::Inflate()
{
    for (;;) {
        if (m_bSyncing) {
            bool found = false;
            int status = Resync(&found);
            if (status != PDF_OK || !found)
                return status;
        }
        // At the limit, a spare byte tells whether the stream has more to give.
        size_t room = m_output.Room(OutputLimit());
        int status = m_output.Grow(room < kInflateWindow ? room : kInflateWindow);
        if (status != PDF_OK)
            return status;
        unsigned char spare;
        size_t window = room < m_output.Free() ? room : m_output.Free();
        if (window > 0xFFFFFFFFu)
            window = 0xFFFFFFFFu;
        m_stream.next_out = room > 0 ? m_output.End() : &spare;
        m_stream.avail_out = room > 0 ? static_cast<uInt>(window) : 1;
        uInt before = m_stream.avail_out;
        int ret = inflate(&m_stream, Z_NO_FLUSH);
        if (room == 0 && m_stream.avail_out == 0)
            return PDF_ERR_NO_MEMORY;
        if (room > 0)
            m_output.Commit(before - m_stream.avail_out);
        if (ret == Z_STREAM_END) {
            m_bStreamEnd = true;
            return PDF_OK;
        }
        if (ret == Z_DATA_ERROR) {
            m_bSyncing = true;
            continue;
        }
        if (ret == Z_BUF_ERROR)
            return PDF_OK;
        if (ret != Z_OK)
            return ZlibStatus(ret);
        // Output space left over means zlib has taken all it can from this chunk.
        if (m_stream.avail_in == 0 && m_stream.avail_out != 0)
            return PDF_OK;
    }
}

int CPdfFlateFilter::Resync(bool* found)
{
    int ret = inflateSync(&m_stream);
    if (ret == Z_OK) {
        m_bSyncing = false;
        *found = true;
        return PDF_OK;
    }
    // A flush point may still come in a later chunk.
    if ((ret == Z_DATA_ERROR || ret == Z_BUF_ERROR) && m_stream.avail_in == 0)
        return PDF_OK;
    return ZlibStatus(ret);
}

int CPdfFlateFilter::Fail(int status)
{
    if (m_bOpen)
        inflateEnd(&m_stream);
    m_bOpen = false;
    m_nFailure = status;
    return status;
}

int CPdfFlateFilter::End()
{
    int ret = inflateEnd(&m_stream);
    m_bOpen = false;
    if (ret != Z_OK)
        return Fail(ZlibStatus(ret));
    return PDF_OK;
}

int CPdfFlateFilter::GetOutput(const unsigned char** data, size_t* length)
{
    return m_predictor.TakeOutput(m_output, data, length);
}

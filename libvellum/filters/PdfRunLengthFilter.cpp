/*
 * Expands run-length data with a state that survives between calls, so a run may be split across
 * chunks at any byte. Input after the end marker is ignored.
 */
#include "filters/PdfRunLengthFilter.h"

#include "core/PdfErrors.h"

int CPdfRunLengthFilter::PutData(const unsigned char* data, size_t length, bool last)
{
    m_output.Compact();
    size_t limit = OutputLimit();
    size_t i = 0;
    while (i < length) {
        if (m_nState == kEnded)
            return PDF_OK;
        // Tested before the comparison with 128, which kExpectLength would also pass.
        if (m_nState == kExpectLength) {
            m_nState = data[i++];
            continue;
        }
        int status;
        if (m_nState > 128) {
            // A length byte of 255 gives 2 copies, 129 gives 128.
            status = m_output.AppendRepeated(data[i++], 257 - m_nState, limit);
            m_nState = kExpectLength;
        } else {
            size_t want = static_cast<size_t>(m_nState) + 1;
            size_t n = length - i < want ? length - i : want;
            status = m_output.Append(data + i, n, limit);
            i += n;
            // The rest of a split run is kept as a smaller length byte: with 4 of 10 bytes here, 6
            // remain and the state is 5.
            m_nState = n == want ? kExpectLength : static_cast<int>(want - n) - 1;
        }
        if (status != PDF_OK)
            return status;
    }
    // Input may end without the 128 marker, but not inside a run.
    if (last && m_nState != kEnded && m_nState != kExpectLength)
        return PDF_ERR_INVALID;
    return PDF_OK;
}

int CPdfRunLengthFilter::GetOutput(const unsigned char** data, size_t* length)
{
    m_output.TakeAll(data, length);
    return PDF_OK;
}

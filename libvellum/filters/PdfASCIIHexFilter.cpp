/*
 * Decodes hexadecimal text into bytes, with PutData passing characters to PutByte until '>' or an
 * error. m_nValue and m_bHigh keep a half-read pair between calls, so its two digits may arrive in
 * different chunks, and GetOutput hands over the finished bytes.
 */
#include "filters/PdfASCIIHexFilter.h"

#include "core/PdfErrors.h"
#include "core/PdfString.h"
#include "filters/PdfASCIIFilterText.h"

int CPdfASCIIHexFilter::PutData(const unsigned char* data, size_t length, bool last)
{
    if (m_bEndOfData)
        return PDF_OK;
    m_output.Compact();
    // Skipped characters count as input too, so white space alone still needs a '>'.
    m_bHadInput = m_bHadInput || length > 0;
    for (size_t i = 0; i < length && !m_bEndOfData; ++i) {
        int status = PutByte(data[i]);
        if (status != PDF_OK)
            return status;
    }
    // A stream without any data decodes to nothing rather than failing for want of '>'.
    if (last && !m_bEndOfData && m_bHadInput)
        return PDF_ERR_INVALID;
    return PDF_OK;
}

int CPdfASCIIHexFilter::PutByte(unsigned char c)
{
    if (PdfIsSkippedInASCIIFilter(c))
        return PDF_OK;
    if (c == '>') {
        m_bEndOfData = true;
        // A lone high digit stands for a byte whose low digit is 0.
        return m_bHigh ? PDF_OK : m_output.AppendByte(static_cast<unsigned char>(m_nValue), OutputLimit());
    }
    int digit = PdfHexDigit(c);
    if (digit < 0)
        return PDF_ERR_INVALID;
    // For "4A" the first digit stores 0x40 and the second appends 0x4A.
    if (m_bHigh) {
        m_nValue = static_cast<unsigned>(digit) << 4;
        m_bHigh = false;
        return PDF_OK;
    }
    m_bHigh = true;
    return m_output.AppendByte(static_cast<unsigned char>(m_nValue | digit), OutputLimit());
}

int CPdfASCIIHexFilter::GetOutput(const unsigned char** data, size_t* length)
{
    m_output.TakeAll(data, length);
    return PDF_OK;
}

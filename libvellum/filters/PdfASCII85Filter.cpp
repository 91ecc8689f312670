/*
 * Decodes base-85 text into bytes one character at a time. PutByte builds up m_nValue and
 * m_nDigits, which survive between PutData calls so that a group may span chunks; WriteGroup
 * resets both and appends the bytes to m_output for GetOutput.
 */
#include "filters/PdfASCII85Filter.h"

#include "core/PdfErrors.h"
#include "filters/PdfASCIIFilterText.h"

int CPdfASCII85Filter::PutData(const unsigned char* data, size_t length, bool last)
{
    if (m_bEndOfData)
        return PDF_OK;
    m_output.Compact();
    for (size_t i = 0; i < length && !m_bEndOfData; ++i) {
        int status = PutByte(data[i]);
        if (status != PDF_OK)
            return status;
    }
    // Data may end without "~>", but only between groups.
    if (last && !m_bEndOfData && m_nDigits > 0)
        return PDF_ERR_INVALID;
    return PDF_OK;
}

int CPdfASCII85Filter::PutByte(unsigned char c)
{
    if (PdfIsSkippedInASCIIFilter(c))
        return PDF_OK;
    if (c == '~') {
        if (m_bTilde)
            return PDF_ERR_INVALID;
        m_bTilde = true;
        return PDF_OK;
    }
    // Without a preceding '~', '>' is an ordinary digit and falls through to the code below.
    if (c == '>' && m_bTilde)
        return FinishGroup();
    if (c == 'z') {
        if (m_nDigits > 0 || m_bTilde)
            return PDF_ERR_INVALID;
        return m_output.AppendRepeated(0, 4, OutputLimit());
    }
    if (c < '!' || c > 'u' || m_bTilde)
        return PDF_ERR_INVALID;
    m_nValue = m_nValue * 85 + (c - '!');
    if (++m_nDigits < 5)
        return PDF_OK;
    return WriteGroup();
}

// "~>" ends the data; a partial group is completed as if padded with 'u'.
int CPdfASCII85Filter::FinishGroup()
{
    m_bEndOfData = true;
    if (m_nDigits == 0)
        return PDF_OK;
    // Digits 24 and 63 padded with 84 give a top byte of 0x4D; padding with 0 would give 0x4C.
    for (int i = m_nDigits; i < 5; ++i)
        m_nValue = m_nValue * 85 + 84;
    return WriteGroup();
}

// Writes the n - 1 most significant bytes of a group of n digits.
int CPdfASCII85Filter::WriteGroup()
{
    int bytes = m_nDigits - 1;
    unsigned value = m_nValue;
    m_nValue = 0;
    m_nDigits = 0;
    // A single digit cannot carry a whole byte, so it is refused.
    if (bytes < 1)
        return PDF_ERR_INVALID;
    unsigned char group[4] = {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
                              static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    return m_output.Append(group, static_cast<size_t>(bytes), OutputLimit());
}

int CPdfASCII85Filter::GetOutput(const unsigned char** data, size_t* length)
{
    m_output.TakeAll(data, length);
    return PDF_OK;
}

#include "core/PdfVersion.h"

#include "core/PdfErrors.h"

#include <stdio.h>

namespace {

// Decimal digits from p up to the stop byte; false for any other byte (the end of the text
// included, when the stop byte is the dot) or a value above 99. Leading zeros are allowed, so 1.07 reads like 1.7.
bool ReadPart(const char*& p, char stop, unsigned& value)
{
    value = 0;
    for (; *p != stop; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(*p - '0');
        if (value > 99)
            return false;
    }
    return true;
}

}  // namespace

int CPdfVersion::Parse(const char* text)
{
    if (!text || *text == '.')
        return PDF_ERR_INVALID;
    const char* p = text;
    unsigned major = 0;
    unsigned minor = 0;
    if (!ReadPart(p, '.', major) || major == 0)
        return PDF_ERR_INVALID;
    ++p;
    if (!ReadPart(p, '\0', minor))
        return PDF_ERR_INVALID;
    m_nValue = major * 100 + minor;
    return PDF_OK;
}

const char* CPdfVersion::ToString()
{
    // Parse keeps values within 99.99; a larger value set by hand is cut to the buffer.
    if (snprintf(m_text, sizeof(m_text), "%u.%u", m_nValue / 100, m_nValue % 100) < 0)
        m_text[0] = 0;
    return m_text;
}

/*
 * Copies each chunk into a buffer within the output limit and hands it out until the next PutData.
 */
#include "filters/PdfIdentityFilter.h"

#include "core/PdfErrors.h"

int CPdfIdentityFilter::PutData(const unsigned char* data, size_t length, bool)
{
    m_output.Compact();
    return m_output.Append(data, length, OutputLimit());
}

int CPdfIdentityFilter::GetOutput(const unsigned char** data, size_t* length)
{
    m_output.TakeAll(data, length);
    return PDF_OK;
}

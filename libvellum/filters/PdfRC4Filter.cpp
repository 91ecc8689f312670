/*
 * Encrypts or decrypts a stream with RC4 under one object's key. Create derives that key and sets
 * up the cipher state, PutData writes the converted bytes straight into the output buffer, and
 * GetOutput hands them out. Chunks must arrive in stream order, since each one advances the
 * keystream.
 */
#include "filters/PdfRC4Filter.h"

#include "core/PdfErrors.h"
#include "filters/PdfObjectKey.h"
#include "filters/PdfWipe.h"

#include <new>
#include <string.h>

int CPdfRC4Filter::Create(const unsigned char* pFileKey, unsigned nKeyLength, int nNumber, int nGeneration,
                          CPdfFilter** ppFilter)
{
    *ppFilter = nullptr;
    // Must precede the copy into the 16-byte local key.
    if (nKeyLength > 16)
        return PDF_ERR_INVALID;
    CPdfRC4Filter* pFilter = new (std::nothrow) CPdfRC4Filter;
    if (!pFilter)
        return PDF_ERR_NO_MEMORY;
    unsigned char key[16];
    memcpy(key, pFileKey, nKeyLength);
    unsigned nLength = MakeObjectKey(key, nKeyLength, nNumber, nGeneration);
    int status = PdfRC4Init(&pFilter->m_state, key, nLength);
    // Wiped before the status is checked, so the failure path leaves no key on the stack either.
    PdfWipe(key, sizeof key);
    if (status != PDF_OK) {
        pFilter->Release();
        return status;
    }
    *ppFilter = pFilter;
    return PDF_OK;
}

unsigned CPdfRC4Filter::MakeObjectKey(unsigned char key[16], unsigned nKeyLength, int nNumber, int nGeneration)
{
    return PdfMakeObjectKey(key, nKeyLength, nNumber, nGeneration, false);
}

CPdfRC4Filter::~CPdfRC4Filter()
{
    PdfWipe(&m_state, sizeof m_state);
}

int CPdfRC4Filter::PutData(const unsigned char* data, size_t length, bool)
{
    m_output.Compact();
    // Room and memory are settled before the cipher runs, so a failed call leaves the keystream
    // where it was.
    if (length > m_output.Room(OutputLimit()))
        return PDF_ERR_NO_MEMORY;
    int status = m_output.Grow(length);
    if (status != PDF_OK)
        return status;
    PdfRC4Crypt(&m_state, data, m_output.End(), length);
    m_output.Commit(length);
    return PDF_OK;
}

int CPdfRC4Filter::GetOutput(const unsigned char** data, size_t* length)
{
    m_output.TakeAll(data, length);
    return PDF_OK;
}

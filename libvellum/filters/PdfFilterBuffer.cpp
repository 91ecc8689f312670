/*
 * Keeps bytes in one growing heap block: new ones go in at the end, and m_nRead marks how far they
 * have been handed out. Appending checks the limit, grows the block if needed, writes the bytes
 * and then commits them. Compact and Grow may move the bytes, so a pointer from TakeAll must be
 * used up before either runs.
 */
#include "filters/PdfFilterBuffer.h"

#include "core/PdfErrors.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

const size_t kFirstCapacity = 4096;

}  // namespace

CPdfFilterBuffer::~CPdfFilterBuffer()
{
    free(m_pData);
}

void CPdfFilterBuffer::TakeAll(const unsigned char** data, size_t* length)
{
    *data = Unread();
    *length = UnreadLength();
    m_nRead = m_nLength;
}

void CPdfFilterBuffer::Compact()
{
    if (m_nRead == 0)
        return;
    size_t unread = UnreadLength();
    if (unread > 0)
        memmove(m_pData, m_pData + m_nRead, unread);
    m_nLength = unread;
    m_nRead = 0;
}

int CPdfFilterBuffer::Grow(size_t nMin)
{
    if (Free() >= nMin)
        return PDF_OK;
    // Keeps the needed size within half of SIZE_MAX, so the doubling below cannot wrap.
    if (nMin > SIZE_MAX / 2 - m_nLength)
        return PDF_ERR_NO_MEMORY;
    size_t capacity = m_nCapacity < kFirstCapacity ? kFirstCapacity : m_nCapacity;
    // With 4000 bytes held in a 4096-byte block and 5000 more wanted, capacity goes to 8192, then
    // 16384.
    while (capacity - m_nLength < nMin)
        capacity *= 2;
    unsigned char* grown = static_cast<unsigned char*>(realloc(m_pData, capacity));
    if (!grown)
        return PDF_ERR_NO_MEMORY;
    m_pData = grown;
    m_nCapacity = capacity;
    return PDF_OK;
}

int CPdfFilterBuffer::Prepare(size_t n, size_t nLimit)
{
    if (n > Room(nLimit))
        return PDF_ERR_NO_MEMORY;
    return Grow(n);
}

int CPdfFilterBuffer::Append(const unsigned char* data, size_t n, size_t nLimit)
{
    int status = Prepare(n, nLimit);
    if (status != PDF_OK)
        return status;
    if (n > 0)
        memcpy(End(), data, n);
    Commit(n);
    return PDF_OK;
}

int CPdfFilterBuffer::AppendRepeated(unsigned char byte, size_t n, size_t nLimit)
{
    int status = Prepare(n, nLimit);
    if (status != PDF_OK)
        return status;
    if (n > 0)
        memset(End(), byte, n);
    Commit(n);
    return PDF_OK;
}

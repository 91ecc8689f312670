#ifndef VELLUM_FILTERS_PDFFILTERBUFFER_H
#define VELLUM_FILTERS_PDFFILTERBUFFER_H

#include <stddef.h>

// The decoded bytes of one filter: bytes before the read position have been handed out (or
// are kept only as a predictor's previous row). Space grows geometrically, so long streams are
// not copied over and over, and every append counts against the filter's output limit.
class CPdfFilterBuffer {
public:
    CPdfFilterBuffer() = default;
    CPdfFilterBuffer(const CPdfFilterBuffer&) = delete;
    CPdfFilterBuffer& operator=(const CPdfFilterBuffer&) = delete;
    ~CPdfFilterBuffer();

    unsigned char* Unread() { return m_pData + m_nRead; }
    size_t UnreadLength() const { return m_nLength - m_nRead; }
    void Skip(size_t n) { m_nRead += n; }
    // Hands out every unread byte.
    void TakeAll(const unsigned char** data, size_t* length);
    // Moves the unread bytes to the start; pointers handed out before become invalid.
    void Compact();

    // Makes room for at least nMin more bytes; PDF_ERR_NO_MEMORY when that is impossible.
    int Grow(size_t nMin);
    unsigned char* End() { return m_pData + m_nLength; }
    size_t Free() const { return m_nCapacity - m_nLength; }
    // Counts n bytes written at End() as decoded output.
    void Commit(size_t n)
    {
        m_nLength += n;
        m_nProduced += n;
    }
    // Bytes that may still be produced under nLimit.
    size_t Room(size_t nLimit) const { return m_nProduced < nLimit ? nLimit - m_nProduced : 0; }

    // Appends with the output limit checked first: PDF_ERR_NO_MEMORY instead of exceeding it.
    int Append(const unsigned char* data, size_t n, size_t nLimit);
    int AppendRepeated(unsigned char byte, size_t n, size_t nLimit);
    int AppendByte(unsigned char byte, size_t nLimit)
    {
        if (m_nLength == m_nCapacity || m_nProduced >= nLimit)
            return AppendRepeated(byte, 1, nLimit);
        m_pData[m_nLength++] = byte;
        ++m_nProduced;
        return 0;
    }

private:
    // Checks the limit and room for n more bytes.
    int Prepare(size_t n, size_t nLimit);

    unsigned char* m_pData = nullptr;
    size_t m_nLength = 0;
    size_t m_nCapacity = 0;
    size_t m_nRead = 0;
    size_t m_nProduced = 0;
};

#endif

#ifndef VELLUM_CORE_PDFSTRING_H
#define VELLUM_CORE_PDFSTRING_H

#include "core/PdfErrors.h"
#include "core/PdfVector.h"

#include <stdlib.h>
#include <type_traits>

// A text view over bytes (char) or UTF-16 code units in machine order (unsigned short). It owns
// nothing; the length never counts a terminator.
template <typename T>
class CPdfStringT {
public:
    CPdfStringT() = default;
    CPdfStringT(const T* pData, unsigned nLength) : m_pData(pData), m_nLength(nLength) {}
    virtual ~CPdfStringT() = default;

    const T* Data() const { return m_pData; }
    unsigned Length() const { return m_nLength; }
    T operator[](unsigned i) const { return m_pData[i]; }

    // Element by element as unsigned values; 0 when equal, negative when this sorts first.
    int Compare(const CPdfStringT& other) const { return CompareImpl(other, 0xFFFFFFFFu, false); }
    int CompareN(const CPdfStringT& other, unsigned n) const { return CompareImpl(other, n, false); }
    // Units up to 255 have a to z upper-cased first.
    int CompareNoCase(const CPdfStringT& other) const { return CompareImpl(other, 0xFFFFFFFFu, true); }
    int CompareNoCaseN(const CPdfStringT& other, unsigned n) const { return CompareImpl(other, n, true); }

    // UTF-16 encoders (unsigned short only). Each replaces the vector's content; 0 or -1000.
    int ToUtf8(CPdfByteVector& out) const;
    int ToUtf16BE(CPdfByteVector& out) const;
    int ToPdfDocEncoding(CPdfByteVector& out) const;
    int ToAscii(CPdfByteVector& out) const;
    bool NeedsUnicode() const;
    // The PDF text-string form: PDFDocEncoding when every unit has a byte, else UTF-16BE.
    int ToTextString(CPdfByteVector& out) const;

    // A name's bytes in PDF syntax without the "/" (char only); appends, optionally a zero.
    int ToEscapedName(CPdfByteVector& out, bool bTerminate) const;

    // "label: text" on the trace log.
    void Dump(const char* label) const;

protected:
    const T* m_pData = nullptr;
    unsigned m_nLength = 0;

private:
    static unsigned Fold(unsigned v) { return v >= 'a' && v <= 'z' ? v - 32 : v; }

    int CompareImpl(const CPdfStringT& other, unsigned n, bool bNoCase) const
    {
        typedef typename std::make_unsigned<T>::type U;
        unsigned nCommon = m_nLength < other.m_nLength ? m_nLength : other.m_nLength;
        if (nCommon > n)
            nCommon = n;
        for (unsigned i = 0; i < nCommon; ++i) {
            unsigned a = static_cast<U>(m_pData[i]);
            unsigned b = static_cast<U>(other.m_pData[i]);
            if (bNoCase) {
                a = Fold(a);
                b = Fold(b);
            }
            if (a != b)
                return static_cast<int>(a) - static_cast<int>(b);
        }
        if (nCommon == n || m_nLength == other.m_nLength)
            return 0;
        // A proper prefix sorts first, by the other text's next element; a stored zero there
        // still makes the texts differ.
        if (m_nLength < other.m_nLength) {
            int next = static_cast<U>(other.m_pData[nCommon]);
            return next ? -next : -1;
        }
        int next = static_cast<U>(m_pData[nCommon]);
        return next ? next : 1;
    }
};

// An owning, growable, zero-terminated text. Growth is in steps of 10 elements. A buffer that
// was never filled has no memory and length 0.
template <typename T>
class CPdfStringBufferT : public CPdfStringT<T> {
public:
    CPdfStringBufferT() = default;
    CPdfStringBufferT(const CPdfStringBufferT&) = delete;
    CPdfStringBufferT& operator=(const CPdfStringBufferT&) = delete;
    ~CPdfStringBufferT() override { free(m_pBuffer); }

    unsigned Capacity() const { return m_nCapacity; }
    // The text, zero-terminated; an empty string when nothing was ever stored.
    const T* CStr() const
    {
        static const T kEmpty = 0;
        return m_pBuffer ? m_pBuffer : &kEmpty;
    }

    // Room for n elements: the capacity becomes n rounded down to a multiple of 10, plus 10.
    int Reserve(unsigned n)
    {
        if (m_nCapacity >= n)
            return PDF_OK;
        if (n > 0x7FFFFFF0u)
            return PDF_ERR_NO_MEMORY;
        return Grow(n / 10 * 10 + 10);
    }

    // Appends one element (the text stays terminated); on failure nothing changes.
    int AppendChar(T c) { return Append(&c, 1); }

    // Appends n elements; on failure the text is exactly as before.
    int Append(const T* p, unsigned n)
    {
        unsigned nOldLength = this->m_nLength;
        int status = Reserve(nOldLength);
        if (status != PDF_OK)
            return status;
        m_nUsed = nOldLength;
        for (unsigned i = 0; i < n && status == PDF_OK; ++i)
            status = Put(p[i]);
        if (status == PDF_OK)
            status = Put(0);
        if (status != PDF_OK) {
            m_nUsed = nOldLength + (m_pBuffer ? 1 : 0);
            if (m_pBuffer)
                m_pBuffer[nOldLength] = 0;
            Sync();
            return status;
        }
        Sync();
        return PDF_OK;
    }
    int Append(const CPdfStringT<T>& text) { return Append(text.Data(), text.Length()); }

    // Replaces the content, keeping the memory.
    int Assign(const T* p, unsigned n)
    {
        Empty();
        return Append(p, n);
    }

    // Length 0, memory kept.
    void Empty()
    {
        if (!m_pBuffer)
            return;
        m_nUsed = 1;
        m_pBuffer[0] = 0;
        Sync();
    }

    // Keeps the first n elements (nothing changes when the text is not longer), memory kept.
    void Truncate(unsigned n)
    {
        if (n >= this->m_nLength)
            return;
        m_nUsed = n + 1;
        m_pBuffer[n] = 0;
        Sync();
    }

    // printf-style append (char only).
    int AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    int Grow(unsigned nCapacity)
    {
        T* p = static_cast<T*>(realloc(m_pBuffer, sizeof(T) * static_cast<size_t>(nCapacity)));
        if (!p)
            return PDF_ERR_NO_MEMORY;
        m_pBuffer = p;
        m_nCapacity = nCapacity;
        return PDF_OK;
    }

    int Put(T c)
    {
        if (m_nUsed == m_nCapacity) {
            if (m_nCapacity > 0x7FFFFFF0u)
                return PDF_ERR_NO_MEMORY;
            int status = Grow(m_nCapacity + 10);
            if (status != PDF_OK)
                return status;
        }
        m_pBuffer[m_nUsed++] = c;
        return PDF_OK;
    }

    void Sync()
    {
        this->m_pData = m_pBuffer;
        this->m_nLength = m_nUsed ? m_nUsed - 1 : 0;
    }

    T* m_pBuffer = nullptr;
    unsigned m_nCapacity = 0;
    unsigned m_nUsed = 0;
};

typedef CPdfStringBufferT<unsigned short> CPdfStringBuffer;
typedef CPdfStringBufferT<char> CPdfAsciiStringBuffer;

// Defined for the one element type each makes sense for.
template <> int CPdfStringT<unsigned short>::ToUtf8(CPdfByteVector& out) const;
template <> int CPdfStringT<unsigned short>::ToUtf16BE(CPdfByteVector& out) const;
template <> int CPdfStringT<unsigned short>::ToPdfDocEncoding(CPdfByteVector& out) const;
template <> int CPdfStringT<unsigned short>::ToAscii(CPdfByteVector& out) const;
template <> bool CPdfStringT<unsigned short>::NeedsUnicode() const;
template <> int CPdfStringT<unsigned short>::ToTextString(CPdfByteVector& out) const;
template <> int CPdfStringT<char>::ToEscapedName(CPdfByteVector& out, bool bTerminate) const;
template <> void CPdfStringT<char>::Dump(const char* label) const;
template <> void CPdfStringT<unsigned short>::Dump(const char* label) const;
template <>
int CPdfStringBufferT<char>::AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

// The value of a hexadecimal digit (either case), -1 for anything else.
inline int PdfHexDigit(unsigned c)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<int>(c - 'A' + 10);
    return -1;
}

// qsort comparator of 32-bit integers, ascending.
int PdfCompareInts(const void* a, const void* b);
// Zero-terminated byte strings compared with a to z upper-cased.
int PdfStrCmpNoCase(const char* a, const char* b);

#endif

#ifndef VELLUM_CORE_PDFFILE_H
#define VELLUM_CORE_PDFFILE_H

#include <stddef.h>
#include <stdint.h>

#include "core/PdfParser.h"

class CPdfVersion;

// A random-access byte source and sink that every byte of a document passes through. There is
// no reference count: the creator owns the object and ends it with Release. Positions are
// 64-bit so nothing is cut silently, but a document may not be larger than 4 GiB - 1 bytes
// (its stored offsets are 32-bit): a larger file, or an offset that would reach past that
// limit, is an error rather than a wrapped position.
//
// Besides the virtual operations the class knows the outer layout of a PDF file: the "%PDF-"
// header, "startxref" and "trailer" found backwards from the end, and the file's size.
class CPdfFile {
public:
    static constexpr uint64_t kMaxSize = 0xFFFFFFFFu;

    CPdfFile() = default;
    // Copies the header offset, end limit and cross-reference values; clones start this way.
    CPdfFile(const CPdfFile&) = default;
    CPdfFile& operator=(const CPdfFile&) = delete;

    // Ends the use of the object and deletes it.
    virtual void Release() = 0;
    // Up to length bytes at the position, which advances by *pCount. 0 when all were read;
    // -998 when the end of the data cut the read short (*pCount still valid).
    virtual int Read(void* pBuffer, size_t nLength, size_t* pCount) = 0;
    // 0, -982, -988 or -1000.
    virtual int Write(const void* pData, size_t nLength) = 0;
    // printf-formatted text through Write: its codes, or -999 when the text cannot be
    // formatted. A medium with a formatted write of its own may override it.
    virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Absolute position; fails when it cannot be reached.
    virtual int Seek(uint64_t nPosition) = 0;
    virtual int SeekToEnd() = 0;
    virtual int Tell(uint64_t* pPosition) = 0;
    virtual int Flush() = 0;
    // Cuts the data to nSize bytes (or extends it with zero bytes), the position left where it
    // is; a failed in-place save uses it to give the file back its old size. -997 when the
    // medium cannot change its size.
    virtual int Truncate(uint64_t nSize);
    // A second object over the same data with its own position and this one's header offset
    // and end limit; the caller releases it. -997 when the data cannot be shared.
    virtual int Clone(CPdfFile** ppFile) = 0;

    // Finds "%PDF-" in the first 1023 bytes, sets the header offset and parses the three
    // bytes after it as the version. 0, -995 without a header, or a read or parse error.
    int ReadHeader(CPdfVersion* pVersion);
    // The size of the data, the position left where it was; -992 above kMaxSize.
    int GetSize(uint64_t* pSize);
    int IsEmpty(bool* pEmpty);
    // Finds the last "startxref" before nEnd (0: the file's end), which becomes the end limit,
    // and leaves the file at the cross-reference section it names. -998 when there is no
    // usable "startxref" (none, no number, or a number that points outside the file).
    int FindStartXRef(uint64_t nEnd);
    // Finds the last "trailer" before nEnd (0: the file's end) and leaves the file at its
    // first byte; -998 when there is none.
    int FindTrailer(uint64_t nEnd);

    // Feeds the bytes from the position to a new tokeniser with the handler as receiver until
    // the handler stops it, then leaves the file just after the last byte consumed. The
    // parser's status; -995 when the data ends first (the end is never signalled as such).
    int Parse(CPdfParser::IDataHandler* pHandler);

    // The absolute position of an offset stored in the document (relative to the header);
    // -998 when it lies beyond the largest document size.
    int GetFilePosition(uint64_t nOffset, uint64_t* pPosition) const;

    uint64_t GetHeaderOffset() const { return m_nHeaderOffset; }
    // The end of the document's data; 0 is the whole file.
    uint64_t GetEndLimit() const { return m_nEndLimit; }
    void SetEndLimit(uint64_t nEnd) { m_nEndLimit = nEnd; }
    // Set by FindStartXRef: the absolute position of the newest section, and whether it is a
    // classic "xref" table rather than an xref stream.
    uint64_t GetXRefPosition() const { return m_nXRefPosition; }
    bool IsClassicXRef() const { return m_bClassicXRef; }

protected:
    virtual ~CPdfFile() = default;

private:
    // Sets the end limit from nEnd and finds the last occurrence of the keyword before it.
    int FindLastKeyword(const char* keyword, uint64_t nEnd, uint64_t* pPosition);
    // Reads the offset after "startxref" into the cross-reference values.
    int ReadStartXRefOffset(uint64_t nAfterKeyword);

    uint64_t m_nHeaderOffset = 0;
    uint64_t m_nEndLimit = 0;
    uint64_t m_nXRefPosition = 0;
    bool m_bClassicXRef = false;
};

#endif

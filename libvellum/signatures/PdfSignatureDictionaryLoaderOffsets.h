#ifndef VELLUM_SIGNATURES_PDFSIGNATUREDICTIONARYLOADEROFFSETS_H
#define VELLUM_SIGNATURES_PDFSIGNATUREDICTIONARYLOADEROFFSETS_H

#include "signatures/PdfSignatureDictionaryLoader.h"

#include <stdint.h>

class CPdfFile;

// Runs a parser over the file from its position, one byte per read, so that the file's
// position is always just past the byte being parsed; the last-chunk flag goes with the read
// that gives no byte. A read error, else the parser's status.
int ParseFromFile(CPdfFile* pFile, CPdfParser::IDataHandler* pHandler);

// Loads a signature dictionary written to a file (fed through ParseFromFile) and finds where
// the placeholders of its /Contents string and /ByteRange array lie, so that the signer can
// patch exactly those bytes. A span counts only when it is the value right after its key and
// the file holds "<" .. ">" or "[" .. "]" there; otherwise it is not found (0, 0).
class CPdfSignatureDictionaryLoaderOffsets : public CPdfSignatureDictionaryLoader {
public:
    explicit CPdfSignatureDictionaryLoaderOffsets(CPdfFile* pFile);

    // File positions: the first byte and one past the last byte of each value.
    void GetContentsOffsets(int64_t* pStart, int64_t* pEnd) const;
    void GetByteRangeOffsets(int64_t* pStart, int64_t* pEnd) const;

    void OnKeyword(CPdfParser* pParser, const char* pKeyword) override;
    void OnName(CPdfParser* pParser, const char* pName) override;
    void OnInteger(CPdfParser* pParser, int nValue) override;
    void OnReal(CPdfParser* pParser, float fValue) override;
    void OnBoolean(CPdfParser* pParser, int bValue) override;
    void OnNull(CPdfParser* pParser) override;
    void OnString(CPdfParser* pParser, const char* pData, unsigned nLength) override;
    void OnArrayBegin(CPdfParser* pParser) override;
    void OnDictionaryBegin(CPdfParser* pParser) override;
    void OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser) override;

private:
    enum Pending { kNone, kContents, kByteRange };

    // The file position just past the byte being parsed; false after a Stop.
    bool Tell(CPdfParser* pParser, uint64_t* pPosition);
    // The byte at a position, the file's position kept; false after a Stop.
    bool ByteAt(CPdfParser* pParser, uint64_t nPosition, unsigned char* pByte);
    // Sets the span when the file holds the delimiters at its ends.
    bool CheckSpan(CPdfParser* pParser, uint64_t nStart, uint64_t nEnd, char open, char close, int64_t* pStart,
                   int64_t* pEnd);

    CPdfFile* m_pFile;
    Pending m_nPending = kNone;
    // The delimiter that ended the pending key.
    uint64_t m_nKeyEnd = 0;
    bool m_bInByteRange = false;
    uint64_t m_nByteRangeOpen = 0;
    int64_t m_nByteRangeStart = 0;
    int64_t m_nByteRangeEnd = 0;
    int64_t m_nContentsStart = 0;
    int64_t m_nContentsEnd = 0;
};

#endif

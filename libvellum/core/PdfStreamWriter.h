#ifndef VELLUM_CORE_PDFSTREAMWRITER_H
#define VELLUM_CORE_PDFSTREAMWRITER_H

#include "core/PdfRefHandler.h"
#include "core/PdfWriter.h"

#include <stddef.h>
#include <stdint.h>

class CPdfDictionary;
class CPdfFilter;
class CPdfObject;
struct z_stream_s;

// The /DecodeParms a writer adds for data it deflates itself; entries at or below 0 are not
// written (Predictor is always written).
struct SPdfPredictorParams {
    int nPredictor;
    int nColors;
    int nBitsPerComponent;
    int nColumns;
};

// Writes one stream object. Order of calls: Begin once, Write any number of times with bLast
// false and once with bLast true (that chunk may be empty), End once, Release. After a failure
// the caller releases without End and abandons the output.
class IPdfStreamWriter {
public:
    virtual void Release() = 0;
    // The object header and the dictionary up to and including the "stream" line.
    virtual int Begin(const CPdfDictionary* pDictionary) = 0;
    virtual int Write(const void* pData, size_t nLength, bool bLast) = 0;
    // Patches /Length and closes the object.
    virtual int End() = 0;

protected:
    ~IPdfStreamWriter() = default;
};

// The stream writer: data deflated when asked (16 KB slices), encrypted when the security
// handler encrypts, and /Length written as a 20-character placeholder patched at the end, so
// no stream is held in memory or written twice.
class CPdfStreamWriter : public IPdfStreamWriter, public CPdfRefHandler, public CPdfWriter {
public:
    // bXRefStream: the writer of a cross-reference stream, whose data and /ID strings are
    // never encrypted. The handler is retained; the parameters are copied. -1000.
    static int Create(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration, bool bCompress,
                      const SPdfPredictorParams* pPredictor, CPdfSecurityHandler* pSecurity, bool bXRefStream,
                      CPdfStreamWriter** ppWriter);

    void Release() override;
    int Begin(const CPdfDictionary* pDictionary) override;
    int Write(const void* pData, size_t nLength, bool bLast) override;
    int End() override;

    static const size_t kSliceSize = 16384;

protected:
    ~CPdfStreamWriter() override;

private:
    CPdfStreamWriter(CPdfFile* pFile, uint32_t nNumber, uint32_t nGeneration, bool bCompress,
                     CPdfSecurityHandler* pSecurity, bool bXRefStream);

    // " /key value" of a dictionary entry, with the encryption and string form of this stream.
    int WriteEntry(const char* pKey, const CPdfObject* pValue);
    // The deflate state and its one-slice output buffer.
    int StartDeflate();
    // " /Filter /FlateDecode" and the predictor's /DecodeParms.
    int WriteFlateEntries();
    // Stream bytes through the crypt filter (when there is one) to the file, counted.
    int Emit(const unsigned char* pData, size_t nLength, bool bLast);
    // One slice into the output buffer, which goes out whenever deflate fills it.
    int Deflate(const unsigned char* pData, size_t nLength, bool bFinish, size_t* pUsed);

    CPdfFile* m_pFile;
    uint32_t m_nNumber;
    uint32_t m_nGeneration;
    bool m_bCompress;
    CPdfSecurityHandler* m_pSecurity;
    CPdfFilter* m_pCrypt = nullptr;
    z_stream_s* m_pDeflate = nullptr;
    uint64_t m_nLengthPosition = 0;
    uint64_t m_nByteCount = 0;
    bool m_bXRefStream;
    SPdfPredictorParams* m_pPredictor = nullptr;
    unsigned char* m_pOutput = nullptr;
};

#endif

/*
 * Plays the sound data of a PDF stream and, in the other direction, encodes recorded samples for
 * storing. For playback, OnStreamBegin picks a decoder from the stream's dictionary, and
 * OnDecodedData turns chunks of bytes into 16-bit samples directly in the sink's buffer. Chunks
 * may end anywhere, so the decoder keeps half a sample and the stream keeps half a stereo frame
 * until the next one. The input classes pull samples through Fetch and write them out in their own
 * coding.
 */
#include "jni/ui/AndroidSoundStream.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfParser.h"
#include "core/PdfTrace.h"
#include "jni/ui/SoundCoding.h"

#include <string.h>

#include <new>

namespace {

// Two bytes per sample, high byte first, the value minus the offset. The pair is carried
// across chunks; a stream ending on an odd byte leaves it unplayed.
class CPairDecoder : public CAndroidSoundStream::CDecoder {
public:
    explicit CPairDecoder(int nOffset) : m_nOffset(nOffset) {}

    // On entry *pCount is the room in samples, on return the number written; the result is the
    // number of bytes taken. Decoding stops when either side runs out, so the caller must offer
    // the remaining bytes again.
    size_t Decode(const unsigned char* pInput, size_t nLength, int16_t* pSamples, size_t* pCount) override
    {
        size_t nRoom = *pCount, nWritten = 0, nUsed = 0;
        while (nUsed < nLength && nWritten < nRoom) {
            m_nPending = (m_nPending << 8) | pInput[nUsed++];
            if (++m_nBytes == 2) {
                // The bytes 0x12 0x34 give 4660; with offset 0 that is the sample, with offset
                // 32768 it becomes -28108. With offset 0 the narrowing also restores the sign:
                // 0xFF 0xFE is 65534 and comes out as -2.
                pSamples[nWritten++] = static_cast<int16_t>(static_cast<int>(m_nPending) - m_nOffset);
                m_nPending = 0;
                m_nBytes = 0;
            }
        }
        *pCount = nWritten;
        return nUsed;
    }

private:
    int m_nOffset;
    unsigned m_nPending = 0;
    int m_nBytes = 0;
};

// One byte makes one sample, so a single number serves as both bytes used and samples written, and
// nothing is carried between chunks.
template <int16_t (*Expand)(uint8_t)>
size_t DecodeBytes(const unsigned char* pInput, size_t nLength, int16_t* pSamples, size_t* pCount)
{
    size_t n = nLength < *pCount ? nLength : *pCount;
    for (size_t i = 0; i < n; ++i)
        pSamples[i] = Expand(pInput[i]);
    *pCount = n;
    return n;
}

}  // namespace

class CAndroidSoundStream::CSigned16Decoder : public CPairDecoder {
public:
    CSigned16Decoder() : CPairDecoder(0) {}
};

// Offset binary.
class CAndroidSoundStream::CRaw16Decoder : public CPairDecoder {
public:
    CRaw16Decoder() : CPairDecoder(32768) {}
};

class CAndroidSoundStream::CALaw8Decoder : public CAndroidSoundStream::CDecoder {
public:
    size_t Decode(const unsigned char* pInput, size_t nLength, int16_t* pSamples, size_t* pCount) override
    {
        return DecodeBytes<ALawToLinear>(pInput, nLength, pSamples, pCount);
    }
};

class CAndroidSoundStream::CMuLaw8Decoder : public CAndroidSoundStream::CDecoder {
public:
    size_t Decode(const unsigned char* pInput, size_t nLength, int16_t* pSamples, size_t* pCount) override
    {
        return DecodeBytes<MuLawToLinear>(pInput, nLength, pSamples, pCount);
    }
};

CAndroidSoundStream::CAndroidSoundStream(IPdfObjectSource* pDocument, ISoundSink* pSink)
    : CPdfStream(pDocument), m_pSink(pSink)
{
}

CAndroidSoundStream::~CAndroidSoundStream()
{
    delete m_pDecoder;
}

namespace {

// An entry of the dictionary, or the default when it is absent.
int GetIntegerOr(CPdfDictionary* pDictionary, const char* pKey, CPdfIndirectObject* pResolver, int nDefault,
                 int* pValue)
{
    int status = pDictionary->GetInteger(pKey, pValue, pResolver);
    // Only absence brings in the default; an entry that cannot be read keeps its error, and the
    // caller stops there.
    if (status == PDF_ERR_NOT_FOUND) {
        *pValue = nDefault;
        return PDF_OK;
    }
    return status;
}

int GetNameOr(CPdfDictionary* pDictionary, const char* pKey, CPdfIndirectObject* pResolver, const char* pDefault,
              const char** ppValue)
{
    int status = pDictionary->GetName(pKey, ppValue, pResolver);
    if (status == PDF_ERR_NOT_FOUND) {
        *ppValue = pDefault;
        return PDF_OK;
    }
    return status;
}

}  // namespace

int CAndroidSoundStream::SelectDecoder(CPdfDictionary* pDictionary)
{
    if (!pDictionary)
        return PDF_ERR_INVALID;
    // Entries may refer to objects of the document (tests decode without one).
    CPdfIndirectObject resolver(GetDocument());
    CPdfIndirectObject* pResolver = GetDocument() ? &resolver : nullptr;
    // With neither B nor E present the sound counts as 8-bit Raw, which matches no branch below
    // and ends as PDF_ERR_NOT_IMPLEMENTED.
    int nBits = 8;
    int status = GetIntegerOr(pDictionary, "B", pResolver, 8, &nBits);
    if (status != PDF_OK)
        return status;
    const char* pEncoding = nullptr;
    status = GetNameOr(pDictionary, "E", pResolver, "Raw", &pEncoding);
    if (status != PDF_OK)
        return status;
    CDecoder* pDecoder = nullptr;
    if (strcmp(pEncoding, "Signed") == 0 && nBits == 16) {
        pDecoder = new (std::nothrow) CSigned16Decoder;
    } else if (strcmp(pEncoding, "Raw") == 0 && nBits == 16) {
        pDecoder = new (std::nothrow) CRaw16Decoder;
    } else if (strcmp(pEncoding, "ALaw") == 0) {
        if (nBits != 8)
            return PDF_ERR_WRONG_TYPE;
        pDecoder = new (std::nothrow) CALaw8Decoder;
    } else if (strcmp(pEncoding, "muLaw") == 0) {
        if (nBits != 8)
            return PDF_ERR_WRONG_TYPE;
        pDecoder = new (std::nothrow) CMuLaw8Decoder;
    } else {
        PdfTrace("Unsupported sound encoding: %s bps: %d\n", pEncoding, nBits);
        return PDF_ERR_NOT_IMPLEMENTED;
    }
    if (!pDecoder)
        return PDF_ERR_NO_MEMORY;
    // The old decoder goes only after its replacement exists, so a failed selection leaves the
    // stream's decoder unchanged.
    delete m_pDecoder;
    m_pDecoder = pDecoder;
    // Samples of a stereo sound alternate left and right; anything else plays as one channel.
    int nChannels = 1;
    // A channel count that cannot be read does not stop playback: it counts as one channel, as do
    // values such as 6.
    m_nChannels = GetIntegerOr(pDictionary, "C", pResolver, 1, &nChannels) == PDF_OK && nChannels == 2 ? 2 : 1;
    // A sample held back from earlier data must not be placed in front of the new sound.
    m_bCarried = false;
    return PDF_OK;
}

void CAndroidSoundStream::OnStreamBegin(CPdfParser* pParser)
{
    int status = SelectDecoder(GetDictionary());
    if (status != PDF_OK) {
        // Stops the parser with the reason and skips the base class, so the stream does not begin
        // without a decoder.
        pParser->Stop(status);
        return;
    }
    CPdfStream::OnStreamBegin(pParser);
}

int CAndroidSoundStream::OnDecodedData(const unsigned char* pData, size_t nLength, bool)
{
    if (nLength == 0)
        return PDF_OK;
    if (!m_pDecoder)
        return PDF_ERR_INVALID;
    int16_t* pRoom = nullptr;
    size_t nRoom = 0;
    // Once Begin has succeeded, End must follow. That is why later errors are kept in status and
    // leave through the bottom of the method.
    int status = m_pSink->Begin(&pRoom, &nRoom);
    if (status != PDF_OK)
        return status;
    // A stereo frame needs two places. Two also leave at least one for Decode when a carried
    // sample takes the first, so the loop can advance.
    if (nRoom < 2)
        status = PDF_ERR_INVALID;
    while (status == PDF_OK && nLength > 0) {
        size_t nStart = 0;
        if (m_bCarried) {
            pRoom[nStart++] = m_nCarried;
            m_bCarried = false;
        }
        size_t nCount = nRoom - nStart;
        size_t nUsed = m_pDecoder->Decode(pData, nLength, pRoom + nStart, &nCount);
        pData += nUsed;
        nLength -= nUsed;
        // Only whole frames are played: the track drops a partial one, and the channels would
        // be swapped from there on.
        const size_t nTotal = nStart + nCount;
        // In stereo, 5 decoded samples give 4 to play and the fifth is carried; it becomes the
        // first sample of the next round. With one channel the remainder is 0 and nothing is held
        // back.
        const size_t nWhole = nTotal - nTotal % m_nChannels;
        if (nWhole < nTotal) {
            // Saved before the buffer is written out and filled again.
            m_nCarried = pRoom[nWhole];
            m_bCarried = true;
        }
        // A lone first byte of a pair yields no sample yet, so there may be nothing to write in
        // this round.
        if (nWhole > 0)
            status = m_pSink->Write(nWhole);
        // Guards against an endless loop should a decoder take no bytes.
        if (nUsed == 0)
            break;
    }
    m_pSink->End();
    return status;
}

// The limit is capped at kSoundBufferSamples, and Fetch in turn caps each request at this limit
// before reading into m_samples.
CAndroidSoundInputStream::CAndroidSoundInputStream(ISampleSource* pSource, size_t nCapacity)
    : m_pSource(pSource), m_nCapacity(nCapacity < kSoundBufferSamples ? nCapacity : kSoundBufferSamples)
{
    PdfTrace("CAndroidSoundInputStream::CAndroidSoundInputStream()\n");
}

// Gives at most the capacity, so one call may deliver less than was asked for. A request for 0
// succeeds without asking the source, and on failure *pGot remains 0.
int CAndroidSoundInputStream::Fetch(size_t nWanted, size_t* pGot)
{
    *pGot = 0;
    if (nWanted > m_nCapacity)
        nWanted = m_nCapacity;
    if (nWanted == 0)
        return PDF_OK;
    size_t nGot = 0;
    int status = m_pSource->ReadSamples(m_samples, nWanted, &nGot);
    if (status != PDF_OK)
        return status;
    *pGot = nGot < nWanted ? nGot : nWanted;
    return PDF_OK;
}

int CAndroidRawSoundInputStream::Read(unsigned char* pBuffer, size_t nLength, size_t* pCount)
{
    size_t nGot = 0;
    // Two bytes per sample: a buffer of 7 bytes gets 3 samples and a count of 6, and one of a
    // single byte gets none, with PDF_OK.
    int status = Fetch(nLength / 2, &nGot);
    *pCount = 0;
    if (status != PDF_OK)
        return status;
    for (size_t i = 0; i < nGot; ++i) {
        // Reverses CRaw16Decoder: -32768 becomes 0, 0 becomes 32768 (bytes 0x80 0x00) and 32767
        // becomes 65535, so the sum is never negative and fits two bytes.
        const unsigned value = static_cast<unsigned>(m_samples[i] + 32768);
        pBuffer[2 * i] = static_cast<unsigned char>(value >> 8);
        pBuffer[2 * i + 1] = static_cast<unsigned char>(value & 0xFF);
    }
    *pCount = 2 * nGot;
    return PDF_OK;
}

int CAndroidALawSoundInputStream::Read(unsigned char* pBuffer, size_t nLength, size_t* pCount)
{
    PdfTrace("CAndroidALawSoundInputStream::Read()\n");
    size_t nGot = 0;
    // A-law takes one byte per sample, so the buffer length is also the number of samples to ask
    // for.
    int status = Fetch(nLength, &nGot);
    *pCount = 0;
    if (status != PDF_OK)
        return status;
    for (size_t i = 0; i < nGot; ++i)
        pBuffer[i] = LinearToALaw(m_samples[i]);
    *pCount = nGot;
    return PDF_OK;
}

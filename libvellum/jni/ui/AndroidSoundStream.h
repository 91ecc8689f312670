#ifndef VELLUM_JNI_UI_ANDROIDSOUNDSTREAM_H
#define VELLUM_JNI_UI_ANDROIDSOUNDSTREAM_H

#include "core/PdfInputStream.h"
#include "core/PdfStream.h"

#include <stddef.h>
#include <stdint.h>

// The samples of one Java call's buffer: the Java short[] is this long.
enum : size_t { kSoundBufferSamples = 1000 };

// Where played samples go: the Java audio track in the product, a buffer in tests.
class ISoundSink {
public:
    // Room of at least two samples to decode into, valid until End; -1000 when none can be had.
    virtual int Begin(int16_t** ppSamples, size_t* pRoom) = 0;
    // The first nCount samples of the room are played; a negative status ends playing.
    virtual int Write(size_t nCount) = 0;
    virtual void End() = 0;

protected:
    ~ISoundSink() = default;
};

// A sound object's stream, decrypted and unfiltered as it loads, its samples decoded into 16-bit
// linear PCM chunk by chunk and handed to the sink while the load goes on.
class CAndroidSoundStream : public CPdfStream {
public:
    class CDecoder {
    public:
        virtual ~CDecoder() = default;
        // Decodes until the input is used up or the room is full; *pCount holds the room on
        // entry and the samples written on return. The input bytes consumed.
        virtual size_t Decode(const unsigned char* pInput, size_t nLength, int16_t* pSamples, size_t* pCount) = 0;
    };
    class CSigned16Decoder;
    class CRaw16Decoder;
    class CALaw8Decoder;
    class CMuLaw8Decoder;

    CAndroidSoundStream(IPdfObjectSource* pDocument, ISoundSink* pSink);
    ~CAndroidSoundStream() override;
    CAndroidSoundStream(const CAndroidSoundStream&) = delete;
    CAndroidSoundStream& operator=(const CAndroidSoundStream&) = delete;

    // The decoder for the dictionary's /B and /E and the frame size for its /C: -989 for an
    // encoding that is not played (8-bit Raw and Signed among them), -996 for a G.711 encoding
    // of other than 8 bits, a broken entry's status.
    int SelectDecoder(CPdfDictionary* pDictionary);
    bool HasDecoder() const { return m_pDecoder != nullptr; }

    void OnStreamBegin(CPdfParser* pParser) override;
    int OnDecodedData(const unsigned char* pData, size_t nLength, bool bLast) override;

private:
    ISoundSink* m_pSink;
    CDecoder* m_pDecoder = nullptr;
    size_t m_nChannels = 1;
    // A stereo chunk's last left sample waits for its right one.
    int16_t m_nCarried = 0;
    bool m_bCarried = false;
};

// Where recorded samples come from: the Java recorder in the product, a buffer in tests.
class ISampleSource {
public:
    // Up to nCount samples; *pGot 0 ends the recording, a negative status fails it.
    virtual int ReadSamples(int16_t* pSamples, size_t nCount, size_t* pGot) = 0;

protected:
    ~ISampleSource() = default;
};

// The data of a new sound stream, encoded from the source's samples.
class CAndroidSoundInputStream : public IPdfInputStream {
public:
    CAndroidSoundInputStream(ISampleSource* pSource, size_t nCapacity);

protected:
    ~CAndroidSoundInputStream() = default;
    // Up to nWanted samples, at most the capacity, into m_samples.
    int Fetch(size_t nWanted, size_t* pGot);

    int16_t m_samples[kSoundBufferSamples];

private:
    ISampleSource* m_pSource;
    size_t m_nCapacity;
};

// 16-bit unsigned samples, high byte first.
class CAndroidRawSoundInputStream : public CAndroidSoundInputStream {
public:
    using CAndroidSoundInputStream::CAndroidSoundInputStream;
    ~CAndroidRawSoundInputStream() = default;
    int Read(unsigned char* pBuffer, size_t nLength, size_t* pCount) override;
};

// 8-bit A-law samples.
class CAndroidALawSoundInputStream : public CAndroidSoundInputStream {
public:
    using CAndroidSoundInputStream::CAndroidSoundInputStream;
    ~CAndroidALawSoundInputStream() = default;
    int Read(unsigned char* pBuffer, size_t nLength, size_t* pCount) override;
};

#endif

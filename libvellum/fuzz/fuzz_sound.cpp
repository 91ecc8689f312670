// Random sound dictionaries and sample data in random chunkings and buffer sizes through the
// sound stream, which must play the same samples as in one piece, whole frames only; and random
// 16-bit samples through both recording encoders, checked against their definitions.
#include "FuzzFeed.h"
#include "FuzzReader.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "jni/ui/AndroidSoundStream.h"
#include "jni/ui/SoundCoding.h"

#include <stdlib.h>

#include <algorithm>
#include <vector>

namespace {

// Pushes generated sound data through the playing and recording code and aborts on the first
// result that breaks a rule. For playing, a dictionary selects the decoder, the same bytes go
// through twice with different chunk and buffer sizes, and what the two sinks collected is
// compared. For recording, a source hands out samples in uneven reads, both encoders are drained,
// and their bytes are checked sample by sample. Each playing run has its own stream and sink, so
// no state passes from one to the other.
void Check(bool ok)
{
    if (!ok)
        abort();
}

// Lends the same buffer at each Begin, so Write has to copy the filled part out before it is used
// again. The joined samples show what was played; the separate lengths show where it was split.
class CSink : public ISoundSink {
public:
    explicit CSink(size_t nRoom) : m_room(nRoom) {}
    int Begin(int16_t** ppSamples, size_t* pRoom) override
    {
        *ppSamples = m_room.data();
        *pRoom = m_room.size();
        return PDF_OK;
    }
    int Write(size_t nCount) override
    {
        Check(nCount <= m_room.size());
        played.insert(played.end(), m_room.begin(), m_room.begin() + static_cast<long>(nCount));
        parts.push_back(nCount);
        return PDF_OK;
    }
    void End() override {}

    std::vector<int16_t> played;
    std::vector<size_t> parts;

private:
    std::vector<int16_t> m_room;
};

// Borrows both the samples and the size reader, so they must outlive it.
class CSource : public ISampleSource {
public:
    CSource(const std::vector<int16_t>& samples, CFuzzReader* pSizes) : m_samples(samples), m_pSizes(pSizes) {}
    int ReadSamples(int16_t* pSamples, size_t nCount, size_t* pGot) override
    {
        // Gives 1 to 40 samples, but no more than asked for or left: a byte of 85 allows 85 % 40 +
        // 1 = 6. For a nonzero request, a count of 0 therefore means the end.
        size_t n = std::min({nCount, static_cast<size_t>(m_pSizes->Byte() % 40 + 1), m_samples.size() - m_nNext});
        std::copy(m_samples.begin() + static_cast<long>(m_nNext), m_samples.begin() + static_cast<long>(m_nNext + n),
                  pSamples);
        m_nNext += n;
        *pGot = n;
        return PDF_OK;
    }

private:
    const std::vector<int16_t>& m_samples;
    CFuzzReader* m_pSizes;
    size_t m_nNext = 0;
};

CPdfDictionary* SoundDictionary(CFuzzReader* pIn)
{
    static const char* const kEncodings[] = {"Raw", "Signed", "ALaw", "muLaw", "raw", nullptr};
    static const int kBits[] = {8, 16, 4, 24, -16, 0};
    CPdfDictionary* pDictionary = CPdfDictionary::Create();
    if (!pDictionary)
        return nullptr;
    // One byte makes two choices: 37 gives 37 % 6 = 1, Signed, and 37 / 6 = 6, which makes /B a
    // name instead of a number.
    const uint8_t choice = pIn->Byte();
    if (const char* pEncoding = kEncodings[choice % 6])
        pDictionary->SetName("E", pEncoding);
    if ((choice / 6) % 7 < 6)
        pDictionary->SetInteger("B", kBits[(choice / 6) % 7 % 6]);
    else
        pDictionary->SetName("B", "Sixteen");
    pDictionary->SetInteger("C", pIn->Byte() % 4);
    return pDictionary;
}

int Play(CPdfDictionary* pDictionary, const uint8_t* pData, size_t nSize, size_t nChunk, CSink* pSink)
{
    CAndroidSoundStream stream(nullptr, pSink);
    int status = stream.SelectDecoder(pDictionary);
    // The first failure ends the loop and skips the closing call. Otherwise an empty last call
    // marks the end of the data, even when there were no bytes at all.
    for (size_t at = 0; status == PDF_OK && at < nSize; at += nChunk)
        status = stream.OnDecodedData(pData + at, std::min(nChunk, nSize - at), false);
    return status == PDF_OK ? stream.OnDecodedData(nullptr, 0, true) : status;
}

void FuzzPlaying(CFuzzReader* pIn, const uint8_t* pData, size_t nSize)
{
    CPdfDictionary* pDictionary = SoundDictionary(pIn);
    if (!pDictionary)
        return;
    // At least 2, so that a stereo frame fits the smallest buffer; an odd room such as 3 cannot be
    // filled without splitting a frame.
    const size_t nRoom = pIn->Byte() % 64 + 2;
    const size_t nChunk = pIn->Byte() % 97 + 1;
    int nChannels = 1;
    const bool bStereo = pDictionary->GetInteger("C", &nChannels) == PDF_OK && nChannels == 2;
    CSink whole(kSoundBufferSamples), parted(nRoom);
    const int status = Play(pDictionary, pData, nSize, nSize ? nSize : 1, &whole);
    Check(Play(pDictionary, pData, nSize, nChunk, &parted) == status);
    pDictionary->Release();
    if (status != PDF_OK) {
        // An error has to show before any sample reaches the sink, in both runs.
        Check(whole.played.empty() && parted.played.empty());
        return;
    }
    // One piece may split only at a full buffer; every part is whole frames.
    Check(parted.played == whole.played);
    for (size_t n : parted.parts)
        Check(!bStereo || n % 2 == 0);
}

void FuzzRecording(CFuzzReader* pIn, const uint8_t* pData, size_t nSize)
{
    std::vector<int16_t> samples;
    // Low byte first, so 34 12 becomes 0x1234; an odd last byte is dropped.
    for (size_t i = 0; i + 1 < nSize; i += 2)
        samples.push_back(static_cast<int16_t>(pData[i] | pData[i + 1] << 8));
    // The reads' sizes come from the samples' own bytes.
    CFuzzReader rawSizes = {pData, nSize}, alawSizes = {pData, nSize};
    CSource rawSource(samples, &rawSizes), alawSource(samples, &alawSizes);
    CAndroidRawSoundInputStream raw(&rawSource, kSoundBufferSamples);
    CAndroidALawSoundInputStream alaw(&alawSource, kSoundBufferSamples);
    std::vector<uint8_t> rawBytes, alawBytes;
    unsigned char buffer[1000];
    for (auto [input, out] : {std::make_pair(static_cast<IPdfInputStream*>(&raw), &rawBytes),
                              std::make_pair(static_cast<IPdfInputStream*>(&alaw), &alawBytes)}) {
        // A room of 2 to 201 bytes stays inside the buffer and holds at least one 16-bit sample.
        size_t nRoom = pIn->Byte() % 200 + 2, count = 0;
        do {
            Check(input->Read(buffer, nRoom, &count) == PDF_OK && count <= nRoom);
            out->insert(out->end(), buffer, buffer + count);
        } while (count > 0);
    }
    Check(rawBytes.size() == 2 * samples.size() && alawBytes.size() == samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const int s = samples[i];
        // Raw bytes are unsigned, high byte first: -32768 is 00 00, -1 is 7F FF and 0 is 80 00.
        Check(((rawBytes[2 * i] << 8) | rawBytes[2 * i + 1]) == s + 32768);
        // Within one step of the segment (the widest is 1024) and on the sample's side.
        const int back = ALawToLinear(alawBytes[i]);
        // Samples beyond 32635 either way are compared as if clipped there, so 32767 is measured
        // from 32635.
        Check(std::abs(back - std::max(-32635, std::min(32635, s))) <= 1024);
        // Zero counts as positive and must not decode to 0, since A-law has no code for exact
        // silence.
        Check((s >= 0) == (back > 0));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool s_bReady = (FuzzSilenceLog(), true);
    (void)s_bReady;
    if (size < 4)
        return 0;
    CFuzzReader header = {data, 4};
    // The low bit of the first byte picks the direction; later header bytes set sizes and choices,
    // apart from the sound data.
    if (header.Byte() & 1)
        FuzzRecording(&header, data + 4, size - 4);
    else
        FuzzPlaying(&header, data + 4, size - 4);
    return 0;
}

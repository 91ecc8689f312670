/*
 * Checks sound coding on three levels: the A-law and mu-law conversions, playback of sound stream
 * data into a sink, and recording from a sample source through two encoders. Playback mostly goes
 * through Play, which selects a decoder, feeds chunks and signals the end while CBufferSink
 * records what arrives. Recording drains an input stream over CWaveSource until a read yields no
 * bytes. The conversions are compared with an external codec in their own tests and then supply
 * expected values for the stream tests.
 */
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "jni/ui/AndroidSoundStream.h"
#include "jni/ui/SoundCoding.h"

#include "ObjectHelpers.h"
#include "TestPdfBuilder.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

namespace {

// Samples into a buffer of a given room; each Write is recorded as one part.
class CBufferSink : public ISoundSink {
public:
    explicit CBufferSink(size_t nRoom = kSoundBufferSamples) : m_room(nRoom) {}

    // Hands out the same buffer each time, so a part has to be copied in Write before the next
    // Begin lets it be overwritten.
    int Begin(int16_t** ppSamples, size_t* pRoom) override
    {
        *ppSamples = m_room.data();
        *pRoom = m_room.size();
        return PDF_OK;
    }
    int Write(size_t nCount) override
    {
        parts.push_back(nCount);
        played.insert(played.end(), m_room.begin(), m_room.begin() + static_cast<long>(nCount));
        // nFailAt is the number of writes that succeed. The part is recorded before the test, so
        // with 1 the second write fails and still counts in parts. A negative value disables
        // failure.
        return nFailAt >= 0 && static_cast<int>(parts.size()) > nFailAt ? PDF_ERR_INVALID : PDF_OK;
    }
    void End() override {}

    std::vector<int16_t> played;
    std::vector<size_t> parts;
    int nFailAt = -1;

private:
    std::vector<int16_t> m_room;
};

// Samples of a known waveform, delivered a few at a time.
class CWaveSource : public ISampleSource {
public:
    CWaveSource(std::vector<int16_t> samples, size_t nPerRead) : m_samples(std::move(samples)), m_nPerRead(nPerRead) {}

    // Delivers at most m_nPerRead samples however many are asked for. Once the samples run out it
    // returns PDF_OK with a count of 0, which is the end of the source; on failure pGot is left
    // untouched.
    int ReadSamples(int16_t* pSamples, size_t nCount, size_t* pGot) override
    {
        if (bFail)
            return PDF_ERR_INVALID;
        size_t n = std::min({nCount, m_nPerRead, m_samples.size() - m_nNext});
        std::copy(m_samples.begin() + static_cast<long>(m_nNext), m_samples.begin() + static_cast<long>(m_nNext + n),
                  pSamples);
        m_nNext += n;
        *pGot = n;
        return PDF_OK;
    }

    bool bFail = false;

private:
    std::vector<int16_t> m_samples;
    size_t m_nPerRead;
    size_t m_nNext = 0;
};

// The cast is unchecked, so the text must describe a dictionary. The caller releases the result.
CPdfDictionary* Dictionary(const std::string& text)
{
    return static_cast<CPdfDictionary*>(LoadValue(text));
}

// The stream's samples for the data in chunks of the given size.
int Play(const std::string& dictionary, const std::string& data, size_t nChunk, CBufferSink* pSink)
{
    CAndroidSoundStream stream(nullptr, pSink);
    CPdfDictionary* pDictionary = Dictionary(dictionary);
    int status = stream.SelectDecoder(pDictionary);
    // The test's own reference is given up before any data is fed.
    pDictionary->Release();
    // Stops at the first status other than PDF_OK. nChunk must not be 0, or the position would
    // never advance.
    for (size_t at = 0; status == PDF_OK && at < data.size(); at += nChunk) {
        std::string part = data.substr(at, nChunk);
        status = stream.OnDecodedData(reinterpret_cast<const unsigned char*>(part.data()), part.size(), false);
    }
    // The empty call with true marks the end of the data; it is made only if all chunks were
    // accepted, otherwise the earlier error is returned.
    return status == PDF_OK ? stream.OnDecodedData(nullptr, 0, true) : status;
}

// Taking int lets values above 0x7F be listed without a narrowing error where char is signed; zero
// bytes are kept as well.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// The reference codec of Debian's Python (audioop), one value per line; empty without it.
std::vector<int> Audioop(const std::string& expression)
{
    int exit = -1;
    // The script is passed in single quotes to the shell, so the expression must not contain any
    // itself.
    std::string out = RunCommand("/usr/bin/python3 -W ignore -c 'import audioop, struct, sys\n" + expression +
                                     "' 2>/dev/null",
                                 &exit);
    std::vector<int> values;
    if (exit != 0)
        return values;
    std::istringstream lines(out);
    for (int v; lines >> v;)
        values.push_back(v);
    return values;
}

// Probed separately so that a missing module skips the test, whereas a failing script is caught by
// the size assertions.
bool HaveAudioop()
{
    int exit = -1;
    RunCommand("/usr/bin/python3 -W ignore -c 'import audioop' 2>/dev/null", &exit);
    return exit == 0;
}

TEST(SoundCodingTest, ExpansionsEqualTheReferenceCodec)
{
    if (!HaveAudioop())
        GTEST_SKIP() << "Debian's python3 with audioop is not installed";
    const std::vector<int> alaw =
        Audioop("for c in range(256): print(struct.unpack(\"<h\", audioop.alaw2lin(bytes([c]), 2))[0])");
    const std::vector<int> mulaw =
        Audioop("for c in range(256): print(struct.unpack(\"<h\", audioop.ulaw2lin(bytes([c]), 2))[0])");
    // The loop below indexes both tables by code, so a short answer must end the test here.
    ASSERT_EQ(alaw.size(), 256u);
    ASSERT_EQ(mulaw.size(), 256u);
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(ALawToLinear(static_cast<uint8_t>(code)), alaw[code]) << code;
        EXPECT_EQ(MuLawToLinear(static_cast<uint8_t>(code)), mulaw[code]) << code;
    }
}

// The reference quantises -s - 1 for negative samples; on a step boundary of a negative sample
// the two codes are neighbouring levels.
TEST(SoundCodingTest, CompressionEqualsTheReferenceCodec)
{
    if (!HaveAudioop())
        GTEST_SKIP() << "Debian's python3 with audioop is not installed";
    const std::vector<int> reference = Audioop(
        "data = b\"\".join(struct.pack(\"<h\", s) for s in range(-32768, 32768))\n"
        "sys.stdout.write(\"\\n\".join(str(c) for c in audioop.lin2alaw(data, 2)))");
    ASSERT_EQ(reference.size(), 65536u);
    int nNeighbours = 0;
    // The counter is an int because the end value 32768 does not fit in int16_t. Adding 32768
    // turns the sample into its index in the reference: -32768 is entry 0.
    for (int s = -32768; s < 32768; ++s) {
        const int ours = LinearToALaw(static_cast<int16_t>(s));
        const int theirs = reference[static_cast<size_t>(s + 32768)];
        if (ours == theirs)
            continue;
        ASSERT_LT(s, 0) << "non-negative samples code alike";
        // A-law codes are stored with alternate bits inverted; the XOR with 0x55 undoes that, so
        // neighbouring levels differ by exactly 1.
        ASSERT_EQ(std::abs((ours ^ 0x55) - (theirs ^ 0x55)), 1) << s;
        const int magnitude = -s;
        // The step is 16 below 512 and then doubles with each power of two: for 512 the top bit is
        // 9, giving 1 << 5 = 32.
        const int step = magnitude < 512 ? 16 : 1 << (31 - __builtin_clz(static_cast<unsigned>(magnitude)) - 4);
        EXPECT_EQ(magnitude % step, 0) << s << " is not on a step boundary";
        ++nNeighbours;
    }
    // There are 31 boundaries from 16 to 496 and 16 in each of the six doublings from 512 to
    // 31744, so 31 + 96 = 127. At -32768 both codecs give the same lowest code.
    EXPECT_EQ(nNeighbours, 127);
}

TEST(SoundCodingTest, KnownValues)
{
    // A-law has no zero level: its smallest values are 8 and -8, so silence codes as 0xD5 and
    // expands to 8. Mu-law does have a zero, at 0xFF.
    EXPECT_EQ(ALawToLinear(0xD5), 8);
    EXPECT_EQ(ALawToLinear(0x55), -8);
    EXPECT_EQ(MuLawToLinear(0xFF), 0);
    EXPECT_EQ(MuLawToLinear(0x00), -32124);
    EXPECT_EQ(LinearToALaw(0), 0xD5);
    EXPECT_EQ(LinearToALaw(32767), 0xAA);
    EXPECT_EQ(LinearToALaw(-32768), 0x2A);
    // Every code survives compression of its own expansion.
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(LinearToALaw(ALawToLinear(static_cast<uint8_t>(code))), code) << code;
}

TEST(SoundStreamTest, SixteenBitSamplesInAnyChunking)
{
    // Five big-endian samples and one spare byte. Chunks of 1, 3 and 7 bytes split a sample
    // between calls, so a half sample has to be carried over.
    const std::string data = Bytes({0x80, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x12, 0x34, 0xED, 0xCB, 0x7F});
    struct SRow {
        const char* dictionary;
        std::vector<int16_t> samples;
    };
    // Raw samples are unsigned with silence at 32768, so 0x8000 plays as 0 and 0x0000 as -32768.
    // Signed takes the same bytes as two's complement, where 0x8000 is -32768. A missing E means
    // Raw.
    const SRow rows[] = {
        {"<</B 16>>", {0, 32767, -32768, 0x1234 - 32768, 0xEDCB - 32768}},
        {"<</B 16/E/Raw>>", {0, 32767, -32768, 0x1234 - 32768, 0xEDCB - 32768}},
        {"<</B 16/E/Signed>>", {-32768, -1, 0, 0x1234, static_cast<int16_t>(0xEDCB)}},
    };
    for (const SRow& row : rows) {
        for (size_t chunk : {1, 3, 7, 1000}) {
            CBufferSink sink;
            EXPECT_EQ(Play(row.dictionary, data, chunk, &sink), PDF_OK) << row.dictionary << " by " << chunk;
            EXPECT_EQ(sink.played, row.samples) << row.dictionary << " by " << chunk << ": the odd last byte unplayed";
        }
    }
}

TEST(SoundStreamTest, EightBitCodesExpand)
{
    // Every code five times: more than one buffer of samples.
    std::string data;
    std::vector<int16_t> alaw, mulaw;
    for (int k = 0; k < 1280; ++k) {
        const uint8_t code = static_cast<uint8_t>(k & 0xFF);
        data.push_back(static_cast<char>(code));
        alaw.push_back(ALawToLinear(code));
        mulaw.push_back(MuLawToLinear(code));
    }
    CBufferSink a, u;
    EXPECT_EQ(Play("<</E/ALaw>>", data, 1280, &a), PDF_OK);
    EXPECT_EQ(a.played, alaw);
    // The 1280 samples fill the sink's default room of 1000 once and leave 280 for a second part.
    EXPECT_EQ(a.parts, (std::vector<size_t>{1000, 280}));
    // 77 does not divide 1280, so the last chunk is a short one; only the samples are compared
    // here, not the part sizes.
    EXPECT_EQ(Play("<</E/muLaw/B 8>>", data, 77, &u), PDF_OK);
    EXPECT_EQ(u.played, mulaw);
}

TEST(SoundStreamTest, StereoFramesStayWhole)
{
    // Left samples count up from 1, right ones down from -1.
    std::string data;
    std::vector<int16_t> expected;
    for (int frame = 1; frame <= 40; ++frame) {
        for (int s : {frame, -frame}) {
            // Shifts the sample to the unsigned Raw form, high byte first: 1 becomes 0x80 0x01 and
            // -1 becomes 0x7F 0xFF.
            const unsigned value = static_cast<unsigned>(s + 32768);
            data.push_back(static_cast<char>(value >> 8));
            data.push_back(static_cast<char>(value & 0xFF));
            expected.push_back(static_cast<int16_t>(s));
        }
    }
    // Rooms and chunks that end parts in the middle of a frame.
    for (size_t room : {3, 5, 1000}) {
        for (size_t chunk : {1, 3, 6, 7, 1000}) {
            CBufferSink sink(room);
            EXPECT_EQ(Play("<</B 16/C 2>>", data, chunk, &sink), PDF_OK);
            EXPECT_EQ(sink.played, expected) << "room " << room << ", chunks of " << chunk;
            for (size_t part : sink.parts)
                EXPECT_EQ(part % 2, 0u) << "room " << room << ", chunks of " << chunk;
        }
    }
}

TEST(SoundStreamTest, RefusedDictionaries)
{
    struct SRow {
        const char* dictionary;
        int status;
        const char* trace;
    };
    // The first row shows the defaults, Raw at 8 bits. Names are case-sensitive, so alaw is merely
    // unknown. Unsupported combinations leave a trace; a wrong depth for a known 8-bit coding, or
    // a value of the wrong type, is refused without one.
    const SRow rows[] = {
        {"<<>>", PDF_ERR_NOT_IMPLEMENTED, "Unsupported sound encoding: Raw bps: 8\n"},
        {"<</E/Signed>>", PDF_ERR_NOT_IMPLEMENTED, "Unsupported sound encoding: Signed bps: 8\n"},
        {"<</E/alaw>>", PDF_ERR_NOT_IMPLEMENTED, "Unsupported sound encoding: alaw bps: 8\n"},
        {"<</E/Raw/B 24>>", PDF_ERR_NOT_IMPLEMENTED, "Unsupported sound encoding: Raw bps: 24\n"},
        {"<</E/ALaw/B 16>>", PDF_ERR_WRONG_TYPE, nullptr},
        {"<</E/muLaw/B 4>>", PDF_ERR_WRONG_TYPE, nullptr},
        {"<</E(ALaw)>>", PDF_ERR_WRONG_TYPE, nullptr},
        {"<</B/Sixteen>>", PDF_ERR_WRONG_TYPE, nullptr},
    };
    for (const SRow& row : rows) {
        android_host::LogCapture log;
        CBufferSink sink;
        CAndroidSoundStream stream(nullptr, &sink);
        CPdfDictionary* pDictionary = Dictionary(row.dictionary);
        EXPECT_EQ(stream.SelectDecoder(pDictionary), row.status) << row.dictionary;
        pDictionary->Release();
        EXPECT_FALSE(stream.HasDecoder());
        const unsigned char bytes[4] = {1, 2, 3, 4};
        // A refused dictionary must leave the stream without a decoder, so data arriving anyway is
        // rejected and nothing reaches the sink.
        EXPECT_EQ(stream.OnDecodedData(bytes, 4, true), PDF_ERR_INVALID) << "no data without a decoder";
        EXPECT_TRUE(sink.played.empty());
        const std::vector<std::string> traces = log.Texts("PdfTrace");
        if (row.trace)
            EXPECT_EQ(traces, std::vector<std::string>{row.trace}) << row.dictionary;
        else
            EXPECT_TRUE(traces.empty()) << row.dictionary;
    }
}

TEST(SoundStreamTest, AFailingSinkEndsPlaying)
{
    // 500 codes would need five parts of 100. The first write succeeds and the second fails, so
    // two recorded parts show that playing stopped there and that the error came back through
    // Play.
    CBufferSink sink(100);
    sink.nFailAt = 1;
    EXPECT_EQ(Play("<</E/ALaw>>", std::string(500, '\x55'), 500, &sink), PDF_ERR_INVALID);
    EXPECT_EQ(sink.parts.size(), 2u) << "no write after the failed one";
}

// A known waveform through both encoders in short reads, against the conversions directly.
TEST(SoundRecordingTest, EncodersWriteTheSamples)
{
    std::vector<int16_t> wave;
    // The unsigned product wraps modulo 2^32 and its upper 16 bits become the sample, which
    // spreads values over the whole range the same way on each run.
    for (int i = 0; i < 2500; ++i)
        wave.push_back(static_cast<int16_t>((i * 2654435761u) >> 16));
    // Adds both extremes and the values around zero, where sign and offset mistakes would show.
    wave.insert(wave.end(), {-32768, 0, 32767, -1, 1});
    std::string raw, alaw;
    for (int16_t s : wave) {
        const unsigned value = static_cast<unsigned>(s + 32768);
        raw.push_back(static_cast<char>(value >> 8));
        raw.push_back(static_cast<char>(value & 0xFF));
        alaw.push_back(static_cast<char>(LinearToALaw(s)));
    }
    // Sources that give 7 samples at a time, 999, or the whole wave of 2505 at once must lead to
    // the same stored bytes.
    for (size_t perRead : {7, 999, 5000}) {
        // Declared before the inputs so that the trace of their constructors is captured.
        android_host::LogCapture log;
        CWaveSource rawSource(wave, perRead), alawSource(wave, perRead);
        CAndroidRawSoundInputStream rawInput(&rawSource, kSoundBufferSamples);
        CAndroidALawSoundInputStream alawInput(&alawSource, kSoundBufferSamples);
        // Both pointers are cast to the common interface because the elements of the list must
        // have one type.
        for (auto [input, expected, name] :
             {std::make_tuple(static_cast<IPdfInputStream*>(&rawInput), &raw, "raw"),
              std::make_tuple(static_cast<IPdfInputStream*>(&alawInput), &alaw, "alaw")}) {
            std::string stored;
            unsigned char buffer[1000];
            size_t count = 0;
            int reads = 0;
            // A successful read of 0 bytes is the end of the stream; the limit on reads keeps an
            // input that never ends from hanging the test.
            do {
                ASSERT_EQ(input->Read(buffer, sizeof buffer, &count), PDF_OK);
                ASSERT_LE(count, sizeof buffer);
                stored.append(reinterpret_cast<const char*>(buffer), count);
                ASSERT_LT(++reads, 10000);
            } while (count > 0);
            EXPECT_EQ(stored, *expected) << name << " in reads of " << perRead;
        }
        EXPECT_EQ(log.Texts("PdfTrace").front(), "CAndroidSoundInputStream::CAndroidSoundInputStream()\n");
    }
    // Checks the expected data itself: the last five samples take 10 bytes, and the first two of
    // them, -32768 and 0, must be stored as 0x0000 and 0x8000.
    EXPECT_EQ(raw.substr(raw.size() - 10, 4), Bytes({0x00, 0x00, 0x80, 0x00}));
}

TEST(SoundRecordingTest, AFailingSourceFailsTheRead)
{
    CWaveSource source({1, 2, 3}, 3);
    source.bFail = true;
    CAndroidALawSoundInputStream input(&source, kSoundBufferSamples);
    unsigned char buffer[16];
    // Starts at a value other than 0 so that the last check proves a failed read clears the count.
    size_t count = 99;
    EXPECT_EQ(input.Read(buffer, sizeof buffer, &count), PDF_ERR_INVALID);
    EXPECT_EQ(count, 0u);
}

}  // namespace

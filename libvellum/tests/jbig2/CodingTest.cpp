// The MQ decoder, integer and symbol-ID decoding, and MMR decoding against the test encoder.
#include "Jbig2TestEncoder.h"
#include "jbig2/ArithmeticDecoder.h"
#include "jbig2/Bitmap.h"
#include "jbig2/MMRDecoder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace jbig2;
using jbig2test::Bytes;
using jbig2test::MQEncoder;
using jbig2test::Picture;

namespace {

// The MQ coder's test sequence: 32 bytes coded on one context.
const Bytes kPlain = {0x00, 0x02, 0x00, 0x51, 0x00, 0x00, 0x00, 0xC0, 0x03, 0x52, 0x87, 0x2A, 0xAA, 0xAA, 0xAA, 0xAA,
                      0x82, 0xC0, 0x20, 0x00, 0xFC, 0xD7, 0x9E, 0xF6, 0xBF, 0x7F, 0xED, 0x90, 0x4F, 0x46, 0xA3, 0xBF};
// The last two bytes, 0xFF 0xAC, are the marker that ends MQ data. Finish has to write it too,
// because the whole array is compared.
const Bytes kCoded = {0x84, 0xC7, 0x3B, 0xFC, 0xE1, 0xA1, 0x43, 0x04, 0x02, 0x20, 0x00, 0x00, 0x41, 0x0D, 0xBB,
                      0x86, 0xF4, 0x31, 0x7F, 0xFF, 0x88, 0xFF, 0x37, 0x47, 0x1A, 0xDB, 0x6A, 0xDF, 0xFF, 0xAC};

// Keeps the coded bytes, their reader and the decoder together. Members are initialised in
// declaration order and the reader is made from bytes.data(), so bytes must stay first and mq
// last. The bytes are copied because callers also pass temporaries. InitDecoder is left to the
// test, which may have to size contexts before it.
struct MQFixture {
    explicit MQFixture(const Bytes& data)
        : bytes(data),
          reader(CSharedRef<CStreamReader>::Make(bytes.data(), bytes.size())),
          mq(reader, CBudgetRef())
    {
    }
    Bytes bytes;
    CSharedRef<CStreamReader> reader;
    CArithmeticDecoder mq;
};

TEST(Jbig2MQTest, TestSequenceEncodesAndDecodes)
{
    MQEncoder enc;
    uint8_t context = 0;
    for (uint8_t byte : kPlain)
        for (int b = 7; b >= 0; --b)
            enc.Encode((byte >> b) & 1, &context);
    EXPECT_EQ(enc.Finish(), kCoded);

    MQFixture f(kCoded);
    f.mq.InitDecoder();
    // Encoder and decoder must both start from context state zero, since each decision adapts the
    // state used for the next one.
    int32_t cx = 0;
    Bytes decoded;
    for (size_t i = 0; i < kPlain.size(); ++i) {
        uint8_t byte = 0;
        for (int b = 0; b < 8; ++b)
            byte = (uint8_t)(byte << 1 | f.mq.DecodeBit(&cx));
        decoded.push_back(byte);
    }
    EXPECT_EQ(decoded, kPlain);
    // The decoder stops at the marker: the reader stands just past 0xAC.
    EXPECT_EQ(f.reader->GetPosition(), kCoded.size());
    EXPECT_EQ(f.reader->GetError(), 0);
}

TEST(Jbig2MQTest, DataWithoutMarkerDecodesPastItsEndQuietly)
{
    // Ten of the thirty bytes remain, yet 1000 decisions are asked for, far more than the 256 of
    // the full sequence. The reader must stay at the end of its data without an error.
    Bytes cut(kCoded.begin(), kCoded.begin() + 10);
    MQFixture f(cut);
    f.mq.InitDecoder();
    int32_t cx = 0;
    for (int i = 0; i < 1000; ++i)
        f.mq.DecodeBit(&cx);
    EXPECT_EQ(f.reader->GetError(), 0);
    EXPECT_EQ(f.reader->GetPosition(), cut.size());
}

// The integer coding of T.88 A.2, written here from its description.
void EncodeInteger(MQEncoder* enc, std::vector<uint8_t>* contexts, int64_t value, bool oob)
{
    // prev is the context index: a leading 1 followed by the bits coded so far.
    uint32_t prev = 1;
    auto put = [&](int bit) {
        enc->Encode(bit, &(*contexts)[prev]);
        // From 256 on, only the last eight bits are kept beneath a fixed ninth bit, so the index
        // stays within the 512 contexts. For example, 300 followed by a 1 gives 601, whose low
        // byte 89 plus 256 is 345.
        prev = prev < 256 ? (prev << 1 | (uint32_t)bit) : (((prev << 1) | (uint32_t)bit) & 0xFF) | 256;
    };
    uint64_t v = oob ? 0 : (uint64_t)(value < 0 ? -value : value);
    // The out-of-band value is coded as minus zero, a combination no ordinary number produces.
    put(oob || value < 0 ? 1 : 0);
    struct Range {
        int prefix;
        int prefixBits;
        int bits;
        uint64_t offset;
    };
    // Each range has a prefix, the prefix's length, the number of value bits and the first
    // magnitude covered. For -5 the sign is 1, the prefix 10, and 5 - 4 = 1 in four bits is 0001.
    const Range ranges[] = {{0, 1, 2, 0}, {2, 2, 4, 4}, {6, 3, 6, 20}, {14, 4, 8, 84}, {30, 5, 12, 340}, {31, 5, 32, 4436}};
    for (const Range& r : ranges) {
        // The last range takes every remaining magnitude, so the search always ends in a match.
        uint64_t top = r.bits == 32 ? UINT64_MAX : r.offset + ((uint64_t)1 << r.bits) - 1;
        if (v > top)
            continue;
        for (int b = r.prefixBits - 1; b >= 0; --b)
            put((r.prefix >> b) & 1);
        for (int b = r.bits - 1; b >= 0; --b)
            put((int)(((v - r.offset) >> b) & 1));
        return;
    }
}

TEST(Jbig2MQTest, IntegersRoundTripOverEveryRange)
{
    // Most of these values stand on either side of a range limit, such as 19 and 20 or 4435 and
    // 4436.
    const int64_t values[] = {0, 3, 4, -5, 19, 20, 83, 84, 339, 340, 4435, 4436, -4436, 100000, 2147483647, -2147483647};
    MQEncoder enc;
    std::vector<uint8_t> contexts(512, 0);
    for (int64_t v : values)
        EncodeInteger(&enc, &contexts, v, false);
    EncodeInteger(&enc, &contexts, 0, true);
    // This is the largest magnitude 32 value bits can carry, 4294971731. It does not fit a 32-bit
    // integer, so the decoder must report an error instead of wrapping.
    EncodeInteger(&enc, &contexts, 0xFFFFFFFFll + 4436, false);
    MQFixture f(enc.Finish());
    f.mq.InitDecoder();
    // All the integers share one context array and one coded run, so they must be decoded in the
    // order they were encoded.
    CIntArray& ctx = f.mq.IntegerContexts(CArithmeticDecoder::IADH);
    for (int64_t v : values) {
        CDecodedValue d = f.mq.DecodeInteger(ctx);
        EXPECT_EQ(d.valid, 1) << v;
        EXPECT_EQ(d.value, v);
    }
    CDecodedValue oob = f.mq.DecodeInteger(ctx);
    // Out-of-band is an ordinary result, told by valid being 0, and leaves the error state clear.
    EXPECT_EQ(oob.valid, 0);
    EXPECT_EQ(f.mq.GetError(), 0);
    f.mq.DecodeInteger(ctx);
    EXPECT_EQ(f.mq.GetError(), kErrRegion);
}

TEST(Jbig2MQTest, SymbolIdsOfThreeBits)
{
    MQEncoder enc;
    std::vector<uint8_t> contexts(16, 0);
    for (uint32_t id = 0; id < 8; ++id) {
        uint32_t prev = 1;
        for (int b = 2; b >= 0; --b) {
            int bit = (id >> b) & 1;
            enc.Encode(bit, &contexts[prev]);
            // The leading 1 keeps prefixes of different lengths apart. ID 5, binary 101, uses
            // contexts 1, 3 and 6.
            prev = prev << 1 | (uint32_t)bit;
        }
    }
    MQFixture f(enc.Finish());
    // The ID contexts are sized from the code length, so this has to come before the first
    // DecodeIAID.
    f.mq.ResetIntegerContexts(3);
    EXPECT_EQ(f.mq.IAIDContexts().Size(), 16u);
    f.mq.InitDecoder();
    for (uint32_t id = 0; id < 8; ++id)
        EXPECT_EQ(f.mq.DecodeIAID(3, f.mq.IAIDContexts()), id);
}

TEST(Jbig2MQTest, GenericContextsAreResetOrTakenOver)
{
    MQFixture f(kCoded);
    f.mq.SetGenericContexts(0, CIntArrayRef());
    // Template 0 forms its context from 16 pixels, hence 2^16 entries; template 1 uses 13 pixels
    // and refinement template 1 uses 10, hence 8192 and 1024 below.
    EXPECT_EQ(f.mq.GenericContexts().Size(), 65536u);
    f.mq.GenericContexts()[5] = 9;
    f.mq.SetGenericContexts(0, CIntArrayRef());
    // An empty reference means a fresh start: the 9 stored above must be gone.
    EXPECT_EQ(f.mq.GenericContexts()[5], 0);
    CIntArrayRef retained = CIntArrayRef::Make(8192, CBudgetRef());
    (*retained)[100] = 17;
    f.mq.SetGenericContexts(1, retained);
    EXPECT_EQ(f.mq.GenericContexts().Size(), 8192u);
    EXPECT_EQ(f.mq.GenericContexts()[100], 17);
    f.mq.SetRefinementContexts(1, CIntArrayRef());
    EXPECT_EQ(f.mq.RefinementContexts().Size(), 1024u);
}

// An MMR bitmap decoded from the test encoder's data (byte length or EOFB).
struct MMRResult {
    int state;
    Picture picture;
    size_t position;
};

// A byteLength of -1 means the length is unknown and the data must close with an EOFB. Pixels are
// copied out whatever the state is, so a caller can check the state and the picture separately.
MMRResult DecodeMMR(const Bytes& data, uint32_t w, uint32_t h, int64_t byteLength)
{
    CSharedRef<CStreamReader> reader = CSharedRef<CStreamReader>::Make(data.data(), data.size());
    CMMRRef mmr = CMMRRef::Make(reader);
    CBitmap b(w, h, CArithmeticRef(), CHuffmanRef(), mmr);
    b.DecodeGenericRegion(1, 0, CIntArray(4, CBudgetRef()), CIntArray(4, CBudgetRef()), byteLength);
    MMRResult r{b.CheckError(), Picture(w, h), reader->GetPosition()};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            r.picture.Set(x, y, b.GetPixel(x, y));
    return r;
}

TEST(Jbig2MMRTest, PicturesRoundTrip)
{
    const Picture pictures[] = {
        Picture(17, 3),
        jbig2test::RandomPicture(37, 40, 500, 3),
        jbig2test::RandomPicture(203, 30, 50, 4),
        jbig2test::RandomPicture(64, 64, 950, 5),
        jbig2test::TextLikePicture(300, 120, 6),
        jbig2test::TextLikePicture(3001, 20, 7),
    };
    for (const Picture& p : pictures) {
        Bytes eofb = jbig2test::EncodeMMR(p, true);
        MMRResult r = DecodeMMR(eofb, p.width, p.height, -1);
        EXPECT_EQ(r.state, 0) << p.width << "x" << p.height;
        EXPECT_EQ(r.picture, p) << p.width << "x" << p.height;
        // A known byte length with padding after the rows: the reader ends at that length.
        Bytes plain = jbig2test::EncodeMMR(p, false);
        // The length is fixed before ten padding bytes are added, so two bytes lie beyond it. The
        // reader must stop at the length, neither at the last code nor at the end of the data.
        const size_t length = plain.size() + 8;
        plain.insert(plain.end(), 10, 0x55);
        r = DecodeMMR(plain, p.width, p.height, (int64_t)length);
        EXPECT_EQ(r.state, 0);
        EXPECT_EQ(r.picture, p);
        EXPECT_EQ(r.position, length);
    }
}

TEST(Jbig2MMRTest, LongRunsUseExtendedMakeUpCodes)
{
    Picture p(2600, 2);
    // The white run before these pixels is 2570, which is 2560 + 10, and the black run in row 1 is
    // 2585, or 2560 + 25. 2560 is the longest make-up code in T.6.
    p.Set(2570, 0, 1);
    p.Set(2571, 0, 1);
    for (uint32_t x = 5; x < 2590; ++x)
        p.Set(x, 1, 1);
    MMRResult r = DecodeMMR(jbig2test::EncodeMMR(p, true), p.width, p.height, -1);
    EXPECT_EQ(r.state, 0);
    EXPECT_EQ(r.picture, p);
}

TEST(Jbig2MMRTest, BrokenDataEndsWithAState)
{
    Picture p = jbig2test::RandomPicture(50, 20, 400, 9);
    Bytes data = jbig2test::EncodeMMR(p, false);
    // Missing EOFB where one is required.
    EXPECT_EQ(DecodeMMR(data, 50, 20, -1).state, kErrMMREndOfBlock);
    // Data that stops in the middle: zeros are no mode code.
    Bytes cut(data.begin(), data.begin() + (long)data.size() / 2);
    EXPECT_EQ(DecodeMMR(cut, 50, 20, (int64_t)cut.size()).state, kErrMMRCode);
    // Horizontal mode whose white run is an EOL.
    Bytes eol = {0x20, 0x00, 0x10, 0x00};  // 001, 000000000001
    EXPECT_EQ(DecodeMMR(eol, 50, 1, 4).state, kErrMMRCode);
    // Make-up codes summing far past the width saturate instead of overflowing.
    jbig2test::Bytes many;
    Picture wide(100, 1);
    EXPECT_EQ(DecodeMMR(jbig2test::EncodeMMR(Picture(5000, 1), false), 100, 1, 100).picture, wide);
}

}  // namespace

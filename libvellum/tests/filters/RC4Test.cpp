/*
 * Checks the RC4 functions against published keystream excerpts, by a round trip and at the limits
 * of the key length. The cipher state moves on with each byte, so a stream may be cut into any
 * pieces but must be processed in order, and decrypting needs a state set up anew from the same
 * key.
 */
#include "filters/PdfRC4.h"
#include "filters/PdfWipe.h"

#include "core/PdfErrors.h"

#include "CipherTestSupport.h"

#include <gtest/gtest.h>

namespace {

Bytes Keystream(const Bytes& key, size_t length, const std::vector<size_t>& pieces)
{
    PdfRC4State state;
    EXPECT_EQ(PdfRC4Init(&state, key.data(), key.size()), PDF_OK);
    Bytes stream(length);  // zeros encrypt to the keystream itself, in place
    size_t done = 0;
    for (size_t n = 0; done < length; ++n) {
        // As the last entry of pieces repeats, {13, 3, 250} means 13, 3 and then 250 at a time.
        // The list must not be empty, and its last entry must not be 0.
        size_t piece = std::min(pieces[std::min(n, pieces.size() - 1)], length - done);
        // Source and destination are the same buffer, so this also checks that working in place is
        // possible.
        PdfRC4Crypt(&state, stream.data() + done, stream.data() + done, piece);
        done += piece;
    }
    PdfWipe(&state, sizeof state);
    return stream;
}

// Keystream excerpts from RFC 6229, section 2: key, offset, 16 bytes.
const struct {
    const char* key;
    size_t offset;
    const char* bytes;
} kRfc6229[] = {
    {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
    {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
    {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
    {"0102030405", 256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
    {"0102030405", 1520, "3294f744d8f9790507e70f62e5bbceea"},
    {"0102030405", 1536, "d8729db41882259bee4f825325f5a130"},
    {"0102030405", 4080, "068326a2118416d21f9d04b2cd1ca050"},
    {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
    {"0102030405060708", 0, "97ab8a1bf0afb96132f2f67258da15a8"},
    {"0102030405060708", 16, "8263efdb45c4a18684ef87e6b19e5b09"},
    {"0102030405060708", 1520, "1fe8986713f07c3d9ae1c163ff8cf9d3"},
    {"0102030405060708", 4096, "3fb46e2c8f0f068edce8cdcd7dfc5862"},
    {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
    {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
    {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
    {"0102030405060708090a0b0c0d0e0f10", 256, "d39d566bc6bce3010768151549f3873f"},
    {"0102030405060708090a0b0c0d0e0f10", 1520, "b40110c4190b5622a96116b0017ed297"},
    {"0102030405060708090a0b0c0d0e0f10", 1536, "ffa0b514647ec04f6306b892ae661181"},
    {"0102030405060708090a0b0c0d0e0f10", 4080, "ff38265c1642c1abe8d3c2fe5e572bf8"},
    {"0102030405060708090a0b0c0d0e0f10", 4096, "a36a4c301ae8ac13610ccbc12256cacc"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 0, "eaa6bd25880bf93d3f5d1e4ca2611d91"},
    {"0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20", 4096, "f3e4c0a2e02d1d01f7f0a74618af2b48"},
    {"833222772a", 0, "80ad97bdc973df8a2e879e92a497efda"},
    {"833222772a", 16, "20f060c2f2e5126501d3d4fea10d5fc0"},
    {"833222772a", 1536, "6251d87fd4aaae9a7e4ad5c217d3f300"},
    {"833222772a", 4096, "bf42c3018c2f7c66bfde524975768115"},
};

TEST(RC4Test, Rfc6229KeystreamInOneCallAndInPieces)
{
    // Pieces that cross the eight-byte steps at every phase.
    const std::vector<std::vector<size_t>> splits = {{5000}, {1}, {7, 9}, {8}, {13, 3, 250}};
    for (const auto& v : kRfc6229) {
        SCOPED_TRACE(std::string(v.key) + " at " + std::to_string(v.offset));
        for (const auto& pieces : splits) {
            // RC4 cannot jump ahead, so everything before the offset is generated as well: 4096 +
            // 16 = 4112 bytes for the furthest excerpts. That is still below 5000, which makes the
            // first split a single call.
            const Bytes stream = Keystream(Hex(v.key), v.offset + 16, pieces);
            EXPECT_EQ(ToHex(Bytes(stream.begin() + v.offset, stream.end())), v.bytes);
        }
    }
}

// Encrypts from one buffer to another in two calls and decrypts in place in one, so both ways of
// calling must yield the same keystream.
TEST(RC4Test, DecryptingTheCiphertextGivesThePlaintextBack)
{
    std::mt19937 rng(5);
    const Bytes key = RandomBytes(rng, 16);
    const Bytes plain = RandomBytes(rng, 1001);
    PdfRC4State state;
    ASSERT_EQ(PdfRC4Init(&state, key.data(), key.size()), PDF_OK);
    Bytes cipher(plain.size());
    PdfRC4Crypt(&state, plain.data(), cipher.data(), 500);
    // The cut at 500 is no multiple of eight (62 * 8 = 496), so the second call starts in the
    // middle of an eight-byte step.
    PdfRC4Crypt(&state, plain.data() + 500, cipher.data() + 500, 501);
    EXPECT_NE(cipher, plain);
    // The state has moved on by 1001 bytes. Without starting again from the key, the next call
    // would use later keystream and not undo the first.
    ASSERT_EQ(PdfRC4Init(&state, key.data(), key.size()), PDF_OK);
    PdfRC4Crypt(&state, cipher.data(), cipher.data(), cipher.size());
    EXPECT_EQ(cipher, plain);
}

// The key setup mixes key bytes into a table of 256 entries, repeating a short key. No bytes would
// leave nothing to repeat, and bytes past 256 would have no effect. The accepted ends of the
// range, 1 and 256, are checked along with the refusals.
TEST(RC4Test, KeysOfNoBytesOrMoreThan256AreRefused)
{
    const Bytes key(257, 0x11);
    PdfRC4State state;
    EXPECT_EQ(PdfRC4Init(&state, key.data(), 0), PDF_ERR_INVALID);
    EXPECT_EQ(PdfRC4Init(&state, key.data(), 257), PDF_ERR_INVALID);
    // The length is valid here, so it is the null pointer that must be noticed.
    EXPECT_EQ(PdfRC4Init(&state, nullptr, 5), PDF_ERR_INVALID);
    EXPECT_EQ(PdfRC4Init(&state, key.data(), 256), PDF_OK);
    EXPECT_EQ(PdfRC4Init(&state, key.data(), 1), PDF_OK);
}

}  // namespace

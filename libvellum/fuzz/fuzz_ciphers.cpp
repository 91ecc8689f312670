// The engine's AES modes, RC4 and MD5 against OpenSSL for random keys, IVs, data and call
// splits. Input: selector, key size, two piece sizes, 32 key bytes, 16 IV bytes, then the data.

#include "filters/PdfMD5.h"
#include "filters/PdfRC4.h"

#include "tests/filters/CipherTestSupport.h"

#include <openssl/provider.h>

#include <stdlib.h>
#include <string.h>

namespace {

// Each algorithm runs through the engine in pieces and through OpenSSL as the reference, and a
// difference aborts. The initialiser runs once, before the inputs, and leaves the RC4 handle here
// for the whole process; it stays null if OpenSSL cannot supply the cipher. The two piece sizes
// are used in turn, so state the engine carries from one call to the next is tested at changing
// offsets.
EVP_CIPHER* g_rc4 = nullptr;

void Check(bool ok)
{
    if (!ok)
        abort();
}

void FuzzAes(AesMode mode, const Bytes& key, const Bytes& iv, Bytes data, std::vector<size_t> pieces)
{
    if (IsBlockMode(mode)) {
        // Block modes take whole blocks only: 37 bytes of data are cut to 32, and a piece size of
        // 7 becomes 4 blocks, 64 bytes.
        data.resize(data.size() - data.size() % kAesBlockSize);
        for (size_t& piece : pieces)
            piece = kAesBlockSize * (1 + piece % 4);
    }
    // ECB has no IV, so OpenSSL gets none, while the engine is still handed one and must not let
    // it change the result.
    const Bytes expected = EvpCrypt(EvpAesCipher(mode, key.size()), key, mode == kEcb ? Bytes() : iv, data, true);
    AesModeStream encrypt(mode, key, true, iv);
    Check(encrypt.RunInPieces(data, pieces) == expected && !encrypt.Failed());
    // Decryption cuts the data at other places than encryption did, unless both sizes are equal.
    std::reverse(pieces.begin(), pieces.end());
    AesModeStream decrypt(mode, key, false, iv);
    Check(decrypt.RunInPieces(expected, pieces) == data && !decrypt.Failed());
}

void FuzzRC4(const Bytes& key, const Bytes& data, const std::vector<size_t>& pieces)
{
    PdfRC4State state;
    Check(PdfRC4Init(&state, key.data(), key.size()) == 0);
    Bytes out = data;
    size_t done = 0;
    for (size_t n = 0; done < out.size(); ++n) {
        // Sizes 5 and 3 split 10 bytes into 5, 3 and 2. A size of 0 would never end the loop; the
        // caller makes each at least 1.
        size_t piece = std::min(pieces[n % pieces.size()], out.size() - done);
        // Source and destination are the same buffer, so in-place use is tested too.
        PdfRC4Crypt(&state, out.data() + done, out.data() + done, piece);
        done += piece;
    }
    if (g_rc4) {
        // EVP's RC4 takes its key length from the context.
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        Bytes expected(data.size());
        int produced = 0;
        // The cipher, the key length and the key go in by separate calls in this order; a key
        // given before its length would be read at the default length.
        Check(ctx && EVP_EncryptInit_ex(ctx, g_rc4, nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_set_key_length(ctx, (int)key.size()) == 1 &&
              EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), nullptr) == 1 &&
              EVP_EncryptUpdate(ctx, expected.data(), &produced, data.data(), (int)data.size()) == 1);
        EVP_CIPHER_CTX_free(ctx);
        Check(out == expected);
    }
}

void FuzzMD5(const Bytes& data, const std::vector<size_t>& pieces)
{
    PdfMD5Context ctx;
    PdfMD5Init(&ctx);
    size_t done = 0;
    // With no data the loop does not run, and the digest of an empty message is compared.
    for (size_t n = 0; done < data.size(); ++n) {
        size_t piece = std::min(pieces[n % pieces.size()], data.size() - done);
        PdfMD5Update(&ctx, data.data() + done, piece);
        done += piece;
    }
    unsigned char digest[16];
    PdfMD5Final(digest, &ctx);
    unsigned char expected[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    Check(EVP_Digest(data.data(), data.size(), expected, &length, EVP_md5(), nullptr) == 1);
    Check(length == 16 && memcmp(digest, expected, 16) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Once a provider is loaded by hand, OpenSSL no longer brings in the default one by itself,
    // and AES and MD5 need it.
    if (OSSL_PROVIDER_load(nullptr, "legacy") && OSSL_PROVIDER_load(nullptr, "default"))
        g_rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    const size_t header = 4 + 32 + kAesBlockSize;
    if (size < header)
        return 0;
    const unsigned selector = input[0] % 7;
    const std::vector<size_t> pieces = {1 + size_t(input[2] % 64), 1 + size_t(input[3] % 64)};
    const Bytes iv(input + 36, input + header);
    const Bytes data(input + header, input + size);
    if (selector < 5) {
        // Key lengths of 16, 24 or 32 bytes: input[1] = 5 gives 5 % 3 = 2 and so 32.
        const Bytes key(input + 4, input + 4 + 16 + 8 * (input[1] % 3));
        FuzzAes(AesMode(selector), key, iv, data, pieces);
    } else if (selector == 5) {
        // RC4 keys run from 1 to 32 bytes.
        FuzzRC4(Bytes(input + 4, input + 4 + 1 + input[1] % 32), data, pieces);
    } else {
        FuzzMD5(data, pieces);
    }
    return 0;
}

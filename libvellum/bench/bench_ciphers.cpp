// Decryption throughput of the engine's own ciphers next to OpenSSL's EVP in the same run.
// OpenSSL uses the CPU's AES instructions where it has them, which table-driven code cannot
// match; to compare against its own code without them, run with
//   OPENSSL_ia32cap="~0x200000200000000" bench_ciphers
// RC4 comes from OpenSSL's legacy provider.

#include "filters/Aes.h"
#include "filters/PdfRC4.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <vector>

namespace {

const size_t kChunk = 64 * 1024;  // a typical stream read

std::vector<unsigned char> Pattern(size_t length)
{
    std::vector<unsigned char> data(length);
    for (size_t n = 0; n < length; ++n)
        data[n] = (unsigned char)(n * 131 + 7);
    return data;
}

void OwnAesCbcDecrypt(benchmark::State& state)
{
    const int keyLength = (int)state.range(0);
    const std::vector<unsigned char> key = Pattern(32);
    std::vector<unsigned char> data = Pattern(kChunk);
    unsigned char iv[kAesBlockSize] = {};
    AesContext ctx;
    if (AesSetDecryptKey(key.data(), keyLength, &ctx) != 0) {
        state.SkipWithError("key refused");
        return;
    }
    for (auto _ : state) {
        AesCbcDecrypt(data.data(), data.data(), data.size(), iv, &ctx);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kChunk));
}

// One EVP context reused across chunks, as a stream decryptor would.
void RunEvp(benchmark::State& state, const EVP_CIPHER* cipher, int keyLength)
{
    if (!cipher) {
        state.SkipWithError("cipher not available");
        return;
    }
    const std::vector<unsigned char> key = Pattern(32);
    std::vector<unsigned char> in = Pattern(kChunk);
    std::vector<unsigned char> out(kChunk + kAesBlockSize);
    unsigned char iv[kAesBlockSize] = {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (!ctx || EVP_DecryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(ctx, keyLength) != 1 ||
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, key.data(), iv) != 1) {
        EVP_CIPHER_CTX_free(ctx);
        state.SkipWithError("EVP setup failed");
        return;
    }
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (auto _ : state) {
        int produced = 0;
        EVP_DecryptUpdate(ctx, out.data(), &produced, in.data(), (int)in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kChunk));
    EVP_CIPHER_CTX_free(ctx);
}

void OpenSslAesCbcDecrypt(benchmark::State& state)
{
    RunEvp(state, state.range(0) == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(), (int)state.range(0));
}

void OwnRC4(benchmark::State& state)
{
    const std::vector<unsigned char> key = Pattern(16);
    std::vector<unsigned char> data = Pattern(kChunk);
    PdfRC4State rc4;
    PdfRC4Init(&rc4, key.data(), key.size());
    for (auto _ : state) {
        PdfRC4Crypt(&rc4, data.data(), data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kChunk));
}

void OpenSslRC4(benchmark::State& state)
{
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
    EVP_CIPHER* rc4 = legacy ? EVP_CIPHER_fetch(nullptr, "RC4", nullptr) : nullptr;
    RunEvp(state, rc4, 16);
    EVP_CIPHER_free(rc4);
    if (standard)
        OSSL_PROVIDER_unload(standard);
    if (legacy)
        OSSL_PROVIDER_unload(legacy);
}

}  // namespace

BENCHMARK(OwnAesCbcDecrypt)->Arg(16)->Arg(32);
BENCHMARK(OpenSslAesCbcDecrypt)->Arg(16)->Arg(32);
BENCHMARK(OwnRC4);
BENCHMARK(OpenSslRC4);

// Decryption throughput of the engine's own ciphers next to OpenSSL's EVP in the same run.
// AES-CBC decrypts 64 MiB in stream-sized chunks, the engine's path (the CPU's AES
// instructions where it has them, or the portable rounds when forced) and EVP in turn in each
// iteration; "ratio" is the engine's time over OpenSSL's. OpenSSL uses the CPU's AES
// instructions too; to compare the portable rounds with OpenSSL's own code without them, run
//   OPENSSL_ia32cap="~0x200000200000000" bench_ciphers
// RC4 comes from OpenSSL's legacy provider.

#include "filters/Aes.h"
#include "filters/PdfRC4.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <chrono>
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

const size_t kLongRun = 64u << 20;  // an encrypted document's worth of stream data

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Args: key length in bytes, 1 for the portable rounds forced.
void AesCbcDecrypt64MiBVsOpenSsl(benchmark::State& state)
{
    const int keyLength = (int)state.range(0);
    AesForcePortable(state.range(1) != 0);
    if (state.range(1) == 0 && !AesUsesHardware()) {
        AesForcePortable(false);
        state.SkipWithError("this CPU has no AES instructions");
        return;
    }
    const std::vector<unsigned char> key = Pattern(32);
    const std::vector<unsigned char> in = Pattern(kLongRun);
    std::vector<unsigned char> out(kLongRun + kAesBlockSize);
    AesContext ctx;
    EVP_CIPHER_CTX* evp = EVP_CIPHER_CTX_new();
    const EVP_CIPHER* cipher = keyLength == 16 ? EVP_aes_128_cbc() : EVP_aes_256_cbc();
    if (AesSetDecryptKey(key.data(), keyLength, &ctx) != 0 || !evp ||
        EVP_DecryptInit_ex(evp, cipher, nullptr, key.data(), key.data()) != 1) {
        EVP_CIPHER_CTX_free(evp);
        AesForcePortable(false);
        state.SkipWithError("key setup failed");
        return;
    }
    EVP_CIPHER_CTX_set_padding(evp, 0);
    double own = 0, peer = 0;
    for (auto _ : state) {
        unsigned char iv[kAesBlockSize] = {};
        auto start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < kLongRun; at += kChunk)
            AesCbcDecrypt(in.data() + at, out.data() + at, kChunk, iv, &ctx);
        benchmark::DoNotOptimize(out.data());
        double t = Seconds(start);
        start = std::chrono::steady_clock::now();
        for (size_t at = 0; at < kLongRun; at += kChunk) {
            int produced = 0;
            EVP_DecryptUpdate(evp, out.data() + at, &produced, in.data() + at, (int)kChunk);
        }
        benchmark::DoNotOptimize(out.data());
        double p = Seconds(start);
        state.SetIterationTime(t);
        own += t;
        peer += p;
    }
    EVP_CIPHER_CTX_free(evp);
    AesForcePortable(false);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLongRun));
    state.counters["openssl_MBps"] = peer > 0 ? state.iterations() * (kLongRun / 1048576.0) / peer : 0;
    state.counters["ratio"] = peer > 0 ? own / peer : 0;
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

BENCHMARK(AesCbcDecrypt64MiBVsOpenSsl)
    ->Args({16, 0})
    ->Args({32, 0})
    ->Args({16, 1})
    ->Args({32, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(OwnRC4);
BENCHMARK(OpenSslRC4);

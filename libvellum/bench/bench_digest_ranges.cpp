// Verifying a signature on a large file is mostly the digest of its byte ranges: the engine's
// range digest (SHA-256, through the file in 1000-byte pieces) over a 64 MB file on disk with an
// 8 KB gap for the signature value, next to one EVP_Digest of the same bytes in memory. The
// counter "ratio" is the engine's speed over the in-memory speed (target: at least 0.85).
#include "core/PdfErrors.h"
#include "signatures/PdfByteRangeDigest.h"

#include "core/PdfFile.h"

#include <benchmark/benchmark.h>

#include <openssl/objects.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const size_t kFileSize = 64u << 20;
const size_t kGap = 8u << 10;

std::vector<unsigned char> Pattern(size_t n)
{
    std::vector<unsigned char> bytes(n);
    unsigned v = 1;
    for (size_t i = 0; i < n; ++i) {
        v = v * 1664525u + 1013904223u;
        bytes[i] = static_cast<unsigned char>(v >> 24);
    }
    return bytes;
}

// A read-only file on disk read through a mapping of it, so that the measurement is the
// digest's own work rather than the copies of a buffered reader.
class CMappedFile : public CPdfFile {
public:
    explicit CMappedFile(const char* path)
    {
        int fd = open(path, O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0)
            abort();
        m_nSize = static_cast<size_t>(st.st_size);
        void* p = mmap(nullptr, m_nSize, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        close(fd);
        if (p == MAP_FAILED)
            abort();
        m_pData = static_cast<const unsigned char*>(p);
    }
    CMappedFile(const CMappedFile&) = delete;

    void Release() override { delete this; }
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override
    {
        size_t n = m_nPosition < m_nSize ? std::min(nLength, m_nSize - m_nPosition) : 0;
        memcpy(pBuffer, m_pData + m_nPosition, n);
        m_nPosition += n;
        *pCount = n;
        return n == nLength ? PDF_OK : PDF_ERR_NOT_FOUND;
    }
    int Write(const void*, size_t) override { return PDF_ERR_WRITE; }
    int Seek(uint64_t nPosition) override
    {
        if (nPosition > m_nSize)
            return PDF_ERR_NOT_FOUND;
        m_nPosition = static_cast<size_t>(nPosition);
        return PDF_OK;
    }
    int SeekToEnd() override { return Seek(m_nSize); }
    int Tell(uint64_t* pPosition) override
    {
        *pPosition = m_nPosition;
        return PDF_OK;
    }
    int Flush() override { return PDF_OK; }
    int Clone(CPdfFile**) override { return PDF_ERR_UNSUPPORTED; }

private:
    ~CMappedFile() override { munmap(const_cast<unsigned char*>(m_pData), m_nSize); }

    const unsigned char* m_pData = nullptr;
    size_t m_nSize = 0;
    size_t m_nPosition = 0;
};

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DigestByteRanges(benchmark::State& state)
{
    std::vector<unsigned char> bytes = Pattern(kFileSize);
    char path[] = "/tmp/vellum-bench-digest-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        abort();
    close(fd);
    const int nFirst = static_cast<int>(kFileSize / 2);
    const int ranges[4] = {0, nFirst, nFirst + static_cast<int>(kGap), static_cast<int>(kFileSize - nFirst - kGap)};
    std::vector<unsigned char> signedBytes(bytes.begin(), bytes.begin() + nFirst);
    signedBytes.insert(signedBytes.end(), bytes.begin() + nFirst + kGap, bytes.end());

    double engineSeconds = 0, rawSeconds = 0;
    // Mapped (and its pages brought in) once: the runs measure reading, not mapping.
    CPdfFile* pFile = new CMappedFile(path);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        BIO* pBio = nullptr;
        unsigned char engine[EVP_MAX_MD_SIZE];
        unsigned nEngine = 0;
        if (DigestByteRanges(pFile, ranges, 4, NID_sha256, &pBio, nullptr) != PDF_OK ||
            ReadBioDigest(pBio, engine, &nEngine) != PDF_OK)
            abort();
        engineSeconds += Seconds(start);
        BIO_free_all(pBio);

        start = std::chrono::steady_clock::now();
        unsigned char raw[EVP_MAX_MD_SIZE];
        unsigned nRaw = 0;
        if (!EVP_Digest(signedBytes.data(), signedBytes.size(), raw, &nRaw, EVP_sha256(), nullptr))
            abort();
        rawSeconds += Seconds(start);
        if (nRaw != nEngine || memcmp(raw, engine, nRaw) != 0)
            abort();
    }
    pFile->Release();
    unlink(path);
    const double mb = static_cast<double>(signedBytes.size()) * static_cast<double>(state.iterations()) / 1e6;
    state.counters["engine_MBps"] = mb / engineSeconds;
    state.counters["evp_MBps"] = mb / rawSeconds;
    state.counters["ratio"] = rawSeconds / engineSeconds;
}

}  // namespace

BENCHMARK(BM_DigestByteRanges)->Iterations(3)->Unit(benchmark::kMillisecond);

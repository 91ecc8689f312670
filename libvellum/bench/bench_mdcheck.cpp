// Checking a signature's revision on a large document: a 500-page file (a 50 KB content stream
// per page, fonts shared by every page, five annotations per page) whose later section changes
// one page, compared under DocMDP P 2: opening both revisions and running the detector, next to
// EVP SHA-256 over the file's bytes twice in memory (what digesting both revisions costs at
// least). The counter "ratio" is the detector's time over the digests' (target: at most 3).
// "peak_mb_small" and "peak_mb_large" are the peak memory of one check with 50 KB and with 500 KB
// content streams, read with pread (a mapped file would count its pages): stream data is never
// held, so they stay alike.
#include "TestBenchFiles.h"
#include "TestPdfBuilder.h"
#include "TestRevisions.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfUpdate.h"
#include "signatures/PdfModificationDetector.h"
#include "signatures/PdfRevision.h"
#include "signatures/PdfSignatureReference.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

namespace {

const int kPages = 500;
const int kAnnotationsPerPage = 5;

// Objects: 1 catalog, 2 pages, 3 and 4 fonts, then per page its dictionary, its content and its
// annotations.
std::string BuildDocument(size_t nContentBytes)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"};
    std::string kids;
    std::string line = "BT /F1 10 Tf 10 10 Td (A line of text on the page) Tj ET\n";
    std::string content;
    while (content.size() + line.size() <= nContentBytes)
        content += line;
    for (int p = 0; p < kPages; ++p) {
        int nPage = static_cast<int>(objects.size()) + 1;
        kids += std::to_string(nPage) + " 0 R ";
        std::string annots;
        for (int a = 0; a < kAnnotationsPerPage; ++a)
            annots += std::to_string(nPage + 2 + a) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                          std::to_string(nPage + 1) + " 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Annots [" +
                          annots + "] >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        for (int a = 0; a < kAnnotationsPerPage; ++a)
            objects.push_back("<< /Type /Annot /Subtype /Square /Rect [" + std::to_string(10 + a * 20) +
                              " 10 30 30] /C [1 0 0] /Contents (note " + std::to_string(a) + ") >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>";
    return BuildPdf(objects);
}

// The document with page 250's content stream rewritten in a later section.
SRevisionFile ChangedFile(size_t nContentBytes, const std::string& name)
{
    const uint32_t nContent = 4 + 250 * (2 + kAnnotationsPerPage) + 2;
    return AppendRevision(BuildDocument(nContentBytes), name, [nContent](CPdfDocument*, CPdfUpdate* pUpdate) {
        return WriteStreamText(pUpdate, nContent, "<< >>", "BT /F1 10 Tf 10 10 Td (Changed) Tj ET");
    });
}

// A file read with pread at positions of its own; clones share the descriptor.
class CPreadFile : public CPdfFile {
public:
    explicit CPreadFile(int fd) : m_fd(fd), m_bOwner(true) {}
    CPreadFile(const CPreadFile& other) : CPdfFile(other), m_fd(other.m_fd), m_bOwner(false) {}

    void Release() override { delete this; }
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override
    {
        ssize_t n = pread(m_fd, pBuffer, nLength, static_cast<off_t>(m_nPosition));
        *pCount = n > 0 ? static_cast<size_t>(n) : 0;
        m_nPosition += *pCount;
        return n < 0 ? PDF_ERR_INVALID : *pCount == nLength ? PDF_OK : PDF_ERR_NOT_FOUND;
    }
    int Write(const void*, size_t) override { return PDF_ERR_WRITE; }
    int Seek(uint64_t nPosition) override
    {
        m_nPosition = nPosition;
        return PDF_OK;
    }
    int SeekToEnd() override
    {
        off_t n = lseek(m_fd, 0, SEEK_END);
        m_nPosition = n > 0 ? static_cast<uint64_t>(n) : 0;
        return PDF_OK;
    }
    int Tell(uint64_t* pPosition) override
    {
        *pPosition = m_nPosition;
        return PDF_OK;
    }
    int Flush() override { return PDF_OK; }
    int Clone(CPdfFile** ppFile) override
    {
        *ppFile = new CPreadFile(*this);
        return PDF_OK;
    }

private:
    ~CPreadFile() override
    {
        if (m_bOwner)
            close(m_fd);
    }

    int m_fd;
    bool m_bOwner;
    uint64_t m_nPosition = 0;
};

// The check's result must be the one change of page 250.
int Detect(CPdfDocument* pSigned, CPdfDocument* pCurrent)
{
    CPdfSignatureReference* pReference = nullptr;
    if (CPdfSignatureReference::CreateByType(pCurrent, 1, &pReference) != PDF_OK)
        return 1;
    int status = pReference->DetectModifications(pSigned, pCurrent, nullptr);
    const CPdfModificationDetector& detector = pReference->GetDetector();
    bool bExpected = status == PDF_OK && detector.GetResultCount() == 1 && detector.GetResult(0)->GetCode() == 12 &&
                     detector.GetResult(0)->GetNewPage() == 250;
    pReference->Release();
    return bExpected ? 0 : 1;
}

// One whole check over the test disk file, as the tool runs it.
int Check(const SRevisionFile* pFile)
{
    CTestRevisionPair pair(pFile->path, pFile->nSignedEnd);
    return pair.Status() == PDF_OK ? Detect(pair.Signed(), pair.Current()) : 1;
}

// The same over pread, for its memory.
int CheckUnmapped(void* pContext)
{
    const SRevisionFile& file = *static_cast<const SRevisionFile*>(pContext);
    int fd = open(file.path.c_str(), O_RDONLY);
    if (fd < 0)
        return 1;
    CPdfFile* pFile = new CPreadFile(fd);
    int status = PDF_ERR_INVALID;
    {
        CTestResourceManager resources;
        CPdfDocument current(&resources, nullptr, 64u << 20);
        CPdfRevision* pRevision = nullptr;
        status = current.Open(pFile, 0);
        if (status == PDF_OK)
            status = current.InitPageCount();
        if (status == PDF_OK)
            status = OpenRevision(&current, file.nSignedEnd, false, &pRevision);
        if (status == PDF_OK)
            status = Detect(pRevision->GetDocument(), &current);
        delete pRevision;
    }
    pFile->Release();
    return status;
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ModificationCheck(benchmark::State& state)
{
    SRevisionFile file = ChangedFile(50 * 1000, "bench-mdcheck");
    SRevisionFile large = ChangedFile(500 * 1000, "bench-mdcheck-large");
    if (file.status != PDF_OK || large.status != PDF_OK)
        abort();
    // Before this process holds the file's bytes: a forked child counts what it inherits.
    state.counters["peak_mb_small"] = ForkPeakMB(CheckUnmapped, &file);
    state.counters["peak_mb_large"] = ForkPeakMB(CheckUnmapped, &large);
    std::string bytes = RunCommand("cat " + ShellQuote(file.path));
    double engineSeconds = 0, digestSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (Check(&file) != 0)
            abort();
        engineSeconds += Seconds(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < 2; ++i) {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned nDigest = 0;
            if (!EVP_Digest(bytes.data(), bytes.size(), digest, &nDigest, EVP_sha256(), nullptr))
                abort();
            benchmark::DoNotOptimize(digest[0]);
        }
        digestSeconds += Seconds(start);
    }
    state.counters["file_MB"] = static_cast<double>(bytes.size()) / 1e6;
    state.counters["ratio"] = engineSeconds / digestSeconds;
    remove(file.path.c_str());
    remove(large.path.c_str());
}

}  // namespace

BENCHMARK(BM_ModificationCheck)->Iterations(3)->Unit(benchmark::kMillisecond);

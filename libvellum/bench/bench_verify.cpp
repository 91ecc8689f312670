// Verifying every signature of a 50 MB signed file: the engine's VerifyAllSignatures (byte
// ranges, PKCS#7 value, certificate chain, modification check) next to pdfsig -nocert on the
// same file in the same run, once for the file as signed and once with one appended revision
// (which opens the signed revision and compares it). The counters "ratio" and
// "ratio_appended" are the engine's time over pdfsig's (target: at most 1).
#include "TestBenchFiles.h"
#include "TestCertificateStore.h"
#include "TestCorpus.h"
#include "TestDiskFile.h"
#include "TestPdfBuilder.h"
#include "TestPki.h"
#include "TestResourceManager.h"
#include "TestSignedRevisions.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureCache.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

namespace {

const size_t kPayload = 50u << 20;

// The signed file, and the same with the text field filled in a later section.
bool BuildFiles(const CTestPki& pki, std::string* pSigned, std::string* pAppended)
{
    CTestSignedFile file;
    // Incompressible-looking data, so that no layer can skip it.
    std::string data(kPayload, '\0');
    uint32_t x = 12345;
    for (char& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    const uint32_t nStream = file.NewNumber();
    file.Revise({{nStream, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"},
                 {CTestSignedFile::kPage, file.PageText(" /Thumb " + std::to_string(nStream) + " 0 R")}});
    if (!file.Sign(CTestSignedFile::SSignature(), [&pki](const std::string& bytes) {
            return pki.SignCms(bytes, "signer-dp", "sha256");
        }))
        return false;
    *pSigned = TempPath("bench-verify.pdf");
    if (!WriteWholeFile(*pSigned, file.Bytes()))
        return false;
    file.Revise({{CTestSignedFile::kTextField, "<< /FT /Tx /Type /Annot /Subtype /Widget /Rect [10 10 110 30] /P 3 0 R "
                                                "/T (Text1) /V (new) /DA (/Helv 10 Tf 0 g) >>"}});
    *pAppended = TempPath("bench-verify-appended.pdf");
    return WriteWholeFile(*pAppended, file.Bytes());
}

// One whole verification as the Java side runs it: open, verify all, close. 0 when every
// signature is valid.
int VerifyFile(const std::string& path)
{
    CTestDiskFile* pFile = nullptr;
    if (CTestDiskFile::Open(path.c_str(), "rb", &pFile) != PDF_OK)
        return 1;
    int status = PDF_ERR_INVALID;
    {
        CTestResourceManager resources;
        CPdfDocument document(&resources, nullptr, 64u << 20);
        status = document.Open(pFile, 0);
        if (status == PDF_OK)
            status = document.VerifyAllSignatures(false, nullptr, nullptr);
        if (status == PDF_OK && document.GetSignaturesStatus() != PDF_SIGSTATUS_VALID)
            status = PDF_ERR_INVALID;
    }
    pFile->Release();
    return status == PDF_OK ? 0 : 1;
}

void BM_VerifyAllSignatures(benchmark::State& state)
{
    const CTestPki* pPki = CTestPki::Get();
    if (!pPki || !MissingTools({"pdfsig"}).empty()) {
        state.SkipWithError("no openssl command or no pdfsig");
        return;
    }
    std::string signedPath, appendedPath;
    if (!BuildFiles(*pPki, &signedPath, &appendedPath))
        abort();
    CTestCertificateStore store;
    store.AddCertificate(pPki->Bytes("root.der"), true);
    store.AddCRL("http://crl.example.org/root.crl", pPki->Bytes("root.crl"));
    CTestCertificateStoreScope scope(&store);
    double engine = 0, engineAppended = 0, peer = 0, peerAppended = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (VerifyFile(signedPath) != 0)
            abort();
        engine += Milliseconds(std::chrono::steady_clock::now() - start);
        start = std::chrono::steady_clock::now();
        if (VerifyFile(appendedPath) != 0)
            abort();
        engineAppended += Milliseconds(std::chrono::steady_clock::now() - start);
        double ms = TimeCommandMs("pdfsig -nocert " + ShellQuote(signedPath));
        double msAppended = TimeCommandMs("pdfsig -nocert " + ShellQuote(appendedPath));
        if (isnan(ms) || isnan(msAppended))
            abort();
        peer += ms;
        peerAppended += msAppended;
    }
    state.counters["ratio"] = engine / peer;
    state.counters["ratio_appended"] = engineAppended / peerAppended;
    state.counters["engine_ms"] = engine / static_cast<double>(state.iterations());
    state.counters["pdfsig_ms"] = peer / static_cast<double>(state.iterations());
    remove(signedPath.c_str());
    remove(appendedPath.c_str());
}

}  // namespace

BENCHMARK(BM_VerifyAllSignatures)->Iterations(3)->Unit(benchmark::kMillisecond);

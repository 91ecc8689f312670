// Signing the empty signature field of a 50 MB document into a new file: the engine's
// CPdfSignatureFormField::Sign (open, save, digest, RSA-2048 PKCS#7) next to pdfsig -sign on
// the same file, with the same key, in the same run. The counter "ratio" is the engine's time
// over pdfsig's (target: at most 1).
#include "TestBenchFiles.h"
#include "TestCertificateStore.h"
#include "TestCorpus.h"
#include "TestDiskFile.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "TestPdfsig.h"
#include "TestPki.h"
#include "TestPrivateKey.h"
#include "TestUtf16.h"

#include "annotations/PdfForm.h"
#include "annotations/PdfSignatureFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfSignatureFlags.h"
#include "signatures/PdfSigningInfo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

namespace {

// 50 * 1,048,576 = 52,428,800 bytes of stream data; the finished file is slightly larger because
// of the objects around it.
const size_t kPayload = 50u << 20;

// One page with an empty signature field and a stream of incompressible-looking data.
std::string UnsignedFile()
{
    std::string data(kPayload, '\0');
    // The fixed seed gives the same bytes on every run, so timings stay comparable. The
    // multiplication wraps modulo 2^32, which is well defined for unsigned arithmetic, and the top
    // byte is taken because the low bits of such a generator repeat after short periods.
    uint32_t x = 12345;
    for (char& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    std::string path = TempPath("bench-sign-in.pdf");
    // Object 4 is both the form field and its widget, so AcroForm and the page's Annots point to
    // it; having no /V, it counts as unsigned. The page's /Thumb entry refers to the payload
    // stream, which keeps it reachable from the catalog.
    std::string pdf = BuildPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] /Thumb 5 0 R >>",
                                "<< /FT /Sig /T (Sig1) /Type /Annot /Subtype /Widget /P 3 0 R /Rect [0 0 0 0] /F 132 >>",
                                "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"});
    // An empty path reports a failed write, which the caller tests before it starts timing.
    return WriteWholeFile(path, pdf) ? path : std::string();
}

// One whole signing as the Java side runs it: open, sign the field into the output, close.
int SignFile(const std::string& in, const std::string& out, CTestPrivateKey* pKey)
{
    remove(out.c_str());
    CTestEditSession session{STestEditFile(in)};
    CPdfDocument* pDocument = session.Document();
    if (session.Status() != PDF_OK || !pDocument)
        return 1;
    pDocument->LoadSignatureState();
    CPdfForm* pForm = pDocument->GetForm();
    CPdfFormField* pField = pForm ? pForm->GetFieldByFullName(Utf16View(u"Sig1")) : nullptr;
    // The type check is what makes the static_cast to CPdfSignatureFormField below valid.
    if (!pField || pField->GetType() != PDF_FIELD_SIGNATURE)
        return 1;
    CPdfSigningInfo settings;
    settings.SetType(PDF_SIGTYPE_APPROVAL);
    settings.SetFilter(PDF_FILTER_PPKLITE);
    settings.SetSubFilter(PDF_SUBFILTER_PKCS7_DETACHED);
    settings.SetDigestAlgorithm(PDF_DIGEST_SHA256);
    CTestDiskFile* pOut = nullptr;
    if (CTestDiskFile::Open(out.c_str(), "w+b", &pOut) != PDF_OK)
        return 1;
    int status = static_cast<CPdfSignatureFormField*>(pField)->Sign(pKey, &settings, pOut, nullptr);
    // Released whether or not Sign succeeded, and before the session, which closes only on return,
    // so the caller's timing includes that closing.
    pOut->Release();
    return status == PDF_OK ? 0 : 1;
}

void BM_SignField(benchmark::State& state)
{
    const CTestPki* pPki = CTestPki::Get();
    if (!pPki || !PdfsigAvailable()) {
        state.SkipWithError("no openssl command, or no pdfsig, certutil or pk12util");
        return;
    }
    std::string nssDir = PdfsigNssDir(*pPki);
    std::string in = UnsignedFile();
    CTestPrivateKey key;
    if (nssDir.empty() || in.empty() || !key.LoadPem(pPki->Path("signer-dp.key"), pPki->Path("signer-dp.pem")))
        abort();
    // The scope keeps a pointer to the store, so the store is declared first and destroyed after
    // it.
    CTestCertificateStore store;
    store.AddCertificate(pPki->Bytes("root.der"), true);
    store.AddCRL("http://crl.example.org/root.crl", pPki->Bytes("root.crl"));
    CTestCertificateStoreScope scope(&store);
    std::string ours = TempPath("bench-sign-ours.pdf"), theirs = TempPath("bench-sign-theirs.pdf");
    double engine = 0, peer = 0;
    for (auto _ : state) {
        // The engine is timed by hand because the library's own time for an iteration also
        // includes the pdfsig run.
        auto start = std::chrono::steady_clock::now();
        if (SignFile(in, ours, &key) != 0)
            abort();
        engine += Milliseconds(std::chrono::steady_clock::now() - start);
        remove(theirs.c_str());
        double ms = TimeCommandMs("pdfsig -nssdir " + ShellQuote(nssDir) + " -nick signer -digest SHA256 -sign Sig1 " +
                                  ShellQuote(in) + " " + ShellQuote(theirs));
        // A NaN marks a command without a usable time; added to the sum, it would turn the ratio
        // into NaN too.
        if (isnan(ms))
            abort();
        peer += ms;
    }
    // Both totals cover the same iterations, so no averaging is needed: 600 ms against 900 ms over
    // three rounds gives about 0.67, with means of 200 and 300.
    state.counters["ratio"] = engine / peer;
    state.counters["engine_ms"] = engine / static_cast<double>(state.iterations());
    state.counters["pdfsig_ms"] = peer / static_cast<double>(state.iterations());
    remove(in.c_str());
    remove(ours.c_str());
    remove(theirs.c_str());
}

}  // namespace

// A fixed count keeps the library from calling the function again with growing counts, each call
// building the large input anew.
BENCHMARK(BM_SignField)->Iterations(3)->Unit(benchmark::kMillisecond);

// Chain verification of a signer certificate with revocation: the engine's Verify, with the
// root found through the test store and the intermediate and both CRLs read from a document
// security store, next to X509_verify_cert on a plain X509_STORE holding the same root and CRLs
// with the intermediate as untrusted certificate. The counter "ratio" is the engine's time over
// the plain time (target: at most 1.5). The second benchmark reads a store of 200 certificates
// afresh for every check.
#include "TestCertificateStore.h"
#include "TestPdfBuilder.h"
#include "TestPki.h"

#include "core/PdfErrors.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfDocumentSecurityStore.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Unlike assert, this stays active in release builds. That matters because many calls passed to it
// do the actual work, such as adding certificates or verifying.
void Require(bool ok)
{
    if (!ok)
        abort();
}

double Seconds(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string StreamObject(const std::string& bytes)
{
    // Length counts only the payload. The line break before endstream is outside it, so binary DER
    // data comes back byte for byte.
    return "<< /Length " + std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
}

// Self-signed certificates with subjects of their own that no chain uses, as a store collects
// them over many signatures.
std::vector<std::string> UnrelatedCertificates(int nCount)
{
    std::vector<std::string> ders;
    // One key signs every certificate, which avoids a key generation for each. The names and
    // serial numbers still differ.
    EVP_PKEY* pKey = EVP_EC_gen("P-256");
    Require(pKey);
    for (int i = 0; i < nCount; ++i) {
        X509* pCert = X509_new();
        std::string name = "Unrelated " + std::to_string(i);
        X509_NAME* pName = pCert ? X509_get_subject_name(pCert) : nullptr;
        // Version 2 is the encoded value for X.509 v3. The common name must be added before the
        // issuer is set, because X509_set_issuer_name copies the name as it then stands. Validity
        // runs from a day ago to 365 days ahead. pName belongs to the certificate and is not freed
        // separately.
        Require(pName && X509_set_version(pCert, 2) && ASN1_INTEGER_set(X509_get_serialNumber(pCert), i + 1) &&
                X509_NAME_add_entry_by_txt(pName, "CN", MBSTRING_ASC,
                                           reinterpret_cast<const unsigned char*>(name.c_str()), -1, -1, 0) &&
                X509_set_issuer_name(pCert, pName) && X509_gmtime_adj(X509_getm_notBefore(pCert), -86400) &&
                X509_gmtime_adj(X509_getm_notAfter(pCert), 86400L * 365) && X509_set_pubkey(pCert, pKey) &&
                X509_sign(pCert, pKey, EVP_sha256()));
        // Given a null pointer, i2d_X509 allocates the output buffer itself, and the caller has to
        // free it with OPENSSL_free.
        unsigned char* pDer = nullptr;
        int nDer = i2d_X509(pCert, &pDer);
        Require(nDer > 0);
        ders.emplace_back(reinterpret_cast<char*>(pDer), static_cast<size_t>(nDer));
        OPENSSL_free(pDer);
        X509_free(pCert);
    }
    EVP_PKEY_free(pKey);
    return ders;
}

X509* DecodeX509(const std::string& der)
{
    // d2i_X509 moves the pointer it is given past the parsed bytes, so it gets a local copy. The
    // caller owns the returned certificate.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* pCert = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    Require(pCert);
    return pCert;
}

X509_CRL* DecodeCrl(const std::string& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509_CRL* pCrl = d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
    Require(pCrl);
    return pCrl;
}

// The plain verification: a store with the root and the CRLs, the DSS's certificates untrusted.
struct SPlainVerifier {
    X509_STORE* pStore = X509_STORE_new();
    STACK_OF(X509)* pUntrusted = sk_X509_new_null();
    X509* pLeaf;

    SPlainVerifier(const CTestPki& pki, const std::vector<std::string>& dssCerts)
        : pLeaf(DecodeX509(pki.Bytes("signer.der")))
    {
        X509* pRoot = DecodeX509(pki.Bytes("root.der"));
        // The store takes its own reference to the root, and likewise to each CRL below, so the
        // local ones are freed right after.
        Require(pStore && pUntrusted && X509_STORE_add_cert(pStore, pRoot));
        X509_free(pRoot);
        for (const char* crl : {"inter.crl", "root.crl"}) {
            X509_CRL* pCrl = DecodeCrl(pki.Bytes(crl));
            Require(X509_STORE_add_crl(pStore, pCrl));
            X509_CRL_free(pCrl);
        }
        // Pushing hands the decoded certificate to the stack without adding a reference. It is
        // freed only by sk_X509_pop_free in the destructor.
        for (const std::string& der : dssCerts)
            Require(sk_X509_push(pUntrusted, DecodeX509(der)) > 0);
        // CRL_CHECK alone covers just the leaf, and CRL_CHECK_ALL extends it to the whole chain
        // but has no effect without the first flag. Both CRLs must therefore be in the store.
        X509_STORE_set_flags(pStore, X509_V_FLAG_CRL_CHECK | X509_V_FLAG_CRL_CHECK_ALL);
        X509_STORE_set_purpose(pStore, X509_PURPOSE_SMIME_SIGN);
    }
    ~SPlainVerifier()
    {
        X509_free(pLeaf);
        sk_X509_pop_free(pUntrusted, X509_free);
        X509_STORE_free(pStore);
    }
    void Verify()
    {
        // A context serves one verification, so creating and freeing it is part of each measured
        // check. It borrows the store, leaf and untrusted stack, which stay in place for the next
        // call.
        X509_STORE_CTX* pContext = X509_STORE_CTX_new();
        Require(pContext && X509_STORE_CTX_init(pContext, pStore, pLeaf, pUntrusted));
        Require(X509_verify_cert(pContext) == 1);
        X509_STORE_CTX_free(pContext);
    }
};

// Lets unique_ptr give up reference-counted objects through Release instead of delete.
struct SReleaser {
    void operator()(CPdfRefHandler* p) const { p->Release(); }
};

// Verify through the engine against Verify on the plain store; with bReload the DSS is read
// again before every check.
void Compare(benchmark::State& state, int nUnrelated, bool bReload)
{
    if (!CTestPki::OpensslAvailable()) {
        state.SkipWithError("no openssl command");
        return;
    }
    const CTestPki* pPki = CTestPki::Get();
    Require(pPki);
    // The intermediate the chain needs comes first, followed by the unrelated ones. A count of 199
    // thus gives a store of 200.
    std::vector<std::string> certs = {pPki->Bytes("inter.der")};
    for (const std::string& der : UnrelatedCertificates(nUnrelated))
        certs.push_back(der);
    // Objects are numbered by position from 1, so objects[2] is object 3. The three empty strings
    // reserve numbers 3 to 5 for the DSS dictionary and its two arrays, filled in once the stream
    // numbers are known.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /DSS 3 0 R >>",
                                        "<< /Type /Pages /Kids [] /Count 0 >>", "", "", ""};
    std::string refs;
    for (const std::string& der : certs) {
        // The number is taken before the push: with five objects present, the first certificate
        // becomes object 6.
        refs += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back(StreamObject(der));
    }
    objects[3] = "[" + refs + "]";
    // Has to run before the two CRL streams are pushed. With one certificate the list holds 6
    // objects, so the CRLs become 7 and 8; with 200 it holds 205, and they become 206 and 207.
    objects[4] = "[" + std::to_string(objects.size() + 1) + " 0 R " + std::to_string(objects.size() + 2) + " 0 R]";
    objects.push_back(StreamObject(pPki->Bytes("inter.crl")));
    objects.push_back(StreamObject(pPki->Bytes("root.crl")));
    objects[2] = "<< /Certs 4 0 R /CRLs 5 0 R >>";
    STestDocument document = OpenPdfBytes(BuildPdf(objects));
    Require(document.status == PDF_OK);

    // The root is left out of the DSS and offered only here. The declaration order also matters:
    // the scope points at this store and so must end before it.
    CTestCertificateStore trust;
    trust.AddCertificate(pPki->Bytes("root.der"), true);
    CTestCertificateStoreScope scope(&trust);
    std::unique_ptr<CPdfDocumentSecurityStore, SReleaser> dss(new CPdfDocumentSecurityStore(document.document.get()));
    // Comparing the count makes sure that all certificates were read from the document, so the
    // engine does not win by searching a smaller store.
    Require(dss->Reload() == PDF_OK && dss->GetCerts().Size() == certs.size());
    std::string leafDer = pPki->Bytes("signer.der");
    std::unique_ptr<CPdfCertificateImpl, SReleaser> leaf(CreateCertificate());
    Require(leaf->Load(reinterpret_cast<const unsigned char*>(leafDer.data()), static_cast<int>(leafDer.size())) ==
            PDF_OK);
    // Gets the same certificate list as the DSS, decoded once here and outside the timing.
    SPlainVerifier plain(*pPki, certs);

    double engineSeconds = 0, plainSeconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The reload counts as engine time, whereas the plain side keeps its decoded certificates.
        // With bReload the ratio therefore includes reading the whole store.
        if (bReload)
            Require(dss->Reload() == PDF_OK);
        Require(leaf->Verify(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, true, dss.get(), nullptr) == PDF_OK);
        engineSeconds += Seconds(start);
        // Checked outside the timed part. PDF_OK from Verify is not taken as proof of a valid
        // chain, and the CRL count shows that revocation data was used for it.
        Require(leaf->GetChainStatus() == PDF_CERT_VALID && leaf->GetCRLCount() == 2);

        // Both sides run in turn within each iteration, so changes in machine speed affect them
        // alike. The benchmark's own time is the sum of both; the counters separate them.
        start = std::chrono::steady_clock::now();
        plain.Verify();
        plainSeconds += Seconds(start);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["engine_us"] = engineSeconds / n * 1e6;
    state.counters["plain_us"] = plainSeconds / n * 1e6;
    state.counters["ratio"] = engineSeconds / plainSeconds;
}

void BM_VerifyThreeCertificateChain(benchmark::State& state)
{
    Compare(state, 0, false);
}

void BM_VerifyWith200CertificateStore(benchmark::State& state)
{
    Compare(state, 199, true);
}

}  // namespace

BENCHMARK(BM_VerifyThreeCertificateChain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VerifyWith200CertificateStore)->Unit(benchmark::kMicrosecond);

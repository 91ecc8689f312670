// Bytes as a certificate: loading, every accessor, the encoding read back in; then as a leaf
// under a fixed root that the test store trusts, as it stands and re-signed by the root so that
// revocation (a fixed CRL, and the CRLs the store serves for its distribution points) is reached.
#include "TestCertificateStore.h"
#include "TestFixedRoot.h"

#include "core/PdfErrors.h"
#include "signatures/PdfCertificate.h"

#include <openssl/evp.h>

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>
#include <string>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

void ReadEverything(CPdfCertificateImpl* pCert)
{
    CPdfStringBuffer text;
    for (const char* name : {"CN", "emailAddress", "O", "bogus"}) {
        int status = pCert->GetSubjectName(name, text);
        Check(status == PDF_OK || text.Length() == 0);
        pCert->GetIssuerName(name, text);
    }
    Check(pCert->GetSubject().CStr()[pCert->GetSubject().Length()] == 0);
    Check(pCert->GetVersion() >= 0 && pCert->GetVersion() <= 3);
    Check(pCert->GetPublicKeySize() >= 0);
    Check(pCert->GetSubjectUID().Size() + pCert->GetIssuerUID().Size() < 1u << 24);
    const CPdfCertificateExtensionList& extensions = pCert->GetExtensions();
    for (unsigned i = 0; i < extensions.Size(); ++i)
        Check(extensions[i] && extensions[i]->GetId().Length() > 0);
    if (pCert->GetBasicConstraints())
        Check(pCert->GetBasicConstraints()->GetPathLen() >= -1);
    if (pCert->GetKeyUsage())
        Check(pCert->GetKeyUsage()->GetKeyUsages() >= 0);
    if (pCert->GetExtendedKeyUsage())
        Check(pCert->GetExtendedKeyUsage()->GetNumUnknownXKeyUsages() <= 1u << 20);
    CPdfDateTime expiry;
    Check(pCert->GetChainExpirationTime(expiry) == PDF_OK);
    Check(pCert->GetChainStatus() == PDF_CERT_NOT_VERIFIED);
    CPdfByteVector crl;
    Check(pCert->GetCRL(0, crl) == PDF_ERR_INVALID);
}

// The chain a verification linked: statuses in range, at most a few members.
void CheckChain(CPdfCertificateImpl* pCert)
{
    Check(pCert->GetChainStatus() >= PDF_CERT_NOT_VERIFIED && pCert->GetChainStatus() <= PDF_CERT_UNTRUSTED);
    int nDepth = 0;
    for (CPdfCertificate* p = pCert; p; p = p->GetIssuerCert(), ++nDepth)
        Check(nDepth < 110 && p->GetStatus() >= PDF_CERT_NOT_VERIFIED && p->GetStatus() <= PDF_CERT_UNTRUSTED);
    CPdfDateTime expiry;
    Check(pCert->GetChainExpirationTime(expiry) == PDF_OK);
    CPdfByteVector crl;
    for (int i = 0; i < pCert->GetCRLCount(); ++i)
        Check(pCert->GetCRL(i, crl) == PDF_OK && crl.Size() > 0);
}

// Without the fixed CRL the store is asked for the leaf's distribution points.
void VerifyUnderRoot(CTestFixedRoot& root, const unsigned char* pData, int nLength, int nPurpose, bool bFixedCrl)
{
    CPdfCertificateImpl* pLeaf = CreateCertificate();
    if (!pLeaf)
        return;
    STACK_OF(X509_CRL)* pCrls = sk_X509_CRL_new_null();
    if (bFixedCrl && pCrls && X509_CRL_up_ref(root.pCrl) && !sk_X509_CRL_push(pCrls, root.pCrl))
        X509_CRL_free(root.pCrl);
    if (pLeaf->Load(pData, nLength) == PDF_OK) {
        int status = pLeaf->VerifyChain(nPurpose, nullptr, nullptr, true, nullptr, nullptr, pCrls, nullptr);
        Check(status == PDF_OK || status == PDF_ERR_NO_MEMORY || status == PDF_ERR_INVALID);
        if (status == PDF_OK)
            CheckChain(pLeaf);

    }
    sk_X509_CRL_pop_free(pCrls, X509_CRL_free);
    pLeaf->Release();
}

// The input's certificate with the root as its issuer and signed by it, so that its signature
// holds and its distribution points are used; empty when it cannot be re-signed.
std::string ResignedByRoot(const CTestFixedRoot& root, const uint8_t* data, size_t size)
{
    const unsigned char* p = data;
    X509* pCert = d2i_X509(nullptr, &p, static_cast<long>(size));
    std::string der;
    if (pCert && X509_set_issuer_name(pCert, X509_get_subject_name(root.pRoot)) &&
        X509_sign(pCert, root.pKey, EVP_sha256()) > 0)
        der = DerOf(pCert, i2d_X509);
    X509_free(pCert);
    return der;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    CPdfCertificateImpl* pCert = CreateCertificate();
    if (!pCert)
        return 0;
    int status = pCert->Load(data, static_cast<int>(size));
    if (status == PDF_OK)
        Check(pCert->GetDataHash().Size() == 20);
    ReadEverything(pCert);
    CPdfByteVector encoded;
    if (pCert->GetX509() && pCert->GetEncoded(encoded) == PDF_OK) {
        // What the engine encodes must load again to the same fields.
        CPdfCertificateImpl* pAgain = CreateCertificate();
        if (pAgain) {
            int again = pAgain->Load(encoded.Data(), static_cast<int>(encoded.Size()));
            Check(again == status || status != PDF_OK);
            if (again == PDF_OK && status == PDF_OK)
                Check(pAgain->GetSerialNumber().Size() == pCert->GetSerialNumber().Size() &&
                      pAgain->GetExtensions().Size() == pCert->GetExtensions().Size());
            pAgain->Release();
        }
    }
    pCert->Release();

    CTestFixedRootScope scope;
    CTestFixedRoot* pRoot = &scope.Root();
    const int nLast = size > 0 ? data[size - 1] : 0;
    const int nPurpose = nLast % 3;
    const bool bFixedCrl = nLast / 3 % 2 == 0;
    VerifyUnderRoot(*pRoot, data, static_cast<int>(size), nPurpose, bFixedCrl);
    std::string resigned = ResignedByRoot(*pRoot, data, size);
    if (!resigned.empty())
        VerifyUnderRoot(*pRoot, reinterpret_cast<const unsigned char*>(resigned.data()),
                        static_cast<int>(resigned.size()), nPurpose, bFixedCrl);
    // Two verifications, each with a lookup for the leaf and one for the root at most: however
    // many points a certificate names, each lookup asks the store for a bounded number.
    Check(pRoot->store.CRLUris().size() <= 4u * kMaxCRLUrisPerLookup);
    return 0;
}

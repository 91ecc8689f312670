// Bytes as a certificate: loading, every accessor, and the encoding read back in.
#include "core/PdfErrors.h"
#include "signatures/PdfCertificate.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <initializer_list>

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
    return 0;
}

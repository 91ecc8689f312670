// Bytes as a private key's certificate, read the way the certificate natives read it: names
// with their e-mail fallback, dates as PDF text, the extension list by index (inside and
// outside it) with each extension taken as every kind, and the unknown purposes.
#include "core/PdfErrors.h"
#include "jni/signatures/CertificateViews.h"
#include "jni/signatures/PdfPrivateKeyImpl.h"
#include "signatures/PdfCertificate.h"

#include <openssl/err.h>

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

// An empty date must give no text and any other date must give some. The prefix "D:" and fourteen
// digits make 16 characters, so a minimum of 17 demands something after the seconds.
void CheckDate(const CPdfDateTime& date)
{
    CPdfAsciiStringBuffer text;
    bool bFormatted = FormatSetDate(date, text);
    Check(bFormatted != date.IsEmpty());
    if (bFormatted)
        Check(text.Length() >= 17 && memcmp(text.CStr(), "D:", 2) == 0);
}

// Asks for all three views of one extension whatever its type; a view that does not fit comes back
// null and its checks are skipped.
void CheckExtension(const CPdfCertificateExtension* pExtension)
{
    Check(ExtensionClassName(pExtension->GetType()) != nullptr);
    const CPdfCertKeyUsage* pUsage = AsKeyUsage(pExtension);
    const CPdfCertBasicConstraints* pConstraints = AsBasicConstraints(pExtension);
    const CPdfCertXKeyUsage* pPurposes = AsExtendedKeyUsage(pExtension);
    // At most one view fits, and only the one of the extension's kind.
    Check((pUsage ? 1 : 0) + (pConstraints ? 1 : 0) + (pPurposes ? 1 : 0) <= 1);
    // X.509 defines nine key usage bits, so a valid mask lies between 0 and 0x1FF.
    if (pUsage)
        Check(pUsage->GetKeyUsages() >= 0 && pUsage->GetKeyUsages() < 0x200);
    if (pConstraints)
        Check(pConstraints->GetPathLen() >= -1);
    if (pPurposes) {
        int n = static_cast<int>(pPurposes->GetNumUnknownXKeyUsages());
        // Goes one step past both ends: with n = 2 the indexes are -1, 0, 1 and 2, and only 0 and
        // 1 may return text.
        for (int i = -1; i <= n; ++i) {
            const CPdfAsciiStringBuffer* pText = UnknownXKeyUsageAt(*pPurposes, i);
            Check((pText != nullptr) == (i >= 0 && i < n));
            if (pText)
                Check(pText->CStr()[pText->Length()] == 0);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The limit of 65536 bytes also keeps the later casts of size to int in range.
    if (size > 1 << 16)
        return 0;
    CPdfPrivateKeyImpl key;
    int status = key.LoadCertificate(data, static_cast<int>(size));
    CPdfCertificate* pCert = key.GetCertificate();
    Check((status == PDF_OK) == (pCert != nullptr));
    if (!pCert) {
        Check(key.GetKeyAlgorithm() == 0 && key.GetKeySize() == 0);
        // OpenSSL's error queue outlives the call that filled it, so an entry left here could be
        // taken for the failure of a later, unrelated call.
        Check(ERR_peek_error() == 0);
        return 0;
    }
    Check(key.GetKeyAlgorithm() == pCert->GetPublicKeyAlgorithm());
    CPdfStringBuffer name;
    // The same buffer serves subject and issuer, and it must stay terminated even when a lookup
    // fails.
    for (bool bIssuer : {false, true}) {
        int nameStatus = CertificateDisplayName(*pCert, bIssuer, name);
        Check(nameStatus == PDF_OK || nameStatus == PDF_ERR_INVALID || nameStatus == PDF_ERR_NO_MEMORY);
        Check(name.CStr()[name.Length()] == 0);
    }
    CheckDate(pCert->GetValidFrom());
    CheckDate(pCert->GetValidTo());
    CheckDate(pCert->GetValidationTime());
    int n = static_cast<int>(pCert->GetExtensions().Size());
    // With three extensions this tries -2 to 4: 0, 1 and 2 must return one, the other four null.
    for (int i = -2; i <= n + 1; ++i) {
        const CPdfCertificateExtension* pExtension = CertificateExtensionAt(*pCert, i);
        Check((pExtension != nullptr) == (i >= 0 && i < n));
        if (pExtension)
            CheckExtension(pExtension);
    }
    Check(ERR_peek_error() == 0);
    return 0;
}

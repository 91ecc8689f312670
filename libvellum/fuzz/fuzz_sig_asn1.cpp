// DER from signatures through the engine's decoders. The first byte picks the kind: a PKCS#7
// value, a revocation-information archive (whose encoding must decode to the same encoding), a
// certificate (its extensions and names as texts) or the bytes of an ASN.1 time.
#include "FuzzFeed.h"

#include "core/PdfDateTime.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfAsnText.h"
#include "signatures/PdfCertificateExtension.h"
#include "signatures/PdfRevocationArchive.h"

#include <openssl/x509v3.h>

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Uses abort rather than assert, so the checks also hold in builds that define NDEBUG.
void Check(bool ok)
{
    if (!ok)
        abort();
}

void FuzzPkcs7(const unsigned char* p, size_t n)
{
    PKCS7* pPkcs7 = nullptr;
    long nConsumed = 0;
    if (DecodePKCS7Contents(p, static_cast<long>(n), &pPkcs7, &nConsumed) != PDF_OK) {
        // A failed decode must leave the pointer null, since this path returns without freeing
        // anything.
        Check(!pPkcs7);
        return;
    }
    // Bytes after the value are allowed, so the decoder may consume less than n, but never nothing
    // and never more than it was given.
    Check(nConsumed > 0 && static_cast<size_t>(nConsumed) <= n);
    STACK_OF(PKCS7_SIGNER_INFO)* pSigners = PKCS7_get_signer_info(pPkcs7);
    int nSigners = pSigners ? sk_PKCS7_SIGNER_INFO_num(pSigners) : 0;
    // Starts one below the first index and ends one past the last. With two signers it tries -1,
    // 0, 1 and 2, and only 0 and 1 may succeed; with none, both -1 and 0 must be refused.
    for (int i = -1; i <= nSigners; ++i) {
        int nDigest = -1, nSigningDigest = -1, nEncrypt = -1;
        int status = GetPKCS7Algorithms(pPkcs7, i, &nDigest, &nSigningDigest, &nEncrypt);
        Check((status == PDF_OK) == (i >= 0 && i < nSigners));
        // The three values start at -1, so this shows that the call sets them even when it refuses
        // the index.
        Check(nDigest >= 0 && nSigningDigest >= 0 && nEncrypt >= 0);
    }
    PKCS7_free(pPkcs7);
}

void FuzzArchive(const unsigned char* p, size_t n)
{
    // d2i moves the pointer it is given, so it works on a copy.
    const unsigned char* pIn = p;
    ADBE_REVOCATION_INFO_ARCHIVAL* pArchive = d2i_ADBE_REVOCATION_INFO_ARCHIVAL(nullptr, &pIn, static_cast<long>(n));
    if (!pArchive)
        return;
    unsigned char* pFirst = nullptr;
    int nFirst = i2d_ADBE_REVOCATION_INFO_ARCHIVAL(pArchive, &pFirst);
    ADBE_REVOCATION_INFO_ARCHIVAL_free(pArchive);
    if (nFirst <= 0)
        return;
    // The input itself is not the yardstick, because it may use an encoding that the encoder would
    // write differently. The first output is, and decoding and encoding it again must change
    // nothing.
    pIn = pFirst;
    pArchive = d2i_ADBE_REVOCATION_INFO_ARCHIVAL(nullptr, &pIn, nFirst);
    Check(pArchive != nullptr);
    unsigned char* pSecond = nullptr;
    int nSecond = i2d_ADBE_REVOCATION_INFO_ARCHIVAL(pArchive, &pSecond);
    // The lengths are compared first, so memcmp never reads past the second buffer.
    Check(nSecond == nFirst && memcmp(pFirst, pSecond, static_cast<size_t>(nFirst)) == 0);
    ADBE_REVOCATION_INFO_ARCHIVAL_free(pArchive);
    OPENSSL_free(pFirst);
    OPENSSL_free(pSecond);
}

void FuzzNames(X509* pCert)
{
    CPdfStringBuffer text;
    NameToText(X509_get_subject_name(pCert), text);
    NameToText(X509_get_issuer_name(pCert), text);
    for (const char* pAttribute : {"CN", "O", "C", "emailAddress"})
        GetNameEntryText(X509_get_subject_name(pCert), pAttribute, text);
    // Unlike the subject and issuer names, which belong to the certificate, this list is a new
    // object and must be freed. It is null when the extension is absent or cannot be decoded; the
    // loop tests for that and GENERAL_NAMES_free accepts it.
    GENERAL_NAMES* pNames = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(pCert, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; pNames && i < sk_GENERAL_NAME_num(pNames); ++i)
        GeneralNameToText(sk_GENERAL_NAME_value(pNames, i), text);
    GENERAL_NAMES_free(pNames);
    CPdfDateTime date;
    AsnTimeToDate(X509_get0_notBefore(pCert), &date);
    AsnTimeToDate(X509_get0_notAfter(pCert), &date);
}

void FuzzCertificate(const unsigned char* p, size_t n)
{
    const unsigned char* pIn = p;
    X509* pCert = d2i_X509(nullptr, &pIn, static_cast<long>(n));
    if (!pCert)
        return;
    // An extension that cannot be created is skipped and the remaining ones still run.
    // X509_get_ext returns a pointer owned by the certificate, so it is not freed.
    for (int i = 0; i < X509_get_ext_count(pCert); ++i) {
        CPdfCertificateExtension* pExtension = nullptr;
        if (CreateCertificateExtension(X509_get_ext(pCert, i), &pExtension) != PDF_OK)
            continue;
        // The new extension must carry exactly one reference, or the single Release below would
        // leak it.
        Check(pExtension->RefCount() == 1 && pExtension->GetId().Length() > 0);
        if (pExtension->GetType() == PDF_CERT_EXT_BASIC_CONSTRAINTS)
            Check(static_cast<CPdfCertBasicConstraints*>(pExtension)->GetPathLen() >= -1);
        // X.509 defines nine key usage bits, which the mask 0x1FF covers; a bit above them must
        // not come through.
        if (pExtension->GetType() == PDF_CERT_EXT_KEY_USAGE)
            Check((static_cast<CPdfCertKeyUsage*>(pExtension)->GetKeyUsages() & ~0x1FF) == 0);
        pExtension->Release();
    }
    FuzzNames(pCert);
    X509_free(pCert);
}

void FuzzTime(const unsigned char* p, size_t n)
{
    if (n == 0)
        return;
    for (int nType : {V_ASN1_UTCTIME, V_ASN1_GENERALIZEDTIME}) {
        ASN1_STRING* pTime = ASN1_STRING_type_new(nType);
        if (!pTime)
            return;
        // ASN1_STRING_set copies the bytes without checking their syntax, so text that is no time
        // at all reaches AsnTimeToDate.
        if (ASN1_STRING_set(pTime, p, static_cast<int>(n))) {
            CPdfDateTime date;
            // Two digits are bounded only by 99, and an offset of 99 hours and 99 minutes is 99 *
            // 60 + 99 = 6039 minutes.
            if (AsnTimeToDate(pTime, &date) == PDF_OK)
                Check(date.m_nSecond >= 0 && date.m_nSecond <= 99 && date.m_nOffset >= -6039 && date.m_nOffset <= 6039);
        }
        ASN1_STRING_free(pTime);
    }
    // The same bytes as every string type the texts know.
    for (int nType : {V_ASN1_UTF8STRING, V_ASN1_BMPSTRING, V_ASN1_UNIVERSALSTRING, V_ASN1_T61STRING}) {
        ASN1_STRING* pString = ASN1_STRING_type_new(nType);
        if (pString && ASN1_STRING_set(pString, p, static_cast<int>(n))) {
            CPdfStringBuffer text;
            // Conversion must succeed even for bytes that are malformed for the type. The text may
            // grow to at most twice the input: 3 bytes may give up to 6.
            Check(AsnStringToText(pString, text) == PDF_OK);
            Check(text.Length() <= n * 2);
        }
        ASN1_STRING_free(pString);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSilenceLog();
    if (size == 0)
        return 0;
    const unsigned char* p = data + 1;
    size_t n = size - 1;
    // The remainder picks the decoder, so a first byte of 6 means a certificate. A one-byte input
    // passes n = 0 with a pointer one past the end, which must not be read.
    switch (data[0] % 4) {
    case 0:
        FuzzPkcs7(p, n);
        break;
    case 1:
        FuzzArchive(p, n);
        break;
    case 2:
        FuzzCertificate(p, n);
        break;
    default:
        FuzzTime(p, n);
        break;
    }
    return 0;
}

#ifndef VELLUM_SIGNATURES_PDFCERTIFICATEEXTENSION_H
#define VELLUM_SIGNATURES_PDFCERTIFICATEEXTENSION_H

#include "core/PdfRefHandler.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"

#include <openssl/x509.h>

// What an X.509 extension is, as the Java certificate-extension classes see it.
enum PdfCertExtensionKind {
    PDF_CERT_EXT_UNKNOWN = 0,
    PDF_CERT_EXT_AUTHORITY_KEY_ID = 1,
    PDF_CERT_EXT_SUBJECT_KEY_ID = 2,
    PDF_CERT_EXT_KEY_USAGE = 3,
    PDF_CERT_EXT_CERTIFICATE_POLICIES = 4,
    PDF_CERT_EXT_POLICY_MAPPINGS = 5,
    PDF_CERT_EXT_SUBJECT_ALT_NAME = 6,
    PDF_CERT_EXT_ISSUER_ALT_NAME = 7,
    PDF_CERT_EXT_SUBJECT_DIRECTORY_ATTRIBUTES = 8,
    PDF_CERT_EXT_BASIC_CONSTRAINTS = 9,
    PDF_CERT_EXT_NAME_CONSTRAINTS = 10,
    PDF_CERT_EXT_POLICY_CONSTRAINTS = 11,
    PDF_CERT_EXT_EXTENDED_KEY_USAGE = 12,
    PDF_CERT_EXT_CRL_DISTRIBUTION_POINTS = 13,
    PDF_CERT_EXT_INHIBIT_ANY_POLICY = 14,
    PDF_CERT_EXT_AUTHORITY_INFO_ACCESS = 16,
    PDF_CERT_EXT_SUBJECT_INFO_ACCESS = 17,
};

// Key usage bits; bit n is KeyUsage bit n of X.509.
enum PdfKeyUsage {
    PDF_KEY_USAGE_DIGITAL_SIGNATURE = 1,
    PDF_KEY_USAGE_NON_REPUDIATION = 2,
    PDF_KEY_USAGE_KEY_ENCIPHERMENT = 4,
    PDF_KEY_USAGE_DATA_ENCIPHERMENT = 8,
    PDF_KEY_USAGE_KEY_AGREEMENT = 16,
    PDF_KEY_USAGE_KEY_CERT_SIGN = 32,
    PDF_KEY_USAGE_CRL_SIGN = 64,
    PDF_KEY_USAGE_ENCIPHER_ONLY = 128,
    PDF_KEY_USAGE_DECIPHER_ONLY = 256,
};

enum PdfExtendedKeyUsage {
    PDF_XKEY_USAGE_SERVER_AUTH = 1,
    PDF_XKEY_USAGE_CLIENT_AUTH = 2,
    PDF_XKEY_USAGE_EMAIL_PROTECTION = 4,
    PDF_XKEY_USAGE_CODE_SIGNING = 8,
    PDF_XKEY_USAGE_SERVER_GATED_CRYPTO = 16,
    PDF_XKEY_USAGE_OCSP_SIGNING = 32,
    PDF_XKEY_USAGE_TIME_STAMPING = 64,
    PDF_XKEY_USAGE_DVCS = 128,
};

// One extension of a loaded certificate: its kind, dotted identifier, critical flag and the
// DER bytes inside its OCTET STRING.
class CPdfCertificateExtension : public CPdfRefHandler {
public:
    explicit CPdfCertificateExtension(int nKind) : m_nKind(nKind) {}

    // 0, -999 when the identifier has no dotted text or the value no length, -1000.
    virtual int Load(const X509_EXTENSION* pExtension);

    int GetType() const { return m_nKind; }
    const CPdfAsciiStringBuffer& GetId() const { return m_id; }
    bool IsCritical() const { return m_bCritical; }
    const CPdfByteVector& GetValue() const { return m_value; }

protected:
    ~CPdfCertificateExtension() override = default;
    // The base load, the NID check (-999) and the decoded value (null when it does not decode),
    // which the caller frees with the value type's free function.
    int LoadDecoded(const X509_EXTENSION* pExtension, int nNid, void** ppDecoded);

private:
    int m_nKind;
    CPdfAsciiStringBuffer m_id;
    bool m_bCritical = false;
    CPdfByteVector m_value;
};

class CPdfCertBasicConstraints : public CPdfCertificateExtension {
public:
    CPdfCertBasicConstraints();
    // A value that does not decode keeps "no CA, no limit" and loads.
    int Load(const X509_EXTENSION* pExtension) override;
    bool IsCA() const { return m_bCA; }
    // -1: no limit; 0 for a limit on a certificate that is no CA or a negative one.
    int GetPathLen() const { return m_nPathLen; }

private:
    bool m_bCA = false;
    int m_nPathLen = -1;
};

class CPdfCertKeyUsage : public CPdfCertificateExtension {
public:
    CPdfCertKeyUsage();
    // A value that does not decode has no usages and loads.
    int Load(const X509_EXTENSION* pExtension) override;
    int GetKeyUsages() const { return m_nUsages; }

private:
    int m_nUsages = 0;
};

class CPdfCertXKeyUsage : public CPdfCertificateExtension {
public:
    CPdfCertXKeyUsage();
    int Load(const X509_EXTENSION* pExtension) override;
    int GetXKeyUsages() const { return m_nUsages; }
    // The usages without a bit, as dotted identifiers.
    unsigned GetNumUnknownXKeyUsages() const { return m_unknown.Size(); }
    const CPdfAsciiStringBuffer* GetUnknownXKeyUsage(unsigned nIndex) const
    {
        return nIndex < m_unknown.Size() ? m_unknown[nIndex] : nullptr;
    }

protected:
    ~CPdfCertXKeyUsage() override;

private:
    void ClearUnknown();

    int m_nUsages = 0;
    CPdfVector<CPdfAsciiStringBuffer*, 10> m_unknown;
};

// The object for the extension (a subclass for key usage, basic constraints and extended key
// usage), loaded, with one reference; on failure the load's status and no object.
int CreateCertificateExtension(const X509_EXTENSION* pExtension, CPdfCertificateExtension** ppExtension);

// The identifier objects of the extensions named by dotted text only, made when the certificate
// store starts and freed when it ends. Kinds come from NIDs, so loading never reads them.
void CreateExtensionObjects();
void FreeExtensionObjects();
// Whether the object of that dotted identifier exists (for tests of the store's life).
bool HasExtensionObject(const char* pDotted);

#endif

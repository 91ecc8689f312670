#ifndef VELLUM_SIGNATURES_PDFCERTIFICATE_H
#define VELLUM_SIGNATURES_PDFCERTIFICATE_H

#include "core/PdfDateTime.h"
#include "core/PdfRefHandler.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"
#include "signatures/PdfCertificateExtension.h"
#include "signatures/PdfHash.h"

#include <openssl/x509.h>

class CPdfCancellationSignal;
class CPdfDocumentSecurityStore;

// Outcome of a certificate's last chain verification.
enum PdfCertificateStatus {
    PDF_CERT_NOT_VERIFIED = 0,
    PDF_CERT_VALID = 1,
    PDF_CERT_INVALID = 2,
    PDF_CERT_ISSUER_PROBLEM = 3,
    PDF_CERT_OUTSIDE_VALIDITY = 4,
    PDF_CERT_UNDECODABLE = 5,
    PDF_CERT_REVOKED = 6,
    PDF_CERT_WRONG_PURPOSE = 7,
    PDF_CERT_BAD_SIGNATURE = 8,
    PDF_CERT_REVOCATION_UNUSABLE = 9,
    PDF_CERT_UNTRUSTED = 10,
};

// A distinguished name handed to the certificate store, which tests candidates against it.
class CPdfCertificateName {
public:
    // Takes ownership of the name.
    explicit CPdfCertificateName(X509_NAME* pName) : m_pName(pName) {}
    CPdfCertificateName(const CPdfCertificateName&) = delete;
    CPdfCertificateName& operator=(const CPdfCertificateName&) = delete;
    virtual ~CPdfCertificateName() { X509_NAME_free(m_pName); }

    const X509_NAME* GetName() const { return m_pName; }
    // A DER Name against the carried one: 0 equal, -998 different, -995 when it does not decode.
    int CompareDer(const unsigned char* pData, int nLength) const;

private:
    X509_NAME* m_pName;
};

typedef CPdfVector<CPdfCertificateExtension*, 10> CPdfCertificateExtensionList;

// What a certificate is verified for: 0 signing, 1 time stamping, anything else any purpose.
enum PdfCertificatePurpose {
    PDF_CERT_PURPOSE_SIGNING = 0,
    PDF_CERT_PURPOSE_TIME_STAMPING = 1,
};

// The accuracy of a time stamp's time.
struct SPdfTimeStampAccuracy {
    int nSeconds;
    int nMilliseconds;
    int nMicroseconds;
};

// An X.509 certificate as the Java side and the signature code see it: decoded once, its fields
// worked out at load time, and the results of its last chain verification.
class CPdfCertificate : public CPdfRefHandler {
public:
    virtual int Load(const unsigned char* pData, int nLength) = 0;
    virtual int GetEncoded(CPdfByteVector& out) = 0;
    virtual void ResetVerification() = 0;
    virtual const CPdfHash& GetDataHash() const = 0;
    virtual int GetVersion() const = 0;
    virtual const CPdfStringBuffer& GetSubject() const = 0;
    virtual const CPdfStringBuffer& GetIssuer() const = 0;
    virtual const CPdfByteVector& GetSerialNumber() const = 0;
    virtual const CPdfDateTime& GetValidFrom() const = 0;
    virtual const CPdfDateTime& GetValidTo() const = 0;
    virtual int GetSigningDigestAlgorithm() const = 0;
    virtual int GetSigningEncryptAlgorithm() const = 0;
    virtual int GetPublicKeyAlgorithm() const = 0;
    virtual int GetPublicKeySize() const = 0;
    virtual const CPdfByteVector& GetSubjectUID() const = 0;
    virtual const CPdfByteVector& GetIssuerUID() const = 0;
    virtual const CPdfCertificateExtensionList& GetExtensions() const = 0;
    virtual const CPdfCertBasicConstraints* GetBasicConstraints() const = 0;
    virtual const CPdfCertKeyUsage* GetKeyUsage() const = 0;
    virtual const CPdfCertXKeyUsage* GetExtendedKeyUsage() const = 0;
    virtual int GetSubjectName(const char* pShortName, CPdfStringBuffer& text) const = 0;
    virtual int GetIssuerName(const char* pShortName, CPdfStringBuffer& text) const = 0;
    virtual bool IsSubject(const CPdfCertificateName& name) const = 0;
    // Verifies the chain at the time (now when none; minus the accuracy when given) with the
    // DSS's certificates and CRLs and the application's store. 0 when it could be run (the
    // statuses tell the outcome), -984 when cancelled, -999, -1000.
    virtual int Verify(int nPurpose, const CPdfDateTime* pTime, const SPdfTimeStampAccuracy* pAccuracy,
                       bool bCheckRevocation, CPdfDocumentSecurityStore* pDss, CPdfCancellationSignal* pCancel) = 0;
    virtual int GetStatus() const = 0;
    virtual int GetChainStatus() const = 0;
    virtual CPdfCertificate* GetIssuerCert() const = 0;
    virtual bool IsLTVEnabled() const = 0;
    virtual int GetChainExpirationTime(CPdfDateTime& date) const = 0;
    virtual const CPdfDateTime& GetValidationTime() const = 0;
    virtual const CPdfDateTime& GetValidationTimeStamp() const = 0;
    virtual int GetCRLCount() const = 0;
    virtual int GetCRL(int nIndex, CPdfByteVector& out) const = 0;
    virtual void SetTrusted(bool bTrusted) = 0;
    virtual bool IsTrusted() const = 0;

protected:
    ~CPdfCertificate() override = default;
};

class CPdfCertificateImpl : public CPdfCertificate {
public:
    CPdfCertificateImpl() = default;

    // 0; -999 for DER that does not decode (the certificate stays empty) or a certificate with
    // an unusable serial, date or key (the fields read so far stay, no data hash); -1000.
    int Load(const unsigned char* pData, int nLength) override;
    // The same from a decoded certificate, which it keeps a reference to.
    int LoadX509(X509* pCert);

    int GetEncoded(CPdfByteVector& out) override;
    void ResetVerification() override;
    const CPdfHash& GetDataHash() const override { return m_dataHash; }
    int GetVersion() const override { return m_nVersion; }
    const CPdfStringBuffer& GetSubject() const override { return m_subject; }
    const CPdfStringBuffer& GetIssuer() const override { return m_issuerText; }
    const CPdfByteVector& GetSerialNumber() const override { return m_serial; }
    const CPdfDateTime& GetValidFrom() const override { return m_validFrom; }
    const CPdfDateTime& GetValidTo() const override { return m_validTo; }
    int GetSigningDigestAlgorithm() const override { return m_nSigningDigest; }
    int GetSigningEncryptAlgorithm() const override { return m_nSigningEncrypt; }
    int GetPublicKeyAlgorithm() const override { return m_nKeyAlgorithm; }
    int GetPublicKeySize() const override { return m_nKeySize; }
    const CPdfByteVector& GetSubjectUID() const override { return m_subjectUid; }
    const CPdfByteVector& GetIssuerUID() const override { return m_issuerUid; }
    const CPdfCertificateExtensionList& GetExtensions() const override { return m_extensions; }
    const CPdfCertBasicConstraints* GetBasicConstraints() const override;
    const CPdfCertKeyUsage* GetKeyUsage() const override;
    const CPdfCertXKeyUsage* GetExtendedKeyUsage() const override;
    int GetSubjectName(const char* pShortName, CPdfStringBuffer& text) const override;
    int GetIssuerName(const char* pShortName, CPdfStringBuffer& text) const override;
    bool IsSubject(const CPdfCertificateName& name) const override;
    int Verify(int nPurpose, const CPdfDateTime* pTime, const SPdfTimeStampAccuracy* pAccuracy, bool bCheckRevocation,
               CPdfDocumentSecurityStore* pDss, CPdfCancellationSignal* pCancel) override;
    int GetStatus() const override { return m_nStatus; }
    int GetChainStatus() const override;
    CPdfCertificate* GetIssuerCert() const override { return m_pIssuer; }
    bool IsLTVEnabled() const override { return m_bLTV; }
    int GetChainExpirationTime(CPdfDateTime& date) const override;
    const CPdfDateTime& GetValidationTime() const override { return m_validationTime; }
    const CPdfDateTime& GetValidationTimeStamp() const override { return m_validationTimeStamp; }
    int GetCRLCount() const override;
    int GetCRL(int nIndex, CPdfByteVector& out) const override;
    void SetTrusted(bool bTrusted) override { m_bTrusted = bTrusted; }
    bool IsTrusted() const override { return m_bTrusted; }

    // Verify with the signature's own certificates and CRLs (either may be null) besides the DSS's.
    int VerifyChain(int nPurpose, const CPdfDateTime* pTime, const SPdfTimeStampAccuracy* pAccuracy,
                    bool bCheckRevocation, CPdfDocumentSecurityStore* pDss, STACK_OF(X509) * pExtraCerts,
                    STACK_OF(X509_CRL) * pExtraCrls, CPdfCancellationSignal* pCancel);

    // The signer walks the chain with this; the same as GetIssuerCert.
    CPdfCertificate* GetChainNext() const { return m_pIssuer; }

    // The decoded certificate, null before loading.
    X509* GetX509() const { return m_pCert; }

    // What chain verification records.
    void SetStatus(int nStatus) { m_nStatus = nStatus; }
    // Retains the new issuer (null for none) and releases the old one.
    void SetIssuerCert(CPdfCertificate* pIssuer);
    void SetLTVEnabled(bool bLTV) { m_bLTV = bLTV; }
    void SetValidationTimes(const CPdfDateTime& time, const CPdfDateTime& timeStamp);
    // Appends the CRL with a reference of its own; -1000.
    int AddCRL(X509_CRL* pCrl);
    // The CRL list, null when there is none.
    STACK_OF(X509_CRL) * GetCRLs() const { return m_pCrls; }

protected:
    ~CPdfCertificateImpl() override;

private:
    void Clear();
    int FillFields();
    int FillNumbers();
    int FillAlgorithms();
    int FillUniqueIds();
    int FillExtensions();
    const CPdfCertificateExtension* FindExtension(int nKind) const;
    int CollectCRLs(CPdfDocumentSecurityStore* pDss, STACK_OF(X509_CRL) * pExtraCrls);
    int RunVerification(int nPurpose, const CPdfDateTime* pTime, const SPdfTimeStampAccuracy* pAccuracy,
                        bool bCheckRevocation, STACK_OF(X509) * pUntrusted, CPdfCancellationSignal* pCancel);
    int CheckChain(X509_STORE_CTX* pContext);
    int LinkChain(STACK_OF(X509) * pChain, int nMapped, int nFailingDepth);
    int CheckLTV(X509_STORE* pStore, STACK_OF(X509) * pUntrusted, int nMapped);

    X509* m_pCert = nullptr;
    int m_nStatus = PDF_CERT_NOT_VERIFIED;
    CPdfCertificate* m_pIssuer = nullptr;
    STACK_OF(X509_CRL)* m_pCrls = nullptr;
    bool m_bLTV = false;
    bool m_bTrusted = false;
    CPdfDateTime m_validationTime;
    CPdfDateTime m_validationTimeStamp;
    CPdfHash m_dataHash;
    int m_nVersion = 0;
    CPdfStringBuffer m_subject;
    CPdfStringBuffer m_issuerText;
    CPdfByteVector m_serial;
    CPdfDateTime m_validFrom;
    CPdfDateTime m_validTo;
    int m_nSigningDigest = 0;
    int m_nSigningEncrypt = 0;
    int m_nKeyAlgorithm = 0;
    int m_nKeySize = 0;
    CPdfByteVector m_subjectUid;
    CPdfByteVector m_issuerUid;
    CPdfCertificateExtensionList m_extensions;
};

// A new empty certificate with one reference, or null when memory is short.
CPdfCertificateImpl* CreateCertificate();

// A new list of the extra certificates (either may be null), then the DSS's; -999 for one
// that does not decode, -1000.
int CollectCertificates(CPdfDocumentSecurityStore* pDss, STACK_OF(X509) * pExtra, STACK_OF(X509) * *ppList);

#endif

#ifndef VELLUM_SIGNATURES_PDFCERTIFICATESTORE_H
#define VELLUM_SIGNATURES_PDFCERTIFICATESTORE_H

#include "core/PdfString.h"
#include "core/PdfVector.h"

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

class CPdfCancellationSignal;
class CPdfCertificate;
class CPdfCertificateName;
class CPdfDateTime;

// The application's certificate store: the trusted certificates and a way to fetch CRLs.
class CPdfCertificateStore {
public:
    // 0 with the certificate still empty: not found. 0 with it loaded: found, its subject equals
    // the name and it is marked trusted or not. Anything else is an error.
    virtual int FindBySubject(const CPdfCertificateName& name, CPdfCertificate* pCertificate,
                              CPdfCancellationSignal* pCancel) = 0;
    // 0: the bytes hold the DER of the CRL found at the URI.
    virtual int GetCRLByUri(const CPdfStringT<unsigned short>& uri, CPdfByteVector& der,
                            CPdfCancellationSignal* pCancel) = 0;
    virtual ~CPdfCertificateStore() = default;
};

// The process-wide store (none at start) and the signing purpose with the extension objects;
// set when the application's store starts and cleared when it goes. Any thread may call these.
void InitCertificateStore(CPdfCertificateStore* pStore);
void CleanupCertificateStore();
// The clean-up only while that store is the installed one (a later store replaced it
// otherwise, and stays); whether it ran.
bool CleanupCertificateStoreOf(CPdfCertificateStore* pStore);
CPdfCertificateStore* GetCertificateStore();

// The crypto library's purpose id of "gensign", or -1 before InitCertificateStore.
int GetSigningPurposeId();
// The purpose check of "gensign": a leaf needs no key usage or digitalSignature or
// nonRepudiation; a CA passes the library's own CA test.
int SigningPurposeCheck(const X509_PURPOSE* pPurpose, const X509* pCert, int bCA);

// What the lookup of a verification store needs: the operation's cancellation signal and the
// verification context (none for the time-stamp checks).
struct SPdfLookupData {
    CPdfCancellationSignal* pCancel;
    X509_STORE_CTX* pContext;
};

// At most this many CRL URIs are handed to the store in one lookup.
const int kMaxCRLUrisPerLookup = 10;

// A store whose only lookup asks the application's store, checking at the time when one is
// given; null when it cannot be made.
X509_STORE* CreateVerificationStore(SPdfLookupData* pData, const CPdfDateTime* pTime);

#endif

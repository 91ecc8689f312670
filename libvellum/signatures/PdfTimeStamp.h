#ifndef VELLUM_SIGNATURES_PDFTIMESTAMP_H
#define VELLUM_SIGNATURES_PDFTIMESTAMP_H

#include "core/PdfDateTime.h"
#include "core/PdfRefHandler.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"
#include "signatures/PdfCertificate.h"

#include <openssl/pkcs7.h>
#include <openssl/ts.h>

#include <stdint.h>

class CPdfCancellationSignal;
class CPdfDocumentSecurityStore;
class CPdfHash;
class CPdfSignatureCache;

// Outcome of a time stamp's last request or verification.
enum PdfTimeStampStatus {
    PDF_TS_NOT_VERIFIED = 0,
    PDF_TS_VALID = 1,
    PDF_TS_INVALID = 2,
    PDF_TS_TSA_CERTIFICATE = 3,
    PDF_TS_BAD_SIGNATURE = 4,
    PDF_TS_IMPRINT_MISMATCH = 5,
    PDF_TS_TOKEN_MISMATCH = 6,
    PDF_TS_TSA_NAME = 7,
};

// The application's time-stamp server, which carries a DER request to the server at the
// address and brings back its DER response.
class CPdfTimeStampServer {
public:
    // 0: the response holds the server's DER TimeStampResp; any other value is the caller's.
    virtual int RequestTimeStamp(const CPdfStringT<unsigned short>& address, const CPdfByteVector& request,
                                 CPdfByteVector& response, CPdfCancellationSignal* pCancel) = 0;
    virtual ~CPdfTimeStampServer() = default;
};

// The process-wide server (none at start); set when the application's server starts, cleared
// when it goes. Any thread may call these.
void SetTimeStampServer(CPdfTimeStampServer* pServer);
CPdfTimeStampServer* GetTimeStampServer();
// Clears the slot only while it holds that server; whether it did.
bool ClearTimeStampServerOf(CPdfTimeStampServer* pServer);

// An RFC 3161 time stamp: a token asked for over data (or a ready digest of it), or found in a
// signature; its information and the outcome of its last check.
class CPdfTimeStamp : public CPdfRefHandler {
public:
    virtual int SetData(const unsigned char* pData, unsigned nLength) = 0;
    virtual void SetDigestAlgorithm(int nFlag) = 0;
    virtual int SetMessageImprint(const unsigned char* pData, unsigned nLength) = 0;
    // A DER token; *pConsumed (when given) gets the bytes it took. -995 undecodable, -999 no
    // time-stamp information in it.
    virtual int LoadToken(const unsigned char* pData, long nLength, long* pConsumed) = 0;
    // The token of the signature whose value has the hash, judged at the time of each later
    // valid time stamp of the cache with its revision's DSS, then at the present moment; the
    // first attempt that is no authority-certificate failure decides. 0 whatever the status;
    // -999 when the cache holds no such signature (no cache: the present moment alone).
    virtual int VerifyToken(CPdfSignatureCache* pCache, const CPdfHash& hash, CPdfCancellationSignal* pCancel) = 0;
    // Asks the process-wide server at the address for a token over the data or imprint.
    virtual int Request(const CPdfStringT<unsigned short>& address, CPdfCancellationSignal* pCancel) = 0;
    virtual int GetEncoded(CPdfByteVector& out) = 0;
    virtual void ResetStatus() = 0;

    int GetStatus() const { return m_nStatus; }
    const CPdfDateTime& GetSigningTime() const { return m_signingTime; }
    // Microseconds.
    int64_t GetSigningTimeAccuracy() const;
    const SPdfTimeStampAccuracy& GetAccuracy() const { return m_accuracy; }
    const CPdfStringBuffer& GetSignerName() const { return m_signerName; }
    CPdfCertificateImpl* GetTimeStampCertificate() const { return m_pTsaCert; }
    int GetMessageImprintAlgorithm() const { return m_nImprintAlgorithm; }
    int GetSigningDigestAlgorithm() const { return m_nSigningDigest; }
    int GetSigningEncryptAlgorithm() const { return m_nSigningEncrypt; }

protected:
    ~CPdfTimeStamp() override;
    // The token information goes; the imprint algorithm, data, imprint and token stay.
    void Clear();

    int m_nStatus = PDF_TS_NOT_VERIFIED;
    CPdfDateTime m_signingTime;
    SPdfTimeStampAccuracy m_accuracy = {0, 0, 0};
    CPdfStringBuffer m_signerName;
    CPdfCertificateImpl* m_pTsaCert = nullptr;
    int m_nImprintAlgorithm = 1;
    int m_nSigningDigest = 0;
    int m_nSigningEncrypt = 0;
};

class CPdfTimeStampImpl : public CPdfTimeStamp {
public:
    CPdfTimeStampImpl() = default;

    int SetData(const unsigned char* pData, unsigned nLength) override;
    void SetDigestAlgorithm(int nFlag) override { m_nImprintAlgorithm = nFlag; }
    int SetMessageImprint(const unsigned char* pData, unsigned nLength) override;
    int LoadToken(const unsigned char* pData, long nLength, long* pConsumed) override;
    int VerifyToken(CPdfSignatureCache* pCache, const CPdfHash& hash, CPdfCancellationSignal* pCancel) override;
    int Request(const CPdfStringT<unsigned short>& address, CPdfCancellationSignal* pCancel) override;
    int GetEncoded(CPdfByteVector& out) override;
    void ResetStatus() override;

    // A request (version 1, certificate asked for, 64-bit nonce, no policy) over the data, or
    // the imprint when there is no data; -996 with neither.
    int CreateRequest(TS_REQ** ppRequest);
    // The server's response checked against the request at the present moment, the token's
    // information read and the authority's certificate verified. 0; -985 for a response that
    // does not verify (the status says why), -984, -1000.
    int ProcessResponse(TS_REQ* pRequest, TS_RESP* pResponse, CPdfCancellationSignal* pCancel);
    // The token's time, accuracy, authority name, signer algorithms and own signer certificate.
    int ReadTokenInfo(PKCS7* pToken);
    // The token checked against the data or imprint at the time (now when none, minus the
    // accuracy when given) with the DSS's certificates; 0 whatever the status, -996 without
    // data or imprint, -999 without a token, -984, -1000.
    int VerifyTokenAt(const CPdfDateTime* pTime, const SPdfTimeStampAccuracy* pAccuracy,
                      CPdfDocumentSecurityStore* pDss, CPdfCancellationSignal* pCancel);
    // The engine's own chain verification of the authority's certificate, with revocation.
    int VerifyTSACertificate(const CPdfDateTime* pTime, const SPdfTimeStampAccuracy* pAccuracy,
                             CPdfDocumentSecurityStore* pDss, CPdfCancellationSignal* pCancel);

    PKCS7* GetToken() const { return m_pToken; }

protected:
    ~CPdfTimeStampImpl() override;

private:
    // Whether the token holds with the authority's certificate as the engine verified it: its
    // signature by that certificate, its signing-certificate binding to that chain, and its
    // imprint or data.
    bool HoldsWithVerifiedCertificate();
    // After a check of the library: -984 when cancelled meanwhile (no status), else status 1
    // for a check that held or the status its errors give.
    int TakeCheckResult(int nVerified, CPdfCancellationSignal* pCancel);
    // A verification context over the data or the imprint with the flags; null with neither.
    TS_VERIFY_CTX* ContextForContent(int nFlags) const;

    CPdfByteVector m_data;
    CPdfByteVector m_imprint;
    PKCS7* m_pToken = nullptr;
    // The time-stamp library's reason of the first error of the last failed check, 0 if none.
    int m_nFirstReason = 0;
};

// A new empty time stamp (status 0, imprint algorithm SHA-1) with one reference, or null.
CPdfTimeStampImpl* CreateTimeStamp();

// A positive random INTEGER of at most (nBits - 1) / 8 + 1 bytes (leading zero bytes dropped);
// null for more than 20 bytes or when no random bytes can be had.
ASN1_INTEGER* CreateNonce(int nBits);

// Empties the crypto library's error queue, tracing each entry. The first entry of the
// time-stamp library decides the status (2 when there is none or its reason has no row);
// *pReason, when given, gets that reason (0 for none). 0, or -1000 (status unchanged) when an
// entry reports an allocation failure.
int TimeStampStatusFromErrors(int* pStatus, int* pReason = nullptr);

#endif

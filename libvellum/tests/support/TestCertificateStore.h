#ifndef VELLUM_TESTS_SUPPORT_TESTCERTIFICATESTORE_H
#define VELLUM_TESTS_SUPPORT_TESTCERTIFICATESTORE_H

#include "signatures/PdfCertificateStore.h"

#include <map>
#include <string>
#include <vector>

// The application's certificate store for tests: certificates (trusted or not) found by
// subject with CPdfCertificateName::CompareDer, CRLs from a URI -> DER map. It records every
// call ("subject TEXT" or "crl URI") and can fail or cancel at the n-th call (from 1).
class CTestCertificateStore : public CPdfCertificateStore {
public:
    void AddCertificate(const std::string& der, bool bTrusted);
    void AddCRL(const std::string& uri, const std::string& der);
    // The n-th call answers the status without doing anything.
    void FailAt(int nCall, int status)
    {
        m_nFailAt = nCall;
        m_nFailStatus = status;
    }
    // The n-th call cancels the signal it is given, then answers as usual.
    void CancelAt(int nCall) { m_nCancelAt = nCall; }

    const std::vector<std::string>& Calls() const { return m_calls; }
    // The URIs asked for, in order.
    std::vector<std::string> CRLUris() const;
    void ClearCalls() { m_calls.clear(); }

    int FindBySubject(const CPdfCertificateName& name, CPdfCertificate* pCertificate,
                      CPdfCancellationSignal* pCancel) override;
    int GetCRLByUri(const CPdfStringT<unsigned short>& uri, CPdfByteVector& der,
                    CPdfCancellationSignal* pCancel) override;

private:
    // Records the call; true when it is to fail.
    bool Record(const std::string& call, CPdfCancellationSignal* pCancel);

    struct SCertificate {
        std::string der;
        std::string subject;  // DER of the subject name; empty when the certificate does not decode
        bool bTrusted;
    };
    std::vector<SCertificate> m_certificates;
    std::map<std::string, std::string> m_crls;
    std::vector<std::string> m_calls;
    int m_nFailAt = 0;
    int m_nFailStatus = 0;
    int m_nCancelAt = 0;
};

// Sets the store as the process-wide one for its lifetime.
class CTestCertificateStoreScope {
public:
    explicit CTestCertificateStoreScope(CPdfCertificateStore* pStore) { InitCertificateStore(pStore); }
    ~CTestCertificateStoreScope() { CleanupCertificateStore(); }
    CTestCertificateStoreScope(const CTestCertificateStoreScope&) = delete;
    CTestCertificateStoreScope& operator=(const CTestCertificateStoreScope&) = delete;
};

#endif

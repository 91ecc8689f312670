/*
 * Answers certificate and CRL lookups from memory. Both lookups first pass through Record, which
 * logs the call, cancels the signal or orders a failure by call number, and only then search the
 * stored data.
 */
#include "TestCertificateStore.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfErrors.h"
#include "signatures/PdfCertificate.h"

#include <openssl/x509.h>

void CTestCertificateStore::AddCertificate(const std::string& der, bool bTrusted)
{
    // The subject is worked out once, as a real store indexes its certificates.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509* pX509 = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    unsigned char* pSubject = nullptr;
    // The name belongs to the X509, so it is encoded before that is freed. i2d_X509_NAME allocates
    // the buffer because pSubject is null, hence the OPENSSL_free below.
    int nSubject = pX509 ? i2d_X509_NAME(X509_get_subject_name(pX509), &pSubject) : 0;
    X509_free(pX509);
    std::string subject(reinterpret_cast<char*>(pSubject), nSubject > 0 ? static_cast<size_t>(nSubject) : 0);
    OPENSSL_free(pSubject);
    m_certificates.push_back({der, subject, bTrusted});
}

void CTestCertificateStore::AddCRL(const std::string& uri, const std::string& der)
{
    m_crls[uri] = der;
}

std::vector<std::string> CTestCertificateStore::CRLUris() const
{
    std::vector<std::string> uris;
    for (const std::string& call : m_calls)
        if (call.compare(0, 4, "crl ") == 0)
            uris.push_back(call.substr(4));
    return uris;
}

bool CTestCertificateStore::Record(const std::string& call, CPdfCancellationSignal* pCancel)
{
    m_calls.push_back(call);
    // The number is the log's length after adding this call, so ClearCalls restarts the count at 1
    // and the default 0 matches no call.
    int nCall = static_cast<int>(m_calls.size());
    if (nCall == m_nCancelAt && pCancel)
        pCancel->Cancel();
    return nCall == m_nFailAt;
}

int CTestCertificateStore::FindBySubject(const CPdfCertificateName& name, CPdfCertificate* pCertificate,
                                         CPdfCancellationSignal* pCancel)
{
    char text[256] = "";
    X509_NAME_oneline(name.GetName(), text, sizeof(text));
    if (Record(std::string("subject ") + text, pCancel))
        return m_nFailStatus;
    // The first match in order of adding wins. With no match the result is still PDF_OK and
    // pCertificate is left untouched.
    for (const SCertificate& c : m_certificates) {
        if (c.subject.empty() || name.CompareDer(reinterpret_cast<const unsigned char*>(c.subject.data()),
                                                 static_cast<int>(c.subject.size())) != PDF_OK)
            continue;
        int status = pCertificate->Load(reinterpret_cast<const unsigned char*>(c.der.data()),
                                        static_cast<int>(c.der.size()));
        // Trust is set only after a successful load; a failing status goes back to the caller as
        // it is.
        if (status == PDF_OK)
            pCertificate->SetTrusted(c.bTrusted);
        return status;
    }
    return PDF_OK;
}

int CTestCertificateStore::GetCRLByUri(const CPdfStringT<unsigned short>& uri, CPdfByteVector& der,
                                       CPdfCancellationSignal* pCancel)
{
    std::string text;
    // Characters from 0x80 up become '?', so a CRL for such a URI must be added under that
    // spelling.
    for (unsigned i = 0; i < uri.Length(); ++i)
        text += static_cast<char>(uri.Data()[i] < 0x80 ? uri.Data()[i] : '?');
    if (Record("crl " + text, pCancel))
        return m_nFailStatus;
    auto it = m_crls.find(text);
    if (it == m_crls.end())
        return PDF_ERR_NOT_FOUND;
    der.Clear();
    return der.Append(reinterpret_cast<const unsigned char*>(it->second.data()), static_cast<unsigned>(it->second.size()));
}

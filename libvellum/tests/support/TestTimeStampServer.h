#ifndef VELLUM_TESTS_SUPPORT_TESTTIMESTAMPSERVER_H
#define VELLUM_TESTS_SUPPORT_TESTTIMESTAMPSERVER_H

#include "signatures/PdfTimeStamp.h"

#include <string>
#include <vector>

class CTestPki;

// The application's time-stamp server for tests: answers each request with `openssl ts -reply`
// of the test PKI's TSA (a section of its openssl.cnf), under faketime at a chosen time when
// asked; or with canned bytes, or fails, or cancels the signal it is given. It keeps the
// addresses and DER requests it was given.
class CTestTimeStampServer : public CPdfTimeStampServer {
public:
    explicit CTestTimeStampServer(const CTestPki& pki);
    // Replies of the default TSA section of an openssl TSA configuration file; requests and
    // replies are kept in the work folder.
    CTestTimeStampServer(const std::string& configPath, const std::string& workDir)
        : m_config(configPath), m_workDir(workDir), m_section()
    {
    }

    // Whether the faketime command runs; tests of chosen times skip without it.
    static bool FaketimeAvailable();

    // Replies of the TSA section; at the fixed time ("2023-05-06 07:08:09", UTC) when not empty.
    void ReplyWith(const std::string& section, const std::string& time = std::string())
    {
        m_section = section;
        m_time = time;
        m_bCanned = false;
    }
    void AnswerWith(const std::string& response)
    {
        m_canned = response;
        m_bCanned = true;
    }
    // Every request answers the status (0: as set above).
    void FailWith(int status) { m_nFailStatus = status; }
    // Each request cancels the signal, then answers as set above.
    void CancelOnRequest(bool bCancel) { m_bCancel = bCancel; }

    const std::vector<std::string>& Requests() const { return m_requests; }
    const std::vector<std::string>& Addresses() const { return m_addresses; }

    int RequestTimeStamp(const CPdfStringT<unsigned short>& address, const CPdfByteVector& request,
                         CPdfByteVector& response, CPdfCancellationSignal* pCancel) override;

private:
    std::string m_config;
    std::string m_workDir;
    // Empty: the configuration's default.
    std::string m_section = "tsa_config";
    std::string m_time;
    std::string m_canned;
    bool m_bCanned = false;
    int m_nFailStatus = 0;
    bool m_bCancel = false;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_addresses;
};

// Sets the server as the process-wide one for its lifetime.
class CTestTimeStampServerScope {
public:
    explicit CTestTimeStampServerScope(CPdfTimeStampServer* pServer) { SetTimeStampServer(pServer); }
    ~CTestTimeStampServerScope() { SetTimeStampServer(nullptr); }
    CTestTimeStampServerScope(const CTestTimeStampServerScope&) = delete;
    CTestTimeStampServerScope& operator=(const CTestTimeStampServerScope&) = delete;
};

#endif

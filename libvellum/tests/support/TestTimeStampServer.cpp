/*
 * Answers time-stamp requests by running the openssl command on files in a work folder, or from
 * settings made beforehand. Each request is recorded first; then come cancellation, the failure
 * status, the canned answer and openssl, in that order, so the lists grow even when no reply is
 * produced.
 */
#include "TestTimeStampServer.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestPki.h"
#include "TestTool.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfErrors.h"

#include <atomic>
#include <stdio.h>

CTestTimeStampServer::CTestTimeStampServer(const CTestPki& pki) : m_config(pki.Path("openssl.cnf")), m_workDir(pki.Dir())
{
}

bool CTestTimeStampServer::FaketimeAvailable()
{
    int nExit = -1;
    RunCommand("faketime '2020-01-01 00:00:00' true >/dev/null 2>&1", &nExit);
    return nExit == 0;
}

int CTestTimeStampServer::RequestTimeStamp(const CPdfStringT<unsigned short>& address, const CPdfByteVector& request,
                                           CPdfByteVector& response, CPdfCancellationSignal* pCancel)
{
    std::string text;
    // Gives one character per 16-bit unit; those outside ASCII become '?'.
    for (unsigned i = 0; i < address.Length(); ++i)
        text += static_cast<char>(address.Data()[i] < 0x80 ? address.Data()[i] : '?');
    m_addresses.push_back(text);
    m_requests.emplace_back(reinterpret_cast<const char*>(request.Data()), request.Size());
    // Cancelling does not end the call: the failure status or the answer still follows.
    if (m_bCancel && pCancel)
        pCancel->Cancel();
    if (m_nFailStatus != 0)
        return m_nFailStatus;
    std::string answer = m_canned;
    if (!m_bCanned) {
        // The counter is shared by all servers in the process, so two of them using one folder,
        // even from different threads, don't pick the same file name.
        static std::atomic<unsigned> s_nNext(0);
        std::string base = m_workDir + "/tss-" + std::to_string(++s_nNext);
        if (!WriteWholeFile(base + ".tsq", m_requests.back()))
            return PDF_ERR_WRITE;
        std::string command = "TZ=UTC ";
        // -f freezes the clock: a running one can tick past the chosen second on a busy machine.
        if (!m_time.empty())
            command += "faketime -f " + QuoteArgument(m_time) + " ";
        command += "openssl ts -reply -config " + QuoteArgument(m_config);
        if (!m_section.empty())
            command += " -section " + QuoteArgument(m_section);
        int nExit = -1;
        RunCommand(command + " -queryfile " + QuoteArgument(base + ".tsq") + " -out " + QuoteArgument(base + ".tsr") +
                       " 2>/dev/null",
                   &nExit);
        // The reply is read and both files are removed before the exit status is checked, so a
        // failed run leaves neither behind.
        answer = ReadWholeFile(base + ".tsr");
        remove((base + ".tsq").c_str());
        remove((base + ".tsr").c_str());
        if (nExit != 0)
            return PDF_ERR_WRITE;
    }
    // The answer replaces earlier content of the response, and the status of Append becomes the
    // result.
    response.Clear();
    return response.Append(reinterpret_cast<const unsigned char*>(answer.data()), static_cast<unsigned>(answer.size()));
}

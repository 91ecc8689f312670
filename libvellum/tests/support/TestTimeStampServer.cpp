#include "TestTimeStampServer.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestPki.h"
#include "TestTool.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfErrors.h"

#include <atomic>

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
    for (unsigned i = 0; i < address.Length(); ++i)
        text += static_cast<char>(address.Data()[i] < 0x80 ? address.Data()[i] : '?');
    m_addresses.push_back(text);
    m_requests.emplace_back(reinterpret_cast<const char*>(request.Data()), request.Size());
    if (m_bCancel && pCancel)
        pCancel->Cancel();
    if (m_nFailStatus != 0)
        return m_nFailStatus;
    std::string answer = m_canned;
    if (!m_bCanned) {
        static std::atomic<unsigned> s_nNext(0);
        std::string base = "tss-" + std::to_string(++s_nNext);
        if (!WriteWholeFile(m_pki.Path(base + ".tsq"), m_requests.back()))
            return PDF_ERR_WRITE;
        std::string command = "cd " + QuoteArgument(m_pki.Dir()) + " && TZ=UTC ";
        if (!m_time.empty())
            command += "faketime " + QuoteArgument(m_time) + " ";
        int nExit = -1;
        RunCommand(command + "openssl ts -reply -config openssl.cnf -section " + m_section + " -queryfile " + base +
                       ".tsq -out " + base + ".tsr 2>/dev/null",
                   &nExit);
        if (nExit != 0)
            return PDF_ERR_WRITE;
        answer = m_pki.Bytes(base + ".tsr");
    }
    response.Clear();
    return response.Append(reinterpret_cast<const unsigned char*>(answer.data()), static_cast<unsigned>(answer.size()));
}

/*
 * Runs pdfsig on signed files and picks single values out of its report. RunPdfsig first gets the
 * certificate database from PdfsigNssDir, which builds it from the PKI's files if needed, and
 * gives up with an empty string when there is none. PdfsigField then works on the returned text
 * alone.
 */
#include "TestPdfsig.h"

#include "TestPdfBuilder.h"
#include "TestPki.h"
#include "TestTool.h"

#include <stdio.h>
#include <unistd.h>

bool PdfsigAvailable()
{
    int nExit = -1;
    RunCommand("command -v pdfsig >/dev/null && command -v certutil >/dev/null && command -v pk12util >/dev/null",
               &nExit);
    return nExit == 0;
}

std::string PdfsigNssDir(const CTestPki& pki)
{
    const std::string db = pki.Path("nssdb-signer");
    // With a readable key4.db the database is reused and no command runs.
    if (access((db + "/key4.db").c_str(), R_OK) == 0)
        return "sql:" + db;
    int nExit = -1;
    // The bundle gets an empty password, which pk12util is given below as -W ''.
    pki.Openssl("pkcs12 -export -in signer-dp.pem -inkey signer-dp.key -certfile root.pem -name signer "
                "-passout pass: -out signer-nss.p12",
                &nExit);
    std::string out;
    if (nExit == 0)
        out = RunCommand("mkdir -p " + QuoteArgument(db) + " && certutil -N -d sql:" + QuoteArgument(db) +
                             " --empty-password && certutil -A -d sql:" + QuoteArgument(db) +
                             " -n root -t CT,C,C -i " + QuoteArgument(pki.Path("root.pem")) + " && pk12util -d sql:" +
                             QuoteArgument(db) + " -i " + QuoteArgument(pki.Path("signer-nss.p12")) + " -W '' 2>&1",
                         &nExit);
    if (nExit != 0) {
        fprintf(stderr, "NSS database: %s\n", out.c_str());
        return std::string();
    }
    return "sql:" + db;
}

std::string RunPdfsig(const CTestPki& pki, const std::string& path, const std::string& options)
{
    std::string db = PdfsigNssDir(pki);
    if (db.empty())
        return std::string();
    return RunCommand("pdfsig -nssdir " + QuoteArgument(db) + " " + options + " " + QuoteArgument(path) + " 2>&1");
}

std::string PdfsigField(const std::string& output, const std::string& label, int nSignature)
{
    // The colon keeps signature 1 from matching signature 10.
    size_t at = output.find("Signature #" + std::to_string(nSignature) + ":");
    if (at == std::string::npos)
        return std::string();
    // For the last signature this is npos, so the search below runs to the end of the text.
    size_t end = output.find("Signature #" + std::to_string(nSignature + 1) + ":", at);
    at = output.find(label + ": ", at);
    // A label found beyond the next heading belongs to another signature.
    if (at == std::string::npos || at > end)
        return std::string();
    at += label.size() + 2;
    // Takes the rest of the line after the label, colon and space.
    return output.substr(at, output.find('\n', at) - at);
}

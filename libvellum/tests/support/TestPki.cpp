/*
 * Builds a small certificate hierarchy by running the openssl command in a temporary folder, then
 * signs, issues and time-stamps with it on request. Get runs Make once per process. Make writes
 * the configuration and the CA databases, then issues, revokes and publishes, each stage reading
 * files left by the ones before. The later calls work in the same folder, and Issue and Crl also
 * advance the database of the CA they name.
 */
#include "TestPki.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>

namespace {

// The configuration of openssl ca for both CAs and of openssl ts for the TSA; DIR is the folder.
const char kConfig[] = R"([ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused

[ policy_any ]
countryName = optional
organizationName = optional
commonName = supplied

[ ext_root ]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash

[ ext_inter ]
basicConstraints = critical,CA:TRUE,pathlen:0
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[ ext_inter_dp ]
basicConstraints = critical,CA:TRUE,pathlen:0
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
crlDistributionPoints = URI:http://crl.example.org/root.crl

[ ext_signer ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
extendedKeyUsage = emailProtection
subjectAltName = email:signer@example.org
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[ ext_signer_dp ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
extendedKeyUsage = emailProtection
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
crlDistributionPoints = URI:http://crl.example.org/root.crl

[ ext_signer_chain ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,nonRepudiation
extendedKeyUsage = emailProtection
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
crlDistributionPoints = URI:http://crl.example.org/interdp.crl

[ ext_tsa ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = critical,timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[ ext_tsa_dp ]
basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = critical,timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
crlDistributionPoints = URI:http://crl.example.org/root.crl

[ tsa ]
default_tsa = tsa_config

[ tsa_config ]
dir = DIR
serial = $dir/tsa-serial
signer_cert = $dir/tsa.pem
certs = $dir/chain.pem
signer_key = $dir/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
clock_precision_digits = 3
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256

[ tsa_full ]
dir = DIR
serial = $dir/tsa-serial
signer_cert = $dir/tsa-dp.pem
certs = $dir/root.pem
signer_key = $dir/tsa-dp.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1, millisecs:500, microsecs:100
clock_precision_digits = 3
ordering = no
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256

[ tsa_coarse ]
dir = DIR
serial = $dir/tsa-serial
signer_cert = $dir/tsa-dp.pem
certs = $dir/root.pem
signer_key = $dir/tsa-dp.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha256
accuracy = secs:3000
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
)";

// The openssl ca section of one CA, its database in NAME-db.
const char kCaSection[] = R"(
[ NAME_ca ]
dir = DIR/NAME-db
certificate = DIR/NAME.pem
private_key = DIR/NAME.key
database = $dir/index.txt
new_certs_dir = $dir
serial = $dir/serial
crlnumber = $dir/crlnumber
default_md = sha256
default_crl_days = 3650
policy = policy_any
unique_subject = no
email_in_dn = no
)";

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty. With NAME and root, "DIR/NAME-db" becomes
// "DIR/root-db".
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One certificate for Make to issue. The strings are pasted into shell commands, so they must hold
// nothing the shell would treat specially inside or outside single quotes.
struct SIssued {
    const char* name;
    const char* subject;
    // Goes straight after -newkey and may carry further options, as kEc does.
    const char* key;
    // The full section name in openssl.cnf, with its "_ca" ending; Issue and Crl take the name
    // without it.
    const char* ca;
    const char* extensions;
    // Both dates are UTC in the form YYYYMMDDHHMMSSZ, as openssl ca expects them.
    const char* start;
    const char* end;
};

const char kRsa[] = "rsa:2048";
const char kEc[] = "ec -pkeyopt ec_paramgen_curve:P-384";

// The order matters: a CA must stand before the certificates it signs, because openssl ca reads
// its .pem and .key. So inter comes before signer, and interdp before chain-signer.
const SIssued kIssued[] = {
    {"inter", "/C=DE/O=Example/CN=Test Intermediate", kRsa, "root_ca", "ext_inter", "20200101000000Z",
     "20450101000000Z"},
    {"signer", "/C=DE/O=Example/CN=Test Signer", kRsa, "inter_ca", "ext_signer", "20210101000000Z",
     "20410101000000Z"},
    {"ec-signer", "/C=DE/O=Example/CN=Test EC Signer", kEc, "inter_ca", "ext_signer", "20210101000000Z",
     "20410101000000Z"},
    {"tsa", "/C=DE/O=Example/CN=Test TSA", kRsa, "inter_ca", "ext_tsa", "20210101000000Z", "20410101000000Z"},
    {"tsa-dp", "/C=DE/O=Example/CN=Test TSA DP", kRsa, "root_ca", "ext_tsa_dp", "20210101000000Z", "20410101000000Z"},
    {"signer-dp", "/C=DE/O=Example/CN=Test Signer DP", kRsa, "root_ca", "ext_signer_dp", "20210101000000Z",
     "20410101000000Z"},
    {"interdp", "/C=DE/O=Example/CN=Test Intermediate DP", kRsa, "root_ca", "ext_inter_dp", "20200101000000Z",
     "20450101000000Z"},
    {"chain-signer", "/C=DE/O=Example/CN=Test Chain Signer", kRsa, "interdp_ca", "ext_signer_chain",
     "20210101000000Z", "20410101000000Z"},
    {"chain-revoked", "/C=DE/O=Example/CN=Test Chain Revoked", kRsa, "interdp_ca", "ext_signer_chain",
     "20210101000000Z", "20410101000000Z"},
    {"revoked", "/C=DE/O=Example/CN=Test Revoked", kRsa, "inter_ca", "ext_signer", "20210101000000Z",
     "20410101000000Z"},
    {"expired", "/C=DE/O=Example/CN=Test Expired", kRsa, "inter_ca", "ext_signer", "20100101000000Z",
     "20110101000000Z"},
};

// Kept apart from the pointer Get returns, because the folder has to be removed even when Make
// failed half way.
CTestPki* s_pPki = nullptr;

// atexit takes a function without arguments, hence the global pointer. The object is never
// deleted, so its folder name is still valid when this runs.
void RemoveFolder()
{
    if (s_pPki)
        RunCommand("rm -rf " + QuoteArgument(s_pPki->Dir()));
}

}  // namespace

const CTestPki* CTestPki::Get()
{
    static std::once_flag s_once;
    static CTestPki* s_pMade = nullptr;
    // Threads that arrive during the first call wait here until Make is done. A failure is final
    // for the process: s_pMade stays null and later calls do not try again.
    std::call_once(s_once, [] {
        CTestPki* pPki = new CTestPki();
        pPki->m_dir = TempPath("pki");
        s_pPki = pPki;
        atexit(RemoveFolder);
        if (pPki->Make())
            s_pMade = pPki;
    });
    return s_pMade;
}

std::string CTestPki::Bytes(const std::string& file) const { return ReadWholeFile(Path(file)); }

// File names in the arguments are relative to the folder because of the cd. The arguments reach
// the shell as they stand, so callers quote what may hold spaces or special characters.
std::string CTestPki::Openssl(const std::string& args, int* pExit) const
{
    return RunCommand("cd " + QuoteArgument(m_dir) + " && openssl " + args + " 2>/dev/null", pExit);
}

// Used while the PKI is built. Standard error is joined to the output here, unlike in Openssl, so
// that openssl's own message can be printed with the failing command. A failing cd counts as a
// failed step too.
bool CTestPki::Step(const std::string& args) const
{
    int nExit = -1;
    std::string output = RunCommand("cd " + QuoteArgument(m_dir) + " && openssl " + args + " 2>&1", &nExit);
    if (nExit != 0)
        fprintf(stderr, "TestPki: openssl %s: exit %d\n%s", args.c_str(), nExit, output.c_str());
    return nExit == 0;
}

// An empty result means that writing failed, which is why callers test it with empty().
std::string CTestPki::WriteFile(const std::string& file, const std::string& bytes) const
{
    std::string path = Path(file);
    return WriteWholeFile(path, bytes) ? path : std::string();
}

bool CTestPki::OpensslAvailable()
{
    // Starts as a failure, so only a status of 0 stored by the call counts as success.
    int nExit = -1;
    RunCommand("openssl version >/dev/null 2>&1", &nExit);
    return nExit == 0;
}

// Stops at the first failing step and leaves the folder as it is; RemoveFolder clears it at exit.
bool CTestPki::Make()
{
    if (!OpensslAvailable())
        return false;
    int nExit = -1;
    RunCommand("mkdir -p " + QuoteArgument(m_dir + "/root-db") + " " + QuoteArgument(m_dir + "/inter-db") + " " +
                   QuoteArgument(m_dir + "/interdp-db"),
               &nExit);
    if (nExit != 0)
        return false;
    // openssl ca needs these files before its first use. The numbers are hexadecimal and each CA
    // counts for itself, so inter (from the root) and signer (from inter) both get serial 1000; a
    // serial need only be unique within its issuer.
    for (const char* db : {"root-db", "inter-db", "interdp-db"})
        if (WriteFile(std::string(db) + "/index.txt", "").empty() ||
            WriteFile(std::string(db) + "/serial", "1000\n").empty() ||
            WriteFile(std::string(db) + "/crlnumber", "1000\n").empty())
            return false;
    // NAME is filled in for each CA section first, then DIR over the joined text, since the
    // sections hold DIR as well. The lower-case $dir is left for openssl to expand.
    if (WriteFile("tsa-serial", "01\n").empty() || WriteFile("openssl.cnf", Replace(kConfig + Replace(kCaSection, "NAME", "root") +
                                                      Replace(kCaSection, "NAME", "inter") +
                                                      Replace(kCaSection, "NAME", "interdp"),
                                                  "DIR", m_dir)).empty())
        return false;

    const std::string cnf = "-config openssl.cnf ";
    // The root signs itself through req, outside the root_ca database, so its serial 1 takes no
    // number there. Its 9000 days, about 24.6 years, run from now, while the dates in kIssued are
    // fixed.
    if (!Step("req " + cnf + "-x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -days 9000 "
              "-set_serial 1 -extensions ext_root -subj '/C=DE/O=Example/CN=Test Root'"))
        return false;
    // Two steps per row: req makes the key and the request, then the CA signs the request. Without
    // -batch, openssl ca would stop to ask for confirmation.
    for (const SIssued& c : kIssued) {
        std::string name = c.name;
        if (!Step("req " + cnf + "-new -newkey " + c.key + " -nodes -keyout " + name + ".key -out " + name +
                  ".csr -subj '" + c.subject + "'") ||
            !Step("ca -batch " + cnf + "-name " + c.ca + " -notext -in " + name + ".csr -out " + name +
                  ".pem -startdate " + c.start + " -enddate " + c.end + " -extensions " + c.extensions))
            return false;
    }
    // A version 1 certificate: openssl x509 -req without extensions.
    if (!Step("req " + cnf + "-new -newkey rsa:2048 -nodes -keyout v1.key -out v1.csr -subj '/C=DE/O=Example/CN=Test V1'") ||
        !Step("x509 -req -in v1.csr -CA inter.pem -CAkey inter.key -set_serial 4242 -days 3650 -out v1.pem"))
        return false;
    // The same intermediate (key and subject) certified a second time, that one revoked by the root.
    if (!Step("ca -batch " + cnf + "-name root_ca -notext -in interdp.csr -out interdp-revoked.pem "
              "-startdate 20200101000000Z -enddate 20450101000000Z -extensions ext_inter_dp"))
        return false;
    // The 11 certificates of kIssued and the three made outside it: root, interdp-revoked and v1.
    for (const char* cert : {"root", "inter", "signer", "ec-signer", "tsa", "tsa-dp", "signer-dp", "interdp",
                             "interdp-revoked", "chain-signer", "chain-revoked", "revoked", "expired", "v1"})
        if (!Step(std::string("x509 -in ") + cert + ".pem -outform DER -out " + cert + ".der"))
            return false;
    // The default time-stamp section names this file as its certs, so it must exist before
    // TimeStampReply is called.
    if (WriteFile("chain.pem", Bytes("inter.pem") + Bytes("root.pem")).empty())
        return false;

    // Revoking only marks the entry in the CA's index, so it must come before the lists and the
    // OCSP responses, which are made from that index. Entries are told apart by serial: the root
    // gave interdp 1003 and interdp-revoked 1004, so interdp.pem stays valid although key and
    // subject are the same. The second entry is possible because of unique_subject = no.
    if (!Step("ca " + cnf + "-name inter_ca -revoke revoked.pem -crl_reason keyCompromise") ||
        !Step("ca " + cnf + "-name root_ca -revoke interdp-revoked.pem -crl_reason cACompromise") ||
        !Step("ca " + cnf + "-name interdp_ca -revoke chain-revoked.pem -crl_reason keyCompromise"))
        return false;
    // openssl ca writes its lists as PEM, so a second step makes the DER file that the tests read.
    for (const char* ca : {"root", "inter", "interdp"}) {
        std::string name = ca;
        if (!Step("ca " + cnf + "-name " + name + "_ca -gencrl -out " + name + ".crl.pem") ||
            !Step("crl -in " + name + ".crl.pem -outform DER -out " + name + ".crl"))
            return false;
    }
    // openssl answers the request itself from inter's index, without a server: good for signer,
    // revoked for revoked. The intermediate signs the responses with its own key, and without a
    // nonce in the request the stored response is not tied to one exchange.
    for (const char* cert : {"signer", "revoked"}) {
        std::string name = cert;
        if (!Step("ocsp -issuer inter.pem -cert " + name + ".pem -no_nonce -reqout " + name + ".ocspreq") ||
            !Step("ocsp -index inter-db/index.txt -rsigner inter.pem -rkey inter.key -CA inter.pem -ndays 3650 "
                  "-reqin " + name + ".ocspreq -respout " + name + ".ocsp"))
            return false;
    }
    return true;
}

std::string CTestPki::SignCms(const std::string& data, const std::string& signer, const std::string& digest,
                              const std::string& options) const
{
    // Gives each call its own files (cms-1, cms-2 and so on), also when threads call at once.
    static std::atomic<unsigned> s_nNext(0);
    std::string base = "cms-" + std::to_string(++s_nNext);
    if (WriteFile(base + ".in", data).empty())
        return std::string();
    int nExit = -1;
    // -binary keeps openssl from changing line ends, so the signature covers the exact bytes. The
    // signer's name is the common stem of its .pem and .key files.
    Openssl("cms -sign -binary -outform DER -in " + base + ".in -out " + base + ".der -signer " + signer +
                ".pem -inkey " + signer + ".key -md " + digest + " " + options,
            &nExit);
    return nExit == 0 ? Bytes(base + ".der") : std::string();
}

std::string CTestPki::SelfSigned(const std::vector<std::string>& extensions, const std::string& subject,
                                 const std::string& options) const
{
    static std::atomic<unsigned> s_nNext(0);
    std::string base = "self-" + std::to_string(++s_nNext);
    // The subject replaces the configuration's CN, and the req section names no x509_extensions,
    // so the configuration adds no extensions to those passed in. Options are left unquoted so
    // that the shell splits them into arguments.
    std::string args = "req -config openssl.cnf -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " +
                       base + ".key -outform DER -out " + base + ".der -days 30 -subj " + QuoteArgument(subject) + " " + options;
    for (const std::string& extension : extensions)
        args += " -addext " + QuoteArgument(extension);
    int nExit = -1;
    Openssl(args, &nExit);
    return nExit == 0 ? Bytes(base + ".der") : std::string();
}

// The files take the caller's name without a number, so a name already in use, such as "signer",
// would have its key and certificate replaced for the rest of the process.
std::string CTestPki::Issue(const std::string& name, const std::string& subject, const std::string& ca,
                            const std::vector<std::string>& extensions, const std::string& start,
                            const std::string& end) const
{
    std::string lines;
    // The lines stand in no section; openssl ca takes extensions from the default section of an
    // -extfile when no -extensions is given.
    for (const std::string& extension : extensions)
        lines += extension + "\n";
    if (WriteFile(name + ".ext", lines).empty())
        return std::string();
    // Carries the status of the last command run. Each later command runs only after a 0, so the
    // first failure skips the rest and gives an empty result.
    int nExit = -1;
    Openssl("req -config openssl.cnf -new -newkey rsa:2048 -nodes -keyout " + name + ".key -out " + name +
                ".csr -subj " + QuoteArgument(subject),
            &nExit);
    if (nExit == 0)
        Openssl("ca -batch -config openssl.cnf -name " + ca + "_ca -notext -in " + name + ".csr -out " + name +
                    ".pem -startdate " + start + " -enddate " + end + " -extfile " + name + ".ext",
                &nExit);
    if (nExit == 0)
        Openssl("x509 -in " + name + ".pem -outform DER -out " + name + ".der", &nExit);
    return nExit == 0 ? Bytes(name + ".der") : std::string();
}

// Lists what is revoked in the CA's database at this moment and takes the next CRL number: Make's
// list had 1000, so the first one made here has 1001. The output has its own name, so root.crl and
// the others stay as Make wrote them.
std::string CTestPki::Crl(const std::string& ca, const std::string& options) const
{
    static std::atomic<unsigned> s_nNext(0);
    std::string base = "crl-" + std::to_string(++s_nNext);
    int nExit = -1;
    Openssl("ca -config openssl.cnf -name " + ca + "_ca -gencrl " + options + " -out " + base + ".pem", &nExit);
    if (nExit == 0)
        Openssl("crl -in " + base + ".pem -outform DER -out " + base + ".der", &nExit);
    return nExit == 0 ? Bytes(base + ".der") : std::string();
}

// Plays both sides of the protocol: a query with the data's SHA-256 is written first, then
// answered from the chosen section. The three sections share one serial file.
std::string CTestPki::TimeStampReply(const std::string& data, const std::string& section, bool bToken) const
{
    static std::atomic<unsigned> s_nNext(0);
    std::string base = "ts-" + std::to_string(++s_nNext);
    if (WriteFile(base + ".in", data).empty())
        return std::string();
    int nExit = -1;
    // -cert asks the TSA to put its certificate into the token.
    Openssl("ts -query -data " + base + ".in -sha256 -cert -out " + base + ".tsq", &nExit);
    // Without -section, openssl follows default_tsa in the configuration to tsa_config.
    if (nExit == 0)
        Openssl("ts -reply -config openssl.cnf" + (section.empty() ? std::string() : " -section " + section) +
                    " -queryfile " + base + ".tsq" + (bToken ? " -token_out" : "") + " -out " + base + ".tsr",
                &nExit);
    return nExit == 0 ? Bytes(base + ".tsr") : std::string();
}

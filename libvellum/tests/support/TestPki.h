#ifndef VELLUM_TESTS_SUPPORT_TESTPKI_H
#define VELLUM_TESTS_SUPPORT_TESTPKI_H

#include <string>
#include <vector>

// The tests' one public-key infrastructure, made with the openssl command in a temporary folder
// once per test process and removed when the process ends. Every file is in the folder:
//   root.key root.pem root.der      self-signed RSA CA "Test Root" (CA, keyCertSign, cRLSign)
//   inter.key inter.pem inter.der   RSA CA "Test Intermediate" under the root, pathlen 0,
//                                   valid 2020-01-01 to 2045-01-01
//   signer.key signer.pem signer.der  RSA signer "Test Signer" under the intermediate:
//                                   digitalSignature, nonRepudiation, emailProtection, an
//                                   e-mail subjectAltName; valid 2021-01-01 to 2041-01-01
//   ec-signer.key ec-signer.pem     EC P-384 signer "Test EC Signer", same extensions and dates
//   tsa.key tsa.pem tsa.der         RSA time-stamp authority "Test TSA" (critical timeStamping)
//   tsa-dp.key tsa-dp.pem tsa-dp.der  RSA TSA "Test TSA DP" right under the root, whose CRL
//                                   distribution point is http://crl.example.org/root.crl
//   signer-dp.key signer-dp.pem signer-dp.der  RSA signer "Test Signer DP" right under the root,
//                                   the signer's extensions and dates and the root's CRL
//                                   distribution point, so that its chain verifies with revocation
//   interdp.key interdp.pem interdp.der  RSA CA "Test Intermediate DP" under the root, pathlen 0,
//                                   the root's CRL distribution point, valid 2020 to 2045
//   interdp-revoked.pem interdp-revoked.der  the same intermediate (key and subject) certified
//                                   again by the root, revoked in root.crl
//   chain-signer.key chain-signer.pem chain-signer.der  RSA signer "Test Chain Signer" under
//                                   "Test Intermediate DP", the signer's extensions and dates and
//                                   the distribution point http://crl.example.org/interdp.crl
//   chain-revoked.key chain-revoked.pem chain-revoked.der  the same as "Test Chain Revoked",
//                                   revoked in interdp.crl
//   revoked.key revoked.pem         RSA signer "Test Revoked", revoked in inter.crl
//   expired.key expired.pem         RSA signer "Test Expired", valid 2010-01-01 to 2011-01-01
//   v1.key v1.pem v1.der            a version 1 certificate (no extensions) "Test V1" under
//                                   the intermediate
//   root.crl inter.crl interdp.crl (DER)  the CAs' revocation lists; root.crl lists
//                                   "interdp-revoked", inter.crl "revoked", interdp.crl
//                                   "chain-revoked"
//   signer.ocsp revoked.ocsp (DER)  OCSP responses of the intermediate for those two
//   chain.pem                       intermediate and root, for signing with -certfile
// openssl.cnf's time-stamp sections: "tsa_config" (the default; accuracy 1 s, no TSA name)
// "tsa_full" (the DP TSA; accuracy 1 s 500 ms 100 us, the TSA name in the token) and
// "tsa_coarse" (the DP TSA; accuracy 3000 s).
class CTestPki {
public:
    // Whether the openssl command runs; tests skip without it.
    static bool OpensslAvailable();
    // The process's PKI, made on first use; null when the openssl command is missing or a step
    // fails (the failing step and its output are printed), which a test takes as a failure.
    static const CTestPki* Get();

    const std::string& Dir() const { return m_dir; }
    std::string Path(const std::string& file) const { return m_dir + "/" + file; }
    // The whole content of a file of the folder.
    std::string Bytes(const std::string& file) const;

    // "openssl ARGS" run in the folder; its standard output (standard error discarded) and,
    // when asked, its exit status.
    std::string Openssl(const std::string& args, int* pExit = nullptr) const;

    // A detached CMS signature (DER, binary content) of the data by a signer of the folder
    // ("signer", "ec-signer", ...) with the digest ("sha256"); options go to openssl cms as
    // they stand. Empty on failure.
    std::string SignCms(const std::string& data, const std::string& signer, const std::string& digest,
                        const std::string& options = "") const;

    // A self-signed EC P-256 certificate (DER) with only the given extensions, each an -addext
    // value ("keyUsage=critical,digitalSignature"), the subject ("/CN=A/CN=B") and further
    // options of openssl req as they stand ("-set_serial -5"); empty on failure.
    std::string SelfSigned(const std::vector<std::string>& extensions, const std::string& subject = "/CN=Extensions",
                           const std::string& options = "") const;

    // A certificate (DER) NAME.key/.pem/.der with an RSA key, issued by the CA ("root", "inter" or
    // "interdp")
    // with the extension lines (openssl configuration syntax, "keyUsage = digitalSignature")
    // and the validity (YYYYMMDDHHMMSSZ); empty on failure.
    std::string Issue(const std::string& name, const std::string& subject, const std::string& ca,
                      const std::vector<std::string>& extensions, const std::string& start = "20210101000000Z",
                      const std::string& end = "20410101000000Z") const;
    // A CRL (DER) of the CA ("root", "inter" or "interdp") made now with the options of openssl ca -gencrl
    // ("-crl_lastupdate 20200101000000Z -crl_nextupdate 20200201000000Z"); empty on failure.
    std::string Crl(const std::string& ca, const std::string& options) const;

    // An RFC 3161 time-stamp reply (DER) of the TSA over the SHA-256 of the data, from the
    // openssl.cnf section (empty: the default one), or only its token; the TSA gives its time to
    // milliseconds. Empty on failure.
    std::string TimeStampReply(const std::string& data, const std::string& section = std::string(),
                               bool bToken = false) const;

    CTestPki(const CTestPki&) = delete;
    CTestPki& operator=(const CTestPki&) = delete;

private:
    CTestPki() = default;
    bool Make();
    // A new file of the folder holding the bytes; its path.
    std::string WriteFile(const std::string& file, const std::string& bytes) const;
    bool Step(const std::string& args) const;

    std::string m_dir;
};

#endif

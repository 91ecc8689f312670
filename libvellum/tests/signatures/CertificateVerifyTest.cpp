/*
 * Verifies certificate chains and compares the status at each depth with the verdict of openssl
 * verify, or with written-out expectations where the command has no equal. The fixture puts a test
 * store in place as the process-wide one, and VerifyChain asks it for issuers and CRLs while it
 * records the calls. Statuses writes the resulting issuer chain as text, and PeerStatuses builds
 * the same text from openssl's output. Certificates and CRLs that come with a signature are passed
 * as OpenSSL stacks, which stay with the test and are freed by it. The later tests cover
 * cancellation, store errors, CRL distribution points and the tool.
 */
#include "TestCancellation.h"
#include "TestCertificateStore.h"
#include "TestPki.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "core/PdfDateTime.h"
#include "core/PdfErrors.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfCertificateStore.h"

#include <openssl/x509.h>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drops one reference. Certificates further up a verified chain are reached through GetIssuerCert
// and are not released by the tests.
struct SReleaser {
    void operator()(CPdfCertificate* p) const { p->Release(); }
};
typedef std::unique_ptr<CPdfCertificateImpl, SReleaser> CertificatePtr;

// A failed load is recorded as a failure without ending the test, since a function that returns a
// value cannot use ASSERT_EQ.
CertificatePtr Loaded(const std::string& der)
{
    CertificatePtr cert(CreateCertificate());
    EXPECT_EQ(cert->Load(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size())), PDF_OK);
    return cert;
}

// The result belongs to the caller. The tests push it on a stack right away, and sk_X509_pop_free
// later frees it with the stack.
X509* DecodeX509(const std::string& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_X509(nullptr, &p, static_cast<long>(der.size()));
}

X509_CRL* DecodeCrl(const std::string& der)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    return d2i_X509_CRL(nullptr, &p, static_cast<long>(der.size()));
}

// "depth N status S" from the certificate up its issuer chain.
std::string Statuses(const CPdfCertificate* pCert)
{
    std::string out;
    int nDepth = 0;
    // Ends at the first certificate without an issuer link, so the number of lines also tells how
    // far the chain was built: a leaf whose issuer was not found gives one line.
    for (const CPdfCertificate* p = pCert; p; p = p->GetIssuerCert(), ++nDepth)
        out += "depth " + std::to_string(nDepth) + " status " + std::to_string(p->GetStatus()) + "\n";
    return out;
}

// The status of the verification table for an error of the library, for the comparison with
// the openssl command's verdict.
int TableStatus(int nError)
{
    // The index is OpenSSL's verification error number. For example 10, certificate expired, gives
    // 4 (outside validity) and 23, certificate revoked, gives 6 (revoked). Numbers outside the
    // table become 2.
    static const int kTable[] = {1, 2, 3, 9, 5, 9, 5, 8, 9, 4, 4, 9, 9, 5, 5, 9, 9, 2, 3, 10, 3, 3, 3, 6, 3, 3, 7, 10, 10};
    return nError >= 0 && nError < 29 ? kTable[nError] : 2;
}

// The statuses openssl verify's verdict gives a chain as long as the engine's ("depth N status S"
// lines): valid below the failing depth, the table's status at it, not verified above it, and the
// leaf valid when the failure lies above it. Empty when the verdict does not parse or its depth
// is outside the chain.
std::string PeerStatuses(const std::string& peer, const std::string& engine)
{
    // A depth of -1 stands for a verdict without an error and makes the loop below mark the whole
    // chain valid.
    int nError = 0, nDepth = -1;
    size_t at = peer.find("error ");
    // The line looks like "error 23 at 1 depth lookup: ...". The first one is used, and both
    // numbers have to be read or the verdict counts as not parsed.
    if (at != std::string::npos) {
        if (sscanf(peer.c_str() + at, "error %d at %d depth", &nError, &nDepth) != 2)
            return std::string();
    } else if (peer.find(": OK") == std::string::npos) {
        return std::string();
    }
    // openssl's error line does not tell how long the chain is, so the length is counted from the
    // engine's own lines.
    int nLength = 0;
    for (size_t n = engine.find("depth "); n != std::string::npos; n = engine.find("depth ", n + 1))
        ++nLength;
    // The engine's chain is too short to contain the failing depth. The empty result cannot equal
    // a chain's statuses, so the comparison fails.
    if (nDepth >= nLength)
        return std::string();
    std::string expected;
    for (int d = 0; d < nLength; ++d) {
        // For error 23 at depth 1 in a chain of three this gives 1, 6, 0: the leaf valid, the
        // intermediate revoked, the root not looked at.
        int nStatus = nDepth < 0 || d < nDepth ? 1 : d == nDepth ? TableStatus(nError) : 0;
        if (nDepth > 0 && d == 0)
            nStatus = 1;
        expected += "depth " + std::to_string(d) + " status " + std::to_string(nStatus) + "\n";
    }
    return expected;
}

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary and closes with the statement, so an openssl command run next
    // finds the complete file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Gives each test its own empty store. The store is declared before the scope that installs it, so
// even without TearDown the scope would be destroyed while the store still exists.
class CertificateVerifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so the tests can use m_pPki
        // without checking it.
        if (!CTestPki::OpensslAvailable())
            GTEST_SKIP() << "no openssl command";
        m_pPki = CTestPki::Get();
        ASSERT_TRUE(m_pPki);
        m_scope.reset(new CTestCertificateStoreScope(&m_store));
    }

    // Ends the scope first, so that the process-wide store no longer points at m_store when the
    // fixture is destroyed.
    void TearDown() override { m_scope.reset(); }

    const CTestPki* m_pPki = nullptr;
    CTestCertificateStore m_store;
    std::unique_ptr<CTestCertificateStoreScope> m_scope;
};

// One row describes the input for both sides: it is turned into command line options for openssl
// and into arguments and store contents for VerifyChain. Anything added here has to reach both, or
// the verdicts are not comparable.
struct SChainCase {
    const char* what;
    std::string leaf;                   // file of the folder (PEM and DER beside it)
    bool bRootTrusted;
    bool bIntermediate;                 // the intermediate goes with the signature
    std::vector<std::string> crls;      // DER files, with revocation checking when not empty
    long long nAtTime;                  // 0: now
    int nPurpose;
};

} // namespace

TEST_F(CertificateVerifyTest, ChainStatusesEqualOpensslVerify)
{
    const CTestPki& pki = *m_pPki;
    // The certificate may encipher keys but not sign, so that the signing purpose is the one thing
    // wrong with it.
    ASSERT_FALSE(pki.Issue("nods", "/C=DE/O=Example/CN=Test No Signing", "inter",
                           {"basicConstraints = CA:FALSE", "keyUsage = critical,keyEncipherment"})
                     .empty());
    ASSERT_FALSE(pki.Issue("future", "/C=DE/O=Example/CN=Test Future", "inter", {"keyUsage = digitalSignature"},
                           "20400101000000Z", "20440101000000Z")
                     .empty());
    // This CRL was valid in January 2022 alone and has therefore run out, while its signature and
    // issuer are still right.
    std::string old = pki.Crl("inter", "-crl_lastupdate 20220101000000Z -crl_nextupdate 20220201000000Z");
    ASSERT_FALSE(old.empty());
    WriteFile(pki.Path("old-inter.crl"), old);
    // The signer with one byte of its signature changed.
    std::string forged = pki.Bytes("signer.der");
    // The signature is the last field of a certificate, so the fifth byte from the end lies inside
    // it. Names, dates and key stay as they were, the DER still parses, and just the signature
    // check can fail.
    forged[forged.size() - 5] ^= 0x01;
    WriteFile(pki.Path("badsig.der"), forged);
    pki.Openssl("x509 -inform DER -in badsig.der -out badsig.pem");
    // The root as a trust anchor that rejects every use, for the openssl command.
    pki.Openssl("x509 -in root.pem -addreject emailProtection -addreject timeStamping -trustout -out root-rejected.pem");
    // The engine reads the DER files and the openssl command the PEM copies of the same lists.
    for (const char* crl : {"root.crl", "inter.crl", "old-inter.crl"})
        pki.Openssl(std::string("crl -inform DER -in ") + crl + " -out " + crl + ".pem");

    // 2030-01-01 00:00:00 UTC in seconds since 1970, well inside the signer's validity.
    const long long k2030 = 1893456000;
    const SChainCase kCases[] = {
        {"good", "signer", true, true, {}, 0, PDF_CERT_PURPOSE_SIGNING},
        {"good at a time", "signer", true, true, {}, k2030, PDF_CERT_PURPOSE_SIGNING},
        {"expired", "expired", true, true, {}, 0, PDF_CERT_PURPOSE_SIGNING},
        {"not yet valid", "future", true, true, {}, 0, PDF_CERT_PURPOSE_SIGNING},
        {"revoked", "revoked", true, true, {"root.crl", "inter.crl"}, 0, PDF_CERT_PURPOSE_SIGNING},
        {"good with CRLs", "signer", true, true, {"root.crl", "inter.crl"}, 0, PDF_CERT_PURPOSE_SIGNING},
        {"untrusted root", "signer", false, true, {}, 0, PDF_CERT_PURPOSE_SIGNING},
        {"missing intermediate", "signer", true, false, {}, 0, PDF_CERT_PURPOSE_SIGNING},
        {"no signing key usage", "nods", true, true, {}, 0, PDF_CERT_PURPOSE_SIGNING},
        {"signer as TSA", "signer", true, true, {}, 0, PDF_CERT_PURPOSE_TIME_STAMPING},
        {"TSA", "tsa", true, true, {}, 0, PDF_CERT_PURPOSE_TIME_STAMPING},
        {"bad signature", "badsig", true, true, {}, 0, PDF_CERT_PURPOSE_SIGNING},
        {"CRL expired", "signer", true, true, {"root.crl", "old-inter.crl"}, 0, PDF_CERT_PURPOSE_SIGNING},
        {"CRL missing", "signer", true, true, {"root.crl"}, 0, PDF_CERT_PURPOSE_SIGNING},
        {"any purpose", "signer", true, true, {}, 0, 5},
    };
    for (const SChainCase& c : kCases) {
        // A new store for each row, so that a root trusted in one row is not found in the next.
        CTestCertificateStore store;
        store.AddCertificate(pki.Bytes("root.der"), c.bRootTrusted);
        CTestCertificateStoreScope scope(&store);

        // The untrusted root is given as a rejecting anchor and not left out. Left out, it would
        // make openssl report a missing issuer, status 3, instead of the rejected root, error 28
        // and status 10, at the root's depth.
        std::string args = std::string("verify -CAfile ") + (c.bRootTrusted ? "root.pem" : "root-rejected.pem");
        args += c.bIntermediate ? " -untrusted inter.pem" : "";
        // The value 5 used by the last row is neither of the two named purposes and is compared
        // with openssl's "any".
        args += c.nPurpose == PDF_CERT_PURPOSE_SIGNING        ? " -purpose smimesign"
                : c.nPurpose == PDF_CERT_PURPOSE_TIME_STAMPING ? " -purpose timestampsign"
                                                               : " -purpose any";
        if (!c.crls.empty())
            args += " -crl_check_all";
        for (const std::string& crl : c.crls)
            args += " -CRLfile " + crl + ".pem";
        if (c.nAtTime)
            args += " -attime " + std::to_string(c.nAtTime);
        // openssl writes its errors to stderr, so both streams are joined. With cat at the end the
        // pipeline's exit status is that of cat, even when the verification fails.
        std::string peer = pki.Openssl(args + " " + c.leaf + ".pem 2>&1 | cat");

        CertificatePtr leaf = Loaded(pki.Bytes(c.leaf + ".der"));
        // Stays an empty stack, not null, when the intermediate is missing, and the same goes for
        // the CRLs.
        STACK_OF(X509)* pExtra = sk_X509_new_null();
        if (c.bIntermediate)
            sk_X509_push(pExtra, DecodeX509(pki.Bytes("inter.der")));
        STACK_OF(X509_CRL)* pCrls = sk_X509_CRL_new_null();
        for (const std::string& crl : c.crls)
            sk_X509_CRL_push(pCrls, DecodeCrl(pki.Bytes(crl)));
        CPdfDateTime at_time;
        if (c.nAtTime)
            at_time.SetTime(c.nAtTime);
        // The result tells whether the verification could be carried out, not what it found. It is
        // PDF_OK even for revoked or expired certificates, and the verdict is read from the
        // statuses afterwards.
        EXPECT_EQ(leaf->VerifyChain(c.nPurpose, c.nAtTime ? &at_time : nullptr, nullptr, !c.crls.empty(), nullptr,
                                    pExtra, pCrls, nullptr),
                  PDF_OK)
            << c.what;
        // Frees the stack and its members. The statuses are read after this, so the verified chain
        // must not depend on the test's copies.
        sk_X509_pop_free(pExtra, X509_free);
        sk_X509_CRL_pop_free(pCrls, X509_CRL_free);

        std::string statuses = Statuses(leaf.get());
        EXPECT_EQ(statuses, PeerStatuses(peer, statuses)) << c.what << "\n" << peer;
        // PeerStatuses takes its length from the engine, so a chain that stops too early would
        // still agree with an OK verdict. A good verdict therefore has to come with three lines, 3
        // * 17 = 51 characters.
        if (peer.find(": OK") != std::string::npos) {
            EXPECT_EQ(statuses.size(), std::string("depth 0 status 1\n").size() * 3) << c.what;
        }
    }
}

// The steps build on each other: the same leaf is verified again and again, so a result left over
// from an earlier run would show. The contents of pExtra and the installed store carry over from
// one step to the next.
TEST_F(CertificateVerifyTest, EdgeCases)
{
    // Passed to show that a cancellation object which never fires leaves the result alone.
    CTestCancellation never;
    m_store.AddCertificate(m_pPki->Bytes("root.der"), true);
    STACK_OF(X509)* pExtra = sk_X509_new_null();
    sk_X509_push(pExtra, DecodeX509(m_pPki->Bytes("inter.der")));

    // Leaf, intermediate with the signature, trusted root from the store: all valid, linked
    // leaf -> intermediate -> root, not LTV (the root came from the store).
    CertificatePtr leaf = Loaded(m_pPki->Bytes("signer.der"));
    ASSERT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, false, nullptr, pExtra, nullptr, &never),
              PDF_OK);
    EXPECT_EQ(Statuses(leaf.get()), "depth 0 status 1\ndepth 1 status 1\ndepth 2 status 1\n");
    EXPECT_EQ(leaf->GetChainStatus(), PDF_CERT_VALID);
    EXPECT_EQ(leaf->GetChainNext(), leaf->GetIssuerCert());
    EXPECT_FALSE(leaf->IsLTVEnabled());
    CPdfByteVector der;
    // Two steps up from the leaf is the root. Its bytes equal the file's, so it is the store's
    // certificate and not merely one with the same name.
    ASSERT_EQ(leaf->GetIssuerCert()->GetIssuerCert()->GetEncoded(der), PDF_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(der.Data()), der.Size()), m_pPki->Bytes("root.der"));
    // Trusted issuers are looked for first, the intermediate too.
    EXPECT_EQ(m_store.Calls(), (std::vector<std::string>{"subject /C=DE/O=Example/CN=Test Intermediate",
                                                        "subject /C=DE/O=Example/CN=Test Root"}));

    // With the root carried as well: LTV.
    sk_X509_push(pExtra, DecodeX509(m_pPki->Bytes("root.der")));
    ASSERT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, false, nullptr, pExtra, nullptr, nullptr),
              PDF_OK);
    EXPECT_EQ(leaf->GetChainStatus(), PDF_CERT_VALID);
    // The whole chain now came with the signature, so nothing had to be fetched to verify it.
    EXPECT_TRUE(leaf->IsLTVEnabled());

    // Untrusted root.
    CTestCertificateStore untrusting;
    untrusting.AddCertificate(m_pPki->Bytes("root.der"), false);
    // Replaces the process-wide store while the fixture's scope is still active. The fixture's own
    // store has to be put back before the steps that follow.
    InitCertificateStore(&untrusting);
    sk_X509_pop_free(pExtra, X509_free);
    // The stack is built anew without the root that was added for the LTV step, so the root again
    // has to come from the store, this time as untrusted.
    pExtra = sk_X509_new_null();
    sk_X509_push(pExtra, DecodeX509(m_pPki->Bytes("inter.der")));
    ASSERT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, false, nullptr, pExtra, nullptr, nullptr),
              PDF_OK);
    EXPECT_EQ(Statuses(leaf.get()), "depth 0 status 1\ndepth 1 status 1\ndepth 2 status 10\n");
    EXPECT_EQ(leaf->GetChainStatus(), PDF_CERT_UNTRUSTED);
    InitCertificateStore(&m_store);

    // Expired leaf: issuers not verified.
    CertificatePtr expired = Loaded(m_pPki->Bytes("expired.der"));
    ASSERT_EQ(expired->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, false, nullptr, pExtra, nullptr, nullptr),
              PDF_OK);
    // The failure at the leaf ends the check, but the issuers that were found stay linked with
    // status 0.
    EXPECT_EQ(Statuses(expired.get()), "depth 0 status 4\ndepth 1 status 0\ndepth 2 status 0\n");
    EXPECT_EQ(expired->GetChainStatus(), PDF_CERT_OUTSIDE_VALIDITY);

    // A validation time minus its accuracy; the time-stamp time kept as given.
    CPdfDateTime at;
    at.SetTime(1893456000);
    // This accuracy takes 3 seconds off the time, so 1893456000 becomes 1893455997: the chain is
    // checked at the earliest moment the time stamp can mean.
    SPdfTimeStampAccuracy accuracy = {2, 1, 0};
    ASSERT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, &at, &accuracy, false, nullptr, pExtra, nullptr, nullptr),
              PDF_OK);
    EXPECT_EQ(leaf->GetValidationTime().ToTime(), 1893456000 - 3);
    EXPECT_EQ(leaf->GetValidationTimeStamp().ToTime(), 1893456000);

    // Cancelled before: nothing changes. Cancelled right after the library's verification:
    // -984 and no status 1 left behind.
    CTestCancellation before(0);
    EXPECT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, false, nullptr, pExtra, nullptr, &before),
              PDF_ERR_CANCELLED);
    // The runs before had reached a verdict on this leaf. A cancelled call does not keep that
    // older result, it leaves the leaf as not verified.
    EXPECT_EQ(leaf->GetStatus(), PDF_CERT_NOT_VERIFIED);
    CTestCancellation after(1);
    EXPECT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, false, nullptr, pExtra, nullptr, &after),
              PDF_ERR_CANCELLED);
    EXPECT_NE(leaf->GetStatus(), PDF_CERT_VALID);
    // The chain built before the cancellation is taken down as well, so no half-judged issuer can
    // be reached from the leaf.
    EXPECT_FALSE(leaf->GetIssuerCert());

    // The store failing or cancelling in its lookup: the lookup found nothing.
    m_store.ClearCalls();
    // A store error is a lookup that found nothing: the library asks again for the root and
    // the verification itself does not fail.
    m_store.FailAt(2, PDF_ERR_NO_MEMORY);
    ASSERT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, false, nullptr, pExtra, nullptr, nullptr),
              PDF_OK);
    // The second call, for the root, fails, so a valid chain is possible only if a further call
    // finds it. That makes at least three.
    EXPECT_GE(m_store.Calls().size(), 3u);
    EXPECT_EQ(leaf->GetChainStatus(), PDF_CERT_VALID);
    // Zero switches the planned failure off again, so that the next step meets the cancellation
    // alone.
    m_store.FailAt(0, 0);
    m_store.ClearCalls();
    m_store.CancelAt(1);
    CTestCancellation signal;
    // Unlike a store error, which counts as nothing found, a cancellation during the lookup is
    // passed on to the caller.
    EXPECT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, false, nullptr, pExtra, nullptr, &signal),
              PDF_ERR_CANCELLED);
    m_store.CancelAt(0);

    // Without a process-wide store nothing is found.
    CleanupCertificateStore();
    // The stack still holds the intermediate, but nobody supplies the root, so the chain ends with
    // an issuer problem. The call itself succeeds.
    ASSERT_EQ(leaf->VerifyChain(5, nullptr, nullptr, false, nullptr, pExtra, nullptr, nullptr), PDF_OK);
    EXPECT_EQ(leaf->GetChainStatus(), PDF_CERT_ISSUER_PROBLEM);
    // Installs the fixture's store again, so that its scope ends with the state it set up.
    InitCertificateStore(&m_store);
    sk_X509_pop_free(pExtra, X509_free);

    CertificatePtr empty(CreateCertificate());
    // A certificate that was never loaded has nothing to verify, and this is reported as an error
    // of the call and not as a status.
    EXPECT_EQ(empty->Verify(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, false, nullptr, nullptr), PDF_ERR_INVALID);
}

// The statuses are written out because some rows have no equal on the command line. Where bPeer is
// set, the same text is also checked against openssl, so the expectations are not just the
// engine's word.
struct SStoreChainCase {
    const char* what;
    const char* leaf;
    std::vector<std::pair<std::string, bool>> store;  // DER files the store hands out, trusted or not
    std::vector<std::string> carried;                 // DER files that come with the signature
    bool bPeer;                                       // openssl verify sees the same chain
    const char* statuses;
    int nChainStatus;
    std::vector<std::string> uris;                    // the CRLs the store is asked for
};

// The CRLs are stored under these exact strings, which have to equal the distribution points in
// the certificates or the lookup finds nothing.
const char kRootCrlUri[] = "http://crl.example.org/root.crl";
const char kInterCrlUri[] = "http://crl.example.org/interdp.crl";

// A signer under an intermediate, verified as signing does it (now, with revocation, CRLs only
// through the store): the intermediate comes from the store, trusted or not, or with the
// signature; an anchor's own revocation is not checked.
TEST_F(CertificateVerifyTest, IntermediateFromTheStoreOrTheSignature)
{
    const CTestPki& pki = *m_pPki;
    for (const char* crl : {"root.crl", "interdp.crl"})
        pki.Openssl(std::string("crl -inform DER -in ") + crl + " -out " + crl + ".pem");
    // File names without their ending, each with the trust the store gives it. The ending is added
    // later, .der for the engine and .pem for the command.
    const std::pair<std::string, bool> root("root", true), inter("interdp", false), revoked("interdp-revoked", false);
    // The URIs show where a chain ends and where it fails. Under a trusted intermediate it has two
    // members and just the leaf's CRL is asked for. A revoked signer fails at depth 0, before the
    // root's CRL is needed. A chain that lacks a member or a trusted root fails before revocation
    // is looked at, so its list is empty.
    const SStoreChainCase kCases[] = {
        {"untrusted intermediate in the store", "chain-signer", {root, inter}, {}, true,
         "depth 0 status 1\ndepth 1 status 1\ndepth 2 status 1\n", PDF_CERT_VALID, {kInterCrlUri, kRootCrlUri}},
        {"intermediate with the signature", "chain-signer", {root}, {"interdp"}, true,
         "depth 0 status 1\ndepth 1 status 1\ndepth 2 status 1\n", PDF_CERT_VALID, {kInterCrlUri, kRootCrlUri}},
        {"trusted intermediate", "chain-signer", {root, {"interdp", true}}, {}, false,
         "depth 0 status 1\ndepth 1 status 1\n", PDF_CERT_VALID, {kInterCrlUri}},
        {"revoked intermediate in the store", "chain-signer", {root, revoked}, {}, true,
         "depth 0 status 1\ndepth 1 status 6\ndepth 2 status 0\n", PDF_CERT_REVOKED, {kInterCrlUri, kRootCrlUri}},
        {"revoked intermediate with the signature", "chain-signer", {root}, {"interdp-revoked"}, true,
         "depth 0 status 1\ndepth 1 status 6\ndepth 2 status 0\n", PDF_CERT_REVOKED, {kInterCrlUri, kRootCrlUri}},
        // The store's trust in it is what counts, as for a root.
        {"revoked intermediate trusted", "chain-signer", {root, {"interdp-revoked", true}}, {}, false,
         "depth 0 status 1\ndepth 1 status 1\n", PDF_CERT_VALID, {kInterCrlUri}},
        {"revoked signer", "chain-revoked", {root, inter}, {}, true,
         "depth 0 status 6\ndepth 1 status 0\ndepth 2 status 0\n", PDF_CERT_REVOKED, {kInterCrlUri}},
        {"missing intermediate", "chain-signer", {root}, {}, true, "depth 0 status 3\n", PDF_CERT_ISSUER_PROBLEM, {}},
        {"untrusted root", "chain-signer", {{"root", false}, inter}, {}, false,
         "depth 0 status 1\ndepth 1 status 1\ndepth 2 status 10\n", PDF_CERT_UNTRUSTED, {}},
        {"missing root", "chain-signer", {inter}, {}, false, "depth 0 status 1\ndepth 1 status 3\n",
         PDF_CERT_ISSUER_PROBLEM, {}},
    };
    for (const SStoreChainCase& c : kCases) {
        SCOPED_TRACE(c.what);
        CTestCertificateStore store;
        std::string untrusted;
        for (const auto& held : c.store) {
            store.AddCertificate(pki.Bytes(held.first + ".der"), held.second);
            // An untrusted certificate from the store is for openssl the same as one sent along.
            // Trusted ones add no option, since the command has root.pem as its one anchor.
            untrusted += held.second ? "" : " -untrusted " + held.first + ".der";
        }
        // Both CRLs are on offer in each row, so a URI missing from the record was not asked for,
        // rather than asked for in vain.
        store.AddCRL(kRootCrlUri, pki.Bytes("root.crl"));
        store.AddCRL(kInterCrlUri, pki.Bytes("interdp.crl"));
        CTestCertificateStoreScope scope(&store);
        STACK_OF(X509)* pCarried = sk_X509_new_null();
        for (const std::string& name : c.carried) {
            sk_X509_push(pCarried, DecodeX509(pki.Bytes(name + ".der")));
            untrusted += " -untrusted " + name + ".der";
        }
        CertificatePtr leaf = Loaded(pki.Bytes(std::string(c.leaf) + ".der"));
        // No time and no CRLs are passed but revocation is switched on, so the lists have to come
        // through the store.
        ASSERT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, true, nullptr, pCarried, nullptr,
                                    nullptr),
                  PDF_OK);
        sk_X509_pop_free(pCarried, X509_free);
        EXPECT_EQ(Statuses(leaf.get()), c.statuses);
        EXPECT_EQ(leaf->GetChainStatus(), c.nChainStatus);
        std::vector<std::string> uris = store.CRLUris();
        // The library may ask for the same list twice in a row. Neighbouring repeats are dropped,
        // and the order of the lookups still counts.
        EXPECT_EQ(std::vector<std::string>(uris.begin(), std::unique(uris.begin(), uris.end())), c.uris);
        if (c.bPeer) {
            std::string peer = pki.Openssl("verify -CAfile root.pem -purpose smimesign -crl_check_all -CRLfile "
                                           "root.crl.pem -CRLfile interdp.crl.pem" +
                                           Replace(untrusted, ".der", ".pem") + " " + c.leaf + ".pem 2>&1 | cat");
            // The expected text serves both for the chain length and for the comparison, so this
            // checks the table against openssl and not the engine, which was checked above.
            EXPECT_EQ(PeerStatuses(peer, c.statuses), c.statuses) << peer;
        }
    }
}

TEST_F(CertificateVerifyTest, RevocationThroughTheStore)
{
    const CTestPki& pki = *m_pPki;
    // One extension with four URIs. The file: one must not reach the store, and the upper-case
    // HTTPS shows that the scheme is compared without regard to case.
    std::vector<std::string> points = {"crlDistributionPoints = URI:http://crl.example.org/inter.crl,"
                                       "URI:file:///etc/passwd,URI:ldap://ldap.example.org/cn=inter,"
                                       "URI:HTTPS://crl.example.org/x.crl"};
    std::string dp = pki.Issue("dp", "/C=DE/O=Example/CN=Test DP", "inter",
                               {"basicConstraints = CA:FALSE", "keyUsage = critical,digitalSignature",
                                points[0]});
    ASSERT_FALSE(dp.empty());
    // Builds a single extension line with the URIs 0.crl to 10.crl, one more than will be asked
    // for.
    std::string many = "crlDistributionPoints = ";
    for (int i = 0; i < 11; ++i)
        many += std::string(i ? "," : "") + "URI:http://crl.example.org/" + std::to_string(i) + ".crl";
    std::string eleven = pki.Issue("eleven", "/C=DE/O=Example/CN=Test Eleven", "inter",
                                   {"basicConstraints = CA:FALSE", "keyUsage = critical,digitalSignature", many});
    ASSERT_FALSE(eleven.empty());

    m_store.AddCertificate(pki.Bytes("root.der"), true);
    m_store.AddCRL("http://crl.example.org/inter.crl", pki.Bytes("inter.crl"));
    // The list sits under the fourth of the eleven URIs, inside the first ten, so the limit does
    // not keep it from being found.
    m_store.AddCRL("http://crl.example.org/3.crl", pki.Bytes("inter.crl"));
    STACK_OF(X509)* pExtra = sk_X509_new_null();
    sk_X509_push(pExtra, DecodeX509(pki.Bytes("inter.der")));
    sk_X509_push(pExtra, DecodeX509(pki.Bytes("root.der")));
    STACK_OF(X509_CRL)* pRootCrl = sk_X509_CRL_new_null();
    sk_X509_CRL_push(pRootCrl, DecodeCrl(pki.Bytes("root.crl")));

    // No CRLs at all: checked now, CRLs through the store (only http, https and ldap URIs),
    // appended to the leaf's list; not LTV.
    CertificatePtr leaf = Loaded(dp);
    CPdfDateTime at;
    at.SetTime(1893456000);
    ASSERT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, &at, nullptr, true, nullptr, pExtra, nullptr, nullptr),
              PDF_OK);
    EXPECT_EQ(m_store.CRLUris(), (std::vector<std::string>{"http://crl.example.org/inter.crl",
                                                          "ldap://ldap.example.org/cn=inter",
                                                          "HTTPS://crl.example.org/x.crl"}));
    // A time was passed in, yet none is recorded: it is dropped when revocation is checked without
    // carried CRLs. In EdgeCases, without revocation, it was kept.
    EXPECT_TRUE(leaf->GetValidationTimeStamp().IsEmpty());
    // Three URIs were asked but the store has a list for one of them. The other two add nothing
    // and do not fail the call.
    EXPECT_EQ(leaf->GetCRLCount(), 1);
    EXPECT_FALSE(leaf->IsLTVEnabled());
    // The intermediate has no distribution point: the root's CRL on it cannot be had.
    EXPECT_EQ(Statuses(leaf.get()), "depth 0 status 1\ndepth 1 status 9\ndepth 2 status 0\n");

    // With the root's CRL carried: valid, the fetched CRL joins the list, still not LTV.
    m_store.ClearCalls();
    ASSERT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, true, nullptr, pExtra, pRootCrl, nullptr),
              PDF_OK);
    EXPECT_EQ(leaf->GetChainStatus(), PDF_CERT_VALID);
    // One is the root's CRL that was passed in, the other the intermediate's that was fetched.
    EXPECT_EQ(leaf->GetCRLCount(), 2);
    EXPECT_FALSE(leaf->IsLTVEnabled());

    // Eleven URIs: ten are asked.
    m_store.ClearCalls();
    CertificatePtr many11 = Loaded(eleven);
    ASSERT_EQ(many11->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, true, nullptr, pExtra, pRootCrl, nullptr),
              PDF_OK);
    // The limit applies to the lookups and not to the result: the chain is still valid, because
    // the needed list was among the first ten.
    EXPECT_EQ(m_store.CRLUris().size(), 10u);
    EXPECT_EQ(many11->GetChainStatus(), PDF_CERT_VALID);

    // A forged leaf: real issuer name and key id, another key. The store is asked for no URI.
    std::string forgedPem = pki.Openssl("x509 -in dp.pem -force_pubkey signer.pem -out /dev/stdout 2>/dev/null");
    (void)forgedPem;
    // Makes a self-signed certificate that has the intermediate's name but a key of its own.
    pki.Openssl("req -new -newkey rsa:2048 -nodes -keyout fake.key -out fake-root.pem -x509 -days 3650 -config "
                "openssl.cnf -subj '/C=DE/O=Example/CN=Test Intermediate'");
    pki.Openssl("x509 -in dp.pem -signkey fake.key -out /dev/null");
    // Signs the request of the real leaf with that key. The result names the real intermediate as
    // issuer and has the same distribution points, but its signature does not match the
    // intermediate's key.
    std::string forged = pki.Openssl("x509 -in dp.csr -req -CA fake-root.pem -CAkey fake.key -set_serial 77 -days 30 "
                                     "-extfile dp.ext -outform DER");
    ASSERT_FALSE(forged.empty());
    m_store.ClearCalls();
    CertificatePtr fake = Loaded(forged);
    ASSERT_EQ(fake->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, true, nullptr, pExtra, pRootCrl, nullptr),
              PDF_OK);
    // The distribution points are taken from a certificate only once its signature holds.
    // Otherwise any file could make the library contact addresses of its own choosing.
    EXPECT_TRUE(m_store.CRLUris().empty());
    EXPECT_NE(fake->GetChainStatus(), PDF_CERT_VALID);

    sk_X509_pop_free(pExtra, X509_free);
    sk_X509_CRL_pop_free(pRootCrl, X509_CRL_free);
}

TEST_F(CertificateVerifyTest, CRLLookupOfUnusualPoints)
{
    const CTestPki& pki = *m_pPki;
    const std::vector<std::string> kLeaf = {"basicConstraints = CA:FALSE", "keyUsage = critical,digitalSignature"};
    // The lines are appended to the extension section in order. A line such as "[dp_full]" opens a
    // new section, so plain extensions have to come before it. The lambda returns a value and so
    // can only use EXPECT, and the ASSERT after the three calls ends the test.
    auto issue = [&](const std::string& name, const std::vector<std::string>& lines) {
        std::vector<std::string> extensions = kLeaf;
        extensions.insert(extensions.end(), lines.begin(), lines.end());
        std::string der = pki.Issue(name, "/C=DE/O=Example/CN=Test " + name, "inter", extensions);
        EXPECT_FALSE(der.empty()) << name;
        return der;
    };
    const std::string two = issue("two-points", {"crlDistributionPoints = URI:http://crl.example.org/a.crl,"
                                                 "URI:http://crl.example.org/b.crl"});
    const std::string ldap = issue("ldap-point", {"crlDistributionPoints = URI:ldap://ldap.example.org/cn=inter"});
    // A point named relative to the CRL issuer has no URI to fetch; the full name after it does.
    const std::string relative =
        issue("relative-point", {"crlDistributionPoints = dp_relative, dp_full", "[dp_relative]",
                                 "relativename = rdn_section", "[rdn_section]", "CN = Test CRL", "[dp_full]",
                                 "fullname = URI:http://crl.example.org/b.crl"});
    ASSERT_FALSE(two.empty() || ldap.empty() || relative.empty());
    // The same list is served under three URIs, so whichever point is reached gives a usable CRL
    // and the rows differ just in what is asked.
    m_store.AddCertificate(pki.Bytes("root.der"), true);
    for (const char* uri :
         {"http://crl.example.org/a.crl", "http://crl.example.org/b.crl", "ldap://ldap.example.org/cn=inter"})
        m_store.AddCRL(uri, pki.Bytes("inter.crl"));

    enum { NONE, CANCEL, FAIL };
    // The leaf is a reference to one of the strings above, which live as long as the table.
    struct {
        const char* what;
        const std::string& leaf;
        int nAtFirstCrl;  // what the store does at its first CRL call
        int nResult;
        std::vector<std::string> uris;
        int nChainStatus;
    } kCases[] = {
        {"two points", two, NONE, PDF_OK, {"http://crl.example.org/a.crl", "http://crl.example.org/b.crl"},
         PDF_CERT_VALID},
        // Cancelled while the first point is fetched: the second is never asked for and no
        // verdict is left.
        {"cancel mid-lookup", two, CANCEL, PDF_ERR_CANCELLED, {"http://crl.example.org/a.crl"},
         PDF_CERT_NOT_VERIFIED},
        // A store error on one point leaves the next one.
        {"store error", two, FAIL, PDF_OK, {"http://crl.example.org/a.crl", "http://crl.example.org/b.crl"},
         PDF_CERT_VALID},
        {"only an LDAP URI", ldap, NONE, PDF_OK, {"ldap://ldap.example.org/cn=inter"}, PDF_CERT_VALID},
        {"relative name", relative, NONE, PDF_OK, {"http://crl.example.org/b.crl"}, PDF_CERT_VALID},
    };
    STACK_OF(X509)* pExtra = sk_X509_new_null();
    sk_X509_push(pExtra, DecodeX509(pki.Bytes("inter.der")));
    sk_X509_push(pExtra, DecodeX509(pki.Bytes("root.der")));
    STACK_OF(X509_CRL)* pRootCrl = sk_X509_CRL_new_null();
    sk_X509_CRL_push(pRootCrl, DecodeCrl(pki.Bytes("root.crl")));
    // Each row verifies twice. The first run goes undisturbed and is used to find the place of the
    // first CRL call, the second has the fault planted at that place.
    for (const auto& c : kCases) {
        CertificatePtr leaf = Loaded(c.leaf);
        // The certificate lookups before the first CRL call differ by case: count them first.
        m_store.ClearCalls();
        ASSERT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, true, nullptr, pExtra, pRootCrl,
                                    nullptr),
                  PDF_OK)
            << c.what;
        // Counts the calls before the first one recorded as "crl ". After two certificate lookups
        // this is 2, and the fault goes to call 3, since CancelAt and FailAt count from 1.
        int nFirstCrl = 0;
        while (nFirstCrl < static_cast<int>(m_store.Calls().size()) &&
               m_store.Calls()[static_cast<size_t>(nFirstCrl)].compare(0, 4, "crl ") != 0)
            ++nFirstCrl;
        // Empties the record, so that the count starts again and the URIs compared below come from
        // the second run alone.
        m_store.ClearCalls();
        if (c.nAtFirstCrl == CANCEL)
            m_store.CancelAt(nFirstCrl + 1);
        if (c.nAtFirstCrl == FAIL)
            m_store.FailAt(nFirstCrl + 1, PDF_ERR_NOT_FOUND);
        CTestCancellation signal;
        EXPECT_EQ(leaf->VerifyChain(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, true, nullptr, pExtra, pRootCrl,
                                    &signal),
                  c.nResult)
            << c.what;
        // The store is shared by the rows, so both faults are switched off before the next row's
        // undisturbed run.
        m_store.CancelAt(0);
        m_store.FailAt(0, 0);
        EXPECT_EQ(m_store.CRLUris(), c.uris) << c.what;
        // The first run left a valid chain on this leaf. The cancelled row expects not verified,
        // so it also shows that the old verdict does not survive.
        EXPECT_EQ(leaf->GetChainStatus(), c.nChainStatus) << c.what << "\n" << Statuses(leaf.get());
    }
    sk_X509_pop_free(pExtra, X509_free);
    sk_X509_CRL_pop_free(pRootCrl, X509_CRL_free);
}

TEST_F(CertificateVerifyTest, PurposeAndRepeatedVerification)
{
    EXPECT_GT(GetSigningPurposeId(), 0);
    // The lookup gives -1 for a name that is not registered. It comes after GetSigningPurposeId,
    // so the purpose has had its chance to be registered with the library.
    EXPECT_EQ(X509_PURPOSE_get_by_sname("gensign") >= 0, true);
    m_store.AddCertificate(m_pPki->Bytes("root.der"), true);
    STACK_OF(X509)* pExtra = sk_X509_new_null();
    sk_X509_push(pExtra, DecodeX509(m_pPki->Bytes("inter.der")));
    CertificatePtr leaf = Loaded(m_pPki->Bytes("signer.der"));
    // Verifies one object a thousand times with the purpose changing on every turn, so leftovers
    // of one run, such as links or a purpose, would disturb a later one.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(leaf->VerifyChain(i % 2 ? 5 : PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, false, nullptr, pExtra,
                                    nullptr, nullptr),
                  PDF_OK);
        ASSERT_EQ(leaf->GetChainStatus(), PDF_CERT_VALID) << i;
    }
    sk_X509_pop_free(pExtra, X509_free);
}

TEST_F(CertificateVerifyTest, ToolVerifiesChains)
{
    const CTestPki& pki = *m_pPki;
    std::string trust = pki.Path("trust-dir");
    // The text goes through a shell, so further commands can follow the openssl one. Relative
    // names are enough here because it runs in the PKI folder.
    pki.Openssl("version >/dev/null; mkdir -p trust-dir && cp root.pem trust-dir/");
    struct {
        const char* args;
        const char* expected;
    } kCases[] = {
        {"signer.der --untrusted inter.pem",
         "depth 0 status 1 C=DE, O=Example, CN=Test Signer\ndepth 1 status 1 C=DE, O=Example, CN=Test Intermediate\n"
         "depth 2 status 1 C=DE, O=Example, CN=Test Root\nchain-status 1\nltv no\ncrls 0\n"},
        {"revoked.pem --untrusted inter.der --untrusted root.der --revocation --crl inter.crl --crl root.crl",
         "depth 0 status 6 C=DE, O=Example, CN=Test Revoked\ndepth 1 status 0 C=DE, O=Example, CN=Test Intermediate\n"
         "depth 2 status 0 C=DE, O=Example, CN=Test Root\nchain-status 6\nltv no\ncrls 2\n"},
        // The root is made today: in 2020 it is the first member found outside its validity.
        {"signer.der --untrusted inter.pem --untrusted root.pem --at 20200601000000Z",
         "depth 0 status 1 C=DE, O=Example, CN=Test Signer\ndepth 1 status 1 C=DE, O=Example, CN=Test Intermediate\n"
         "depth 2 status 4 C=DE, O=Example, CN=Test Root\nchain-status 4\nltv no\ncrls 0\n"},
        {"signer.der --purpose tsa", "depth 0 status 3 C=DE, O=Example, CN=Test Signer\nchain-status 3\nltv no\ncrls 0\n"},
    };
    for (const auto& c : kCases) {
        // Files are named from the PKI folder.
        std::string args = "verify-cert";
        std::string word;
        // Splits the arguments at spaces and includes the final zero, which closes the last word.
        // The check for the end therefore comes after the word is handled and not in the loop's
        // head.
        for (const char* p = c.args;; ++p) {
            if (*p && *p != ' ') {
                word += *p;
                continue;
            }
            // A word with a dot that does not start with "--" is a file and gets the folder's path
            // and quotes. Options, "tsa" and the date "20200601000000Z" have no dot and go through
            // unchanged.
            bool bFile = word.find('.') != std::string::npos && word.compare(0, 2, "--") != 0;
            args += " " + (bFile ? QuoteArgument(pki.Path(word)) : word);
            word.clear();
            if (!*p)
                break;
        }
        SToolRun run = RunVellumTool(args + " --trust " + QuoteArgument(trust));
        // The tool exits with 0 for a revoked or broken chain too. The verdict is in its output,
        // which is compared as a whole.
        EXPECT_EQ(run.exitCode, 0) << c.args << run.err;
        EXPECT_EQ(run.out, c.expected) << c.args;
    }
    // Without --trust the command line is incomplete and the exit code is 2, the same as for the
    // cert command without a file.
    EXPECT_EQ(RunVellumTool("verify-cert " + QuoteArgument(pki.Path("signer.der"))).exitCode, 2);
}

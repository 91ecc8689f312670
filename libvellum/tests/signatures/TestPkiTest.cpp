/*
 * Checks the shared test PKI with the openssl command alone, so that a failure in the signature
 * tests can be told from a badly made certificate, CRL or OCSP response. It verifies the chains at
 * a fixed time, then with revocation lists, and then reads single fields from openssl's text
 * output.
 */
#include "TestPki.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The PKI the signature tests share is what its description says, as openssl sees it.
TEST(TestPkiTest, ChainsDatesAndRevocation)
{
    if (!CTestPki::OpensslAvailable())
        GTEST_SKIP() << "no openssl command";
    const CTestPki* pPki = CTestPki::Get();
    ASSERT_TRUE(pPki);
    // 1900000000 is in March 2030, inside the signer's validity of 2021 to 2041, so these checks
    // do not depend on the day they run.
    const std::string verify = "verify -CAfile root.pem -untrusted inter.pem -attime 1900000000 ";
    for (const char* cert : {"signer.pem", "ec-signer.pem", "tsa.pem", "revoked.pem", "v1.pem"}) {
        int nExit = -1;
        pPki->Openssl(verify + cert, &nExit);
        EXPECT_EQ(nExit, 0) << cert;
    }
    int nExit = -1;
    // -crl_check looks up the leaf alone, so the intermediate's list is enough here.
    pPki->Openssl(verify + "-crl_check -CRLfile inter.crl.pem revoked.pem", &nExit);
    EXPECT_NE(nExit, 0);
    pPki->Openssl(verify + "-crl_check -CRLfile inter.crl.pem signer.pem", &nExit);
    EXPECT_EQ(nExit, 0);
    pPki->Openssl(verify + "expired.pem", &nExit);
    EXPECT_NE(nExit, 0);

    // The chain whose every member names where its revocation list is.
    struct SChain {
        const char* intermediate;
        const char* leaf;
        // Depth counts from the leaf: 0 is the signer's certificate, 1 the intermediate.
        const char* verdict;
    };
    const SChain kChains[] = {
        {"interdp.pem", "chain-signer.pem", "chain-signer.pem: OK\n"},
        {"interdp-revoked.pem", "chain-signer.pem", "error 23 at 1 depth lookup: certificate revoked"},
        {"interdp.pem", "chain-revoked.pem", "error 23 at 0 depth lookup: certificate revoked"},
    };
    for (const SChain& c : kChains) {
        // The pipe into cat brings the error text into the output and makes the exit status that
        // of cat, so an expected failure does not end as a failed command.
        std::string out = pPki->Openssl("verify -CAfile root.pem -untrusted " + std::string(c.intermediate) +
                                        " -crl_check_all -CRLfile root.crl.pem -CRLfile interdp.crl.pem " + c.leaf +
                                        " 2>&1 | cat");
        EXPECT_NE(out.find(c.verdict), std::string::npos) << c.intermediate << " " << c.leaf << "\n" << out;
    }
    EXPECT_NE(pPki->Openssl("x509 -in chain-signer.pem -noout -ext crlDistributionPoints")
                  .find("http://crl.example.org/interdp.crl"),
              std::string::npos);
    // With the same name and key, either intermediate verifies the leaf's signature, so revocation
    // alone separates the first two rows above.
    EXPECT_EQ(pPki->Openssl("x509 -in interdp-revoked.pem -noout -subject -pubkey"),
              pPki->Openssl("x509 -in interdp.pem -noout -subject -pubkey"));

    // X.509 stores the version less one, hence 0x0 for version 1.
    EXPECT_NE(pPki->Openssl("x509 -in v1.pem -noout -text").find("Version: 1 (0x0)"), std::string::npos);
    EXPECT_EQ(pPki->Openssl("x509 -in signer.pem -noout -startdate -enddate"),
              "notBefore=Jan  1 00:00:00 2021 GMT\nnotAfter=Jan  1 00:00:00 2041 GMT\n");
    std::string tsa = pPki->Openssl("x509 -in tsa.pem -noout -ext extendedKeyUsage");
    EXPECT_NE(tsa.find("critical"), std::string::npos) << tsa;
    EXPECT_NE(tsa.find("Time Stamping"), std::string::npos) << tsa;
    // -noverify skips the check of the responder's signature; the test is about the status inside.
    EXPECT_NE(pPki->Openssl("ocsp -respin revoked.ocsp -resp_text -noverify").find("Cert Status: revoked"),
              std::string::npos);
    EXPECT_NE(pPki->Openssl("ocsp -respin signer.ocsp -resp_text -noverify").find("Cert Status: good"),
              std::string::npos);
}

}  // namespace

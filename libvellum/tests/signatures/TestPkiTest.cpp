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
    const std::string verify = "verify -CAfile root.pem -untrusted inter.pem -attime 1900000000 ";
    for (const char* cert : {"signer.pem", "ec-signer.pem", "tsa.pem", "revoked.pem", "v1.pem"}) {
        int nExit = -1;
        pPki->Openssl(verify + cert, &nExit);
        EXPECT_EQ(nExit, 0) << cert;
    }
    int nExit = -1;
    pPki->Openssl(verify + "-crl_check -CRLfile inter.crl.pem revoked.pem", &nExit);
    EXPECT_NE(nExit, 0);
    pPki->Openssl(verify + "-crl_check -CRLfile inter.crl.pem signer.pem", &nExit);
    EXPECT_EQ(nExit, 0);
    pPki->Openssl(verify + "expired.pem", &nExit);
    EXPECT_NE(nExit, 0);

    EXPECT_NE(pPki->Openssl("x509 -in v1.pem -noout -text").find("Version: 1 (0x0)"), std::string::npos);
    EXPECT_EQ(pPki->Openssl("x509 -in signer.pem -noout -startdate -enddate"),
              "notBefore=Jan  1 00:00:00 2021 GMT\nnotAfter=Jan  1 00:00:00 2041 GMT\n");
    std::string tsa = pPki->Openssl("x509 -in tsa.pem -noout -ext extendedKeyUsage");
    EXPECT_NE(tsa.find("critical"), std::string::npos) << tsa;
    EXPECT_NE(tsa.find("Time Stamping"), std::string::npos) << tsa;
    EXPECT_NE(pPki->Openssl("ocsp -respin revoked.ocsp -resp_text -noverify").find("Cert Status: revoked"),
              std::string::npos);
    EXPECT_NE(pPki->Openssl("ocsp -respin signer.ocsp -resp_text -noverify").find("Cert Status: good"),
              std::string::npos);
}

}  // namespace

#ifndef VELLUM_TESTS_SUPPORT_TESTPKIFIXTURE_H
#define VELLUM_TESTS_SUPPORT_TESTPKIFIXTURE_H

#include "TestCertificateStore.h"
#include "TestPki.h"

#include <gtest/gtest.h>

#include <openssl/err.h>

#include <memory>

// A test of signatures and time stamps over the test PKI: skipped without the openssl command, a
// failure when the PKI cannot be made. The root is trusted by a process-wide test store, which
// also serves the root's CRL at the distribution point of "tsa-dp".
class CTestPkiFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CTestPki::OpensslAvailable())
            GTEST_SKIP() << "no openssl command";
        m_pPki = CTestPki::Get();
        ASSERT_TRUE(m_pPki);
        // The tests look at what is left in the thread's error queue.
        ERR_clear_error();
        m_trust.AddCertificate(m_pPki->Bytes("root.der"), true);
        m_trust.AddCRL("http://crl.example.org/root.crl", m_pPki->Bytes("root.crl"));
        m_storeScope.reset(new CTestCertificateStoreScope(&m_trust));
    }

    void TearDown() override { m_storeScope.reset(); }

    const CTestPki* m_pPki = nullptr;
    CTestCertificateStore m_trust;
    std::unique_ptr<CTestCertificateStoreScope> m_storeScope;
};

#endif

/*
 * Signs small PDFs with the test PKI, opens them through the document natives called as plain
 * functions, and compares the status of the whole document before a verification, after it and
 * after a forced second one. The fixture puts its root certificate and CRL in place before a
 * document is opened, and takes them away after the last document is destroyed. The test destroys
 * its own document at the end of a case; TearDown handles one left by a failed assertion.
 */
#include "TestJvm.h"

#include "com_quiverdocs_pdf_PDFDocument.h"

#include "core/PdfErrors.h"
#include "signatures/PdfSignature.h"

#include "TestCertificateStore.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestPki.h"
#include "TestSignedRevisions.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The document natives verifying signatures of the test PKI, whose root the process-wide test
// store trusts, on a Java document (testing.TestDocument).
class DocumentSignaturesTest : public JvmTest {
protected:
    void SetUp() override
    {
        JvmTest::SetUp();
        // Skipping returns from SetUp, so the test body does not run, but TearDown still does and
        // has to cope with a null document and an empty scope.
        if (!CTestPki::OpensslAvailable())
            GTEST_SKIP() << "no openssl command";
        pki = CTestPki::Get();
        ASSERT_TRUE(pki);
        trust.AddCertificate(pki->Bytes("root.der"), true);
        trust.AddCRL("http://crl.example.org/root.crl", pki->Bytes("root.crl"));
        // The scope gets the address of trust, so the certificate and the CRL are added first and
        // trust has to outlive the scope.
        storeScope.reset(new CTestCertificateStoreScope(&trust));
    }
    void TearDown() override
    {
        if (document) {
            Java_com_quiverdocs_pdf_PDFDocument_destroy(env, document);
            env->DeleteLocalRef(document);
        }
        // The result of unlink is ignored: a path that was not created, or is listed twice, does
        // no harm.
        for (const std::string& path : paths)
            unlink(path.c_str());
        storeScope.reset();
        JvmTest::TearDown();
    }

    CTestSignedFile::Signer Cms() const
    {
        // Copied to a local so that the lambda captures the PKI pointer by value and not the
        // fixture.
        const CTestPki* pPki = pki;
        return [pPki](const std::string& bytes) {
            return pPki->SignCms(bytes, "signer-dp", "sha256", "-certfile chain.pem");
        };
    }

    // Opens the bytes in a new Java document; the init's status.
    int Open(const std::string& bytes)
    {
        std::string source = TempPath("signed-source.pdf"), update = TempPath("signed-update.cache");
        // Noted before the write, so that TearDown also removes a file that was only partly
        // written.
        paths.insert(paths.end(), {source, update});
        if (!WriteWholeFile(source, bytes))
            return PDF_ERR_WRITE;
        jclass cls = env->FindClass("com/quiverdocs/pdf/testing/TestDocument");
        jstring updatePath = env->NewStringUTF(update.c_str());
        document = env->NewObject(cls, env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V"), updatePath);
        env->DeleteLocalRef(updatePath);
        env->DeleteLocalRef(cls);
        jstring sourcePath = env->NewStringUTF(source.c_str());
        int status = Java_com_quiverdocs_pdf_PDFDocument_init(env, document, sourcePath, JNI_FALSE, 0, 0);
        env->DeleteLocalRef(sourcePath);
        return status;
    }

    const CTestPki* pki = nullptr;
    CTestCertificateStore trust;
    // Declared after trust, so it is destroyed before the store it points to.
    std::unique_ptr<CTestCertificateStoreScope> storeScope;
    jobject document = nullptr;
    std::vector<std::string> paths;
};

// A byte of the base revision changed after signing; the file keeps its length and offsets.
std::string Tampered(std::string bytes)
{
    size_t at = bytes.find("/V (old)");
    // "/V (" takes four bytes, so at + 4 is the 'o' of "old". Without a match the bytes come back
    // unchanged, and the case expecting an invalid status would fail.
    if (at != std::string::npos)
        bytes[at + 4] = 'O';
    return bytes;
}

TEST_F(DocumentSignaturesTest, StatusesOfTheWholeDocument)
{
    struct Case {
        const char* name;
        int signatures;
        std::function<std::string(const std::string&)> edit;
        int status;
    };
    auto same = [](const std::string& bytes) { return bytes; };
    // A document without signatures stays at not verified even after a run. The edit is applied to
    // the finished file, after the last signature was made.
    const Case cases[] = {
        {"unsigned", 0, same, PDF_SIGSTATUS_NOT_VERIFIED},
        {"one signature", 1, same, PDF_SIGSTATUS_VALID},
        {"two signatures", 2, same, PDF_SIGSTATUS_VALID},
        {"changed after signing", 2, Tampered, PDF_SIGSTATUS_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestSignedFile file;
        for (int i = 0; i < c.signatures; ++i) {
            CTestSignedFile::SSignature signature;
            signature.name = "Sig" + std::to_string(i + 1);
            ASSERT_TRUE(file.Sign(signature, Cms()));
        }
        ASSERT_EQ(Open(c.edit(file.Bytes())), PDF_OK);
        // Opening does not verify: the changed file, too, starts as not verified.
        EXPECT_EQ(Java_com_quiverdocs_pdf_PDFDocument_getSignaturesStatusNative(env, document),
                  PDF_SIGSTATUS_NOT_VERIFIED);
        // PDF_OK says that the run was carried out, not that the signatures hold; the changed file
        // gets it as well.
        EXPECT_EQ(Java_com_quiverdocs_pdf_PDFDocument_verifyAllSignaturesNative(env, document, JNI_FALSE, 0, 0), PDF_OK);
        EXPECT_EQ(Java_com_quiverdocs_pdf_PDFDocument_getSignaturesStatusNative(env, document), c.status);
        // Verified again from the start, the answer is the same.
        EXPECT_EQ(Java_com_quiverdocs_pdf_PDFDocument_verifyAllSignaturesNative(env, document, JNI_TRUE, 0, 0), PDF_OK);
        EXPECT_EQ(Java_com_quiverdocs_pdf_PDFDocument_getSignaturesStatusNative(env, document), c.status);
        ExpectNoException(env);
        Java_com_quiverdocs_pdf_PDFDocument_destroy(env, document);
        env->DeleteLocalRef(document);
        // Cleared so that TearDown does not destroy the same document again.
        document = nullptr;
    }
}

}  // namespace

/*
 * Calls the PDFDocument natives as plain C functions on a real Java object and checks the status
 * codes, the saved files and the native handle behind the object. The fixture writes a one-page
 * PDF and initialises a document on it, so a test body starts with an open document. Strings
 * passed to the natives are local references that the fixture keeps until the end, while files a
 * test creates itself are removed by that test. The save test compares two ways of saving the same
 * edited document, and the budget test opens further documents on the same source file.
 */
#include "TestJvm.h"

#include "com_quiverdocs_pdf_PDFDocument.h"

#include "core/PdfErrors.h"
#include "jni/DocumentHandle.h"
#include "jni/PeerHandle.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// A Java document (testing.TestDocument) with an edit-state file, driven through its natives,
// which are called as functions: the test's VM has not loaded the library.
class DocumentBindingTest : public JvmTest {
protected:
    // If an ASSERT fails here, the test body is skipped but TearDown still runs, so document may
    // still be null there.
    void SetUp() override
    {
        JvmTest::SetUp();
        source = TempPath("source.pdf");
        update = TempPath("update.cache");
        // The references 2 0 R and 3 0 R rely on the strings becoming objects 1, 2 and 3 in this
        // order.
        ASSERT_TRUE(WriteWholeFile(source, BuildPdf({"<</Type/Catalog/Pages 2 0 R>>",
                                                     "<</Type/Pages/Count 1/Kids[3 0 R]>>",
                                                     "<</Type/Page/Parent 2 0 R/MediaBox[0 0 100 100]>>"})));
        jclass cls = env->FindClass("com/quiverdocs/pdf/testing/TestDocument");
        jstring path = env->NewStringUTF(update.c_str());
        document = env->NewObject(cls, env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V"), path);
        env->DeleteLocalRef(path);
        env->DeleteLocalRef(cls);
        ASSERT_EQ(Java_com_quiverdocs_pdf_PDFDocument_init(env, document, Text(source), JNI_FALSE, 0, 0), PDF_OK);
    }
    // The native and the local references need env, so they are dealt with before the base class
    // tears down.
    void TearDown() override
    {
        if (document) {
            Java_com_quiverdocs_pdf_PDFDocument_destroy(env, document);
            env->DeleteLocalRef(document);
        }
        for (jstring text : strings)
            env->DeleteLocalRef(text);
        for (const std::string& path : {source, update})
            unlink(path.c_str());
        JvmTest::TearDown();
    }

    // Keeps the new reference in strings for TearDown to delete, so a call can take the result
    // inline without releasing it.
    jstring Text(const std::string& text)
    {
        strings.push_back(env->NewStringUTF(text.c_str()));
        return strings.back();
    }

    std::string source, update;
    jobject document = nullptr;
    std::vector<jstring> strings;
};

// The save by path gives the reference output; the save through a descriptor must then produce the
// same length over a file that was longer.
TEST_F(DocumentBindingTest, SaveOverALongerFileLeavesNoOldBytes)
{
    ASSERT_EQ(Java_com_quiverdocs_pdf_PDFDocument_insertPageNative(env, document, 1, 0, 0, 200, 300), PDF_OK);
    std::string byPath = TempPath("by-path.pdf");
    ASSERT_EQ(Java_com_quiverdocs_pdf_PDFDocument_saveTempNative(env, document, Text(byPath), 0), PDF_OK);
    std::string expected = ReadWholeFile(byPath);
    ASSERT_FALSE(expected.empty());

    std::string target = TempPath("descriptor.pdf");
    // Three times the expected length: if the save did not cut the file, both its size and a run
    // of x at the end would show it.
    ASSERT_TRUE(WriteWholeFile(target, std::string(expected.size() * 3, 'x')));
    int fd = open(target.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    // The descriptor is the file's now: closing it is the save's job.
    EXPECT_EQ(Java_com_quiverdocs_pdf_PDFDocument_saveToFileDescriptor(env, document, fd, 0, 0), PDF_OK);
    // F_GETFD fails with -1 on a number that is no longer an open descriptor.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "closed after the save";
    std::string written = ReadWholeFile(target);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_EQ(written.find("xxx"), std::string::npos);
    EXPECT_GE(written.rfind("%%EOF"), written.size() - 7) << "the file ends with the new section";
    if (ToolsAvailable()) {
        EXPECT_EQ(QpdfCheck(target), 0);
    }
    unlink(byPath.c_str());
    unlink(target.c_str());
}

TEST_F(DocumentBindingTest, CacheBudgetIsClampedTo32Bits)
{
    // The budget arrives as a signed 64-bit value. Negative values become 0 and values above
    // 0xFFFFFFFF become 0xFFFFFFFF. A bare cast would turn -1 into 0xFFFFFFFF, 1 << 32 into 0 and
    // (1 << 32) + 5 into 5.
    const std::pair<jlong, uint32_t> cases[] = {{0, 0u},
                                                {123456, 123456u},
                                                {-1, 0u},
                                                {-(1ll << 40), 0u},
                                                {0xFFFFFFFFll, 0xFFFFFFFFu},
                                                {1ll << 32, 0xFFFFFFFFu},
                                                {(1ll << 32) + 5, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        // The budget is given at init, so each case needs a new Java object; its references are
        // deleted inside the loop so that they do not pile up.
        jclass cls = env->FindClass("com/quiverdocs/pdf/testing/TestDocument");
        jobject other = env->NewObject(cls, env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V"), nullptr);
        EXPECT_EQ(Java_com_quiverdocs_pdf_PDFDocument_init(env, other, Text(source), JNI_FALSE, c.first, 0), PDF_OK);
        // The native handle is looked up through the Java object, so its budget must be read
        // before destroy.
        CDocumentHandle* pHandle = GetHandle<CDocumentHandle>(env, other);
        ASSERT_NE(pHandle, nullptr);
        EXPECT_EQ(pHandle->Document()->GetMemoryBudget(), c.second) << c.first;
        Java_com_quiverdocs_pdf_PDFDocument_destroy(env, other);
        env->DeleteLocalRef(other);
        env->DeleteLocalRef(cls);
    }
}

TEST_F(DocumentBindingTest, BadDescriptorIsRefused)
{
    // The exact error is left open; the call just must not report success.
    EXPECT_NE(Java_com_quiverdocs_pdf_PDFDocument_saveToFileDescriptor(env, document, -1, 0, 0), PDF_OK);
}

}  // namespace

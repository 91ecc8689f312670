#ifndef VELLUM_TESTS_CORE_SAVETESTSUPPORT_H
#define VELLUM_TESTS_CORE_SAVETESTSUPPORT_H

#include "core/PdfDocument.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"
#include "TestCorpus.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

struct SObjectReleaser {
    void operator()(CPdfObject* p) const
    {
        if (p)
            p->Release();
    }
};
typedef std::unique_ptr<CPdfObject, SObjectReleaser> ObjectPtr;

// The text the page edit puts on the first page.
extern const char kEditText[];

// Replaces the first page's content by one line of text in a font of its own.
int EditFirstPage(CPdfDocument& document, CPdfUpdate* pUpdate);
// A plain handler for saving: the next save rewrites the document in full, without encryption.
int RequestFullRewrite(CTestEditSession& session);
// A standard handler for saving (permissions -4, metadata encrypted): the next save rewrites the
// document in full, encrypted with the passwords and the method (PDF_CRYPT_AESV2 with 128
// bits, PDF_CRYPT_AESV3 with 256).
int RequestEncryptedRewrite(CTestEditSession& session, const char* pUser, const char* pOwner, int nMethod, int nBits);
// The first page's content of a saved file as the engine reads it ("" when it cannot).
std::string FirstPageContent(const std::string& path, const std::string& password = std::string());

// Whether the engine finds the object of a saved file in an object stream: 1 in one, 0 at an
// offset of its own, -1 not at all.
int ObjectStreamPlace(const std::string& path, uint32_t nNumber, uint32_t nGeneration);

// The fixture of the save tests: skipped without qpdf or pdftotext (tests that read the corpus
// skip without it themselves); the files it makes are removed after each test.
class CSaveTestBase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new temporary path, removed after the test.
    std::string Temp(const std::string& name);
    // Removes the file after the test.
    std::string Keep(const std::string& path);
    // A qpdf variant, removed after the test; "" when qpdf cannot make it.
    std::string Variant(const std::string& path, const std::string& options, const std::string& password = "");
    // A file of BuildPdf's.
    std::string Built(const std::vector<std::string>& objects, const std::string& trailer = "");

private:
    std::vector<std::string> m_temp;
};

#endif

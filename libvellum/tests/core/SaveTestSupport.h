#ifndef VELLUM_TESTS_CORE_SAVETESTSUPPORT_H
#define VELLUM_TESTS_CORE_SAVETESTSUPPORT_H

#include "core/PdfDocument.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"
#include "TestDiskFile.h"
#include "TestLock.h"
#include "TestResourceManager.h"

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

// A document opened from a file on disk for editing: an edit-state cache file (its own, removed
// at the end, unless a path is given), the test lock, and (when given) the password. The file
// is opened with the mode given ("rb", or "r+b" for a save in place).
class CEditSession {
public:
    explicit CEditSession(const std::string& path, const std::string& password = std::string(),
                          const std::string& cachePath = std::string(), const char* mode = "rb");
    ~CEditSession();
    CEditSession(const CEditSession&) = delete;

    int Status() const { return m_nStatus; }
    CPdfDocument& Document() { return *m_document; }
    CPdfUpdate* Update() { return m_pUpdate; }
    CTestResourceManager& Resources() { return m_resources; }
    CTestLock& Lock() { return m_lock; }
    // The update's save into a new file at the path.
    int SaveTo(const std::string& path, CPdfCancellationSignal* pCancel = nullptr,
               CPdfProgressListener* pProgress = nullptr);

private:
    std::string m_cachePath;
    bool m_bOwnCache;
    CTestResourceManager m_resources;
    CTestLock m_lock;
    CTestDiskFile* m_pFile = nullptr;
    std::unique_ptr<CPdfDocument> m_document;
    CPdfUpdate* m_pUpdate = nullptr;
    int m_nStatus = -999;
};

// The text the page edit puts on the first page.
extern const char kEditText[];

// Replaces the first page's content by one line of text in a font of its own.
int EditFirstPage(CPdfDocument& document, CPdfUpdate* pUpdate);
// A plain handler for saving: the next save rewrites the document in full, without encryption.
int RequestFullRewrite(CEditSession& session);
// The first page's content of a saved file as the engine reads it ("" when it cannot).
std::string FirstPageContent(const std::string& path, const std::string& password = std::string());
// A variant of a file made by qpdf with the options; "" when qpdf cannot make it.
std::string QpdfVariant(const std::string& path, const std::string& options, const std::string& password = std::string());
// qpdf --check's exit status; its output goes to *pOutput when given.
int QpdfCheck(const std::string& path, const std::string& password = std::string(), std::string* pOutput = nullptr);
// The text pdftotext finds.
std::string PdfText(const std::string& path, const std::string& password = std::string());
bool ToolsAvailable();
// A unique path in the temporary folder.
std::string NewTempPath(const std::string& name);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// Whether the engine finds the object of a saved file in an object stream: 1 in one, 0 at an
// offset of its own, -1 not at all.
int ObjectStreamPlace(const std::string& path, uint32_t nNumber, uint32_t nGeneration);

// The fixture of the save tests: skipped without qpdf, pdftotext or the corpus; the files it
// makes are removed after each test.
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

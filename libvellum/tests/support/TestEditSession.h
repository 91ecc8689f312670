#ifndef VELLUM_TESTS_SUPPORT_TESTEDITSESSION_H
#define VELLUM_TESTS_SUPPORT_TESTEDITSESSION_H

#include "TestLock.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "core/PdfUpdate.h"

#include <memory>
#include <string>

class CPdfObject;

// A document file on disk with its edit-state cache file beside it, opened, edited, closed and
// reopened the way the Java side does: a disk file, a resource manager that opens the cache
// file and a lock. Both files are removed at the end.
class CTestEditSession {
public:
    // name: unique among the running tests; bCache false: the device gives no cache file.
    CTestEditSession(const std::string& pdfBytes, const std::string& name, bool bCache = true);
    ~CTestEditSession();
    CTestEditSession(const CTestEditSession&) = delete;
    CTestEditSession& operator=(const CTestEditSession&) = delete;

    // Opens the document (closing it first when open); the status of CPdfDocument::Open.
    int Open();
    void Close();
    int Reopen()
    {
        Close();
        return Open();
    }

    CPdfDocument* Document() const { return m_document.get(); }
    // The document's pending update (null when the document has none).
    CPdfUpdate* Update() const { return m_document ? m_document->FindUpdate() : nullptr; }
    CTestResourceManager& Resources() { return m_resources; }
    const std::string& CachePath() const { return m_cachePath; }
    const std::string& PdfPath() const { return m_pdfPath; }

    // Writes << /V value >> as object n g through the update.
    int WriteValue(uint32_t nNumber, int nValue, uint32_t nGeneration = 0);
    // /V of object n g as the document reads it; a negative status when it cannot be read
    // (-998 for an object without /V).
    int ReadValue(int nNumber, int nGeneration = 0);

    std::string CacheBytes() const;
    void SetCacheBytes(const std::string& bytes) const;

private:
    std::string m_pdfPath;
    std::string m_cachePath;
    CTestResourceManager m_resources;
    CTestLock m_lock;
    CPdfFile* m_pFile = nullptr;
    std::unique_ptr<CPdfDocument> m_document;
};

// A PDF of a catalog, an empty page tree and nValues objects << /V 0 >> (numbers 3 on).
std::string BuildValuesPdf(int nValues);

#endif

#ifndef VELLUM_TESTS_SUPPORT_TESTEDITSESSION_H
#define VELLUM_TESTS_SUPPORT_TESTEDITSESSION_H

#include "TestLock.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "core/PdfUpdate.h"

#include <memory>
#include <string>

class CPdfCancellationSignal;
class CPdfFile;
class CPdfObject;
class CPdfProgressListener;

// A file on disk to edit where it is: opened with the mode ("rb", or "r+b" for a save in
// place) and, when it asks for one, the password; its cache file at cachePath (kept), or one
// of its own (removed at the end) when that is empty.
struct STestEditFile {
    STestEditFile(const std::string& filePath, const std::string& filePassword = std::string(),
                  const std::string& cache = std::string(), const char* openMode = "rb")
        : path(filePath), password(filePassword), cachePath(cache), mode(openMode)
    {
    }
    std::string path;
    std::string password;
    std::string cachePath;
    const char* mode;
};

// A document file on disk with its edit-state cache file, opened, edited, closed and reopened
// the way the Java side does: a disk file, a resource manager that opens the cache file and a
// lock.
class CTestEditSession {
public:
    // A copy of the bytes under a temporary name, not yet opened; both files are removed at the
    // end. name: unique among the running tests; bCache false: the device gives no cache file.
    CTestEditSession(const std::string& pdfBytes, const std::string& name, bool bCache = true);
    // The file itself, opened at once (Status() tells how that went).
    explicit CTestEditSession(const STestEditFile& file);
    ~CTestEditSession();
    CTestEditSession(const CTestEditSession&) = delete;
    CTestEditSession& operator=(const CTestEditSession&) = delete;

    // Opens the document (closing it first when open); the status of opening it and, for a
    // file of STestEditFile's that asks for one, giving it the password.
    int Open();
    void Close();
    int Reopen()
    {
        Close();
        return Open();
    }
    // The status of the last Open.
    int Status() const { return m_nStatus; }

    CPdfDocument* Document() const { return m_document.get(); }
    // The document's pending update (null when the document has none).
    CPdfUpdate* Update() const { return m_document ? m_document->FindUpdate() : nullptr; }
    CTestResourceManager& Resources() { return m_resources; }
    CTestLock& Lock() { return m_lock; }
    const std::string& CachePath() const { return m_cachePath; }
    const std::string& PdfPath() const { return m_pdfPath; }

    // The document's save into a new file at the path; the first failure of saving or
    // flushing.
    int SaveTo(const std::string& path, CPdfCancellationSignal* pCancel = nullptr,
               CPdfProgressListener* pProgress = nullptr);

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
    std::string m_password;
    // A copy of bytes opens without a password; the tests give theirs when they need to.
    bool m_bGivePassword = false;
    const char* m_mode = "rb";
    bool m_bOwnPdf;
    bool m_bOwnCache;
    CTestResourceManager m_resources;
    CTestLock m_lock;
    CPdfFile* m_pFile = nullptr;
    std::unique_ptr<CPdfDocument> m_document;
    int m_nStatus = -999;
};

// A PDF of a catalog, an empty page tree and nValues objects << /V 0 >> (numbers 3 on).
std::string BuildValuesPdf(int nValues);

#endif

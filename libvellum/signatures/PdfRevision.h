#ifndef VELLUM_SIGNATURES_PDFREVISION_H
#define VELLUM_SIGNATURES_PDFREVISION_H

#include "core/PdfFile.h"
#include "core/PdfResourceManager.h"
#include "core/PdfVector.h"

#include <stdint.h>

class CPdfDocument;

// A read-only view of a file's first bytes: reads stop at the end, the size is the end, and
// writing is refused (-993). It owns the clone it reads through.
class CPdfRevisionFile : public CPdfFile {
public:
    // A view of the first nEnd bytes of a clone of the file; -998 when nEnd is 0 or lies beyond
    // the file's end, the clone's status when it cannot be made.
    static int Create(CPdfFile* pFile, uint64_t nEnd, CPdfRevisionFile** ppView);

    void Release() override;
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override;
    int Write(const void* pData, size_t nLength) override;
    // -998 beyond the end.
    int Seek(uint64_t nPosition) override;
    int SeekToEnd() override;
    int Tell(uint64_t* pPosition) override;
    int Flush() override;
    int Truncate(uint64_t nSize) override;
    int Clone(CPdfFile** ppFile) override;

    uint64_t GetEnd() const { return m_nEnd; }

private:
    CPdfRevisionFile(CPdfFile* pInner, uint64_t nEnd) : m_pInner(pInner), m_nEnd(nEnd) {}
    CPdfRevisionFile(const CPdfRevisionFile& other, CPdfFile* pInner)
        : CPdfFile(other), m_pInner(pInner), m_nEnd(other.m_nEnd), m_nPosition(0)
    {
    }
    ~CPdfRevisionFile() override;

    CPdfFile* m_pInner;
    uint64_t m_nEnd;
    uint64_t m_nPosition = 0;
};

// The resource manager of an earlier revision: every request goes to the document's own
// manager, except the edit-state file. There is none (-993), so the revision never replays or
// shares the document's edits, unless a fresh memory file is asked for (one that clones, as
// the update reads its states back through clones).
class CPdfRevisionResources : public IPdfResourceManager {
public:
    CPdfRevisionResources(IPdfResourceManager* pInner, bool bMemoryUpdateFile)
        : m_pInner(pInner), m_bMemoryUpdateFile(bMemoryUpdateFile)
    {
    }
    virtual ~CPdfRevisionResources() = default;

    int GetSystemFontPath(CPdfDocument* pDocument, const char* fontName, const char* collection, int nFlags,
                          int nWeight, int nCandidate, FT_LibraryRec_* pLibrary, FT_FaceRec_** ppFace) override;
    int OpenSystemFont(CPdfDocument* pDocument, const char* fontName, int nWeight, int nCandidate,
                       CPdfEmbeddedFont* pFont) override;
    int LoadSystemCMap(CPdfDocument* pDocument, const char* name, CPdfGenericCMap* pCMap) override;
    int LoadSystemXObject(CPdfDocument* pDocument, const char* iconName, CPdfDictionary* pParameters,
                          CPdfIndirectObject* pTarget) override;
    int LoadSystemCMYKProfile(void** ppProfile) override;
    int OpenUpdateFile(CPdfDocument* pDocument, CPdfFile** ppFile) override;
    int GetDefaultFieldName(int nFieldType, CPdfStringBuffer* pName) override;
    int GenerateDocId(CPdfDocument* pDocument, CPdfByteVector* pId) override;
    int GenerateRandomSequence(unsigned char* pBuffer, size_t nLength) override;
    int GetCharSetRepresentations(const char* password, CPdfByteStringList* pList) override;

private:
    IPdfResourceManager* m_pInner;
    bool m_bMemoryUpdateFile;
};

// The document as it was when the file ended at an earlier offset (a signed revision): its own
// view, resource manager and document, released together.
class CPdfRevision {
public:
    ~CPdfRevision();
    CPdfRevision(const CPdfRevision&) = delete;
    CPdfRevision& operator=(const CPdfRevision&) = delete;

    CPdfDocument* GetDocument() const { return m_pDocument; }
    CPdfRevisionFile* GetFile() const { return m_pFile; }

private:
    friend int OpenRevision(CPdfDocument*, uint64_t, bool, CPdfRevision**);
    CPdfRevision() = default;

    CPdfRevisionFile* m_pFile = nullptr;
    CPdfRevisionResources* m_pResources = nullptr;
    CPdfDocument* m_pDocument = nullptr;
};

// Opens the revision of the document's file that ends at nEnd, read only, with the document's
// password and its page count read. bMemoryUpdateFile: the revision may be edited in memory.
// The caller deletes the revision; on failure *ppRevision is null.
int OpenRevision(CPdfDocument* pDocument, uint64_t nEnd, bool bMemoryUpdateFile, CPdfRevision** ppRevision);

// The end of every revision of the file, oldest first: just past each "%%EOF" and the end of
// line after it. -1000 when the list cannot grow.
int FindRevisionEnds(CPdfFile* pFile, CPdfVector<uint64_t, 10>* pEnds);

#endif

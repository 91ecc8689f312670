/*
 * Opens a document as it stood at an earlier file length, and finds the lengths at which such
 * revisions end. OpenRevision stacks three objects: a view that cuts the file off at nEnd, a
 * resource manager that forwards to the document's own, and a second document reading through
 * both. The view keeps its own position in step with the clone beneath it, and the stack is taken
 * down in the reverse order. FindRevisionEnds works apart from these, scanning a file for end
 * markers.
 */
#include "signatures/PdfRevision.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFileSharedMem.h"

#include <new>
#include <string.h>

int CPdfRevisionFile::Create(CPdfFile* pFile, uint64_t nEnd, CPdfRevisionFile** ppView)
{
    *ppView = nullptr;
    uint64_t nSize = 0;
    int status = pFile->GetSize(&nSize);
    if (status != PDF_OK)
        return status;
    if (nEnd == 0 || nEnd > nSize)
        return PDF_ERR_NOT_FOUND;
    CPdfFile* pClone = nullptr;
    status = pFile->Clone(&pClone);
    if (status != PDF_OK)
        return status;
    CPdfRevisionFile* pView = new (std::nothrow) CPdfRevisionFile(pClone, nEnd);
    if (!pView) {
        // The clone is released directly here because no view owns it yet; in the failure path
        // below, the view's destructor releases it.
        pClone->Release();
        return PDF_ERR_NO_MEMORY;
    }
    // The view counts its position from 0, so the clone has to start there too.
    status = pClone->Seek(0);
    if (status != PDF_OK) {
        pView->Release();
        return status;
    }
    *ppView = pView;
    return PDF_OK;
}

CPdfRevisionFile::~CPdfRevisionFile()
{
    m_pInner->Release();
}

// There is no reference count: the view has one owner, and the pointer is dead after this call.
void CPdfRevisionFile::Release()
{
    delete this;
}

// A read cut short by the view's end delivers what is there and returns PDF_ERR_NOT_FOUND. With
// the end at 100 and the position at 90, asking for 20 bytes gives 10 and that status; callers
// must look at *pCount as well.
int CPdfRevisionFile::Read(void* pBuffer, size_t nLength, size_t* pCount)
{
    *pCount = 0;
    // Cannot wrap below zero: Seek refuses positions past m_nEnd and reads are clipped to what is
    // left.
    uint64_t nAvailable = m_nEnd - m_nPosition;
    size_t nWanted = nLength < nAvailable ? nLength : static_cast<size_t>(nAvailable);
    int status = PDF_OK;
    if (nWanted)
        status = m_pInner->Read(pBuffer, nWanted, pCount);
    // Advanced before the status is tested, so that bytes delivered by a failing read are counted
    // too.
    m_nPosition += *pCount;
    if (status != PDF_OK)
        return status;
    return *pCount < nLength ? PDF_ERR_NOT_FOUND : PDF_OK;
}

int CPdfRevisionFile::Write(const void*, size_t)
{
    return PDF_ERR_ACCESS_DENIED;
}

int CPdfRevisionFile::Seek(uint64_t nPosition)
{
    // The end itself is a valid position, which SeekToEnd relies on; a read from there gives 0
    // bytes.
    if (nPosition > m_nEnd)
        return PDF_ERR_NOT_FOUND;
    int status = m_pInner->Seek(nPosition);
    if (status == PDF_OK)
        m_nPosition = nPosition;
    return status;
}

int CPdfRevisionFile::SeekToEnd()
{
    return Seek(m_nEnd);
}

int CPdfRevisionFile::Tell(uint64_t* pPosition)
{
    *pPosition = m_nPosition;
    return PDF_OK;
}

int CPdfRevisionFile::Flush()
{
    return PDF_OK;
}

int CPdfRevisionFile::Truncate(uint64_t)
{
    return PDF_ERR_ACCESS_DENIED;
}

// The new view has the same end but starts at position 0, not at this view's position.
int CPdfRevisionFile::Clone(CPdfFile** ppFile)
{
    *ppFile = nullptr;
    CPdfFile* pInner = nullptr;
    int status = m_pInner->Clone(&pInner);
    if (status != PDF_OK)
        return status;
    CPdfRevisionFile* pView = new (std::nothrow) CPdfRevisionFile(*this, pInner);
    if (!pView) {
        pInner->Release();
        return PDF_ERR_NO_MEMORY;
    }
    status = pInner->Seek(0);
    if (status != PDF_OK) {
        pView->Release();
        return status;
    }
    *ppFile = pView;
    return PDF_OK;
}

// Without an inner manager the lookups of fonts, CMaps, XObjects and the profile report
// PDF_ERR_NOT_FOUND, while the name, id, random and password requests report
// PDF_ERR_NOT_IMPLEMENTED.
int CPdfRevisionResources::GetSystemFontPath(CPdfDocument* pDocument, const char* fontName, const char* collection,
                                             int nFlags, int nWeight, int nCandidate, FT_LibraryRec_* pLibrary,
                                             FT_FaceRec_** ppFace)
{
    return m_pInner ? m_pInner->GetSystemFontPath(pDocument, fontName, collection, nFlags, nWeight, nCandidate,
                                                  pLibrary, ppFace)
                    : PDF_ERR_NOT_FOUND;
}

int CPdfRevisionResources::OpenSystemFont(CPdfDocument* pDocument, const char* fontName, int nWeight,
                                          int nCandidate, CPdfEmbeddedFont* pFont)
{
    return m_pInner ? m_pInner->OpenSystemFont(pDocument, fontName, nWeight, nCandidate, pFont) : PDF_ERR_NOT_FOUND;
}

int CPdfRevisionResources::LoadSystemCMap(CPdfDocument* pDocument, const char* name, CPdfGenericCMap* pCMap)
{
    return m_pInner ? m_pInner->LoadSystemCMap(pDocument, name, pCMap) : PDF_ERR_NOT_FOUND;
}

int CPdfRevisionResources::LoadSystemXObject(CPdfDocument* pDocument, const char* iconName,
                                             CPdfDictionary* pParameters, CPdfIndirectObject* pTarget)
{
    return m_pInner ? m_pInner->LoadSystemXObject(pDocument, iconName, pParameters, pTarget) : PDF_ERR_NOT_FOUND;
}

int CPdfRevisionResources::LoadSystemCMYKProfile(void** ppProfile)
{
    return m_pInner ? m_pInner->LoadSystemCMYKProfile(ppProfile) : PDF_ERR_NOT_FOUND;
}

int CPdfRevisionResources::OpenUpdateFile(CPdfDocument*, CPdfFile** ppFile)
{
    *ppFile = nullptr;
    if (!m_bMemoryUpdateFile)
        return PDF_ERR_ACCESS_DENIED;
    *ppFile = CPdfFileSharedMem::Create();
    return *ppFile ? PDF_OK : PDF_ERR_NO_MEMORY;
}

int CPdfRevisionResources::GetDefaultFieldName(int nFieldType, CPdfStringBuffer* pName)
{
    return m_pInner ? m_pInner->GetDefaultFieldName(nFieldType, pName) : PDF_ERR_NOT_IMPLEMENTED;
}

int CPdfRevisionResources::GenerateDocId(CPdfDocument* pDocument, CPdfByteVector* pId)
{
    return m_pInner ? m_pInner->GenerateDocId(pDocument, pId) : PDF_ERR_NOT_IMPLEMENTED;
}

int CPdfRevisionResources::GenerateRandomSequence(unsigned char* pBuffer, size_t nLength)
{
    return m_pInner ? m_pInner->GenerateRandomSequence(pBuffer, nLength) : PDF_ERR_NOT_IMPLEMENTED;
}

int CPdfRevisionResources::GetCharSetRepresentations(const char* password, CPdfByteStringList* pList)
{
    return m_pInner ? m_pInner->GetCharSetRepresentations(password, pList) : PDF_ERR_NOT_IMPLEMENTED;
}

// The document goes first because it was built on the resource manager and the file. Members may
// be null, as OpenRevision deletes a revision that was only partly built.
CPdfRevision::~CPdfRevision()
{
    if (m_pDocument)
        m_pDocument->Close(true);
    delete m_pDocument;
    delete m_pResources;
    if (m_pFile)
        m_pFile->Release();
}

int OpenRevision(CPdfDocument* pDocument, uint64_t nEnd, bool bMemoryUpdateFile, CPdfRevision** ppRevision)
{
    *ppRevision = nullptr;
    if (!pDocument || !pDocument->GetFile())
        return PDF_ERR_INVALID;
    CPdfRevision* pRevision = new (std::nothrow) CPdfRevision();
    if (!pRevision)
        return PDF_ERR_NO_MEMORY;
    int status = CPdfRevisionFile::Create(pDocument->GetFile(), nEnd, &pRevision->m_pFile);
    if (status == PDF_OK) {
        pRevision->m_pResources =
            new (std::nothrow) CPdfRevisionResources(pDocument->GetResourceManager(), bMemoryUpdateFile);
        if (pRevision->m_pResources)
            pRevision->m_pDocument =
                new (std::nothrow) CPdfDocument(pRevision->m_pResources, nullptr, pDocument->GetMemoryBudget());
        // Covers both allocations: without a resource manager the document was not created either.
        if (!pRevision->m_pDocument)
            status = PDF_ERR_NO_MEMORY;
    }
    if (status == PDF_OK)
        status = pRevision->m_pDocument->Open(pRevision->m_pFile, nEnd);
    // The revision is unlocked with the password the current document holds; if that does not fit,
    // opening fails.
    if (status == PDF_OK && pRevision->m_pDocument->RequiresPassword())
        status = pRevision->m_pDocument->SetPassword(pDocument->GetPassword());
    if (status == PDF_OK)
        status = pRevision->m_pDocument->InitPageCount();
    if (status != PDF_OK) {
        delete pRevision;
        return status;
    }
    *ppRevision = pRevision;
    return PDF_OK;
}

namespace {

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == 0;
}

// Whether "startxref" and an offset come right before the position (blanks between).
bool FollowsStartXRef(const unsigned char* pData, size_t nPosition)
{
    // Walks backwards over blanks, digits, blanks and the keyword. For "startxref\n116\n%%EOF" the
    // marker is at 14: i goes to 13, to 10 past the digits, to 9, and the nine bytes before that
    // match.
    size_t i = nPosition;
    while (i > 0 && IsBlank(pData[i - 1]))
        --i;
    size_t nDigitsEnd = i;
    while (i > 0 && pData[i - 1] >= '0' && pData[i - 1] <= '9')
        --i;
    // Without an offset the marker does not count, so a stray "%%EOF" in other data is passed
    // over.
    if (i == nDigitsEnd)
        return false;
    while (i > 0 && IsBlank(pData[i - 1]))
        --i;
    static const char kKeyword[] = "startxref";
    size_t nKeyword = sizeof(kKeyword) - 1;
    return i >= nKeyword && memcmp(pData + i - nKeyword, kKeyword, nKeyword) == 0;
}

}  // namespace

int FindRevisionEnds(CPdfFile* pFile, CPdfVector<uint64_t, 10>* pEnds)
{
    pEnds->Clear();
    // Pieces overlap by this much, so that a marker and what precedes it are seen whole.
    const size_t kOverlap = 64;
    const size_t kPiece = 64 * 1024;
    CPdfVector<unsigned char, kPiece> buffer;
    // Room for one piece and the kept overlap is reserved once, so pData stays good for the whole
    // scan.
    int status = buffer.Reserve(kPiece + kOverlap);
    if (status != PDF_OK)
        return status;
    status = pFile->Seek(0);
    if (status != PDF_OK)
        return status;
    unsigned char* pData = buffer.Data();
    size_t nKept = 0;
    uint64_t nBase = 0;  // file position of pData[0]
    for (;;) {
        size_t nRead = 0;
        status = pFile->Read(pData + nKept, kPiece, &nRead);
        // PDF_ERR_NOT_FOUND is how a read reports the end of the file; the bytes in nRead are
        // still scanned.
        if (status != PDF_OK && status != PDF_ERR_NOT_FOUND)
            return status;
        size_t nAvailable = nKept + nRead;
        bool bLast = nRead < kPiece;
        // A marker must leave room for its end of line, except at the very end.
        size_t nScanEnd = bLast ? nAvailable : nAvailable - 2;
        for (size_t i = 0; i + 5 <= nScanEnd; ++i) {
            if (memcmp(pData + i, "%%EOF", 5) != 0 || !FollowsStartXRef(pData, i))
                continue;
            size_t nEnd = i + 5;
            // Takes in a CR, an LF or a CR LF pair, but no second line end.
            if (nEnd < nAvailable && pData[nEnd] == '\r')
                ++nEnd;
            if (nEnd < nAvailable && pData[nEnd] == '\n')
                ++nEnd;
            // Ends are found in rising order, so comparing with the last one stored is enough to
            // drop repeats.
            uint64_t nPosition = nBase + nEnd;
            // A marker in the overlap was seen with the piece before.
            if ((pEnds->Size() == 0 || (*pEnds)[pEnds->Size() - 1] < nPosition) &&
                (status = pEnds->Append(nPosition)) != PDF_OK)
                return status;
        }
        if (bLast)
            return PDF_OK;
        // After a first full piece nAvailable is 65536: the last 64 bytes move to the front, nBase
        // becomes 65472, and the next read lands at pData + 64, which is file position 65536.
        size_t nKeep = nAvailable < kOverlap ? nAvailable : kOverlap;
        memmove(pData, pData + nAvailable - nKeep, nKeep);
        nBase += nAvailable - nKeep;
        nKept = nKeep;
    }
}

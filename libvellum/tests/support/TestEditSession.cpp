/*
 * Runs a document through open, edit, save and close on real disk files, with its edit state in a
 * separate cache file. The two paths, the resource manager and the lock live as long as the
 * session, while each Open builds a new document and file over them. Edits need an open document
 * with a pending update. Statuses and values travel in plain ints, with negative numbers for
 * failures.
 */
#include "TestEditSession.h"

#include "TestCorpus.h"
#include "TestDiskFile.h"
#include "TestDocumentSave.h"
#include "TestPdfBuilder.h"

#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <stdio.h>
#include <vector>

CTestEditSession::CTestEditSession(const std::string& pdfBytes, const std::string& name, bool bCache)
    : m_pdfPath(TempPath(name + ".pdf")),
      m_cachePath(TempPath(name + ".cache")),
      m_bOwnPdf(true),
      m_bOwnCache(true),
      m_resources(bCache ? m_cachePath : std::string())
{
    // Nothing is opened here, so Status() stays -999 until the first Open. A cache file left under
    // the same name is removed, or that Open would meet old edit state.
    WriteWholeFile(m_pdfPath, pdfBytes);
    remove(m_cachePath.c_str());
}

// Members are initialised in the order of their declaration, so m_cachePath is ready when
// m_resources takes it. A cache file named by the caller is neither cleared here nor removed at
// the end.
CTestEditSession::CTestEditSession(const STestEditFile& file)
    : m_pdfPath(file.path),
      m_cachePath(file.cachePath.empty() ? TempPath("cache") : file.cachePath),
      m_password(file.password),
      m_bGivePassword(true),
      m_mode(file.mode),
      m_bOwnPdf(false),
      m_bOwnCache(file.cachePath.empty()),
      m_resources(m_cachePath)
{
    Open();
}

CTestEditSession::~CTestEditSession()
{
    // The document and its file are closed before their paths are removed.
    Close();
    if (m_bOwnPdf)
        remove(m_pdfPath.c_str());
    if (m_bOwnCache)
        remove(m_cachePath.c_str());
}

int CTestEditSession::Open()
{
    Close();
    CTestDiskFile* pFile = nullptr;
    m_nStatus = CTestDiskFile::Open(m_pdfPath.c_str(), m_mode, &pFile);
    if (m_nStatus != 0)
        return m_nStatus;
    m_pFile = pFile;
    m_document.reset(new CPdfDocument(&m_resources, &m_lock, 64u << 20));
    m_nStatus = m_document->Open(m_pFile, 0);
    // Only a session made from STestEditFile answers the password request; one made from bytes
    // leaves it to the test.
    if (m_nStatus == 0 && m_bGivePassword && m_document->RequiresPassword())
        m_nStatus = m_document->SetPassword(m_password.c_str());
    return m_nStatus;
}

void CTestEditSession::Close()
{
    // The document was opened on m_pFile, so it goes before the file is released. Both end up
    // null, which makes a second Close harmless.
    m_document.reset();
    if (m_pFile)
        m_pFile->Release();
    m_pFile = nullptr;
}

int CTestEditSession::SaveTo(const std::string& path, CPdfCancellationSignal* pCancel, CPdfProgressListener* pProgress)
{
    return m_document ? SaveDocumentTo(m_document.get(), path, pCancel, pProgress) : -999;
}

int CTestEditSession::WriteValue(uint32_t nNumber, int nValue, uint32_t nGeneration)
{
    // Gives -999 both when no document is open and when the open one has no pending update.
    CPdfUpdate* pUpdate = Update();
    if (!pUpdate)
        return -999;
    CPdfDictionary* pDict = CPdfDictionary::Create();
    int status = pDict->SetInteger("V", nValue);
    if (status == 0)
        status = pUpdate->WriteObject(nNumber, nGeneration, pDict, false);
    pDict->Release();
    return status;
}

int CTestEditSession::ReadValue(int nNumber, int nGeneration)
{
    // Needs an open document: m_document is used here without the null check that SaveTo has.
    CPdfIndirectObject object(m_document.get());
    int status = m_document->LoadObject(nNumber, nGeneration, &object);
    if (status != 0)
        return status;
    CPdfObject* pValue = object.GetObject();
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return -996;
    int nValue = 0;
    status = static_cast<CPdfDictionary*>(pValue)->GetInteger("V", &nValue);
    // Value and status share the return, so a stored -996 would look the same as an object that is
    // no dictionary.
    return status == 0 ? nValue : status;
}

std::string CTestEditSession::CacheBytes() const
{
    return ReadWholeFile(m_cachePath);
}

void CTestEditSession::SetCacheBytes(const std::string& bytes) const
{
    WriteWholeFile(m_cachePath, bytes);
}

std::string BuildValuesPdf(int nValues)
{
    // These two take numbers 1 and 2, so nValues = 2 adds objects 3 and 4; zero or less adds none.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    for (int i = 0; i < nValues; ++i)
        objects.push_back("<< /V 0 >>");
    return BuildPdf(objects);
}

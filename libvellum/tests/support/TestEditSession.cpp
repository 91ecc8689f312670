#include "TestEditSession.h"

#include "TestDiskFile.h"
#include "TestPdfBuilder.h"

#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <fstream>
#include <sstream>
#include <stdio.h>
#include <vector>

namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

}  // namespace

CTestEditSession::CTestEditSession(const std::string& pdfBytes, const std::string& name, bool bCache)
    : m_pdfPath(TempPath(name + ".pdf")),
      m_cachePath(TempPath(name + ".cache")),
      m_resources(bCache ? m_cachePath : std::string())
{
    WriteFile(m_pdfPath, pdfBytes);
    remove(m_cachePath.c_str());
}

CTestEditSession::~CTestEditSession()
{
    Close();
    remove(m_pdfPath.c_str());
    remove(m_cachePath.c_str());
}

int CTestEditSession::Open()
{
    Close();
    CTestDiskFile* pFile = nullptr;
    int status = CTestDiskFile::Open(m_pdfPath.c_str(), "rb", &pFile);
    if (status != 0)
        return status;
    m_pFile = pFile;
    m_document.reset(new CPdfDocument(&m_resources, &m_lock, 64u << 20));
    return m_document->Open(m_pFile, 0);
}

void CTestEditSession::Close()
{
    m_document.reset();
    if (m_pFile)
        m_pFile->Release();
    m_pFile = nullptr;
}

int CTestEditSession::WriteValue(uint32_t nNumber, int nValue, uint32_t nGeneration)
{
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
    CPdfIndirectObject object(m_document.get());
    int status = m_document->LoadObject(nNumber, nGeneration, &object);
    if (status != 0)
        return status;
    CPdfObject* pValue = object.GetObject();
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return -996;
    int nValue = 0;
    status = static_cast<CPdfDictionary*>(pValue)->GetInteger("V", &nValue);
    return status == 0 ? nValue : status;
}

std::string CTestEditSession::CacheBytes() const
{
    std::ifstream in(m_cachePath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void CTestEditSession::SetCacheBytes(const std::string& bytes) const
{
    WriteFile(m_cachePath, bytes);
}

std::string BuildValuesPdf(int nValues)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"};
    for (int i = 0; i < nValues; ++i)
        objects.push_back("<< /V 0 >>");
    return BuildPdf(objects);
}

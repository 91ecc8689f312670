#include "TestResourceDocument.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"

std::string CTestResourceDocument::Bytes(const std::string& resources, const std::vector<std::string>& extra)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 4 0 R >>",
                                        resources};
    objects.insert(objects.end(), extra.begin(), extra.end());
    return BuildPdf(objects);
}

CTestResourceDocument::CTestResourceDocument(const std::string& resources, const std::vector<std::string>& extra,
                                             IPdfResourceManager* pManager)
    : m_doc(OpenPdfBytes(Bytes(resources, extra), pManager))
{
    m_nStatus = m_doc.status;
    if (m_nStatus == PDF_OK)
        m_nStatus = PdfLoadDictionary(m_doc.document.get(), 4, 0, &m_pResources);
}

CTestResourceDocument::~CTestResourceDocument()
{
    if (m_pResources)
        m_pResources->Release();
}

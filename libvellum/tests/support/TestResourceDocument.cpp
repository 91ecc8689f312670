/*
 * Wraps a resource dictionary given as text in a one-page PDF, opens it, and runs page content
 * against it on a raster device. RunResourceContent takes the document and dictionary as they are,
 * so a test looks at Status first.
 */
#include "TestResourceDocument.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "graphics/PdfOperatorExecutor.h"
#include "raster/PdfRasterDevice.h"

std::string CTestResourceDocument::Bytes(const std::string& resources, const std::vector<std::string>& extra)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 4 0 R >>", resources};
    // Position decides the object number: the resources must stay fourth, and the first extra
    // object becomes 5.
    objects.insert(objects.end(), extra.begin(), extra.end());
    return BuildPdf(objects);
}

CTestResourceDocument::CTestResourceDocument(const std::string& resources, const std::vector<std::string>& extra,
                                             IPdfResourceManager* pManager, uint32_t nMemoryBudget)
    : m_doc(OpenPdfBytes(Bytes(resources, extra), pManager, nMemoryBudget))
{
    m_nStatus = m_doc.status;
    if (m_nStatus == PDF_OK)
        m_nStatus = PdfLoadDictionary(m_doc.document.get(), 4, 0, &m_pResources);
}

CTestResourceDocument::~CTestResourceDocument()
{
    // The destructor body runs before m_doc is destroyed, so the dictionary is released while its
    // document still exists.
    if (m_pResources)
        m_pResources->Release();
}

SContentRun RunResourceContent(CTestResourceDocument& d, const std::string& content, int nWidth, int nHeight,
                               const CPdfMatrix& m, const std::function<void(CPdfOperatorExecutor&)>& after)
{
    SContentRun r;
    r.width = nWidth;
    r.pixels.assign(static_cast<size_t>(nWidth) * nHeight, 0);
    CPdfBitmap bitmap = {r.pixels.data(), nWidth, nHeight};
    CPdfRasterDevice device(&bitmap, nullptr);
    r.status = device.Begin(m);
    if (r.status != PDF_OK)
        return r;
    CPdfOperatorExecutor executor(d.Document(), &device);
    executor.SetResources(d.Resources());
    r.status = executor.ProcessData(content.data(), content.size(), true);
    r.incomplete = device.m_nIncomplete;
    // Called even when the content failed, and before the executor and device go out of scope; it
    // must not keep the executor.
    if (after)
        after(executor);
    return r;
}

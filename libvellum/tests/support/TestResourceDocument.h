#ifndef VELLUM_TESTS_SUPPORT_TESTRESOURCEDOCUMENT_H
#define VELLUM_TESTS_SUPPORT_TESTRESOURCEDOCUMENT_H

#include "TestPdfBuilder.h"

#include "core/PdfGeometry.h"

#include <functional>
#include <stdint.h>
#include <string>
#include <vector>

class CPdfDictionary;
class CPdfOperatorExecutor;

// A one-page document for resource tests: object 1 the catalog, 2 the page tree, 3 the page
// with /Resources 4 0 R, 4 the resource dictionary given as PDF text, and the extra objects
// from number 5 on.
class CTestResourceDocument {
public:
    CTestResourceDocument(const std::string& resources, const std::vector<std::string>& extra = {},
                          IPdfResourceManager* pManager = nullptr, uint32_t nMemoryBudget = kTestMemoryBudget);
    ~CTestResourceDocument();
    CTestResourceDocument(const CTestResourceDocument&) = delete;

    static std::string Bytes(const std::string& resources, const std::vector<std::string>& extra = {});

    // 0 once the document is open and object 4 is a dictionary.
    int Status() const { return m_nStatus; }
    CPdfDocument* Document() const { return m_doc.document.get(); }
    CPdfDictionary* Resources() const { return m_pResources; }

private:
    STestDocument m_doc;
    CPdfDictionary* m_pResources = nullptr;
    int m_nStatus = -999;
};

// Content run with the document's resources on a width x height bitmap cleared to 0, under the
// matrix (user space = device space, y down, by default).
struct SContentRun {
    int status = -999;
    int incomplete = 0;
    int width = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
// after, when given, sees the executor once the content has run.
SContentRun RunResourceContent(CTestResourceDocument& d, const std::string& content, int nWidth, int nHeight,
                               const CPdfMatrix& m = CPdfMatrix{1, 0, 0, 1, 0, 0},
                               const std::function<void(CPdfOperatorExecutor&)>& after = nullptr);

#endif

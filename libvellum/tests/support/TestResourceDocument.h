#ifndef VELLUM_TESTS_SUPPORT_TESTRESOURCEDOCUMENT_H
#define VELLUM_TESTS_SUPPORT_TESTRESOURCEDOCUMENT_H

#include "TestPdfBuilder.h"

#include <string>
#include <vector>

class CPdfDictionary;

// A one-page document for resource tests: object 1 the catalog, 2 the page tree, 3 the page
// with /Resources 4 0 R, 4 the resource dictionary given as PDF text, and the extra objects
// from number 5 on.
class CTestResourceDocument {
public:
    CTestResourceDocument(const std::string& resources, const std::vector<std::string>& extra = {},
                          IPdfResourceManager* pManager = nullptr);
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

#endif

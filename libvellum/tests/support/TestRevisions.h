#ifndef VELLUM_TESTS_SUPPORT_TESTREVISIONS_H
#define VELLUM_TESTS_SUPPORT_TESTREVISIONS_H

#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include <functional>
#include <memory>
#include <stdint.h>
#include <string>
#include <vector>

class CPdfDocument;
class CPdfRevision;
class CPdfUpdate;

// A signed document and what was done to it afterwards, for the modification detector: the
// base file (the "signed" revision) and a later section written through CPdfUpdate.

// The base: two pages under a tree with inherited resources, a shared font, a form XObject
// drawing an image, flat and nested fields (text, check box, signature), a square with its
// popup, a text note, a page template and /Info. kRevisionBaseObjects tells which object is
// which.
std::string BuildRevisionBase();
// Its objects (object n at n - 1) and the trailer entries BuildPdf takes with them.
std::vector<std::string> RevisionBaseObjects();
extern const char kRevisionBaseTrailer[];
struct SRevisionBaseObjects {
    enum : int {
        kCatalog = 1,
        kPages = 2,
        kPage1 = 3,
        kPage2 = 4,
        kFont = 5,
        kContent1 = 6,
        kForm = 7,
        kImage = 8,
        kAcroForm = 9,
        kNames = 10,
        kTextField = 11,
        kNestedField = 12,
        kSquare = 13,
        kSignatureField = 14,
        kNote = 15,
        kPopup = 16,
        kCheckBox = 18,
        kContent2 = 19,
        kParentField = 20,
        kTemplate = 21,
        kAppearance = 22,
        kInfo = 23,
        kTemplateContent = 24,
        kCount = 24,
    };
};

// Writes object n (generation 0) from PDF syntax (a dictionary or array) through the update.
int WriteObjectText(CPdfUpdate* pUpdate, uint32_t nNumber, const std::string& text);
// Adds a new object from PDF syntax; its number goes to *pNumber.
int AddObjectText(CPdfUpdate* pUpdate, const std::string& text, uint32_t* pNumber);
// Writes stream n from its dictionary's syntax and data.
int WriteStreamText(CPdfUpdate* pUpdate, uint32_t nNumber, const std::string& dictionary, const std::string& data);

typedef std::function<int(CPdfDocument* pDocument, CPdfUpdate* pUpdate)> RevisionEdit;

// The base bytes saved at a temporary path with one more section holding the edit. The path
// and the size of the base, or an empty path when the edit or the save failed (*pStatus).
struct SRevisionFile {
    std::string path;
    uint64_t nSignedEnd = 0;
    int status = -999;
};
SRevisionFile AppendRevision(const std::string& baseBytes, const std::string& name, const RevisionEdit& edit);

// The file opened as the current document and its revision ending at the signed end.
class CTestRevisionPair {
public:
    CTestRevisionPair(const std::string& path, uint64_t nSignedEnd);
    ~CTestRevisionPair();
    CTestRevisionPair(const CTestRevisionPair&) = delete;
    CTestRevisionPair& operator=(const CTestRevisionPair&) = delete;

    // The first failure of opening the document or the revision.
    int Status() const { return m_nStatus; }
    CPdfDocument* Current() const { return m_current.document.get(); }
    CPdfDocument* Signed() const;

private:
    CTestResourceManager m_resources;
    STestDocument m_current;
    CPdfRevision* m_pRevision = nullptr;
    int m_nStatus = -999;
};

#endif

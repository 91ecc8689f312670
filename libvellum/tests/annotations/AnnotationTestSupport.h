#ifndef VELLUM_TESTS_ANNOTATIONS_ANNOTATIONTESTSUPPORT_H
#define VELLUM_TESTS_ANNOTATIONS_ANNOTATIONTESTSUPPORT_H

#include "annotations/PdfAnnotation.h"

#include <gtest/gtest.h>

#include <memory>
#include "TestEditSession.h"
#include "TestPdfBuilder.h"

#include "core/PdfPageTree.h"

#include <string>
#include <vector>

struct AnnotationReleaser {
    void operator()(CPdfAnnotation* p) const
    {
        if (p)
            p->Release();
    }
};
typedef std::unique_ptr<CPdfAnnotation, AnnotationReleaser> AnnotationPtr;

// Gives a factory row a class for the scope; the row's creator is put back at the end.
class CCreatorScope {
public:
    CCreatorScope(int nType, PdfAnnotationCreator pCreator) : m_nType(nType)
    {
        EXPECT_EQ(CPdfAnnotation::InstallCreator(nType, pCreator, &m_pPrevious), 0);
    }
    ~CCreatorScope() { CPdfAnnotation::InstallCreator(m_nType, m_pPrevious, nullptr); }
    CCreatorScope(const CCreatorScope&) = delete;
    CCreatorScope& operator=(const CCreatorScope&) = delete;

private:
    int m_nType;
    PdfAnnotationCreator m_pPrevious = nullptr;
};

// A zero-terminated text as the annotation takes it.
const PdfAnnotationChar* Units(const std::u16string& text);
// An annotation text for comparisons; "" for none.
std::string Ascii(const PdfAnnotationChar* p);

// An edit session over a one-page file whose object 4 is the annotation.
struct SEdited {
    explicit SEdited(const std::string& annotation, const std::string& name,
                     const std::vector<std::string>& more = {}, const std::string& page = "/Annots [4 0 R]");
    static std::vector<std::string> Objects(const std::string& annotation, const std::vector<std::string>& more);
    AnnotationPtr Load(int nNumber = 4);
    // The stored dictionary of object n as the document now reads it.
    CPdfDictionary* Stored(int nNumber);
    CTestEditSession session;
    CPdfDictionaryHolder stored;
    int status = 0;
};

// A short text of a stored value for comparisons: numbers as %g, names with '/'.
std::string Dump(CPdfDocument* pDocument, CPdfObject* p);
// The entries of a dictionary as Dump writes them, "/Key value" in key order, leaving out the
// keys named.
std::string DumpEntries(CPdfDocument* pDocument, CPdfDictionary* pDictionary,
                        const std::vector<std::string>& skipped = {});
// The decoded data of stream n g; its dictionary's entries but /Filter and /Length into
// *pEntries when given.
std::string StreamText(CPdfDocument* pDocument, int n, int g, std::string* pEntries = nullptr);
// The content of the normal appearance stream that object n's /AP /N refers to, and its form
// dictionary's entries.
std::string SavedAppearance(SEdited& edited, int nNumber, std::string* pForm);

// What qpdf's JSON holds, one line per object, "key=json" pairs sorted by key (a stream's
// dictionary for a stream): each element of page 1's /Annots led by its reference ("direct"
// for a dictionary), or with a reference "N G" that object alone, unled.
std::vector<std::string> QpdfAnnotationEntries(const std::string& path, int* pExit,
                                               const std::string& reference = std::string());

#endif

#ifndef VELLUM_TESTS_ANNOTATIONS_ANNOTATIONTESTSUPPORT_H
#define VELLUM_TESTS_ANNOTATIONS_ANNOTATIONTESTSUPPORT_H

#include "annotations/PdfAnnotation.h"

#include <gtest/gtest.h>

#include <memory>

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

#endif

/*
 * Gives the content tree tests a scope-bound holder for counted objects, factories for groups,
 * forms, paths and pages, and a box comparison. The factories hand back a raw pointer carrying one
 * reference, which the test puts into a CRef or releases itself. Failures inside the factories are
 * recorded by EXPECT and do not stop the test.
 */
#ifndef VELLUM_TESTS_ANNOTATIONS_CONTENTTESTSUPPORT_H
#define VELLUM_TESTS_ANNOTATIONS_CONTENTTESTSUPPORT_H

#include "annotations/PdfContentObject.h"
#include "annotations/PdfContentPage.h"
#include "annotations/PdfContentPath.h"

#include <gtest/gtest.h>

// Holds one reference of a content object or page for the test's scope.
template <typename T>
class CRef {
public:
    // Takes over the caller's reference without adding one.
    explicit CRef(T* p = nullptr) : m_p(p) {}
    CRef(const CRef&) = delete;
    CRef& operator=(const CRef&) = delete;
    ~CRef() { Reset(); }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    // Drops the reference now.
    void Reset()
    {
        if (m_p)
            m_p->Release();
        // Cleared so that the destructor does not release a second time.
        m_p = nullptr;
    }

private:
    T* m_p;
};

template <typename T>
T* NewContent(int nType)
{
    CPdfContentObject* pObject = nullptr;
    EXPECT_EQ(CPdfContentObject::Create(nType, &pObject), 0);
    // The cast is unchecked, so T must be the class that nType creates.
    return static_cast<T*>(pObject);
}

inline CPdfContentGroup* NewGroup()
{
    return NewContent<CPdfContentGroup>(PDF_CONTENT_GROUP);
}

inline CPdfContentForm* NewForm()
{
    return NewContent<CPdfContentForm>(PDF_CONTENT_FORM);
}

inline CPdfContentPath* NewPath()
{
    return NewContent<CPdfContentPath>(PDF_CONTENT_PATH);
}

inline CPdfContentPage* NewPage(float x1, float y1, float x2, float y2)
{
    CPdfContentPage* pPage = new CPdfContentPage();
    EXPECT_EQ(pPage->SetCropBox({x1, y1}, {x2, y2}), 0);
    return pPage;
}

#define EXPECT_BOX(object, X1, Y1, X2, Y2)            \
    do {                                               \
        const CPdfRect& box_ = (object)->GetBox();     \
        EXPECT_FLOAT_EQ(box_.x1, X1);                  \
        EXPECT_FLOAT_EQ(box_.y1, Y1);                  \
        EXPECT_FLOAT_EQ(box_.x2, X2);                  \
        EXPECT_FLOAT_EQ(box_.y2, Y2);                  \
    } while (0)

#endif

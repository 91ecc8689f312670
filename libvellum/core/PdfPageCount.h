#ifndef VELLUM_CORE_PDFPAGECOUNT_H
#define VELLUM_CORE_PDFPAGECOUNT_H

#include "core/PdfSerializable.h"

class CPdfDocument;

// The page count of the document: the root page-tree node's /Count.
class CPdfPageCount : public CPdfSerializable {
public:
    explicit CPdfPageCount(CPdfDocument* pDocument) : m_pDocument(pDocument) {}

    // The count is never written: -989.
    int Serialize() override;
    int Reload() override;
    // -1: not counted.
    int GetCount() const { return m_nCount; }

protected:
    ~CPdfPageCount() override = default;

private:
    CPdfDocument* m_pDocument;
    int m_nCount = -1;
};

#endif

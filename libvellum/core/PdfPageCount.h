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
    // Rises with every reload (after an edit, undo or redo), so that what was learnt from the
    // tree before is known to be old.
    unsigned GetReloadCount() const { return m_nReloads; }

protected:
    ~CPdfPageCount() override = default;

private:
    CPdfDocument* m_pDocument;
    int m_nCount = -1;
    unsigned m_nReloads = 0;
};

#endif

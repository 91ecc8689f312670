#ifndef VELLUM_CORE_PDFCATALOG_H
#define VELLUM_CORE_PDFCATALOG_H

#include "core/PdfSerializable.h"

class CPdfDictionary;
class CPdfDocument;

// The document's root dictionary (the trailer's /Root), as loaded from the file.
class CPdfCatalog : public CPdfSerializable {
public:
    // Reference 0 0: the document has no /Root and the catalog starts empty.
    CPdfCatalog(CPdfDocument* pDocument, int nNumber, int nGeneration);

    // Writing needs the pending update, which documents do not have yet: -989 when modified.
    int Serialize() override;
    int Reload() override;
    virtual void Clear();

    CPdfDictionary* GetDictionary() const { return m_pDictionary; }
    int GetObjectNumber() const { return m_nNumber; }
    int GetGeneration() const { return m_nGeneration; }

protected:
    ~CPdfCatalog() override;

private:
    CPdfDocument* m_pDocument;
    int m_nNumber;
    int m_nGeneration;
    CPdfDictionary* m_pDictionary = nullptr;
};

#endif

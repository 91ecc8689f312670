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

    // Writes a changed catalog through the pending update (a new object when the document had
    // no /Root) and names it as the next save's /Root.
    int Serialize() override;
    int Reload() override;
    virtual void Clear();

    CPdfDictionary* GetDictionary() const { return m_pDictionary; }

    // Each stores a reference under its key and marks the catalog modified.
    int SetAcroForm(int nNumber, int nGeneration) { return SetReference("AcroForm", nNumber, nGeneration); }
    int SetPerms(int nNumber, int nGeneration) { return SetReference("Perms", nNumber, nGeneration); }
    int SetLegal(int nNumber, int nGeneration) { return SetReference("Legal", nNumber, nGeneration); }
    int SetDSS(int nNumber, int nGeneration) { return SetReference("DSS", nNumber, nGeneration); }
    int SetPages(int nNumber, int nGeneration) { return SetReference("Pages", nNumber, nGeneration); }
    // Records a developer extension under /Extensions; a newer base version or a higher level
    // of the same version replaces what is recorded, an older one changes nothing.
    int AddDeveloperExtension(const char* pPrefix, const char* pBaseVersion, int nLevel);
    int GetObjectNumber() const { return m_nNumber; }
    int GetGeneration() const { return m_nGeneration; }

protected:
    ~CPdfCatalog() override;

private:
    int SetReference(const char* pKey, int nNumber, int nGeneration);
    int UpdateExtension(CPdfDictionary* pExtension, const char* pBaseVersion, int nLevel);

    CPdfDocument* m_pDocument;
    int m_nNumber;
    int m_nGeneration;
    CPdfDictionary* m_pDictionary = nullptr;
};

#endif

#ifndef VELLUM_ANNOTATIONS_PDFFILEATTACHMENTANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFFILEATTACHMENTANNOTATION_H

#include "annotations/PdfMarkupAnnotation.h"
#include "core/PdfFileSpecification.h"
#include "core/PdfString.h"

// A file carried by the page, shown as the "PushPin" icon unless /Name names another.
class CPdfFileAttachmentAnnotation : public CPdfMarkupAnnotation {
public:
    static CPdfAnnotation* Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

    using CPdfMarkupAnnotation::CPdfMarkupAnnotation;

    // -996 without /FS; else the file specification's status.
    int OnLoad(CPdfDictionary* pDictionary) override;
    // The base's rectangle (no Print) in red.
    int InitFromPoints(const CPdfPoint& a, const CPdfPoint& b) override;
    int OnSerialize(CPdfDictionary* pDictionary) override;
    int GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation) override;

    const char* GetIconName() const { return m_iconName.CStr(); }
    const CPdfFileSpecification& GetFileSpecification() const { return m_file; }
    // The /FS object; number 0 while saving has to write a new one.
    int GetFileSpecificationNumber() const { return m_nFileNumber; }
    int GetFileSpecificationGeneration() const { return m_nFileGeneration; }
    // The file named pName in the embedded file stream n g; saved as a new file specification.
    int SetEmbeddedFile(const PdfAnnotationChar* pName, int nNumber, int nGeneration);
    // The file specification object n g, kept as /FS.
    int SetFileSpecification(int nNumber, int nGeneration);

protected:
    ~CPdfFileAttachmentAnnotation() override = default;

private:
    CPdfAsciiStringBuffer m_iconName;
    CPdfFileSpecification m_file;
    int m_nFileNumber = 0;
    int m_nFileGeneration = 0;
};

#endif

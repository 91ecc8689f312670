#ifndef VELLUM_ANNOTATIONS_PDFTEXTANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFTEXTANNOTATION_H

#include "annotations/PdfMarkupAnnotation.h"

// The sticky note: a built-in icon ("Note" unless /Name names another), never turned with the
// page, with its review state.
class CPdfTextAnnotation : public CPdfMarkupAnnotation {
public:
    static CPdfAnnotation* Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

    CPdfTextAnnotation(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

    void Clear() override;
    // -998 or -996 for a /State without a string /StateModel.
    int OnLoad(CPdfDictionary* pDictionary) override;
    int OnSerialize(CPdfDictionary* pDictionary) override;
    int GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation) override;

    const char* GetIconName() const { return m_pIconName; }
    const PdfAnnotationChar* GetState() const { return m_pState; }
    const PdfAnnotationChar* GetStateModel() const { return m_pStateModel; }
    bool IsOpen() const { return m_bOpen; }
    // Another built-in icon; marks modified. -1000 without memory.
    int SetIconName(const char* pName);

protected:
    ~CPdfTextAnnotation() override;

private:
    void FreeMembers();

    char* m_pIconName = nullptr;
    PdfAnnotationChar* m_pStateModel = nullptr;
    PdfAnnotationChar* m_pState = nullptr;
    bool m_bOpen = false;
};

#endif

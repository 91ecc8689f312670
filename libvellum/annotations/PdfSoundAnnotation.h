#ifndef VELLUM_ANNOTATIONS_PDFSOUNDANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFSOUNDANNOTATION_H

#include "annotations/PdfMarkupAnnotation.h"
#include "core/PdfString.h"

// A recorded sound on the page, shown as the "Speaker" icon unless /Name names another.
class CPdfSoundAnnotation : public CPdfMarkupAnnotation {
public:
    static CPdfAnnotation* Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

    using CPdfMarkupAnnotation::CPdfMarkupAnnotation;

    // -996 for a /Sound that is not a reference.
    int OnLoad(CPdfDictionary* pDictionary) override;
    int OnSerialize(CPdfDictionary* pDictionary) override;
    int GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation) override;

    const char* GetIconName() const { return m_iconName.CStr(); }
    // The /Sound stream; number 0 for none.
    int GetSoundNumber() const { return m_nSoundNumber; }
    int GetSoundGeneration() const { return m_nSoundGeneration; }
    // Marks modified; a new recording replaces the stream the annotation plays.
    void SetSound(int nNumber, int nGeneration);

protected:
    ~CPdfSoundAnnotation() override = default;

private:
    CPdfAsciiStringBuffer m_iconName;
    int m_nSoundNumber = 0;
    int m_nSoundGeneration = 0;
};

#endif

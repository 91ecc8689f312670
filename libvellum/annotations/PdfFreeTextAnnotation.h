#ifndef VELLUM_ANNOTATIONS_PDFFREETEXTANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFFREETEXTANNOTATION_H

#include "annotations/PdfMarkupAnnotation.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"

#include <stdint.h>

// Text typed straight onto the page, optionally with a callout line. While it is edited its
// appearance is generated: /Contents laid out in the /DA font, inside the box less /RD.
class CPdfFreeTextAnnotation : public CPdfMarkupAnnotation {
public:
    // Font sizes read from /DA saturate here.
    static constexpr float kMaxFontSize = 10000.0f;

    static CPdfAnnotation* Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

    using CPdfMarkupAnnotation::CPdfMarkupAnnotation;

    void Clear() override;
    // -996 for a /Q above 2; a callout without a usable /CL or a malformed /RD: the lookup's
    // status.
    int OnLoad(CPdfDictionary* pDictionary) override;
    // The base's rectangle (no Print), Helvetica 20 in black.
    int InitFromPoints(const CPdfPoint& a, const CPdfPoint& b) override;
    int OnSerialize(CPdfDictionary* pDictionary) override;
    // Lays the text out again for the new width.
    int OnBoxChanged(const CPdfPoint& oldLowerLeft, const CPdfPoint& oldUpperRight) override;
    int SetContents(const PdfAnnotationChar* pText) override;
    // The stored appearance until the box is edited: a recoloured box saves it as it is.
    bool UsesOriginalAppearance() const override;
    int GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation) override;
    CPdfVariableText* GetVariableText() override { return m_pVariableText; }

    // Font, size and colour from /DA, and /Contents laid out; a /DA without a usable font falls
    // back to Helvetica 20 once.
    int LoadDefaultAppearance();
    int StartEditing() { return LoadDefaultAppearance(); }
    // /DA written anew from the font name, size and colour, then loaded again.
    int RebuildDefaultAppearance();

    // Zero-terminated copy of the font name.
    int GetFontTypeface(CPdfAsciiStringBuffer* pName);
    int GetFontSize(int* pSize);
    // The colour 0xAARRGGBB as a signed integer, or a failing load's status in its place.
    int GetFontColorRGB();
    // An equal value changes nothing; else marks modified and rebuilds /DA.
    int SetFontTypeface(const char* pName);
    // -996 below 0.
    int SetFontSize(int nSize);
    int SetFontColor(uint8_t r, uint8_t g, uint8_t b);
    // The laid-out text's width and height (exchanged on a page turned by 90 or 270).
    int GetTextDimensions(float* pWidth, float* pHeight);
    void GetDiffs(float* pLeft, float* pTop, float* pRight, float* pBottom) const;
    // Marks modified; -996 for a point that is not finite.
    int SetCalloutLine(const CPdfPoint& p0, const CPdfPoint& p1);
    int SetCalloutLine(const CPdfPoint& p0, const CPdfPoint& p1, const CPdfPoint& p2);
    // The appearance for a page of rotation nRotation: glyphs of the fonts set when one is
    // given (saving), else the codes of the /DA font (drawing).
    int WriteAppearance(CPdfAppearanceStream* pStream, int nRotation, CPdfEmbeddedFontsSet* pFonts);

    int GetQuadding() const { return m_nQuadding; }
    bool IsTypeWriter() const { return m_bTypeWriter; }
    int GetCalloutEnding() const { return m_nCalloutEnding; }
    const CPdfAsciiStringBuffer& GetDefaultAppearance() const { return m_defaultAppearance; }
    const PdfAnnotationChar* GetDefaultStyle() const { return m_pDefaultStyle; }
    const CPdfVector<CPdfPoint, 3>& GetCalloutPoints() const { return m_callout; }
    const CPdfAsciiStringBuffer& GetFontName() const { return m_fontName; }
    int GetFontWeight() const { return m_nFontWeight; }

protected:
    ~CPdfFreeTextAnnotation() override;

private:
    void FreeMembers();
    int LoadRichText(CPdfDictionary* pDictionary);
    int LoadIntent(CPdfDictionary* pDictionary);
    int LoadDifferences(CPdfDictionary* pDictionary);
    // The default appearance applied to a new scratch device, whose state the caller reads.
    int ApplyDefaultAppearance(CPdfRasterDevice* pDevice);
    // One load of /DA: m_bFontUsable tells whether it found a font.
    int LoadOnce();
    // /DA from the font name, size and colour; the variable text goes.
    int WriteDefaultAppearance();
    int EnsureLoaded();
    int SetCallout(const CPdfPoint* pPoints, unsigned nCount);
    void WriteCallout(CPdfAppearanceStream* pStream, int* pStatus) const;
    int WriteCalloutEntries(CPdfDictionary* pDictionary) const;
    int SaveAppearance(CPdfDictionary* pDictionary);
    // The annotation's page rotation; 0 without a page that loads.
    int LayoutRotation() const;

    int m_nQuadding = 0;
    bool m_bTypeWriter = false;
    int m_nCalloutEnding = 0;
    CPdfAsciiStringBuffer m_defaultAppearance;
    PdfAnnotationChar* m_pDefaultStyle = nullptr;
    CPdfVector<CPdfPoint, 3> m_callout;
    // left, top, right, bottom, as /RD has them.
    float m_differences[4] = {0, 0, 0, 0};
    CPdfVariableText* m_pVariableText = nullptr;
    CPdfAsciiStringBuffer m_fontName;
    int m_nFontWeight = 400;
    unsigned m_nFontSize = 0;
    uint32_t m_nFontColor = 0;
    // Whether the last load found a font the text can be laid out and written in.
    bool m_bFontUsable = false;
    // /Contents came from /RC (rich text source, not to be written as plain text) and has not
    // been replaced since; a replaced text makes the stored /RC stale.
    bool m_bContentsFromRichText = false;
    bool m_bContentsEdited = false;
};

#endif

#ifndef VELLUM_ANNOTATIONS_PDFTEXTMARKUPANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFTEXTMARKUPANNOTATION_H

#include "annotations/PdfMarkupAnnotation.h"

// Marks over runs of page text, one quadrilateral per marked stretch of a line: q0-q1 the top
// edge, q2-q3 the bottom edge, in /QuadPoints order.
class CPdfTextMarkupAnnotation : public CPdfMarkupAnnotation {
public:
    // The highlight, underline or strike-out of the type number.
    static CPdfAnnotation* Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

    using CPdfMarkupAnnotation::CPdfMarkupAnnotation;

    void Clear() override;
    int OnLoad(CPdfDictionary* pDictionary) override;
    // /QuadPoints, then the type's appearance.
    int OnSerialize(CPdfDictionary* pDictionary) override;
    // Inside some quadrilateral's convex outline; the box without quadrilaterals.
    bool HitTest(const CPdfPoint& point, float fTolerance, int nRotation) const override;
    int GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation) override;

    // The corners as the Java side gives them (p1 p2 the bottom edge, p4 p3 the top); grows
    // /Rect to hold them. -996 for a corner that is not finite.
    int AddQuadrilateral(const CPdfPoint& p1, const CPdfPoint& p2, const CPdfPoint& p3, const CPdfPoint& p4);
    void ClearQuadrilaterals();
    const CPdfVector<CPdfQuadrilateral, 10>& GetQuadrilaterals() const { return m_quads; }

protected:
    ~CPdfTextMarkupAnnotation() override = default;

    // The type's marks on the device, whose state the caller saved.
    virtual int DrawMarks(CPdfRasterDevice* pDevice) = 0;
    // The record of GS0 and the marks of the type into a begun writer.
    virtual void InitRecord(CPdfAppearanceStream::CExtGState* pRecord) const = 0;
    virtual int WriteMarks(CPdfAppearanceStream* pStream) const = 0;

    // The outline a quadrilateral fills: the convex order, or q0 q1 q2 when there is none.
    static unsigned FillOutline(const CPdfQuadrilateral& q, CPdfPoint* pOutline);

private:
    CPdfVector<CPdfQuadrilateral, 10> m_quads;
};

// A translucent fill over the text, multiplied into it unless an opacity is set.
class CPdfHighlightAnnotation : public CPdfTextMarkupAnnotation {
public:
    using CPdfTextMarkupAnnotation::CPdfTextMarkupAnnotation;

protected:
    ~CPdfHighlightAnnotation() override = default;
    int DrawMarks(CPdfRasterDevice* pDevice) override;
    void InitRecord(CPdfAppearanceStream::CExtGState* pRecord) const override;
    int WriteMarks(CPdfAppearanceStream* pStream) const override;
};

// A line per quadrilateral, a twelfth of its height thick: the underline a twelfth above the
// bottom edge, the strike-out through the middle.
class CPdfTextLineAnnotation : public CPdfTextMarkupAnnotation {
public:
    using CPdfTextMarkupAnnotation::CPdfTextMarkupAnnotation;

    struct SLine {
        CPdfPoint from;
        CPdfPoint to;
        float fWidth;
    };
    virtual SLine LineOf(const CPdfQuadrilateral& q) const = 0;

protected:
    ~CPdfTextLineAnnotation() override = default;
    int DrawMarks(CPdfRasterDevice* pDevice) override;
    void InitRecord(CPdfAppearanceStream::CExtGState* pRecord) const override;
    int WriteMarks(CPdfAppearanceStream* pStream) const override;
};

class CPdfUnderlineAnnotation : public CPdfTextLineAnnotation {
public:
    using CPdfTextLineAnnotation::CPdfTextLineAnnotation;
    SLine LineOf(const CPdfQuadrilateral& q) const override;

protected:
    ~CPdfUnderlineAnnotation() override = default;
};

class CPdfStrikeOutAnnotation : public CPdfTextLineAnnotation {
public:
    using CPdfTextLineAnnotation::CPdfTextLineAnnotation;
    SLine LineOf(const CPdfQuadrilateral& q) const override;

protected:
    ~CPdfStrikeOutAnnotation() override = default;
};

#endif

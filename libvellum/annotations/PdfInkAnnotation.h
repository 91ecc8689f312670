#ifndef VELLUM_ANNOTATIONS_PDFINKANNOTATION_H
#define VELLUM_ANNOTATIONS_PDFINKANNOTATION_H

#include "annotations/PdfMarkupAnnotation.h"
#include "core/PdfList.h"

// A freehand drawing: paths of points stroked with the annotation colour and border width.
// While the user draws, the newest segments are drawn on their own (DrawPointsBackwards).
class CPdfInkAnnotation : public CPdfMarkupAnnotation {
public:
    typedef CPdfList<CPdfPoint> CPath;

    static CPdfAnnotation* Create(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration);

    using CPdfMarkupAnnotation::CPdfMarkupAnnotation;

    void Clear() override;
    int OnLoad(CPdfDictionary* pDictionary) override;
    int OnSerialize(CPdfDictionary* pDictionary) override;
    // Scales the points with the box, keeping half the border width from its edges.
    int OnBoxChanged(const CPdfPoint& oldLowerLeft, const CPdfPoint& oldUpperRight) override;
    bool SupportsBorderStyle() const override { return true; }
    // The base's, then /Rect around the points for the new width.
    int SetBorder(float fHorizontalRadius, float fVerticalRadius, float fWidth) override;
    int GenerateAppearance(CPdfRasterDevice* pDevice, int nMode, int nRotation) override;

    // Starts a path at the point; -996 for a point that is not finite.
    int MoveTo(const CPdfPoint& point);
    // Adds to the last path and grows /Rect around it; -999 before MoveTo, -996 not finite.
    int AddPoint(const CPdfPoint& point);
    // Deletes every path; an edit when there were any.
    void ClearPaths();
    const CPdfList<CPath*>& GetPaths() const { return m_paths; }

    // Strokes the newest segments: from the last point backwards, the first nSkip points left
    // out, at most nBudget segments (negative: all). pColor 0x??RRGGBB, or null for /C.
    int DrawPointsBackwards(CPdfRasterDevice* pDevice, int nBudget, int nSkip, const uint32_t* pColor);
    // Blend mode and alpha (bBlending), dash, width, round caps and joins, and /C (bColor).
    int PrepareGraphicsState(CPdfRasterDevice* pDevice, bool bBlending, bool bColor) const;

protected:
    ~CPdfInkAnnotation() override;

private:
    void DeletePaths();
    // The box of every point widened by half the border width; false without points.
    bool PointBox(CPdfRect* pBox) const;

    CPdfList<CPath*> m_paths;
};

#endif

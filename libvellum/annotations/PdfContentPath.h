#ifndef VELLUM_ANNOTATIONS_PDFCONTENTPATH_H
#define VELLUM_ANNOTATIONS_PDFCONTENTPATH_H

#include "annotations/PdfContentObject.h"

// A free-hand stroke: each touch of the pen starts a point list, each move adds a point. The box
// holds every point widened by half the inherited line width, inside the page's crop box.
// Drawing and writing visit the points from the last of the last list back to the first of
// the first.
class CPdfContentPath : public CPdfContentForm {
public:
    typedef CPdfList<CPdfPoint> CPointList;

    CPdfContentPath() : CPdfContentForm(PDF_CONTENT_PATH) {}

    // Starts a new list with the point; -996 for a non-finite point, nothing stored.
    int MoveTo(const CPdfPoint& point);
    // Adds to the last list, clamped into the crop box; -999 before MoveTo, -996 for a
    // non-finite point.
    int AddPoint(const CPdfPoint& point);
    // Gives every one-point list a second point a hundredth of a unit away, so it draws as a dot.
    int FinishPaths();
    // Whether some list has more than one point.
    bool HasValidPaths() const;
    // The box from every point again, with the current inherited width.
    int RecomputeBounds();

    const CPdfList<CPointList*>& GetPointLists() const { return m_lists; }

    // Strokes the lists from the last point back to the first under the object's state:
    // the first nSkip points of that walk are left out, and at most nBudget segments are drawn
    // over all lists (a negative budget never runs out). The device state is restored on
    // every outcome.
    int DrawPointsBackwards(CPdfRasterDevice* pDevice, int nBudget, unsigned nSkip, bool bUseOpacity,
                            bool bUseColor);

    // The walk of DrawPointsBackwards under the device's current state: one stroke per list.
    static int StrokeBackwards(CPdfRasterDevice* pDevice, const CPdfList<CPointList*>& lists, int nBudget,
                               unsigned nSkip);

    int Render(CPdfRasterDevice* pDevice) override;
    int WriteContent(CPdfAppearanceStream* pStream) override;
    int OnLineWidthChanged(float fOldWidth) override;

    // Grows the box by a square of half-size r around the point; a box without area becomes
    // that square.
    static void GrowBox(CPdfRect* pBox, const CPdfPoint& point, float r);

protected:
    ~CPdfContentPath() override;

private:
    CPdfList<CPointList*> m_lists;
};

#endif

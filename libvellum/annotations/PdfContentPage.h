#ifndef VELLUM_ANNOTATIONS_PDFCONTENTPAGE_H
#define VELLUM_ANNOTATIONS_PDFCONTENTPAGE_H

#include "core/PdfGeometry.h"
#include "core/PdfRefHandler.h"

class CPdfContentObject;

// The frame a tree of content objects is drawn in: the crop box, user unit and rotation of
// the PDF page (or annotation rectangle) the user draws on, and the tree's root, which it
// retains.
class CPdfContentPage : public CPdfRefHandler {
public:
    CPdfContentPage() = default;

    // Stored normalised; -996 for a non-finite corner, nothing stored.
    int SetCropBox(const CPdfPoint& corner1, const CPdfPoint& corner2);
    void GetCropBox(CPdfPoint* pLowerLeft, CPdfPoint* pUpperRight) const;
    int SetUserUnit(float fUnit);
    float GetUserUnit() const { return m_fUserUnit; }
    // Degrees, stored as given.
    int SetRotation(int nDegrees);
    int GetRotation() const { return m_nRotation; }

    // Replaces the root (null clears it); -999 for an object that has a parent or is another
    // page's root.
    int SetContent(CPdfContentObject* pObject);
    CPdfContentObject* GetContent() const { return m_pContent; }

    // For 0, 90, 180 and 270 degrees; -999 for any other rotation.
    int GetRotationMatrix(CPdfMatrix* pMatrix) const;
    // Maps the rotated crop box onto a target rectangle whose y axis points down: the box's
    // upper edge lands on top. -999 for another rotation, a crop box without area or a
    // non-finite target.
    int MakeTransformMappingContentToRect(CPdfMatrix* pMatrix, float fLeft, float fTop, float fWidth,
                                          float fHeight) const;
    void ClampPoint(CPdfPoint* pPoint) const;

protected:
    ~CPdfContentPage() override;

private:
    CPdfRect m_cropBox = {0, 0, 0, 0};
    float m_fUserUnit = 1.0f;
    int m_nRotation = 0;
    CPdfContentObject* m_pContent = nullptr;
};

#endif

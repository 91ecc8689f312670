#ifndef VELLUM_ANNOTATIONS_PDFCONTENTOBJECT_H
#define VELLUM_ANNOTATIONS_PDFCONTENTOBJECT_H

#include "core/PdfGeometry.h"
#include "core/PdfList.h"
#include "core/PdfRefHandler.h"
#include "core/PdfVector.h"

#include <stdint.h>

class CPdfAppearanceStream;
class CPdfContentGroup;
class CPdfContentPage;
class CPdfRasterDevice;

// The Java peer class is chosen by this number.
enum PdfContentObjectType : int {
    PDF_CONTENT_GROUP = 0,
    PDF_CONTENT_FORM = 1,
    PDF_CONTENT_PATH = 2,
};

// Colour components 0..1: none (inherit), 1 gray, 3 RGB or 4 CMYK.
typedef CPdfVector<float, 4> CPdfColorComponents;

// An editable content object: a node of a tree of groups and paths below a content page. Its
// opacity, line width and stroke colour are inherited from the ancestors when it has none of its
// own. Its box is normalised, kept inside the page's crop box and propagated up to the root, so
// a group's box is the union of its children's non-empty boxes. Parent and page are plain back
// links; a group retains its children and a page its root.
class CPdfContentObject : public CPdfRefHandler {
public:
    // Groups nest at most this deep below a root.
    static const unsigned kMaxDepth = 256;

    // 0 group, 1 form, 2 path; -996 for another type. The caller owns the one reference.
    static int Create(int nType, CPdfContentObject** ppObject);

    int GetType() const { return m_nType; }
    CPdfContentGroup* GetParent() const { return m_pParent; }
    // The page of the object's root, or null.
    CPdfContentPage* GetContentPage() const;
    bool IsEditing() const { return m_bEditing; }

    // The Java side's editing state; it changes nothing here.
    virtual int StartEditing();
    virtual int StopEditing();
    // Draws the object into a begun device.
    virtual int Render(CPdfRasterDevice* pDevice);
    // Writes the object as content operators.
    virtual int WriteContent(CPdfAppearanceStream* pStream);
    // Hooks run after an attribute changed, with its old value.
    virtual int OnOpacityChanged(int nOldOpacity);
    virtual int OnLineWidthChanged(float fOldWidth);
    virtual int OnStrokeColorChanged(const float* pOldComponents, unsigned nOldCount);
    // Sets the device's current state up for drawing the object (effective matrix, Normal
    // blend, width, round caps and joins, and optionally the opacity and the colour); draws
    // nothing.
    virtual int ApplyGraphicsState(CPdfRasterDevice* pDevice, bool bUseOpacity, bool bUseColor);
    // cm with the effective matrix, RG with the inherited colour and a "GS<n>" resource with
    // the inherited width, round caps and joins and the inherited opacity.
    virtual int WriteGraphicsState(CPdfAppearanceStream* pStream);

    void GetBoundingBox(CPdfPoint* pLowerLeft, CPdfPoint* pUpperRight) const;
    // Stores the corners clamped into the page's crop box and normalised, then recomputes the
    // parent's box; -996 for a non-finite corner, nothing stored.
    int SetBoundingBox(const CPdfPoint& corner1, const CPdfPoint& corner2);
    const CPdfRect& GetBox() const { return m_box; }

    void GetMatrix(float values[6]) const;
    // -996 for a non-finite value, nothing stored. The box is left as it is.
    int SetMatrix(const float values[6]);
    // The own matrix times the direct parent's own matrix.
    void GetEffectiveMatrix(CPdfMatrix* pMatrix) const;

    // 0..255 is set; anything above 255 read as unsigned means inherit.
    bool HasOpacity() const;
    // The first set opacity up the chain, -1 when none.
    int GetOpacity() const;
    int GetOwnOpacity() const { return m_nOpacity; }
    int SetOpacity(int nOpacity);

    // The first finite width above 0 up the chain, 1.0 when none.
    float GetLineWidth() const;
    float GetOwnLineWidth() const { return m_fLineWidth; }
    int SetLineWidth(float fWidth);

    // The inherited colour as 0xAARRGGBB, opaque black when none.
    uint32_t GetStrokeColorRGB() const;
    // Three components from 0xRRGGBB.
    int SetStrokeColorRGB(uint32_t nRGB);
    // By the inherited colour's component count; "DeviceRGB" when none, null for a count
    // without a device space.
    const char* GetStrokeColorSpaceName() const;
    // The own components, or the inherited colour as three RGB components.
    int GetStrokeColorComponents(CPdfColorComponents& components) const;

protected:
    explicit CPdfContentObject(int nType) : m_nType(nType) {}
    ~CPdfContentObject() override = default;

private:
    friend class CPdfContentGroup;
    friend class CPdfContentPage;

    // The first object up the chain that has a colour, or null.
    const CPdfContentObject* ColorSource() const;
    const CPdfContentObject* Root() const;

    int m_nType;
    CPdfContentGroup* m_pParent = nullptr;
    CPdfContentPage* m_pContentPage = nullptr;
    bool m_bEditing = false;
    CPdfRect m_box = {0, 0, 0, 0};
    CPdfMatrix m_matrix = {1, 0, 0, 1, 0, 0};
    int m_nOpacity = -1;
    float m_fLineWidth = 0;
    CPdfColorComponents m_strokeColor;
};

class CPdfContentGroup : public CPdfContentObject {
public:
    CPdfContentGroup() : CPdfContentObject(PDF_CONTENT_GROUP) {}

    // Appends and retains the object; -999 (nothing changed) for an object that has a parent or
    // is a page's root, for the group itself or one of its ancestors, and for nesting deeper
    // than kMaxDepth.
    int Add(CPdfContentObject* pObject);
    // -998 when the object is not a child.
    int Remove(CPdfContentObject* pObject);
    int RecomputeBounds();

    unsigned GetChildCount() const { return m_children.Count(); }
    // Null past the end.
    CPdfContentObject* GetChild(unsigned index) const;

    int Render(CPdfRasterDevice* pDevice) override;
    int WriteContent(CPdfAppearanceStream* pStream) override;
    int OnOpacityChanged(int nOldOpacity) override;
    int OnLineWidthChanged(float fOldWidth) override;
    int OnStrokeColorChanged(const float* pOldComponents, unsigned nOldCount) override;

    // Widens the box by the child's box unless that has no area.
    static void AccumulateBounds(CPdfRect* pBox, const CPdfContentObject* pChild);

protected:
    // Clears the children's parent links first: a child kept elsewhere must not point here.
    ~CPdfContentGroup() override;

private:
    // Calls each child in order; the first failure stops the walk.
    template <typename TCall>
    int ForEachChild(TCall call) const
    {
        for (auto* node = m_children.Head(); node; node = node->next) {
            int status = call(node->value);
            if (status != 0)
                return status;
        }
        return 0;
    }

    // Levels of groups below the object (0 for a leaf).
    static unsigned Height(const CPdfContentObject* pObject);

    CPdfList<CPdfContentObject*> m_children;
};

class CPdfContentForm : public CPdfContentObject {
public:
    CPdfContentForm() : CPdfContentObject(PDF_CONTENT_FORM) {}

protected:
    explicit CPdfContentForm(int nType) : CPdfContentObject(nType) {}
};

// The device colour space of a component count: 1 gray, 3 RGB, 4 CMYK, else null.
const char* DeviceColorSpaceName(unsigned nComponents);
// 0xRRGGBB (the top byte ignored) as three components rounded to four decimals; -1000.
int ColorFromRGB(uint32_t nRGB, CPdfColorComponents& components);
// Components as 0xAARRGGBB through the device colour objects; 0 for an unknown count.
uint32_t StrokeColorToARGB(const float* pComponents, unsigned nCount);

#endif

/*
 * Builds a tree of content objects in which a missing opacity, line width or colour is looked up
 * through the parent links when it is asked for, so no inherited value is copied into a child. Box
 * changes travel up: SetBoundingBox stores the box and has the parent group rebuild its own, which
 * calls SetBoundingBox again until the root is reached. Attribute changes and writing travel down,
 * from a group to its children in list order. A group holds a reference on each child, while the
 * links to parent and page are plain pointers that must be cleared before that reference is given
 * up.
 */
#include "annotations/PdfContentObject.h"

#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfContentPage.h"
#include "annotations/PdfContentPath.h"
#include "core/PdfErrors.h"
#include "graphics/PdfDeviceColorSpaces.h"

#include <math.h>
#include <new>

namespace {

// The cast folds two tests into one: -1 becomes 4294967295 and fails like 256 does. Zero counts as
// set, so a fully transparent object does not inherit.
bool IsOpacitySet(int nOpacity)
{
    return static_cast<unsigned>(nOpacity) <= 255;
}

// The initial width 0 fails here, as do negative, NaN and infinite ones, which sends the lookup on
// to the parent.
bool IsLineWidthSet(float fWidth)
{
    return isfinite(fWidth) && fWidth > 0;
}

// A box that is flat in one direction counts as empty, however long it is in the other.
bool HasArea(const CPdfRect& box)
{
    return box.Width() != 0 && box.Height() != 0;
}

}  // namespace

// The output pointer is written only on success, so after an error it still holds what the caller
// put there.
int CPdfContentObject::Create(int nType, CPdfContentObject** ppObject)
{
    CPdfContentObject* pObject = nullptr;
    switch (nType) {
    case PDF_CONTENT_GROUP:
        pObject = new (std::nothrow) CPdfContentGroup();
        break;
    case PDF_CONTENT_FORM:
        pObject = new (std::nothrow) CPdfContentForm();
        break;
    case PDF_CONTENT_PATH:
        pObject = new (std::nothrow) CPdfContentPath();
        break;
    default:
        return PDF_ERR_WRONG_TYPE;
    }
    if (!pObject)
        return PDF_ERR_NO_MEMORY;
    *ppObject = pObject;
    return PDF_OK;
}

// The climb ends because CPdfContentGroup::Add refuses to close a cycle. An object without a
// parent is its own root.
const CPdfContentObject* CPdfContentObject::Root() const
{
    const CPdfContentObject* pObject = this;
    while (pObject->m_pParent)
        pObject = pObject->m_pParent;
    return pObject;
}

// Only a root carries the page link, so attaching a whole tree to a page changes one object. The
// result is null while the tree belongs to no page.
CPdfContentPage* CPdfContentObject::GetContentPage() const
{
    return Root()->m_pContentPage;
}

int CPdfContentObject::StartEditing()
{
    m_bEditing = true;
    return PDF_OK;
}

int CPdfContentObject::StopEditing()
{
    m_bEditing = false;
    return PDF_OK;
}

// Success without output lets a group's walk continue past an object that writes nothing.
int CPdfContentObject::WriteContent(CPdfAppearanceStream*)
{
    return PDF_OK;
}

int CPdfContentObject::OnOpacityChanged(int)
{
    return PDF_OK;
}

int CPdfContentObject::OnLineWidthChanged(float)
{
    return PDF_OK;
}

int CPdfContentObject::OnStrokeColorChanged(const float*, unsigned)
{
    return PDF_OK;
}

// The caller must have saved the graphics state: the matrix is concatenated to the current one,
// and without a save and restore around each object the matrices would pile up.
int CPdfContentObject::WriteGraphicsState(CPdfAppearanceStream* pStream)
{
    if (!pStream)
        return PDF_ERR_INVALID;
    CPdfMatrix matrix;
    GetEffectiveMatrix(&matrix);
    int status = pStream->Concat(matrix);
    if (status == PDF_OK)
        status = pStream->SetStrokeColor(GetStrokeColorRGB());
    if (status != PDF_OK)
        return status;
    CPdfAppearanceStream::CExtGState state;
    state.Reset();
    state.SetLineWidth(GetLineWidth());
    // In PDF, 1 stands for round in both settings. Round caps let even a tiny segment show as a
    // dot.
    state.SetLineJoin(1);
    state.SetLineCap(1);
    // Asked first because GetOpacity answers -1 when nothing is set, which the cast would turn
    // into 255.
    if (HasOpacity())
        state.InitForOpacity(static_cast<unsigned char>(GetOpacity()));
    return pStream->SetExtGState(state);
}

void CPdfContentObject::GetBoundingBox(CPdfPoint* pLowerLeft, CPdfPoint* pUpperRight) const
{
    *pLowerLeft = {m_box.x1, m_box.y1};
    *pUpperRight = {m_box.x2, m_box.y2};
}

// The object's own box is stored before the parents are updated, so an error coming back from an
// ancestor does not undo it.
int CPdfContentObject::SetBoundingBox(const CPdfPoint& corner1, const CPdfPoint& corner2)
{
    if (!isfinite(corner1.x) || !isfinite(corner1.y) || !isfinite(corner2.x) || !isfinite(corner2.y))
        return PDF_ERR_WRONG_TYPE;
    CPdfPoint a = corner1, b = corner2;
    if (CPdfContentPage* pPage = GetContentPage()) {
        pPage->ClampPoint(&a);
        pPage->ClampPoint(&b);
    }
    // Set takes both y values before the x values. Corners (50, 10) and (20, 40) are stored as x
    // 20 to 50 and y 10 to 40.
    m_box.Set(a.y, b.y, a.x, b.x);
    return m_pParent ? m_pParent->RecomputeBounds() : PDF_OK;
}

void CPdfContentObject::GetMatrix(float values[6]) const
{
    values[0] = m_matrix.a;
    values[1] = m_matrix.b;
    values[2] = m_matrix.c;
    values[3] = m_matrix.d;
    values[4] = m_matrix.e;
    values[5] = m_matrix.f;
}

int CPdfContentObject::SetMatrix(const float values[6])
{
    // All six are checked before any is stored, so a refused matrix leaves the old one whole.
    for (int i = 0; i < 6; ++i)
        if (!isfinite(values[i]))
            return PDF_ERR_WRONG_TYPE;
    m_matrix = {values[0], values[1], values[2], values[3], values[4], values[5]};
    return PDF_OK;
}

// The own matrix acts first, then the parent's. With an own scale of 2 and a parent shift of 10 in
// x, x = 3 becomes 3 * 2 + 10 = 16; the reverse order would give 26.
void CPdfContentObject::GetEffectiveMatrix(CPdfMatrix* pMatrix) const
{
    const CPdfMatrix& m = m_matrix;
    if (!m_pParent) {
        *pMatrix = m;
        return;
    }
    // Only the direct parent counts: nested groups do not compose further.
    const CPdfMatrix& p = m_pParent->m_matrix;
    *pMatrix = {m.a * p.a + m.b * p.c,       m.a * p.b + m.b * p.d,       m.c * p.a + m.d * p.c,
                m.c * p.b + m.d * p.d,       m.e * p.a + m.f * p.c + p.e, m.e * p.b + m.f * p.d + p.f};
}

bool CPdfContentObject::HasOpacity() const
{
    return GetOpacity() != -1;
}

// An out-of-range value is skipped like -1: with -1 here, 300 in the parent and 128 above it, the
// result is 128.
int CPdfContentObject::GetOpacity() const
{
    for (const CPdfContentObject* p = this; p; p = p->m_pParent)
        if (IsOpacitySet(p->m_nOpacity))
            return p->m_nOpacity;
    return -1;
}

// The value is stored unchecked, and -1 returns the object to inheriting. The hook receives the
// previous own value, not the inherited one that was in effect.
int CPdfContentObject::SetOpacity(int nOpacity)
{
    int nOld = m_nOpacity;
    m_nOpacity = nOpacity;
    return OnOpacityChanged(nOld);
}

float CPdfContentObject::GetLineWidth() const
{
    for (const CPdfContentObject* p = this; p; p = p->m_pParent)
        if (IsLineWidthSet(p->m_fLineWidth))
            return p->m_fLineWidth;
    return 1.0f;
}

int CPdfContentObject::SetLineWidth(float fWidth)
{
    float fOld = m_fLineWidth;
    // Stored before the hook runs, because paths rebuild their boxes there with GetLineWidth,
    // which may climb to this object.
    m_fLineWidth = fWidth;
    return OnLineWidthChanged(fOld);
}

// A colour is taken whole from one object, so the component count always matches the values.
const CPdfContentObject* CPdfContentObject::ColorSource() const
{
    for (const CPdfContentObject* p = this; p; p = p->m_pParent)
        if (p->m_strokeColor.Size() > 0)
            return p;
    return nullptr;
}

uint32_t CPdfContentObject::GetStrokeColorRGB() const
{
    const CPdfContentObject* pSource = ColorSource();
    return pSource ? StrokeColorToARGB(pSource->m_strokeColor.Data(), pSource->m_strokeColor.Size()) : 0xFF000000u;
}

int CPdfContentObject::SetStrokeColorRGB(uint32_t nRGB)
{
    // A copy is needed because ColorFromRGB clears the vector it fills, and the hook still wants
    // the old components.
    CPdfColorComponents old;
    int status = old.Append(m_strokeColor.Data(), m_strokeColor.Size());
    if (status == PDF_OK)
        status = ColorFromRGB(nRGB, m_strokeColor);
    return status == PDF_OK ? OnStrokeColorChanged(old.Data(), old.Size()) : status;
}

const char* CPdfContentObject::GetStrokeColorSpaceName() const
{
    const CPdfContentObject* pSource = ColorSource();
    return pSource ? DeviceColorSpaceName(pSource->m_strokeColor.Size()) : "DeviceRGB";
}

// An inherited colour passes through bytes and may shift slightly: a parent's gray 0.5 becomes
// byte 128 and returns as 0.502 three times.
int CPdfContentObject::GetStrokeColorComponents(CPdfColorComponents& components) const
{
    if (m_strokeColor.Size() > 0) {
        components.Clear();
        return components.Append(m_strokeColor.Data(), m_strokeColor.Size());
    }
    return ColorFromRGB(GetStrokeColorRGB(), components);
}

CPdfContentGroup::~CPdfContentGroup()
{
    for (auto* node = m_children.Head(); node; node = node->next) {
        // Must precede Release, which may destroy the child.
        node->value->m_pParent = nullptr;
        node->value->Release();
    }
}

// No reference is added for the caller; one who keeps the child beyond its stay in the group must
// retain it.
CPdfContentObject* CPdfContentGroup::GetChild(unsigned index) const
{
    auto* node = m_children.NodeAt(index);
    return node ? node->value : nullptr;
}

// Each step down to a child counts, even to a leaf: an empty group gives 0, a group holding a path
// 1, and a group around that one 2.
unsigned CPdfContentGroup::Height(const CPdfContentObject* pObject)
{
    if (pObject->GetType() != PDF_CONTENT_GROUP)
        return 0;
    unsigned nHeight = 0;
    for (auto* node = static_cast<const CPdfContentGroup*>(pObject)->m_children.Head(); node; node = node->next) {
        unsigned n = Height(node->value) + 1;
        if (n > nHeight)
            nHeight = n;
    }
    return nHeight;
}

int CPdfContentGroup::Add(CPdfContentObject* pObject)
{
    if (!pObject || pObject->m_pParent || pObject->m_pContentPage)
        return PDF_ERR_INVALID;
    // Counts the steps from this group up to its root, 0 for the root itself. The same climb finds
    // a cycle: as the object has no parent, it can only match at the root.
    unsigned nDepth = 0;
    for (const CPdfContentObject* p = this; p; p = p->m_pParent) {
        if (p == pObject)
            return PDF_ERR_INVALID;
        if (p->m_pParent)
            ++nDepth;
    }
    // At depth 254, a group holding one path gives 254 + 1 + 1 = 256 and fits; at depth 255 it is
    // refused.
    if (nDepth + 1 + Height(pObject) > kMaxDepth)
        return PDF_ERR_INVALID;
    // Appending comes before the link and the reference, so a failure leaves the object untouched.
    int status = m_children.Append(pObject);
    if (status != PDF_OK)
        return status;
    pObject->m_pParent = this;
    pObject->Retain();
    // From all children: widening the clamped box would lose what lay outside the crop box.
    return RecomputeBounds();
}

int CPdfContentGroup::Remove(CPdfContentObject* pObject)
{
    auto* node = m_children.Head();
    while (node && node->value != pObject)
        node = node->next;
    if (!node)
        return PDF_ERR_NOT_FOUND;
    m_children.Unlink(node);
    pObject->m_pParent = nullptr;
    // This may destroy the object, so it is not used afterwards. A caller who wants to keep it
    // needs a reference of its own.
    pObject->Release();
    return RecomputeBounds();
}

void CPdfContentGroup::AccumulateBounds(CPdfRect* pBox, const CPdfContentObject* pChild)
{
    const CPdfRect& child = pChild->GetBox();
    if (!HasArea(child))
        return;
    // An empty box means that nothing was gathered yet. Uniting it with a child at 50 to 60 would
    // stretch the result from 0 to 60.
    if (!HasArea(*pBox)) {
        *pBox = child;
        return;
    }
    pBox->x1 = fminf(pBox->x1, child.x1);
    pBox->y1 = fminf(pBox->y1, child.y1);
    pBox->x2 = fmaxf(pBox->x2, child.x2);
    pBox->y2 = fmaxf(pBox->y2, child.y2);
}

int CPdfContentGroup::RecomputeBounds()
{
    CPdfRect box = {0, 0, 0, 0};
    for (auto* node = m_children.Head(); node; node = node->next)
        AccumulateBounds(&box, node->value);
    // Going through SetBoundingBox clamps the union and carries the change to the next parent.
    // Without sized children, the box collapses to a single point, which still counts as empty.
    return SetBoundingBox({box.x1, box.y1}, {box.x2, box.y2});
}

// The group emits no operators of its own; its matrix and attributes reach the output through the
// children's lookups.
int CPdfContentGroup::WriteContent(CPdfAppearanceStream* pStream)
{
    return ForEachChild([&](CPdfContentObject* p) { return p->WriteContent(pStream); });
}

int CPdfContentGroup::OnOpacityChanged(int nOldOpacity)
{
    return ForEachChild([&](CPdfContentObject* p) { return p->OnOpacityChanged(nOldOpacity); });
}

int CPdfContentGroup::OnLineWidthChanged(float fOldWidth)
{
    // Each path that rebuilds its box also makes this group rebuild its own, so the group's box is
    // right once the last child is done.
    return ForEachChild([&](CPdfContentObject* p) { return p->OnLineWidthChanged(fOldWidth); });
}

int CPdfContentGroup::OnStrokeColorChanged(const float* pOldComponents, unsigned nOldCount)
{
    return ForEachChild([&](CPdfContentObject* p) { return p->OnStrokeColorChanged(pOldComponents, nOldCount); });
}

const char* DeviceColorSpaceName(unsigned nComponents)
{
    switch (nComponents) {
    case 1:
        return "DeviceGray";
    case 3:
        return "DeviceRGB";
    case 4:
        return "DeviceCMYK";
    default:
        return nullptr;
    }
}

int ColorFromRGB(uint32_t nRGB, CPdfColorComponents& components)
{
    components.Clear();
    // Shifts of 16, 8 and 0 pick red, green and blue in turn: 0xFF8000 gives 1, 0.502 and 0.
    for (int shift = 16; shift >= 0; shift -= 8) {
        int status = components.Append(CPdfAppearanceStream::ColorComponent(nRGB >> shift));
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

uint32_t StrokeColorToARGB(const float* pComponents, unsigned nCount)
{
    int bytes[4] = {0, 0, 0, 0};
    for (unsigned i = 0; i < nCount && i < 4; ++i)
        bytes[i] = static_cast<int>(255 * pComponents[i] + 0.5f);
    switch (nCount) {
    case 1: {
        // Components outside 0 to 1 are limited here: 1.2 gives 306 and becomes 255. Unlimited,
        // the extra bits would spill into the neighbouring channels.
        uint32_t g = static_cast<uint32_t>(bytes[0] < 0 ? 0 : bytes[0] > 255 ? 255 : bytes[0]);
        return 0xFF000000u | g << 16 | g << 8 | g;
    }
    case 3: {
        CPdfDeviceRGB rgb;
        for (int i = 0; i < 3; ++i)
            rgb.SetComponentByte(i, bytes[i]);
        return rgb.GetARGB();
    }
    case 4: {
        CPdfDeviceCMYK cmyk;
        for (int i = 0; i < 4; ++i)
            cmyk.SetComponentByte(i, bytes[i]);
        return cmyk.GetARGB();
    }
    default:
        return 0;
    }
}

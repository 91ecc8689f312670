// Bytes become content-tree operations: objects created, added and removed (cycles, double
// parents and deep nesting included), attributes with NaN, infinite and out-of-range values,
// points, FinishPaths and page settings. After every operation each box is finite and
// normalised and each group's box is the union of its children's boxes (inside the crop box
// when it changed below the page);
// the written content is made of the path operators only, each with its operands, runs through
// the content executor with status 0, and a 32 x 32 render leaves the device's state stack as
// it found it.
#include "FuzzFeed.h"
#include "FuzzReader.h"
#include "TestResourceDocument.h"

#include "annotations/PdfAppearanceStream.h"
#include "annotations/PdfContentObject.h"
#include "annotations/PdfContentPage.h"
#include "annotations/PdfContentPath.h"
#include "core/PdfObject.h"
#include "core/PdfParser.h"
#include "raster/PdfBitmap.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Points and widths on a small page.
const SFuzzNumbers kTreeNumbers = {
    0.75f, {0, 1, -1, 0.5f, 100, 1e30f, -1e30f, NAN, INFINITY, -INFINITY, 3.4e38f, 1e-30f, 2, 50, 99.99f, -0.0f}};

// Keywords and operand counts of what WriteContent may write.
class CContentChecker : public CPdfIgnoredEvents {
public:
    void OnKeyword(CPdfParser*, const char* pKeyword) override
    {
        static const struct {
            const char* keyword;
            unsigned numbers;
            unsigned names;
        } kOperators[] = {{"q", 0, 0}, {"Q", 0, 0}, {"cm", 6, 0}, {"RG", 3, 0},
                          {"gs", 0, 1}, {"m", 2, 0}, {"l", 2, 0},  {"S", 0, 0}};
        for (const auto& op : kOperators) {
            if (strcmp(op.keyword, pKeyword) == 0) {
                if (m_nNumbers != op.numbers || m_nNames != op.names)
                    abort();
                m_nNumbers = m_nNames = 0;
                return;
            }
        }
        abort();
    }
    void OnName(CPdfParser*, const char*) override { ++m_nNames; }
    void OnInteger(CPdfParser*, int) override { ++m_nNumbers; }
    void OnReal(CPdfParser*, float f) override
    {
        if (!isfinite(f))
            abort();
        ++m_nNumbers;
    }
    void OnString(CPdfParser*, const char*, unsigned) override { abort(); }
    void OnArrayBegin(CPdfParser*) override { abort(); }

private:
    unsigned m_nNumbers = 0;
    unsigned m_nNames = 0;
};

const unsigned kPool = 12;

CPdfRect Clamped(const CPdfContentPage* pPage, const CPdfRect& box)
{
    if (!pPage)
        return box;
    CPdfPoint a = {box.x1, box.y1}, b = {box.x2, box.y2};
    pPage->ClampPoint(&a);
    pPage->ClampPoint(&b);
    CPdfRect out;
    out.Set(a.y, b.y, a.x, b.x);
    return out;
}

bool SameBox(const CPdfRect& a, const CPdfRect& b)
{
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

void CheckBoxes(const CPdfContentObject* pObject, const CPdfContentPage* pPage)
{
    const CPdfRect& box = pObject->GetBox();
    if (!isfinite(box.x1) || !isfinite(box.y1) || !isfinite(box.x2) || !isfinite(box.y2) || box.x1 > box.x2 ||
        box.y1 > box.y2)
        abort();
    if (pObject->GetType() != PDF_CONTENT_GROUP)
        return;
    const CPdfContentGroup* pGroup = static_cast<const CPdfContentGroup*>(pObject);
    CPdfRect expected = {0, 0, 0, 0};
    for (unsigned i = 0; i < pGroup->GetChildCount(); ++i)
        CPdfContentGroup::AccumulateBounds(&expected, pGroup->GetChild(i));
    // A tree attached to or taken from the page keeps the boxes it had until they change.
    CPdfRect clamped = Clamped(pPage, expected);
    if (!SameBox(box, clamped) && !SameBox(box, expected))
        abort();
}

// A 32 x 32 device begun through the page's mapping; false when it cannot begin.
bool BeginOnPage(CPdfRasterDevice& device, const CPdfContentPage* pPage)
{
    CPdfMatrix matrix = {1, 0, 0, -1, 0, 32};
    pPage->MakeTransformMappingContentToRect(&matrix, 0, 0, 32, 32);
    return device.Begin(matrix) == 0 && device.BeginContent() == 0;
}

// A 32 x 32 render of the tree through the page's mapping.
void Render(CPdfContentObject* pRoot, const CPdfContentPage* pPage)
{
    uint32_t pixels[32 * 32] = {};
    CPdfBitmap bitmap = {pixels, 32, 32};
    CPdfRasterDevice device(&bitmap, nullptr);
    if (!BeginOnPage(device, pPage))
        return;
    CPdfGraphicsState* pBase = device.m_pState;
    pRoot->Render(&device);
    if (device.m_pState != pBase)
        abort();
    device.EndContent();
}

void CheckContent(CPdfContentObject* pRoot, const CPdfContentPage* pPage)
{
    CPdfPoint ll, ur;
    pPage->GetCropBox(&ll, &ur);
    CPdfAppearanceStream writer;
    if (writer.Begin(ll, ur, {1, 0, 0, 1, 0, 0}, nullptr) != 0)
        return;
    if (pRoot->WriteContent(&writer) != 0 || writer.TakeStatus() != 0)
        abort();
    CContentChecker checker;
    CPdfParser parser;
    parser.SetDataHandler(&checker);
    parser.Parse(writer.GetContent().Data(), writer.GetContent().Length(), true);
    if (parser.GetStatus() != 0)
        abort();
    static CTestResourceDocument s_document("<< >>");
    uint32_t pixels[32 * 32] = {};
    CPdfBitmap bitmap = {pixels, 32, 32};
    CPdfRasterDevice device(&bitmap, nullptr);
    if (!BeginOnPage(device, pPage))
        return;
    if (writer.Draw(s_document.Document(), &device, nullptr) != 0)
        abort();
    device.EndContent();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSilenceLog();
    CFuzzReader in = {data, size, &kTreeNumbers};
    CPdfContentPage* pPage = new CPdfContentPage();
    // One crop box for the whole run: a box clamped earlier stays as it was clamped.
    float crop[4];
    for (float& f : crop)
        f = in.Float();
    pPage->SetCropBox({crop[0], crop[1]}, {crop[2], crop[3]});
    CPdfContentObject* pool[kPool] = {};
    int nOps = 0;
    while (!in.Empty() && ++nOps < 300) {
        CPdfContentObject*& slot = pool[in.Byte() % kPool];
        CPdfContentObject* pOther = pool[in.Byte() % kPool];
        switch (in.Byte() % 16) {
        case 0:
            if (slot)
                slot->Release();
            slot = nullptr;
            CPdfContentObject::Create(in.Byte() % 4, &slot);
            break;
        case 1:
            if (slot && pOther && slot->GetType() == PDF_CONTENT_GROUP)
                static_cast<CPdfContentGroup*>(slot)->Add(pOther);
            break;
        case 2:
            if (slot && pOther && slot->GetType() == PDF_CONTENT_GROUP)
                static_cast<CPdfContentGroup*>(slot)->Remove(pOther);
            break;
        case 3:
            if (slot)
                slot->SetOpacity(in.Int());
            break;
        case 4:
            if (slot)
                slot->SetLineWidth(in.Float());
            break;
        case 5:
            if (slot)
                slot->SetStrokeColorRGB(static_cast<uint32_t>(in.Int()) * 0x010101u);
            break;
        case 6:
            if (slot) {
                float m[6];
                for (float& f : m)
                    f = in.Float();
                slot->SetMatrix(m);
            }
            break;
        case 7:
            if (slot) {
                float v[4];
                for (float& f : v)
                    f = in.Float();
                // A group's own box is its children's; setting it is a caller's error.
                if (slot->GetType() == PDF_CONTENT_GROUP)
                    static_cast<CPdfContentGroup*>(slot)->RecomputeBounds();
                else
                    slot->SetBoundingBox({v[0], v[1]}, {v[2], v[3]});
            }
            break;
        case 8:
        case 9:
            if (slot && slot->GetType() == PDF_CONTENT_PATH) {
                float x = in.Float();
                CPdfPoint point = {x, in.Float()};
                CPdfContentPath* pPath = static_cast<CPdfContentPath*>(slot);
                if (in.Byte() & 1)
                    pPath->MoveTo(point);
                else
                    pPath->AddPoint(point);
            }
            break;
        case 10:
            if (slot && slot->GetType() == PDF_CONTENT_PATH)
                static_cast<CPdfContentPath*>(slot)->FinishPaths();
            break;
        case 11:
            pPage->SetContent(slot);
            break;
        case 12:
            pPage->SetUserUnit(in.Float());
            pPage->SetRotation(static_cast<int>(in.Byte() % 5) * 90);
            break;
        case 13: {
            CPdfMatrix m;
            if (slot)
                slot->GetEffectiveMatrix(&m);
            break;
        }
        case 14: {
            CPdfMatrix m;
            pPage->MakeTransformMappingContentToRect(&m, in.Float(), in.Float(), 32, 32);
            break;
        }
        default:
            if (slot)
                slot->GetStrokeColorRGB();
            break;
        }
        for (CPdfContentObject* pObject : pool)
            if (pObject)
                CheckBoxes(pObject, pPage);
    }
    if (pPage->GetContent()) {
        CheckContent(pPage->GetContent(), pPage);
        Render(pPage->GetContent(), pPage);
    }
    for (CPdfContentObject* pObject : pool)
        if (pObject)
            pObject->Release();
    pPage->Release();
    return 0;
}

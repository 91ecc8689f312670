/*
 * Tests reading annotations from page content and drawing their stored appearances: box and flags,
 * the choice of appearance stream, the matrix that places it, and the page's list and rendering
 * pass. Most tests build a one-page document whose first extra object is number 4, load it
 * directly or through a page, and look at values, warnings or single pixels. Where the page
 * reports a problem, the hook page either records it and goes on or turns it into the result of
 * the call. The last test follows an annotation's text layout into a text sink, which depends on
 * the annotation being locked for editing.
 */
#include "AnnotationTestSupport.h"
#include "TestBufferFile.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPeerRender.h"
#include "TestLock.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "annotations/PdfAnnotation.h"
#include "annotations/PdfVariableText.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string>
#include <vector>

namespace {

// Object 4 of a one-page file as an annotation.
struct SLoaded {
    // Declared before the annotation so that it is destroyed after it: the annotation goes while
    // its document still exists.
    STestDocument doc;
    AnnotationPtr annotation;
    int status = 0;
};

// The annotation becomes object 4 and the entries of more become 5, 6 and so on, which is how the
// cases refer to them. A failed load leaves the annotation null and the reason in the status; only
// a failure to open the document itself is checked here.
SLoaded Load(const std::string& annotation, const std::vector<std::string>& more = {})
{
    SLoaded r;
    std::vector<std::string> objects = {annotation};
    objects.insert(objects.end(), more.begin(), more.end());
    r.doc = OpenPdfBytes(OnePagePdf("/MediaBox [0 0 612 792]", objects));
    EXPECT_EQ(r.doc.status, PDF_OK);
    CPdfAnnotation* p = nullptr;
    r.status = CPdfAnnotation::CreateFromObject(r.doc.document.get(), 4, 0, &p);
    // Takes over the raw pointer handed out by CreateFromObject, or null after a failure.
    r.annotation.reset(p);
    return r;
}

// Counts the document lock's holds around the engine's work.
class CCountingLock : public CTestLock {
public:
    // Kind 0 alone is counted, here and in Unlock, so equal counters mean that each hold of that
    // lock was given back. The real locking is left to the base class.
    int Lock(int nKind) override
    {
        if (nKind == 0)
            ++nLocks;
        return CTestLock::Lock(nKind);
    }
    int Unlock(int nKind) override
    {
        if (nKind == 0)
            ++nUnlocks;
        return CTestLock::Unlock(nKind);
    }
    int nLocks = 0;
    int nUnlocks = 0;
};

// Fills its whole box with blue, so one pixel anywhere inside, 0xFF0000FF, tells whether it was
// drawn.
const std::string kForm = StreamObject("0 0 1 rg 0 0 100 50 re f", "/Type /XObject /Subtype /Form /BBox [0 0 100 50]");

}  // namespace

TEST(AnnotationTest, SubtypesGiveTypeNumbers)
{
    // A subtype without a class of its own loads as type -1, and so does the wrongly cased text,
    // since the comparison regards case.
    const std::vector<std::pair<std::string, int>> cases = {
        {"Text", 0},   {"Link", 1},      {"FreeText", 2}, {"Polygon", 6}, {"Stamp", 11}, {"Ink", 13},
        {"Popup", 14}, {"Sound", 16},    {"Widget", 18},  {"Caret", -1},  {"Movie", -1}, {"Redact", -1},
        {"3D", -1},    {"Squiggly", -1}, {"text", -1},
    };
    for (const auto& c : cases) {
        // The entries these classes need to load.
        const std::string extra = c.first == "Polygon" ? " /Vertices []" : c.first == "Ink" ? " /InkList []" : "";
        SLoaded r = Load("<< /Type /Annot /Subtype /" + c.first + " /Rect [0 0 10 10]" + extra + " >>");
        ASSERT_EQ(r.status, PDF_OK) << c.first;
        EXPECT_EQ(r.annotation->GetType(), c.second) << c.first;
    }
    // Names reach further than types that load: Redact has the name number 23 although its
    // annotations load as -1. Numbers on either side of the table give null.
    EXPECT_STREQ(CPdfAnnotation::SubtypeName(6), "Polygon");
    EXPECT_STREQ(CPdfAnnotation::SubtypeName(23), "Redact");
    EXPECT_EQ(CPdfAnnotation::SubtypeName(24), nullptr);
    EXPECT_EQ(CPdfAnnotation::SubtypeName(-1), nullptr);
}

TEST(AnnotationTest, LoadingReadsBoxFlagsAndAppearance)
{
    struct SCase {
        std::string entries;
        int status;
    };
    // Object 5 is the array [200 100 50 20], so a /Rect given by reference is followed. Inside /AP
    // references are only recorded: the load succeeds although 5 is no stream and 6 does not
    // exist. Three numbers are a wrong type while a name among four is invalid, and an /AP that is
    // no dictionary is passed over, unlike an /N that is an array.
    const std::vector<SCase> cases = {
        {"/Rect [200 100 50 20]", PDF_OK},
        {"", PDF_ERR_NOT_FOUND},
        {"/Rect [1 2 3]", PDF_ERR_WRONG_TYPE},
        {"/Rect [1 2 3 /x]", PDF_ERR_INVALID},
        {"/Rect 5 0 R", PDF_OK},
        {"/Rect [0 0 1 1] /AP << /N [1 2] >>", PDF_ERR_WRONG_TYPE},
        {"/Rect [0 0 1 1] /AP << /N << /On 5 0 R /Off 1 /Yes << >> >> >>", PDF_OK},
        {"/Rect [0 0 1 1] /AP << /N << /On 5 0 R /Off 6 0 R >> /D 5 0 R >> /AS /On /F 34", PDF_OK},
        {"/Rect [0 0 1 1] /AP 7", PDF_OK},
    };
    for (const SCase& c : cases) {
        SLoaded r = Load("<< /Subtype /Square " + c.entries + " >>", {"[200 100 50 20]"});
        EXPECT_EQ(r.status, c.status) << c.entries;
        // The annotation has to be null exactly when the status is an error.
        EXPECT_EQ(r.annotation == nullptr, c.status != PDF_OK) << c.entries;
    }
    SLoaded r = Load("<< /Subtype /Square /Rect [200 100 50 20] /F 34 /AS /On /AP << /N << /On 5 0 R >> /R 6 0 R >> >>");
    ASSERT_EQ(r.status, PDF_OK);
    // A reference to the annotation's own box; the corners are expected sorted although the file
    // gives the upper right one first.
    const CPdfRect& box = r.annotation->GetRect();
    EXPECT_EQ(box.x1, 50);
    EXPECT_EQ(box.y1, 20);
    EXPECT_EQ(box.x2, 200);
    EXPECT_EQ(box.y2, 100);
    EXPECT_EQ(r.annotation->GetFlags(), 34);
    EXPECT_STREQ(r.annotation->GetAppearanceState(), "On");
    // A stored state is no edit: the stored appearance is still what draws.
    EXPECT_FALSE(r.annotation->IsModified());
    EXPECT_TRUE(r.annotation->UsesOriginalAppearance());
    EXPECT_EQ(r.annotation->GetAppearanceEntry(0)->GetType(), PDF_TYPE_DICTIONARY);
    EXPECT_EQ(r.annotation->GetAppearanceEntry(1)->GetType(), PDF_TYPE_REFERENCE);
    // The arguments 0, 1 and 2 ask for the normal, rollover and down entry. There is no /D here,
    // so the down entry falls back to the normal dictionary, while /R is returned as the reference
    // it is.
    EXPECT_EQ(r.annotation->GetAppearanceEntry(2)->GetType(), PDF_TYPE_DICTIONARY);

    // A state that names no stream is dropped; the others stay.
    SLoaded odd = Load("<< /Subtype /Widget /Rect [0 0 1 1] /AP << /N << /On 5 0 R /Off << >> >> >> >>");
    ASSERT_EQ(odd.status, PDF_OK);
    // The cast relies on /N having been read as a dictionary. Its /Off entry, an empty dictionary
    // where a stream belongs, is left out without failing the load.
    CPdfDictionary* pStates = static_cast<CPdfDictionary*>(odd.annotation->GetAppearanceEntry(0));
    EXPECT_EQ(pStates->Size(), 1u);
    EXPECT_NE(pStates->Find("On"), nullptr);
}

TEST(AnnotationTest, BoundingBoxTurnsNoRotateAnnotations)
{
    struct SCase {
        int flags;
        int rotation;
        CPdfRect expected;
    };
    // Flag 0x10 is NoRotate. The box turns about its upper left corner (100, 550): at 90 degrees
    // the corner (200, 550) goes to (100, 650) and (100, 500) to (150, 550), which spans 100 550
    // 150 650. Angles that are no quarter turn, and annotations without the flag, leave the box as
    // stored.
    const std::vector<SCase> cases = {
        {0x10, 90, {100, 550, 150, 650}}, {0x10, 180, {0, 550, 100, 600}}, {0x10, 270, {50, 450, 100, 550}},
        {0x10, 0, {100, 500, 200, 550}},  {0x10, 45, {100, 500, 200, 550}}, {0, 90, {100, 500, 200, 550}},
        {0, 270, {100, 500, 200, 550}},
    };
    for (const SCase& c : cases) {
        SLoaded r = Load("<< /Subtype /Square /Rect [100 500 200 550] /F " + std::to_string(c.flags) + " >>");
        ASSERT_EQ(r.status, PDF_OK);
        CPdfPoint ll, ur;
        r.annotation->GetBoundingBox(c.rotation, &ll, &ur);
        EXPECT_EQ(ll.x, c.expected.x1) << c.flags << " " << c.rotation;
        EXPECT_EQ(ll.y, c.expected.y1) << c.flags << " " << c.rotation;
        EXPECT_EQ(ur.x, c.expected.x2) << c.flags << " " << c.rotation;
        EXPECT_EQ(ur.y, c.expected.y2) << c.flags << " " << c.rotation;
    }
    SLoaded r = Load("<< /Subtype /Square /Rect [100 500 200 550] >>");
    // Points on the edge count as inside; x 201 is the first whole number beyond it.
    EXPECT_TRUE(r.annotation->HitTest({200, 520}, 0, 0));
    EXPECT_FALSE(r.annotation->HitTest({201, 520}, 0, 0));
    EXPECT_TRUE(r.annotation->HitTest({100, 500}, 0, 0));
}

// Setting the box seen on a rotated page stores the upright rectangle it came from.
TEST(AnnotationTest, SettingTheSeenBoxRestoresTheStoredRectangle)
{
    for (int flags : {0, 0x10}) {
        for (int rotation : {0, 90, 180, 270, 45}) {
            // A fresh annotation for every pair of flag and angle, because the steps below change
            // its box.
            SLoaded r = Load("<< /Subtype /Text /Rect [100 500 200 550] /F " + std::to_string(flags) + " >>");
            ASSERT_EQ(r.status, PDF_OK);
            CPdfPoint ll, ur;
            r.annotation->GetBoundingBox(rotation, &ll, &ur);
            // The seen box takes hits up to its edges.
            EXPECT_TRUE(r.annotation->HitTest(ur, 0, rotation)) << flags << " " << rotation;
            EXPECT_TRUE(r.annotation->HitTest(ll, 0, rotation)) << flags << " " << rotation;
            EXPECT_FALSE(r.annotation->HitTest({ur.x + 1, ur.y}, 0, rotation)) << flags << " " << rotation;
            EXPECT_FALSE(r.annotation->HitTest({ll.x, ll.y - 1}, 0, rotation)) << flags << " " << rotation;
            // Overwrites the stored box first, so the old numbers can only come back by being
            // worked out from the seen box. At 90 degrees with NoRotate, 100 550 150 650 has its
            // lower left corner on the pivot (100, 550), and swapping width and height below it
            // gives 100 500 200 550 again.
            ASSERT_EQ(r.annotation->SetRect(0, 0, 1, 1), PDF_OK);
            // Given in either corner order.
            ASSERT_EQ(r.annotation->SetBoundingBox(rotation, ur, ll), PDF_OK);
            const CPdfRect& box = r.annotation->GetRect();
            EXPECT_EQ(box.x1, 100) << flags << " " << rotation;
            EXPECT_EQ(box.y1, 500) << flags << " " << rotation;
            EXPECT_EQ(box.x2, 200) << flags << " " << rotation;
            EXPECT_EQ(box.y2, 550) << flags << " " << rotation;
            EXPECT_TRUE(r.annotation->IsModified());
            // A coordinate that is not a number is refused before anything is stored. The box is
            // held by reference, so the next check sees its current value and not an old copy.
            EXPECT_EQ(r.annotation->SetBoundingBox(rotation, {NAN, 0}, ur), PDF_ERR_WRONG_TYPE);
            EXPECT_EQ(box.x1, 100) << flags << " " << rotation;
        }
    }
}

// A class that records the box changes SetRect reports.
class CBoxWatcher : public CPdfAnnotation {
public:
    using CPdfAnnotation::CPdfAnnotation;
    // What is passed in is the box before the change, and the returned status becomes the result
    // of SetRect.
    int OnBoxChanged(const CPdfPoint& ll, const CPdfPoint& ur) override
    {
        changes.push_back({ll.x, ll.y, ur.x, ur.y});
        return nStatus;
    }
    std::vector<CPdfRect> changes;
    int nStatus = 0;
};

TEST(AnnotationTest, SetRectReportsOnlyRealChanges)
{
    // The lambda names its return type because a creator is a function returning the base pointer;
    // without it the type would be deduced as CBoxWatcher* and the conversion would fail.
    CCreatorScope scope(PDF_ANNOT_SQUARE, [](int nType, CPdfDocument* pDocument, int nNumber,
                                             int nGeneration) -> CPdfAnnotation* {
        return new CBoxWatcher(nType, pDocument, nNumber, nGeneration);
    });
    SLoaded r = Load("<< /Subtype /Square /Rect [0 0 10 10] >>");
    ASSERT_EQ(r.status, PDF_OK);
    CBoxWatcher* pWatcher = static_cast<CBoxWatcher*>(r.annotation.get());
    // The same box with its corners swapped is sorted first and then found equal, so the hook is
    // not called. The annotation is still marked modified.
    EXPECT_EQ(pWatcher->SetRect(10, 10, 0, 0), PDF_OK);
    EXPECT_TRUE(pWatcher->changes.empty());
    EXPECT_TRUE(pWatcher->IsModified());
    pWatcher->nStatus = PDF_ERR_NO_MEMORY;
    // The hook's error is passed on but does not undo the change: the box is already 1 1 5 5,
    // while the hook was told the old one, whose x2 is 10.
    EXPECT_EQ(pWatcher->SetRect(5, 5, 1, 1), PDF_ERR_NO_MEMORY);
    ASSERT_EQ(pWatcher->changes.size(), 1u);
    EXPECT_EQ(pWatcher->changes[0].x2, 10);
    EXPECT_EQ(pWatcher->GetRect().x1, 1);
    EXPECT_EQ(pWatcher->GetRect().x2, 5);
}

TEST(AnnotationTest, AppearanceMatrixMapsTheFormBoxOntoTheRect)
{
    struct SCase {
        std::string form;
        std::string rect;
        int flags;
        CPdfMatrix expected;
        int status;
    };
    // The value the matrix holds before the call and the one expected when no placement results,
    // be it through an error or a box without area.
    const CPdfMatrix kPreset = {1, 0, 0, 1, 0, 0};
    // The first case scales 100 by 50 onto 50 by 25, hence 0.5 and the offset 10. In the fourth
    // the form's /Matrix turns the box to -50 0 0 100, and a shift of 50 is left; the turn itself
    // is not part of the result. The 0.6 and 0.8 turn puts the corners at (0, 0), (60, 80), (-80,
    // 60) and (-20, 140), a box of 140 by 140, hence 0.5 and the shift 40.
    const std::vector<SCase> cases = {
        {"/BBox [0 0 100 50]", "[10 10 60 35]", 0, {0.5f, 0, 0, 0.5f, 10, 10}, PDF_OK},
        {"/BBox [0 0 0 50]", "[10 10 60 35]", 0, kPreset, PDF_OK},
        {"/BBox [10 20 110 70]", "[0 0 100 50]", 0, {1, 0, 0, 1, -10, -20}, PDF_OK},
        {"/BBox [0 0 100 50] /Matrix [0 1 -1 0 0 0]", "[0 0 50 100]", 0, {1, 0, 0, 1, 50, 0}, PDF_OK},
        {"/BBox 3", "[0 0 1 1]", 0, kPreset, PDF_ERR_INVALID},
        {"/BBox [0 0 (a) 1]", "[0 0 1 1]", 0, kPreset, PDF_ERR_INVALID},
        {"/BBox [0 0 100 50] /Matrix [1 0 0 1 0 /x]", "[0 0 1 1]", 0, kPreset, PDF_ERR_INVALID},
        // Turned by other than a quarter: all four corners make the box.
        {"/BBox [0 0 100 100] /Matrix [0.6 0.8 -0.8 0.6 0 0]", "[0 0 70 70]", 0, {0.5f, 0, 0, 0.5f, 40, 0}, PDF_OK},
        // A /Matrix that flattens the box is a box without area.
        {"/BBox [0 0 100 50] /Matrix [1 0 0 0 0 0]", "[10 10 60 35]", 0, kPreset, PDF_OK},
        // A placement out of float range is refused: the CTM never holds it.
        {"/BBox [0 0 0.000000000000000000000000000000000001 1]", "[0 0 1000000000000000000000000000000000000 1]", 0,
         kPreset, PDF_ERR_INVALID},
    };
    for (const SCase& c : cases) {
        SLoaded r = Load("<< /Subtype /Square /Rect " + c.rect + " /F " + std::to_string(c.flags) +
                             " /AP << /N 5 0 R >> >>",
                         {StreamObject("", "/Type /XObject /Subtype /Form " + c.form)});
        // A broken form does not stop the annotation from loading; its box and matrix are looked
        // at only when the placement is asked for.
        ASSERT_EQ(r.status, PDF_OK) << c.form;
        CPdfMatrix m = kPreset;
        EXPECT_EQ(r.annotation->GetAppearanceMatrix(5, 0, 0, &m), c.status) << c.form;
        EXPECT_FLOAT_EQ(m.a, c.expected.a) << c.form;
        EXPECT_FLOAT_EQ(m.b, c.expected.b) << c.form;
        EXPECT_FLOAT_EQ(m.c, c.expected.c) << c.form;
        EXPECT_FLOAT_EQ(m.d, c.expected.d) << c.form;
        EXPECT_FLOAT_EQ(m.e, c.expected.e) << c.form;
        EXPECT_FLOAT_EQ(m.f, c.expected.f) << c.form;
    }
    // A NoRotate form turns with the page and the turned form fills the seen box.
    SLoaded turned = Load("<< /Subtype /Square /Rect [20 100 60 120] /F 16 /AP << /N 5 0 R >> >>",
                          {StreamObject("", "/Type /XObject /Subtype /Form /BBox [0 0 10 5]")});
    ASSERT_EQ(turned.status, PDF_OK);
    CPdfMatrix t = kPreset;
    ASSERT_EQ(turned.annotation->GetAppearanceMatrix(5, 0, 90, &t), PDF_OK);
    // The rectangle turned about its upper left corner (20, 120) is seen as 20 120 40 160. The
    // form of 10 by 5, turned as well, is 5 wide and 10 high, so both scales are 4. Its corner (0,
    // 0) lands on (40, 120) and (10, 5) on (20, 160), opposite corners of the seen box.
    const CPdfMatrix expected = {0, 4, -4, 0, 40, 120};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ((&t.a)[i], (&expected.a)[i]) << i;
    // The matrix is where the appearance lands: checked by its corners.
    CPdfMatrix r90 = CPdfMatrix::MakeRotationAbout(90, 10, 20);
    // The pivot maps to itself, and the point one unit to its right goes one unit up, so positive
    // angles turn counterclockwise.
    CPdfPoint p = r90.Transform({10, 20});
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
    p = r90.Transform({11, 20});
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 21);
    // The first matrix is applied first: scaling by 2 and then shifting leaves the shift at 5 and
    // 7. In the other order it would be 10 and 14.
    CPdfMatrix product = CPdfMatrix::Multiply({2, 0, 0, 2, 0, 0}, {1, 0, 0, 1, 5, 7});
    EXPECT_EQ(product.a, 2);
    EXPECT_EQ(product.e, 5);
    EXPECT_EQ(product.f, 7);
}

TEST(AnnotationTest, StoredAppearanceStatesChooseTheStream)
{
    struct SCase {
        std::string entries;
        int status;
        bool drawn;
    };
    // Object 5 is the form and 6 a dictionary of states. A state that is not listed draws nothing
    // and is no error, which is how an off state usually looks. States without an /AS to choose
    // among them are an error, as is a reference to an object that does not exist.
    const std::vector<SCase> cases = {
        {"/AP << /N 5 0 R >>", PDF_OK, true},
        {"/AP << /N << /On 5 0 R >> >> /AS /On", PDF_OK, true},
        {"/AP << /N << /On 5 0 R >> >> /AS /Off", PDF_OK, false},
        {"/AP << /N << /On 5 0 R >> >>", PDF_ERR_INVALID, false},
        {"", PDF_OK, false},
        {"/AP << /N 9 0 R >>", PDF_ERR_NOT_FOUND, false},
        // An entry may refer to its dictionary of states.
        {"/AP << /N 6 0 R >> /AS /On", PDF_OK, true},
        {"/AP << /N 6 0 R >> /AS /Off", PDF_OK, false},
        {"/AP << /N 6 0 R >>", PDF_ERR_INVALID, false},
    };
    for (const SCase& c : cases) {
        SLoaded r = Load("<< /Subtype /Widget /Rect [0 0 100 50] " + c.entries + " >>", {kForm, "<< /On 5 0 R >>"});
        ASSERT_EQ(r.status, PDF_OK) << c.entries;
        std::vector<uint32_t> pixels(100, 0);
        // With an identity matrix these 10 by 10 pixels show the lower left corner of the
        // annotation's box, which the form of 100 by 50 covers completely.
        CPdfBitmap bitmap = {pixels.data(), 10, 10};
        CPdfRasterDevice device(&bitmap, nullptr);
        ASSERT_EQ(device.Begin({1, 0, 0, 1, 0, 0}), PDF_OK);
        EXPECT_EQ(r.annotation->DrawAppearance(&device, 0, 0), c.status) << c.entries;
        // The chosen form covers the box, which covers the bitmap.
        EXPECT_EQ(device.m_nIncomplete, 0) << c.entries;
        // Index 55 is row 5, column 5, near the middle. When nothing is drawn it keeps the zero it
        // started with.
        EXPECT_EQ(pixels[55], c.drawn ? 0xFF0000FFu : 0u) << c.entries;
        // Drawing must leave the caller's graphics state as it found it, on the failing cases too;
        // a leftover placement matrix would shift whatever is drawn next.
        EXPECT_EQ(device.m_pState->m_CTM.a, 1) << c.entries;
    }
}

TEST(AnnotationTest, PageListsItsAnnotationsUnderTheDocumentLock)
{
    const std::string pdf =
        OnePagePdf("/MediaBox [0 0 612 792] /Annots [4 0 R << /Subtype /Text /Rect [0 0 1 1] >> 5 0 R 7 6 0 R]",
                   {"<< /Subtype /Popup /Rect [0 0 1 1] >>", "<< /Subtype /Widget /Rect [0 0 1 1] >>",
                    "<< /Subtype /Link >>"});
    // Declared outside the inner block, as is the file, so that both are still there when the
    // document is destroyed at the end of the block.
    CCountingLock lock;
    CTestBufferFile* pFile = CTestBufferFile::Create(pdf);
    {
        CPdfDocument document(nullptr, &lock, 0);
        ASSERT_EQ(document.Open(pFile, 0), PDF_OK);
        // The base hook stops at the first element that is no annotation.
        PagePtr strict(new CPdfPage());
        // The list holds the number 7, which is no annotation. The hook of the plain page does not
        // go on, so its error becomes the result of Open.
        EXPECT_EQ(strict->Open(&document, 0), PDF_ERR_WRONG_TYPE);

        CTestHookPage* pPage = new CTestHookPage(true);
        PagePtr page(pPage);
        ASSERT_EQ(page->Open(&document, 0), PDF_OK);
        // The two bad elements are reported in list order: the number 7 as a wrong type, then
        // object 6, which has no /Rect. The three others are kept and close ranks, so an index in
        // the list is not an index in /Annots.
        EXPECT_EQ(pPage->warnings, (std::vector<int>{PDF_ERR_WRONG_TYPE, PDF_ERR_NOT_FOUND}));
        ASSERT_EQ(page->GetAnnotationCount(), 3u);
        EXPECT_EQ(page->GetAnnotation(0)->GetType(), PDF_ANNOT_POPUP);
        // Written straight into /Annots: an annotation without an object of its own.
        EXPECT_EQ(page->GetAnnotation(1)->GetType(), PDF_ANNOT_TEXT);
        EXPECT_EQ(page->GetAnnotation(1)->GetObjectNumber(), 0);
        EXPECT_EQ(page->GetAnnotation(2)->GetType(), PDF_ANNOT_WIDGET);
        EXPECT_EQ(page->GetAnnotation(2)->GetPageObjectNumber(), 3);
        EXPECT_EQ(page->FindAnnotation(5, 0), page->GetAnnotation(2));
        EXPECT_EQ(page->FindAnnotation(6, 0), nullptr);
        // Number 0 finds nothing even though the direct annotation reports it as its object
        // number: it marks the lack of one and cannot serve as a key.
        EXPECT_EQ(page->FindAnnotation(0, 0), nullptr);
        EXPECT_GE(lock.nLocks, 2);
        // Equal counts mean that the failed Open of the first page gave its lock back as well.
        EXPECT_EQ(lock.nLocks, lock.nUnlocks);
        page->Close();
        EXPECT_EQ(page->GetAnnotationCount(), 0u);
    }
    // Gives up the reference held since Create, after the document that reads from the file is
    // gone.
    pFile->Release();
}

TEST(AnnotationTest, RenderingSkipsHiddenNoViewAndOutsideAnnotations)
{
    struct SCase {
        std::string annotation;
        std::vector<int> warnings;
        bool drawn;
    };
    const std::string ap = " /AP << /N 5 0 R >>";
    // Flags 2 and 32 are Hidden and NoView and suppress the drawing; 4, Print, has no effect on
    // it. An annotation outside the page or without an appearance is passed over without a
    // warning. States with no /AS to choose one are reported.
    const std::vector<SCase> cases = {
        {"/Rect [0 0 100 50]" + ap, {}, true},
        {"/Rect [0 0 100 50] /F 2" + ap, {}, false},
        {"/Rect [0 0 100 50] /F 32" + ap, {}, false},
        {"/Rect [0 0 100 50] /F 4" + ap, {}, true},
        {"/Rect [500 500 600 600]" + ap, {}, false},
        {"/Rect [0 0 100 50]", {}, false},
        {"/Rect [0 0 100 50] /AP << /N << /On 5 0 R >> >>", {PDF_ERR_INVALID}, false},
    };
    for (const SCase& c : cases) {
        CCountingLock lock;
        CTestBufferFile* pFile = CTestBufferFile::Create(
            OnePagePdf("/MediaBox [0 0 200 200] /Annots [4 0 R]", {"<< /Subtype /Square " + c.annotation + " >>", kForm}));
        {
            CPdfDocument document(nullptr, &lock, 0);
            ASSERT_EQ(document.Open(pFile, 0), PDF_OK);
            CTestHookPage* pPage = new CTestHookPage(true);
            PagePtr page(pPage);
            ASSERT_EQ(page->Open(&document, 0), PDF_OK);
            std::vector<uint32_t> pixels(20 * 20, 0);
            CPdfBitmap bitmap = {pixels.data(), 20, 20};
            CPdfMatrix m;
            // Maps the page of 200 by 200 units onto 20 by 20 pixels, 10 units each.
            ASSERT_EQ(page->MakeTransformMappingContentToRect(&m, 0, 0, 20, 20), PDF_OK);
            int nLocks = lock.nLocks;
            EXPECT_EQ(page->LoadContent(m, &bitmap, nullptr, 2), PDF_OK) << c.annotation;
            EXPECT_EQ(pPage->warnings, c.warnings) << c.annotation;
            // Row 18 from the top and column 2 cover x 20 to 30 and y 10 to 20 on the page, inside
            // the box of 100 by 50.
            EXPECT_EQ(pixels[18 * 20 + 2], c.drawn ? 0xFF0000FFu : 0u) << c.annotation;
            // Compared with the count taken just before the call, since opening the document and
            // the page has already used the lock.
            EXPECT_GE(lock.nLocks - nLocks, 2) << c.annotation;
            EXPECT_EQ(lock.nLocks, lock.nUnlocks);
            // The base hook refuses: the annotation's report is the result.
            CTestHookPage* pStrict = new CTestHookPage(false);
            PagePtr strict(pStrict);
            ASSERT_EQ(strict->Open(&document, 0), PDF_OK);
            EXPECT_EQ(strict->LoadContent(m, &bitmap, nullptr, 3), c.warnings.empty() ? 0 : c.warnings[0]);
        }
        pFile->Release();
    }
}

// Stored appearances as the peers draw them: a plain form, a turned /Matrix, states chosen by
// /AS, NoRotate annotations on turned pages; Hidden and NoView ones not at all.
TEST(AnnotationTest, StoredAppearancesLookAsThePeersDrawThem)
{
    SKIP_WITHOUT_TOOLS("mutool", "pdftoppm");
    // These become objects 4 to 13: the page content, six annotations 5 to 10, and the forms 11,
    // 12 and 13. The last form leaves out /Type and /Subtype and must be drawn all the same.
    const std::vector<std::string> objects = {
        StreamObject("0 0 0.5 rg 0 0 200 20 re f"),
        "<< /Subtype /Square /Rect [10 30 60 60] /AP << /N 11 0 R >> >>",
        "<< /Subtype /Square /Rect [70 30 100 90] /AP << /N 12 0 R >> >>",
        "<< /Subtype /Square /Rect [110 30 140 60] /AS /On /AP << /N << /On 13 0 R /Off 11 0 R >> >> >>",
        "<< /Subtype /Square /Rect [20 100 60 120] /F 16 /AP << /N 11 0 R >> >>",
        "<< /Subtype /Square /Rect [150 100 190 140] /F 2 /AP << /N 11 0 R >> >>",
        "<< /Subtype /Square /Rect [150 30 190 70] /F 32 /AP << /N 11 0 R >> >>",
        StreamObject("1 0 0 rg 0 0 10 5 re f 0 0 1 RG 1 w 1 1 m 9 4 l S", "/Type /XObject /Subtype /Form /BBox [0 0 10 5]"),
        StreamObject("0 1 0 rg 0 0 20 10 re f 0 g 0 0 5 5 re f",
                     "/Type /XObject /Subtype /Form /BBox [0 0 20 10] /Matrix [0 1 -1 0 0 0]"),
        StreamObject("1 0 1 rg 0 0 4 4 re f", "/BBox [0 0 4 4]"),
    };
    for (int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        const std::string pdf = WriteTempFile(
            "stored-ap.pdf", OnePagePdf("/MediaBox [0 0 200 160] /Rotate " + std::to_string(rotation) +
                                            " /Contents 4 0 R /Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R]",
                                        objects));
        SToolRun run;
        // At 72 dpi one pixel is one page unit, so the image is 200 by 160, or 160 by 200 on a
        // quarter turn; the sizes are compared before the pixels.
        const SRgbImage ours = RenderPdfWithTool(pdf, "--dpi 72", &run);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        for (const auto& peer : {std::make_pair(RenderPdfWithMutool(pdf, 72), "mutool"),
                                 std::make_pair(RenderPdfWithPdftoppm(pdf, 72, true), "pdftoppm")}) {
            SCOPED_TRACE(peer.second);
            ASSERT_EQ(ours.width, peer.first.width);
            ASSERT_EQ(ours.height, peer.first.height);
            const SRasterComparison c = CompareRasters(ours, peer.first, 1);
            // Interior pixels must agree except for one in a thousand, and with fewer than 1000 of
            // them the integer division allows none. Edges are judged loosely, as renderers smooth
            // them differently: up to a quarter may be far off.
            EXPECT_LE(c.interiorOff, c.interior / 1000) << "of " << c.interior << " interior pixels";
            EXPECT_LE(c.edgeOver128, c.edge / 4) << "of " << c.edge << " edge pixels";
        }
        remove(pdf.c_str());
    }
}

// One annotation into a bitmap of its own: the mode chooses the appearance, the bitmap is
// cleared first, content left undrawn is offered to the hook, and the text goes to a sink.
TEST(AnnotationTest, OneAnnotationDrawsItsAppearanceForTheMode)
{
    const std::string ap = " /AP << /N 5 0 R /R 6 0 R /D 7 0 R >>";
    const std::string font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    // These become objects 5 to 8, of which /AP uses 5 as normal, 6 as rollover and 7 as down. The
    // down form fills its box red and then names an XObject that does not exist, so it gives both
    // a visible result and a warning.
    const std::vector<std::string> forms = {
        StreamObject("0 0 1 rg 0 0 100 50 re f", "/BBox [0 0 100 50]"),
        StreamObject("0 1 0 rg 0 0 100 50 re f", "/BBox [0 0 100 50]"),
        StreamObject("1 0 0 rg 0 0 100 50 re f /Missing Do", "/BBox [0 0 100 50]"),
        StreamObject("BT /F1 20 Tf 5 15 Td (Hi) Tj ET", "/BBox [0 0 100 50] " + font),
    };
    struct SCase {
        std::string annotation;
        int mode;
        uint32_t inside;
        std::vector<int> warnings;
    };
    const std::vector<SCase> cases = {
        {"/Rect [0 0 100 50]" + ap, 0, 0xFF0000FFu, {}},
        {"/Rect [0 0 100 50]" + ap, 1, 0xFF00FF00u, {}},
        {"/Rect [0 0 100 50]" + ap, 2, 0xFFFF0000u, {PDF_ERR_NOT_IMPLEMENTED}},
        // Rollover and down fall back to the normal appearance.
        {"/Rect [0 0 100 50] /AP << /N 5 0 R >>", 2, 0xFF0000FFu, {}},
        // Asked for by name: drawn although the page pass would skip it.
        {"/Rect [0 0 100 50] /F 34" + ap, 0, 0xFF0000FFu, {}},
        {"/Rect [0 0 100 50]", 0, 0, {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.annotation + " mode " + std::to_string(c.mode));
        std::vector<std::string> objects = {"<< /Subtype /Square " + c.annotation + " >>"};
        objects.insert(objects.end(), forms.begin(), forms.end());
        CCountingLock lock;
        CTestBufferFile* pFile =
            CTestBufferFile::Create(OnePagePdf("/MediaBox [0 0 200 100] /Annots [4 0 R]", objects));
        {
            CPdfDocument document(nullptr, &lock, 0);
            ASSERT_EQ(document.Open(pFile, 0), PDF_OK);
            // Both kinds of hook are tried: one that goes on hides the warning from the result,
            // one that refuses returns it. The pixels are expected to be the same, since the fill
            // comes before the part that fails.
            for (bool bGoOn : {true, false}) {
                CTestHookPage* pPage = new CTestHookPage(bGoOn);
                PagePtr page(pPage);
                ASSERT_EQ(page->Open(&document, 0), PDF_OK);
                ASSERT_EQ(page->GetAnnotationCount(), 1u);
                // Filled with a value that is neither zero nor one of the form colours, so a zero
                // afterwards shows that the bitmap was cleared. This also holds for the annotation
                // without an appearance.
                std::vector<uint32_t> pixels(20 * 10, 0x12345678u);
                CPdfBitmap bitmap = {pixels.data(), 20, 10};
                CPdfMatrix m;
                ASSERT_EQ(page->MakeTransformMappingContentToRect(&m, 0, 0, 20, 10), PDF_OK);
                const int nLocks = lock.nLocks;
                const int expected = c.warnings.empty() || bGoOn ? PDF_OK : c.warnings[0];
                EXPECT_EQ(page->LoadAnnotationContent(page->GetAnnotation(0), m, &bitmap, c.mode, nullptr), expected);
                EXPECT_EQ(pPage->warnings, c.warnings);
                // One pixel is 10 units. Row 8, column 2 lies at x 20 to 30 and y 10 to 20, inside
                // the box; row 2, column 15 lies at x 150 and y 70, outside it.
                EXPECT_EQ(pixels[8 * 20 + 2], c.inside);
                EXPECT_EQ(pixels[2 * 20 + 15], 0u) << "outside the box, cleared";
                EXPECT_GT(lock.nLocks, nLocks);
                EXPECT_EQ(lock.nLocks, lock.nUnlocks);
            }
        }
        pFile->Release();
    }

    // Text only: the appearance's text reaches the sink, no bitmap needed.
    CTestResourceManager fonts;
    STestDocument doc = OpenPdfBytes(OnePagePdf("/MediaBox [0 0 200 100] /Annots [4 0 R]",
                                                {"<< /Subtype /FreeText /Rect [0 0 100 50] /AP << /N 5 0 R >> >>",
                                                 forms[3]}),
                                     &fonts);
    ASSERT_EQ(doc.status, PDF_OK);
    // A refusing hook, so a problem with the font or the text would fail the call instead of being
    // recorded unnoticed.
    PagePtr page(new CTestHookPage(false));
    ASSERT_EQ(page->Open(doc.document.get(), 0), PDF_OK);
    CPdfText text;
    CPdfTextBuilder builder(&text);
    const CPdfMatrix identity = {1, 0, 0, 1, 0, 0};
    ASSERT_EQ(page->LoadAnnotationContent(page->GetAnnotation(0), identity, nullptr, 0, &builder), PDF_OK);
    ASSERT_EQ(text.GetLineCount(), 1u);
    const CPdfTextLine& line = text.GetLine(0);
    // The units are read with their count and not up to a terminator.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(line.m_pUnits), line.m_nCount), u"Hi");

    // Calls that cannot draw.
    EXPECT_EQ(page->LoadAnnotationContent(nullptr, identity, nullptr, 0, &builder), PDF_ERR_WRONG_TYPE);
    // The modes end at 2, so 3 is refused. Below, a page that was never opened refuses even a
    // valid annotation of another page.
    EXPECT_EQ(page->LoadAnnotationContent(page->GetAnnotation(0), identity, nullptr, 3, &builder), PDF_ERR_WRONG_TYPE);
    PagePtr closed(new CPdfPage());
    EXPECT_EQ(closed->LoadAnnotationContent(page->GetAnnotation(0), identity, nullptr, 0, &builder), PDF_ERR_INVALID);
}

namespace {

// Every code five units wide, line ends none: a layout without a font program.
class CFiveUnitWidths : public CPdfVariableText::IWidthSource {
public:
    // The device is not used and the font size plays no part, so line breaks follow from the
    // number of characters alone.
    int GetWidth(CPdfRasterDevice*, unsigned short nCode, float* pWidth) override
    {
        *pWidth = nCode == 10 || nCode == 13 ? 0.0f : 5.0f;
        return PDF_OK;
    }
};

// An annotation whose text an editor has laid out.
class CLaidOutNote : public CPdfAnnotation {
public:
    CLaidOutNote(int nType, CPdfDocument* pDocument, int nNumber, int nGeneration)
        : CPdfAnnotation(nType, pDocument, nNumber, nGeneration), m_text(pDocument)
    {
    }
    // Gives the drawing code access to the layout, whose runs are handed to the text sink while
    // the annotation is being edited.
    CPdfVariableText* GetVariableText() override { return &m_text; }
    // Takes the steps in the order they build on each other and stops at the first error: the
    // width source first, as the line breaking measures with it, then a device without a bitmap
    // that only has to be started, then the default appearance, then the layout itself.
    int Layout(const std::u16string& text, float fMaxWidth)
    {
        m_text.SetWidthSource(&m_widths);
        CPdfRasterDevice device(nullptr, nullptr);
        const CPdfMatrix identity = {1, 0, 0, 1, 0, 0};
        int status = device.Begin(identity);
        if (status == PDF_OK)
            status = m_text.SetDefaultAppearance("/Helv 0 Tf 0 g");
        if (status == PDF_OK)
            status = m_text.Layout(&device, reinterpret_cast<const unsigned short*>(text.c_str()), fMaxWidth);
        return status;
    }

private:
    // The layout is given a pointer to this member. Declared before it, the widths are destroyed
    // after it, so the pointer stays valid for the layout's whole life.
    CFiveUnitWidths m_widths;
    CPdfVariableText m_text;
};

}  // namespace

// The text drawn from the annotation being edited keeps the runs of its layout: the sink gets
// them as source ranges and the captured lines refer to them. Drawn when not edited, the old
// ranges are left alone.
TEST(AnnotationTest, EditedAnnotationHandsItsLayoutToTheTextSink)
{
    // Has to be in place before the page is opened, because the cast to CLaidOutNote below relies
    // on this creator having made the object.
    CCreatorScope scope(PDF_ANNOT_SQUARE, [](int nType, CPdfDocument* pDocument, int nNumber,
                                             int nGeneration) -> CPdfAnnotation* {
        return new CLaidOutNote(nType, pDocument, nNumber, nGeneration);
    });
    CTestResourceManager fonts;
    const std::string font = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    STestDocument doc = OpenPdfBytes(
        OnePagePdf("/MediaBox [0 0 200 100] /Annots [4 0 R]",
                   {"<< /Subtype /Square /Rect [0 0 200 50] /AP << /N 5 0 R >> >>",
                    StreamObject("BT /F1 10 Tf 2 30 Td (ab cd) Tj 0 -12 Td (ef) Tj ET", "/BBox [0 0 200 50] " + font)}),
        &fonts);
    ASSERT_EQ(doc.status, PDF_OK);
    PagePtr page(new CTestHookPage(false));
    ASSERT_EQ(page->Open(doc.document.get(), 0), PDF_OK);
    ASSERT_EQ(page->GetAnnotationCount(), 1u);
    CLaidOutNote* pNote = static_cast<CLaidOutNote*>(page->GetAnnotation(0));
    // "ab cd" fills the first line (25 units of 30), "ef" the second.
    ASSERT_EQ(pNote->Layout(u"ab cd ef", 30), PDF_OK);
    // One run for each line: adding the space and ef to the first line would take 8 units of width
    // 5, 40 against the limit of 30.
    const CPdfVariableText::CRuns& runs = pNote->GetVariableText()->GetRuns();
    ASSERT_EQ(runs.Size(), 2u);
    const CPdfMatrix identity = {1, 0, 0, 1, 0, 0};

    // Shared by all three builders below, so what an earlier pass left in it can be seen after a
    // later one.
    CPdfText text;
    {
        CPdfTextBuilder builder(&text);
        ASSERT_EQ(page->LoadAnnotationContent(pNote, identity, nullptr, 0, &builder), PDF_OK);
    }
    EXPECT_EQ(text.GetRangeCount(), 0u) << "not being edited";
    ASSERT_EQ(text.GetLineCount(), 2u);
    // An index at or beyond the number of ranges means that the line refers to none.
    EXPECT_GE(text.GetLine(0).m_nRangeIndex, text.GetRangeCount());

    // The one thing that changes between the two passes: with the annotation locked for editing,
    // its runs are handed over as ranges.
    page->LockAnnotation(pNote);
    {
        CPdfTextBuilder builder(&text);
        ASSERT_EQ(page->LoadAnnotationContent(pNote, identity, nullptr, 0, &builder), PDF_OK);
    }
    ASSERT_EQ(text.GetRangeCount(), runs.Size());
    for (unsigned i = 0; i < runs.Size(); ++i) {
        SCOPED_TRACE(i);
        // A unit takes two bytes, so a run of 4 bytes gives the length 2, or 3 if it is the last
        // run, where the comparison adds 1.
        const CPdfTextRange& range = text.RangeAt(i);
        // The caret may stand after the last unit: the last range has one more.
        EXPECT_EQ(range.nLength, static_cast<unsigned>(runs[i].nBytes / 2) + (i + 1 == runs.Size()));
        EXPECT_EQ(range.nSourceLine, static_cast<unsigned>(runs[i].nLine));
        EXPECT_EQ(range.fWidth, runs[i].fWidth);
        EXPECT_EQ(range.bRightToLeft, runs[i].bRightToLeft);
    }
    // Still two lines and not four: a new builder replaces the lines captured before instead of
    // adding to them.
    ASSERT_EQ(text.GetLineCount(), 2u);
    EXPECT_EQ(text.GetLine(0).m_nRangeIndex, 0u);
    EXPECT_LT(text.GetLine(1).m_nRangeIndex, text.GetRangeCount());

    // Without a sink the layout is not asked for; drawn again unedited, the ranges stay.
    std::vector<uint32_t> pixels(20 * 10, 0);
    CPdfBitmap bitmap = {pixels.data(), 20, 10};
    // Still locked here, but with a bitmap and no sink there is nobody to receive the runs, and
    // the call must work without one.
    EXPECT_EQ(page->LoadAnnotationContent(pNote, identity, &bitmap, 0, nullptr), PDF_OK);
    page->UnlockAnnotation(pNote);
    {
        CPdfTextBuilder builder(&text);
        ASSERT_EQ(page->LoadAnnotationContent(pNote, identity, nullptr, 0, &builder), PDF_OK);
    }
    // The unlocked pass hands over no ranges and does not clear those of the locked pass either.
    EXPECT_EQ(text.GetRangeCount(), runs.Size());
}

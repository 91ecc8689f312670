/*
 * Tests the cache of decoded XObjects and the drawing of form XObjects by the Do operator. The
 * cache tests insert handlers of chosen sizes and watch the total, the survivors, the reference
 * counts and the document lock. The form tests build small PDFs as text, render them and check
 * single pixels and warnings, or compare the whole page with mutool. Throughout, object 4 is the
 * page content and the objects it uses follow from 5 on, so the numbers inside the PDF strings
 * depend on the order of the vectors.
 */
#include "RasterScript.h"
#include "TestContent.h"
#include "TestPageRender.h"
#include "TestLock.h"
#include "TestPdfBuilder.h"
#include "TestPeerRender.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "graphics/PdfXObjectCache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A handler that only has a size; it records whether the document lock was held whenever the
// cache asked for it.
class CSizedHandler : public CPdfXObjectStream::CDataHandler {
public:
    // The lock is borrowed and must outlive the handler. Null turns the lock check off, for
    // documents made without a lock.
    CSizedHandler(uint64_t nSize, IPdfLock* pLock) : m_nSize(nSize), m_pLock(pLock) {}
    int PutData(const unsigned char*, size_t, bool) override { return PDF_OK; }
    bool IsImage() const override { return true; }
    uint64_t GetMemorySize() const override
    {
        // The violation is only counted here and asserted at the end of the test, where the name
        // of the case is in the trace.
        if (m_pLock && !m_pLock->HasLock(0))
            ++unlockedQueries;
        return m_nSize;
    }
    // Mutable because the query that counts is const.
    mutable int unlockedQueries = 0;

private:
    uint64_t m_nSize;
    IPdfLock* m_pLock;
};

}  // namespace

TEST(XObjectCacheTest, KeepsMostRecentlyUsedWithinBudget)
{
    // The size matters only to inserts, so finds and removals carry 0.
    struct SStep {
        char op;  // 'i' insert, 'f' find, 'r' remove
        int key;
        uint64_t size;
    };
    struct SCase {
        const char* name;
        uint64_t budget;
        std::vector<SStep> steps;
        std::vector<int> kept;  // keys still cached afterwards
        uint64_t total;
    };
    // Inserting drops the least recently used entries until the total fits. In the find case 1 and
    // 2 hold 80, the find makes 1 the newer, and inserting 3 would give 120, so 2 goes and 80
    // remains. Replacing 60 by 70 under the same key gives 70 and not 130. An entry over the whole
    // budget is not kept, and takes the others with it. In the last case 5 GiB and 4 GiB exceed 8
    // GiB, which a 32-bit sum would miss.
    const std::vector<SCase> cases = {
        {"larger than the budget", 100, {{'i', 1, 150}}, {}, 0},
        {"larger one empties the cache", 100, {{'i', 1, 40}, {'i', 2, 150}}, {}, 0},
        {"60 then 50 evicts 60", 100, {{'i', 1, 60}, {'i', 2, 50}}, {2}, 50},
        {"a find makes the least recent", 100, {{'i', 1, 40}, {'i', 2, 40}, {'f', 1, 0}, {'i', 3, 40}}, {1, 3}, 80},
        {"replacement counts once", 100, {{'i', 1, 60}, {'i', 1, 70}}, {1}, 70},
        {"remove", 100, {{'i', 1, 30}, {'i', 2, 30}, {'r', 1, 0}}, {2}, 30},
        {"exactly the budget", 100, {{'i', 1, 50}, {'i', 2, 50}}, {1, 2}, 100},
        {"sizes beyond 32 bits", uint64_t(8) << 30, {{'i', 1, uint64_t(5) << 30}, {'i', 2, uint64_t(4) << 30}}, {2},
         uint64_t(4) << 30},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestLock lock;
        CPdfDocument document(nullptr, &lock, 0);
        CPdfXObjectCache cache(&document, c.budget);
        // The test keeps its own reference to each handler, so evicted ones can still be examined
        // after the cache has let go of them.
        std::vector<CSizedHandler*> made;
        for (const SStep& step : c.steps) {
            if (step.op == 'i') {
                CSizedHandler* pHandler = new CSizedHandler(step.size, &lock);
                made.push_back(pHandler);
                EXPECT_EQ(cache.Insert(step.key, 0, pHandler), PDF_OK);
            } else if (step.op == 'f') {
                CPdfXObjectStream::CDataHandler* pFound = cache.Find(step.key, 0);
                ASSERT_NE(pFound, nullptr);
                // Find hands out a reference that the caller must give back, or the handler would
                // outlive both the cache and the test.
                cache.Release(pFound);
            } else {
                cache.Remove(step.key, 0);
            }
        }
        EXPECT_EQ(cache.TotalSize(), c.total);
        // The count together with the finds below pins the exact set: each expected key is present
        // and there is no room for another.
        EXPECT_EQ(cache.Count(), c.kept.size());
        for (int key : c.kept) {
            CPdfXObjectStream::CDataHandler* pFound = cache.Find(key, 0);
            EXPECT_NE(pFound, nullptr) << key;
            if (pFound)
                cache.Release(pFound);
        }
        // A key that was never inserted gives null, not an error.
        EXPECT_EQ(cache.Find(99, 0), nullptr);
        // Every handler's size was asked for under the document lock, which is free again.
        for (CSizedHandler* pHandler : made) {
            EXPECT_EQ(pHandler->unlockedQueries, 0);
            // Gives up the reference held since creation, after the last use of the handler.
            pHandler->Release();
        }
        EXPECT_EQ(lock.HasLock(0), 0);
    }
}

TEST(XObjectCacheTest, DocumentEmptiesItOnChangesAndClose)
{
    CPdfDocument document(nullptr, nullptr, 1000);
    // The cache belongs to the document, which is why the pointer is never deleted here.
    CPdfXObjectCache* pCache = document.GetXObjectCache();
    EXPECT_EQ(pCache->Budget(), 1000u);
    CSizedHandler* pHandler = new CSizedHandler(10, nullptr);
    ASSERT_EQ(pCache->Insert(7, 0, pHandler), PDF_OK);
    // One reference is held by the test and one by the cache. When the count falls back to 1
    // below, the cache has truly released the handler and not merely forgotten it.
    EXPECT_EQ(pHandler->RefCount(), 2);
    // An edit, undo or redo keeps object numbers: what was decoded may be stale.
    document.OnUpdateChanged(false);
    EXPECT_EQ(pCache->Count(), 0u);
    EXPECT_EQ(pHandler->RefCount(), 1);
    // Inserting again shows that an emptied cache stays usable, and gives Close something to
    // clear.
    ASSERT_EQ(pCache->Insert(7, 0, pHandler), PDF_OK);
    document.Close(true);
    EXPECT_EQ(pCache->Count(), 0u);
    EXPECT_EQ(pHandler->RefCount(), 1);
    pHandler->Release();
    // Without a budget the cache still has a bound.
    CPdfDocument unbounded(nullptr, nullptr, 0);
    // A budget of 0 given to the document selects a default for its cache instead of a limit of
    // zero.
    EXPECT_GT(unbounded.GetXObjectCache()->Budget(), 0u);
}

namespace {

// Colours are 0xAARRGGBB, all of them opaque.
const uint32_t kWhite = 0xFFFFFFFF;
const uint32_t kRed = 0xFFFF0000;
const uint32_t kBlue = 0xFF0000FF;
const uint32_t kGreen = 0xFF00FF00;

SPageRender RenderSmall(const std::string& pdf)
{
    // White is the paper, so a pixel still white afterwards was not painted.
    return RenderTestPage(pdf, 1, true, 10, kWhite);
}

std::string FormObject(const std::string& content, const std::string& entries)
{
    return StreamObject(content, "/Type /XObject /Subtype /Form " + entries);
}

// A page whose content is given, with /XObject resources /F 5 0 R, /G 6 0 R, ... and the
// objects from 5 on.
std::string FormPage(const std::string& content, const std::vector<std::string>& objects,
                     const std::string& moreResources = "")
{
    std::string xobjects;
    const char* names[] = {"F", "G", "H", "I"};
    // Names go to the first four objects whatever they are. A helper object such as a BBox array
    // may get one too, which is harmless as long as the content does not draw it.
    for (size_t i = 0; i < objects.size() && i < 4; ++i)
        xobjects += std::string("/") + names[i] + " " + std::to_string(5 + i) + " 0 R ";
    // The content has to come first to become object 4, the number that /Contents refers to.
    std::vector<std::string> all = {StreamObject(content)};
    all.insert(all.end(), objects.begin(), objects.end());
    return OnePagePdf("/MediaBox [0 0 10 10] /Contents 4 0 R /Resources << /XObject << " + xobjects + ">> " +
                          moreResources + " >>",
                      all);
}

}  // namespace

TEST(XObjectFormTest, DoOutcomesAndStateAfterForms)
{
    // Each half of the page is sampled by one pixel, so a case tells its outcomes apart by which
    // half is painted and in which colour.
    struct SCase {
        const char* name;
        std::string pdf;
        int status;               // of the page, the hook going on
        std::vector<int> warnings;
        uint32_t left, right;     // pixels (2, 5) and (7, 5); y down, so row 5 is the middle
    };
    const std::string blueForm = FormObject("0 0 1 rg 0 0 10 10 re f", "/BBox [0 0 10 10]");
    // Failures fall into two groups. A bad operand, an unknown name or an entry that is not a
    // reference ends the page content, so the fill after Do is missing and both pixels stay white.
    // Once the entry refers to an object, a fault there or inside the form costs only that form,
    // is reported as PDF_ERR_NOT_IMPLEMENTED, and the fill after Do appears. Several forms change
    // colour and scale on purpose: had 0.5 0 0 1 0 0 cm leaked out, the page's later fill would
    // end at x = 5 and leave the right pixel white.
    const std::vector<SCase> cases = {
        {"plain form", FormPage("/F Do", {blueForm}), 0, {}, kBlue, kBlue},
        {"BBox clips", FormPage("/F Do", {FormObject("0 0 1 rg 0 0 10 10 re f", "/BBox [0 0 5 10]")}), 0, {}, kBlue,
         kWhite},
        {"BBox by reference", FormPage("/F Do", {FormObject("0 0 1 rg 0 0 10 10 re f", "/BBox 6 0 R"), "[5 0 10 10]"}),
         0, {}, kWhite, kBlue},
        {"Matrix moves the form", FormPage("/F Do", {FormObject("0 0 1 rg 0 0 5 10 re f", "/Matrix [1 0 0 1 5 0]")}), 0,
         {}, kWhite, kBlue},
        {"Matrix by reference",
         FormPage("/F Do", {FormObject("0 0 1 rg 0 0 5 10 re f", "/Matrix 6 0 R"), "[1 0 0 1 5 0]"}), 0, {}, kWhite,
         kBlue},
        {"BBox in form space", FormPage("/F Do", {FormObject("0 0 1 rg 0 0 10 10 re f", "/Matrix [0.5 0 0 1 0 0] /BBox [0 0 10 10]")}),
         0, {}, kBlue, kWhite},
        {"Matrix of 4 entries", FormPage("1 0 0 rg 0 0 10 10 re f /F Do", {FormObject("0 0 1 rg 0 0 10 10 re f", "/Matrix [1 0 0 1]")}),
         0, {PDF_ERR_NOT_IMPLEMENTED}, kRed, kRed},
        {"BBox as dictionary", FormPage("/F Do", {FormObject("0 0 1 rg 0 0 10 10 re f", "/BBox << >>")}), 0,
         {PDF_ERR_NOT_IMPLEMENTED}, kWhite, kWhite},
        {"PostScript subtype", FormPage("/F Do", {StreamObject("0 0 1 rg 0 0 10 10 re f", "/Subtype /PS")}), 0,
         {PDF_ERR_NOT_IMPLEMENTED}, kWhite, kWhite},
        {"no subtype", FormPage("/F Do", {StreamObject("0 0 1 rg 0 0 10 10 re f")}), 0, {PDF_ERR_NOT_IMPLEMENTED},
         kWhite, kWhite},
        {"not a stream", FormPage("/F Do 0 0 1 rg 0 0 5 10 re f", {"<< /Subtype /Form >>"}), 0,
         {PDF_ERR_NOT_IMPLEMENTED}, kBlue, kWhite},
        {"missing object", OnePagePdf("/MediaBox [0 0 10 10] /Contents 4 0 R /Resources << /XObject << /F 9 0 R >> >>",
                                      {StreamObject("/F Do 0 0 1 rg 0 0 5 10 re f")}),
         0, {PDF_ERR_NOT_IMPLEMENTED}, kBlue, kWhite},
        {"direct dictionary entry", OnePagePdf("/MediaBox [0 0 10 10] /Contents 4 0 R /Resources << /XObject << /F << >> >> >>",
                                               {StreamObject("/F Do 0 0 1 rg 0 0 5 10 re f")}),
         0, {PDF_ERR_INVALID}, kWhite, kWhite},
        {"number entry", OnePagePdf("/MediaBox [0 0 10 10] /Contents 4 0 R /Resources << /XObject << /F 3 >> >>",
                                    {StreamObject("/F Do 0 0 1 rg 0 0 5 10 re f")}),
         0, {PDF_ERR_WRONG_TYPE}, kWhite, kWhite},
        {"absent name", FormPage("/Q Do 0 0 1 rg 0 0 5 10 re f", {blueForm}), 0, {PDF_ERR_NOT_FOUND}, kWhite, kWhite},
        {"operand not a name", FormPage("(F) Do 0 0 1 rg 0 0 5 10 re f", {blueForm}), 0, {PDF_ERR_INVALID}, kWhite,
         kWhite},
        {"two operands", FormPage("/F /F Do 0 0 1 rg 0 0 5 10 re f", {blueForm}), 0, {PDF_ERR_INVALID}, kWhite, kWhite},
        // The form's own error ends only the form; its state changes are undone.
        {"error inside the form", FormPage("1 0 0 rg /F Do 0 0 10 10 re f", {FormObject("0 0 1 rg 0.5 0 0 1 0 0 cm zzz", "")}),
         0, {PDF_ERR_NOT_IMPLEMENTED}, kRed, kRed},
        // Q in the form cannot pop the page's states; the form's colour does not leak out.
        {"unbalanced Q", FormPage("q 1 0 0 rg /F Do 0 0 5 10 re f Q 0 1 0 rg 5 0 5 10 re f",
                                  {FormObject("Q Q Q 0 0 1 rg 0.1 0 0 0.1 0 0 cm", "")}),
         0, {}, kRed, kGreen},
        {"unbalanced q", FormPage("1 0 0 rg /F Do 0 0 10 10 re f", {FormObject("q q 0 0 1 rg 2 0 0 2 0 0 cm", "")}), 0,
         {}, kRed, kRed},
        {"group", FormPage("/F Do", {FormObject("0 0 1 rg 0 0 5 10 re f", "/Group << /S /Transparency /I true >>")}), 0,
         {}, kBlue, kWhite},
        {"group by reference", FormPage("/F Do", {FormObject("0 0 1 rg 0 0 5 10 re f", "/Group 6 0 R"), "<< /K true >>"}),
         0, {}, kBlue, kWhite},
        {"error inside a group",
         FormPage("1 0 0 rg /F Do 0 0 10 10 re f", {FormObject("0 0 1 rg 0.5 0 0 1 0 0 cm zzz", "/Group << >>")}), 0,
         {PDF_ERR_NOT_IMPLEMENTED}, kRed, kRed},
        {"unbalanced Q in a group", FormPage("q 1 0 0 rg /F Do 0 0 5 10 re f Q 0 1 0 rg 5 0 5 10 re f",
                                             {FormObject("Q Q Q 0 0 1 rg 0.1 0 0 0.1 0 0 cm", "/Group << >>")}),
         0, {}, kRed, kGreen},
        // Without /Resources the painting content's apply: the nested form is found there.
        {"inherited resources", FormPage("/F Do", {FormObject("/G Do", "/BBox [0 0 5 10]"), blueForm}), 0, {}, kBlue,
         kWhite},
        {"own resources", FormPage("/F Do", {FormObject("/X Do", "/Resources << /XObject << /X 6 0 R >> >>"), blueForm}),
         0, {}, kBlue, kBlue},
        {"resources by reference", FormPage("/F Do", {FormObject("/X Do", "/Resources 7 0 R"), blueForm,
                                                       "<< /XObject << /X 6 0 R >> >>"}),
         0, {}, kBlue, kBlue},
        {"resources reference to a number",
         FormPage("/F Do 0 1 0 rg 5 0 5 10 re f", {FormObject("/G Do", "/Resources 7 0 R"), blueForm, "42"}), 0,
         {PDF_ERR_NOT_IMPLEMENTED}, kWhite, kGreen},
        {"self-drawing form", FormPage("/F Do", {FormObject("0 0 1 rg 0 0 5 10 re f /F Do", "/Resources << /XObject << /F 5 0 R >> >>")}),
         0, {PDF_ERR_NOT_IMPLEMENTED}, kBlue, kWhite},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SPageRender r = RenderSmall(c.pdf);
        // The status stays 0 even for cases with warnings, because errors the hook lets pass do
        // not fail the page.
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.warnings, c.warnings);
        EXPECT_EQ(r.At(2, 5), c.left);
        EXPECT_EQ(r.At(7, 5), c.right);
    }
}

TEST(XObjectFormTest, NestedFormsMatchMutool)
{
    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    // The BBox cuts the blue square to 5..35, and the matrix then maps that to 5 * 0.5 + 10 = 12.5
    // up to 27.5. Applying the two in the wrong order would clip somewhere else.
    const std::string inner = FormObject("0 0 1 rg 0 0 40 40 re f 1 0 0 rg 10 10 20 20 re f",
                                         "/BBox [5 5 35 35] /Matrix [0.5 0 0 0.5 10 10]");
    struct SCase {
        const char* name;
        std::string pdf;
    };
    // Unlike FormPage this takes the resources as text, so that a case decides which forms the
    // page itself can name.
    auto page = [](const std::string& content, const std::vector<std::string>& objects, const std::string& resources) {
        std::vector<std::string> all = {StreamObject(content)};
        all.insert(all.end(), objects.begin(), objects.end());
        return OnePagePdf("/MediaBox [0 0 100 80] /Contents 4 0 R /Resources << " + resources + " >>", all);
    };
    const std::vector<SCase> cases = {
        {"nested Matrix and BBox",
         page("0 1 0 rg 0 0 100 80 re f /F Do 1 0 0 1 50 0 cm /F Do", {FormObject("/G Do 0 0 0 rg 2 2 6 6 re f", "/BBox [0 0 45 70] /Matrix [1 0.2 -0.2 1 5 5] /Resources << /XObject << /G 6 0 R >> >>"), inner},
              "/XObject << /F 5 0 R >>")},
        {"inherited resources and a rotated form",
         page("/F Do", {FormObject("/G Do /G Do", "/BBox [0 0 80 60] /Matrix [0 1 -1 0 90 5]"), inner},
              "/XObject << /F 5 0 R /G 6 0 R >>")},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SRasterComparison cmp = ComparePageWithMutool(c.pdf, 144, 1);
        // At 144 dpi the page has 200 x 160 = 32000 pixels, of which more than half must be
        // interior for the limits below to mean anything.
        EXPECT_GT(cmp.interior, 200 * 160 / 2);
        EXPECT_LE(cmp.interiorOff, cmp.interior / 1000);
        // Rotated edges are antialiased differently by the two renderers, so one edge pixel in
        // twenty may differ strongly.
        EXPECT_LE(cmp.edgeOver128, cmp.edge / 20);
    }
}

TEST(XObjectFormTest, GroupsMatchMutool)
{
    if (!MutoolAvailable())
        GTEST_SKIP() << "mutool is not installed";
    // Two overlapping squares on a striped backdrop: as a group at half alpha the lower one
    // does not show through the upper; drawn plainly it would. Translucent squares (/T) in a
    // knockout group knock each other out where they overlap; a group inside one reads its
    // backdrop from the page.
    const std::string opaque = "1 0 0 rg 10 10 40 40 re f 0 0 1 rg 30 20 40 40 re f";
    const std::string translucent = "/T gs " + opaque;
    // Draws /N, which like /T is looked up in the page's resources, because the group form has
    // none of its own.
    const std::string nested = "/T gs 1 0 0 rg 10 10 40 40 re f /N Do";
    const std::string inner = FormObject("/T gs 0 0 1 rg 30 20 40 40 re f", "/BBox [0 0 100 80] /Group << /S /Transparency >>");
    // The stripe covers y 30 to 40 and crosses both squares, so each case shows the blending over
    // paper and over green.
    const std::string backdrop = "0 0.6 0 rg 0 30 100 10 re f ";
    struct SCase {
        const char* name;
        std::string group;  // the /Group dictionary
        // A reference to one of the strings above, which outlive the table. A temporary put here
        // would be gone before the loop reads it.
        const std::string& content;
        const char* blend;
        uint8_t alpha;
        // Allowed difference per channel. It is 4 where translucent objects are blended in a group
        // that is not isolated, and 2 elsewhere.
        int tolerance;
    };
    const std::vector<SCase> cases = {
        {"isolated at half alpha", "<< /S /Transparency /I true >>", opaque, "Normal", 128, 2},
        {"non-isolated at half alpha", "<< /S /Transparency >>", opaque, "Normal", 128, 2},
        {"knockout, multiplied", "<< /S /Transparency /K true >>", opaque, "Multiply", 255, 2},
        {"isolated, screened", "<< /S /Transparency /I true /CS /DeviceRGB >>", opaque, "Screen", 200, 2},
        {"knockout of translucent objects", "<< /S /Transparency /K true /I true >>", translucent, "Normal", 255, 2},
        {"non-isolated knockout", "<< /S /Transparency /K true >>", translucent, "Normal", 200, 4},
        {"translucent inside, multiplied", "<< /S /Transparency >>", translucent, "Multiply", 255, 4},
        {"a group inside a knockout group", "<< /S /Transparency /K true >>", nested, "Normal", 255, 4},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string form = FormObject(c.content, "/BBox [0 0 100 80] /Group " + c.group);
        // The graphics state takes alpha as a fraction, so 128 becomes 128 / 255, written as
        // 0.501961. It applies to the group as a whole, since the page sets /S before it draws /G.
        const std::string gs = "<< /ca " + std::to_string(c.alpha / 255.0) + " /BM /" + c.blend + " >>";
        // The vector fixes the numbers used inside the strings: 4 content, 5 resources, 6 the
        // group, 7 its graphics state and 8 the inner group.
        const std::string pdf = OnePagePdf(
            "/MediaBox [0 0 100 80] /Contents 4 0 R /Resources 5 0 R",
            {StreamObject(backdrop + "/S gs /G Do"),
             "<< /XObject << /G 6 0 R /N 8 0 R >> /ExtGState << /S 7 0 R /T << /ca 0.5 >> >> >>", form, gs, inner});
        SRasterComparison cmp = ComparePageWithMutool(pdf, 72, c.tolerance);
        EXPECT_GT(cmp.interior, 100 * 80 / 2);
        // Only interiors are limited here, as the squares and the stripe are what is being blended
        // and their edges add nothing.
        EXPECT_LE(cmp.interiorOff, cmp.interior / 1000);
    }
}

TEST(XObjectFormTest, GroupOutsideTheClipMakesNoBitmap)
{
    // A group whose BBox lies outside the clip draws nothing and is no failure.
    const std::string pdf = FormPage("0 0 1 rg 0 0 10 10 re f /F Do",
                                     {FormObject("1 0 0 rg 0 0 10 10 re f", "/BBox [20 20 30 30] /Group << /S /Transparency >>")});
    SPageRender r = RenderSmall(pdf);
    EXPECT_EQ(r.status, PDF_OK);
    EXPECT_TRUE(r.warnings.empty());
    // The blue painted before the group is still there, so skipping it did not touch the page.
    EXPECT_EQ(r.At(5, 5), kBlue);
    // A malformed /Group fails the group alone.
    SPageRender bad = RenderSmall(FormPage("0 0 1 rg 0 0 10 10 re f /F Do 0 1 0 rg 0 0 5 10 re f",
                                           {FormObject("1 0 0 rg 0 0 10 10 re f", "/Group [1 2]")}));
    // An array is no group dictionary, and the form is then not drawn even as a plain form: its
    // red appears nowhere.
    EXPECT_EQ(bad.warnings, std::vector<int>{PDF_ERR_NOT_IMPLEMENTED});
    // The green fill comes after the failed Do, which shows that the page content went on.
    EXPECT_EQ(bad.At(2, 5), kGreen);
    EXPECT_EQ(bad.At(7, 5), kBlue);
}

TEST(XObjectFormTest, GroupsBeyondThePrivateBufferLimitAreSkipped)
{
    // A chain of groups, each drawing the next; the innermost fills the page. A render keeps
    // at most 8 private buffers alive, so the ninth group nested is left undrawn.
    struct SCase {
        // Number of groups nested in one another, counting the innermost one that paints.
        int depth;
        std::vector<int> warnings;
        uint32_t pixel;
    };
    // Only the innermost group paints, so the pixel tells whether the chain was followed to its
    // end: blue at depth 8, untouched paper at 9.
    const std::vector<SCase> cases = {{8, {}, kBlue}, {9, {PDF_ERR_NOT_IMPLEMENTED}, kWhite}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.depth);
        std::vector<std::string> objects = {StreamObject("/X Do")};
        // Form i becomes object 5 + i and its /X names object 6 + i, the next in the chain. The
        // last form names an object that does not exist, which does no harm because its content
        // never draws /X.
        for (int i = 0; i < c.depth; ++i)
            objects.push_back(FormObject(i == c.depth - 1 ? "0 0 1 rg 0 0 10 10 re f" : "/X Do",
                                         "/BBox [0 0 10 10] /Group << /S /Transparency >> /Resources << /XObject << /X " +
                                             std::to_string(6 + i) + " 0 R >> >>"));
        SPageRender r = RenderSmall(
            OnePagePdf("/MediaBox [0 0 10 10] /Contents 4 0 R /Resources << /XObject << /X 5 0 R >> >>", objects));
        EXPECT_EQ(r.status, PDF_OK);
        // Exactly one warning is expected, so the refusal of the ninth group is not reported again
        // by the eight around it.
        EXPECT_EQ(r.warnings, c.warnings);
        EXPECT_EQ(r.At(5, 5), c.pixel);
    }
}

/*
 * Exports pages as pictures into a second document and checks the objects that arrive there, then
 * checks edits made to a page in place. A source page is opened from PDF text built in memory; its
 * strip layout is computed, or ExportAsImage draws it into a target, and the tests read pages,
 * content streams and images back from that target. The budget is given to the target document's
 * constructor and reaches the export through the document, so it is chosen before a target is
 * made. The edit test works on one document and loads the page's dictionary again after the
 * changes.
 */
#include "AnyObjectReader.h"
#include "TestBufferFile.h"
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestDocumentSave.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"
#include "TestTool.h"

#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfUpdate.h"
#include "raster/PdfBitmap.h"
#include "raster/PdfRasterDevice.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A target made like the tool's: no pages, an edit-state file of its own.
struct STarget {
    // Members are initialised in the order they are declared: resources takes the cache path, so
    // cache has to come first.
    std::string cache = TempPath("export-cache");
    CTestResourceManager resources{cache};
    CTestBufferFile* pFile = CTestBufferFile::Create(BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                               "<< /Type /Pages /Kids [] /Count 0 >>"}));
    std::unique_ptr<CPdfDocument> document;

    explicit STarget(uint32_t nBudget) : document(new CPdfDocument(&resources, nullptr, nBudget))
    {
        // EXPECT rather than ASSERT, because the fatal macros return from the function they stand
        // in and cannot be used in a constructor.
        EXPECT_EQ(document->Open(pFile, 0), PDF_OK);
    }
    ~STarget()
    {
        // The order matters: the document goes first, while the file it reads and its cache are
        // still there. resources is destroyed after this body, so it outlives the document too.
        document.reset();
        pFile->Release();
        unlink(cache.c_str());
    }
};

struct SSource {
    STestDocument doc;
    // Declared after doc and therefore destroyed before it, while the document it was opened from
    // still exists.
    PagePtr page{new CPdfPage()};

    explicit SSource(const std::string& pdf) : doc(OpenPdfBytes(pdf))
    {
        EXPECT_EQ(doc.status, PDF_OK);
        EXPECT_EQ(page->Open(doc.document.get(), 0), PDF_OK);
    }
};

// The content becomes object 4, the first one after the page. std::to_string writes six decimals,
// so a width of 0.2 is written as 0.200000.
std::string PageOf(float w, float h, const std::string& content)
{
    return OnePagePdf("/MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) + "] /Contents 4 0 R",
                      {StreamObject(content)});
}

// The decoded bytes of object n g of the target.
std::string StreamText(CPdfDocument* pDocument, int nNumber, int nGeneration);

}  // namespace

namespace {

std::string StreamText(CPdfDocument* pDocument, int nNumber, int nGeneration)
{
    CAnyObjectReader reader(pDocument, CAnyObjectReader::kKeep);
    EXPECT_EQ(pDocument->LoadObject(nNumber, nGeneration, &reader), PDF_OK);
    return reader.Data();
}

}  // namespace

TEST(ExportTest, LayoutFollowsScaleResolutionAndBudget)
{
    // The expected sizes are compared for PDF_OK and PDF_ERR_INVALID, rows and strips for PDF_OK
    // alone. In the other cases the zeros are fillers.
    struct SCase {
        std::string page;
        uint32_t dpi;
        float scale;
        uint64_t budget;
        int status;
        uint64_t width, height, rows, strips;
    };
    // A strip has as many whole rows as the budget holds, but no more than the picture. For 10 x 3
    // and a budget of 25 that is 25 / 10 = 2 rows, so 2 strips; a budget of 10 gives 1 row and 3
    // strips; 9 does not hold one row and is refused. A quarter turn swaps the sides, and a width
    // of 0.2 becomes 0 pixels, which is a success with no strips. The last resolution would give
    // 14400 * 4000000000 / 72, far beyond 32 bits.
    const std::vector<SCase> cases = {
        {"/MediaBox [0 0 1000 1500]", 72, 1, 1000000, 0, 1000, 1500, 1000, 2},
        {"/MediaBox [0 0 10 3]", 72, 1, 25, 0, 10, 3, 2, 2},
        {"/MediaBox [0 0 10 3]", 72, 1, 10, 0, 10, 3, 1, 3},
        {"/MediaBox [0 0 10 3]", 72, 1, 9, PDF_ERR_INVALID, 10, 3, 3, 1},
        {"/MediaBox [0 0 100 100]", 144, 2, 1000000, 0, 800, 800, 800, 1},
        {"/MediaBox [0 0 100 100] /UserUnit 2", 72, 1, 1000000, 0, 100, 100, 100, 1},
        {"/MediaBox [0 0 100 50] /Rotate 90", 72, 1, 1000000, 0, 50, 100, 100, 1},
        {"/MediaBox [0 0 0.2 100]", 72, 1, 1000000, 0, 0, 100, 100, 0},
        {"/MediaBox [0 0 10 10]", 0, 1, 1000000, PDF_ERR_WRONG_TYPE, 0, 0, 0, 0},
        {"/MediaBox [0 0 10 10]", 72, 0, 1000000, PDF_ERR_WRONG_TYPE, 0, 0, 0, 0},
        {"/MediaBox [0 0 10 10]", 72, -1, 1000000, PDF_ERR_WRONG_TYPE, 0, 0, 0, 0},
        {"/MediaBox [0 0 10 10]", 72, NAN, 1000000, PDF_ERR_WRONG_TYPE, 0, 0, 0, 0},
        {"/MediaBox [0 0 10 10]", 72, INFINITY, 1000000, PDF_ERR_WRONG_TYPE, 0, 0, 0, 0},
        {"/MediaBox [0 0 14400 14400]", 4000000000u, 1, 1000000, PDF_ERR_WRONG_TYPE, 0, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.page + " dpi " + std::to_string(c.dpi) + " scale " + std::to_string(c.scale));
        SSource source(OnePagePdf(c.page, {}));
        CPdfPage::SExportLayout l;
        ASSERT_EQ(source.page->GetExportLayout(c.dpi, c.scale, c.budget, &l), c.status);
        // A budget too small for one row is found after the picture's size is known, so width and
        // height are still filled in and checked.
        if (c.status != PDF_OK && c.status != PDF_ERR_INVALID)
            continue;
        EXPECT_EQ(l.nWidth, c.width);
        EXPECT_EQ(l.nHeight, c.height);
        if (c.status != PDF_OK)
            continue;
        EXPECT_EQ(l.nStripRows, c.rows);
        EXPECT_EQ(l.nStrips, c.strips);
    }
}

TEST(ExportTest, StripsBecomeImagesDrawnOneBelowTheOther)
{
    // Budget 0: strips of a million pixels, so a 1000 x 1500 picture takes two of 1000 rows.
    SSource source(PageOf(1000, 1500, "0 0 1 rg 0 0 1000 750 re f"));
    STarget target(0);
    int nNumber = 0, nGeneration = 0;
    ASSERT_EQ(source.page->ExportAsImage(target.document.get(), &nNumber, &nGeneration, 72, 1), PDF_OK);
    PagePtr page(new CPdfPage());
    ASSERT_EQ(page->Open(target.document.get(), 0), PDF_OK);
    // The number handed back is that of the new page, not of one of its images.
    EXPECT_EQ(page->GetObjectNumber(), nNumber);
    CPdfDictionaryHolder dict;
    ASSERT_EQ(PdfLoadDictionary(target.document.get(), nNumber, nGeneration, dict.Out()), PDF_OK);
    CPdfIndirectObject resolver(target.document.get());
    CPdfArray* pContents = nullptr;
    ASSERT_EQ(dict.Get()->GetArray("Contents", &pContents), PDF_OK);
    ASSERT_EQ(pContents->Size(), 2u);
    // The first cm moves the strip's lower edge, the second stretches the unit square of an image
    // to the strip's size. From the top of 1500 the edges are 1500 - 1000 = 500 and 1500 - 2000 =
    // -500, so the last strip keeps its full height and hangs 500 below the page.
    const char* const kTexts[] = {"q\n1 0 0 1 0 500.000000 cm\n1000.000000 0 0 1000.000000 0 0 cm\n/Img1 Do\nQ\n",
                                  "q\n1 0 0 1 0 -500.000000 cm\n1000.000000 0 0 1000.000000 0 0 cm\n/Img2 Do\nQ\n"};
    for (unsigned i = 0; i < 2; ++i) {
        int n = 0, g = 0;
        ASSERT_EQ(pContents->GetReference(i, &n, &g), PDF_OK);
        EXPECT_EQ(StreamText(target.document.get(), n, g), kTexts[i]);
    }
    CPdfDictionary* pResources = nullptr;
    ASSERT_EQ(page->GetResources(&pResources), PDF_OK);
    CPdfDictionary* pXObjects = nullptr;
    ASSERT_EQ(pResources->GetDictionary("XObject", &pXObjects, &resolver), PDF_OK);
    EXPECT_EQ(pXObjects->Size(), 2u);
    int n = 0, g = 0;
    ASSERT_EQ(pXObjects->GetReference("Img2", &n, &g), PDF_OK);
    CAnyObjectReader image(target.document.get(), CAnyObjectReader::kKeep);
    ASSERT_EQ(target.document->LoadObject(n, g, &image), PDF_OK);
    // For a stream the reader's object is the stream's dictionary; the bytes come from Data().
    CPdfDictionary* pImage = static_cast<CPdfDictionary*>(image.GetObject());
    int nWidth = 0, nHeight = 0;
    EXPECT_EQ(pImage->GetInteger("Width", &nWidth), PDF_OK);
    EXPECT_EQ(pImage->GetInteger("Height", &nHeight), PDF_OK);
    EXPECT_EQ(nWidth, 1000);
    EXPECT_EQ(nHeight, 1000);
    // Rows 1000 to 1499 of the page: its lower half, blue; below the page, white.
    ASSERT_EQ(image.Data().size(), 3u * 1000 * 1000);
    // Three bytes a pixel, rows from the top: row 10, column 10 of the second strip is page row
    // 1010, inside the blue that starts at row 750. Row 700 would be page row 1700, past the last
    // one, 1499.
    EXPECT_EQ(static_cast<unsigned char>(image.Data()[3 * (1000 * 10 + 10)]), 0);
    EXPECT_EQ(static_cast<unsigned char>(image.Data()[3 * (1000 * 10 + 10) + 2]), 255);
    EXPECT_EQ(static_cast<unsigned char>(image.Data()[3 * (1000 * 700 + 10)]), 255);
    // GetResources hands its caller a reference to give back. The dictionaries and arrays taken
    // out of other containers above are borrowed and not released.
    pResources->Release();
}

TEST(ExportTest, EmptyPictureGivesAnEmptyPage)
{
    SSource source(PageOf(0.2f, 100, "0 0 1 rg 0 0 1 100 re f"));
    STarget target(0);
    int nNumber = 0, nGeneration = 0;
    ASSERT_EQ(source.page->ExportAsImage(target.document.get(), &nNumber, &nGeneration, 72, 1), PDF_OK);
    CPdfDictionaryHolder dict;
    ASSERT_EQ(PdfLoadDictionary(target.document.get(), nNumber, nGeneration, dict.Out()), PDF_OK);
    // With no strips the page is still added, but without any /Contents entry.
    EXPECT_EQ(dict.Get()->Find("Contents"), nullptr);
    EXPECT_EQ(target.document->GetPageCount(), 1);
    // A row wider than a strip: nothing is added.
    STarget tiny(16 * 5);
    SSource wide(PageOf(10, 10, ""));
    // The target's budget of 80 does not hold one row of this page, which is 10 pixels wide.
    EXPECT_EQ(wide.page->ExportAsImage(tiny.document.get(), &nNumber, &nGeneration, 72, 1), PDF_ERR_INVALID);
    EXPECT_EQ(wide.page->ExportAsImage(target.document.get(), &nNumber, &nGeneration, 72, NAN), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(target.document->GetPageCount(), 1);
}

TEST(ExportTest, ImagesAreTheRenderingOverWhite)
{
    STarget target(0);
    // Alpha is the top byte and colours are not premultiplied: 0x80FF0000 has more red than alpha.
    // Its green gives 255 + 128 * (0 - 255) / 255 = 127, or 0x7F, while red stays 255. The clear
    // pixel turns white and the opaque one keeps its bytes, so four pixels make 12 bytes without
    // alpha.
    std::vector<uint32_t> pixels = {0x00000000, 0xFF102030, 0x80FF0000, 0x80000000};
    CPdfBitmap bitmap = {pixels.data(), 2, 2};
    uint32_t n = 0, g = 0;
    ASSERT_EQ(bitmap.WriteImageXObject(target.document.get(), &n, &g), PDF_OK);
    CAnyObjectReader image(target.document.get(), CAnyObjectReader::kKeep);
    ASSERT_EQ(target.document->LoadObject(static_cast<int>(n), static_cast<int>(g), &image), PDF_OK);
    // 255 + A (c - 255) / 255, truncated toward zero.
    const std::string expected = {'\xFF', '\xFF', '\xFF', '\x10', '\x20', '\x30', '\xFF', '\x7F', '\x7F', '\x7F', '\x7F', '\x7F'};
    EXPECT_EQ(image.Data(), expected);
    CPdfDictionary* pDict = static_cast<CPdfDictionary*>(image.GetObject());
    const char* pName = nullptr;
    ASSERT_EQ(pDict->GetName("ColorSpace", &pName), PDF_OK);
    EXPECT_STREQ(pName, "DeviceRGB");
    int nBits = 0;
    EXPECT_EQ(pDict->GetInteger("BitsPerComponent", &nBits), PDF_OK);
    EXPECT_EQ(nBits, 8);
}

TEST(ExportTest, PageEditsResourcesAndContents)
{
    struct SCase {
        std::string page;
        std::vector<std::string> more;
        int contentsStatus;
        unsigned streams;  // after appending
    };
    // An existing single stream turns into an array of two, and an array grows by one. Where
    // /Contents refers to an array object, its entries are counted in an array held by the page
    // itself. Without /Contents the new stream is referenced directly. A number cannot be
    // extended, and 0 streams skips the check at the end.
    const std::vector<SCase> cases = {
        {"/Contents 4 0 R", {StreamObject("q Q")}, PDF_OK, 2},
        {"/Contents [4 0 R 4 0 R]", {StreamObject("q Q")}, PDF_OK, 3},
        {"/Contents 5 0 R", {StreamObject("q Q"), "[4 0 R]"}, PDF_OK, 2},
        {"", {}, PDF_OK, 1},
        {"/Contents 7", {}, PDF_ERR_WRONG_TYPE, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.page);
        std::string cache = TempPath("edit-cache");
        CTestResourceManager resources(cache);
        CTestBufferFile* pFile =
            CTestBufferFile::Create(OnePagePdf("/MediaBox [0 0 10 10] /Resources << /Font << /F1 9 0 R >> >> " + c.page,
                                               c.more));
        {
            // The inner block ends the lives of page and document before the file is released and
            // the cache file removed below.
            CPdfDocument document(&resources, nullptr, 0);
            ASSERT_EQ(document.Open(pFile, 0), PDF_OK);
            PagePtr page(new CPdfPage());
            ASSERT_EQ(page->Open(&document, 0), PDF_OK);
            // Appending nothing succeeds even where /Contents is a number, and adds no stream: the
            // counts in the table include just the next call's.
            EXPECT_EQ(page->AppendContent("", 0), PDF_OK);
            EXPECT_EQ(page->AppendContent("0 g", 3), c.contentsStatus);
            CPdfSimpleObject* pRef = CPdfSimpleObject::CreateReference(4, 0);
            EXPECT_EQ(page->AddResource("XObject", "X1", pRef), PDF_OK);
            EXPECT_EQ(page->AddResource("XObject", "X2", pRef), PDF_OK);
            // AddResource does not take over the caller's reference, so one object serves both
            // calls and is released once here.
            pRef->Release();
            CPdfDictionaryHolder dict;
            // Object 3 is the page. It is loaded after the edits so that the dictionary shows
            // them.
            ASSERT_EQ(PdfLoadDictionary(&document, 3, 0, dict.Out()), PDF_OK);
            CPdfDictionary* pResources = nullptr;
            ASSERT_EQ(page->GetResources(&pResources), PDF_OK);
            CPdfIndirectObject resolver(&document);
            CPdfDictionary* pXObjects = nullptr;
            ASSERT_EQ(pResources->GetDictionary("XObject", &pXObjects, &resolver), PDF_OK);
            EXPECT_EQ(pXObjects->Size(), 2u);
            // Adding a category must leave the existing ones alone, and the second XObject must
            // join the first instead of replacing it.
            EXPECT_NE(pResources->Find("Font"), nullptr);
            pResources->Release();
            // Find gives the entry as it stands, without following a reference, which is why one
            // stream shows up as a reference here.
            CPdfObject* pContents = dict.Get()->Find("Contents");
            if (c.streams == 1) {
                ASSERT_NE(pContents, nullptr);
                EXPECT_EQ(pContents->GetType(), PDF_TYPE_REFERENCE);
            } else if (c.streams > 1) {
                ASSERT_NE(pContents, nullptr);
                ASSERT_EQ(pContents->GetType(), PDF_TYPE_ARRAY);
                EXPECT_EQ(static_cast<CPdfArray*>(pContents)->Size(), c.streams);
            }
        }
        pFile->Release();
        unlink(cache.c_str());
    }
}

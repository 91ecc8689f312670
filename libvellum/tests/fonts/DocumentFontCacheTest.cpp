// The document's font cache: one font per font object over pages and forms, lent to one
// thread at a time, bounded, and emptied by edits.
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "fonts/PdfFont.h"
#include "fonts/PdfFontCache.h"
#include "fonts/PdfText.h"
#include "fonts/PdfTextBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const char kHelvetica[] = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// Counts the fonts made: every system font opens its first candidate once.
class CCountingFonts : public CTestResourceManager {
public:
    int GetSystemFontPath(CPdfDocument* pDocument, const char* fontName, const char* collection, int nFlags,
                          int nWeight, int nCandidate, FT_LibraryRec_* pLibrary, FT_FaceRec_** ppFace) override
    {
        // Further tries for the same font come with higher candidate numbers; counting just the
        // first gives the number of fonts and not of attempts.
        if (nCandidate == 0)
            ++nFontsMade;
        return CTestResourceManager::GetSystemFontPath(pDocument, fontName, collection, nFlags, nWeight, nCandidate,
                                                       pLibrary, ppFace);
    }
    int nFontsMade = 0;
};

// Two pages showing font 5 in their content and in form 6, which names it again.
std::string TwoPagesOneFont()
{
    const std::string resources = "/Resources << /Font << /F1 5 0 R >> /XObject << /Fm 6 0 R >> >>";
    // Objects are numbered in list order from 1: the pages are 3 and 4, the font 5, the form 6 and
    // the content 7, which both pages share. The content shows Hello and then draws the form,
    // which shows World lower down, so each page yields two lines.
    return BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 7 0 R " + resources + " >>",
                     "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 7 0 R " + resources + " >>",
                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                     StreamObject("BT /F1 12 Tf 10 20 Td (World) Tj ET",
                                  "/Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /Font << /F1 5 0 "
                                  "R >> >>"),
                     StreamObject("BT /F1 12 Tf 10 50 Td (Hello) Tj ET /Fm Do")});
}

std::string PageText(CPdfDocument* pDocument, int nPage)
{
    CTestHookPage* pPage = new CTestHookPage(false);
    PagePtr page(pPage);
    EXPECT_EQ(page->Open(pDocument, nPage), PDF_OK);
    CPdfText text;
    CPdfTextBuilder builder(&text);
    EXPECT_EQ(page->LoadContent({1, 0, 0, 1, 0, 0}, nullptr, &builder, CPdfPage::kRenderContent), PDF_OK);
    std::string out;
    for (unsigned i = 0; i < text.GetLineCount(); ++i) {
        const CPdfTextLine& line = text.GetLine(i);
        // Units are cut down to one byte, which is enough for the ASCII text of these documents.
        for (unsigned k = 0; k < line.m_nCount; ++k)
            out += static_cast<char>(line.m_pUnits[k]);
        out += '\n';
    }
    return out;
}

// The dictionary of object n, retained; null when it is none.
CPdfDictionary* LoadDictionary(CPdfDocument* pDocument, int nNumber)
{
    CPdfIndirectObject object(pDocument);
    if (pDocument->LoadObject(nNumber, 0, &object) != PDF_OK || !object.GetObject() ||
        object.GetObject()->GetType() != PDF_TYPE_DICTIONARY)
        return nullptr;
    CPdfDictionary* pDictionary = static_cast<CPdfDictionary*>(object.GetObject());
    // The holder gives up its object when the function returns, so the caller needs a reference of
    // its own and must release it.
    pDictionary->Retain();
    return pDictionary;
}

}  // namespace

TEST(DocumentFontCacheTest, PagesAndFormsShareOneFontPerObject)
{
    if (ReadWholeFile(kHelvetica).empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    CCountingFonts fonts;
    STestDocument doc = OpenPdfBytes(TwoPagesOneFont(), &fonts);
    ASSERT_EQ(doc.status, PDF_OK);
    // The font is used four times, by two pages and by the form on each, and the count must stay
    // at 1 through both rounds.
    for (int page : {0, 1}) {
        EXPECT_EQ(PageText(doc.document.get(), page), "Hello\nWorld\n") << page;
        EXPECT_EQ(fonts.nFontsMade, 1) << page;
    }
    EXPECT_EQ(doc.document->GetFontCache()->Count(), 1u);
    // An edit may have changed the font object: it is made again.
    doc.document->OnUpdateChanged(false);
    EXPECT_EQ(doc.document->GetFontCache()->Count(), 0u);
    EXPECT_EQ(PageText(doc.document.get(), 0), "Hello\nWorld\n");
    EXPECT_EQ(fonts.nFontsMade, 2);
}

// While one thread's runs hold the font, another thread gets a font of its own; once given
// back, the next thread borrows the kept one. Type 3 fonts and direct font dictionaries are
// not kept.
TEST(DocumentFontCacheTest, LentToOneThreadAtATime)
{
    if (ReadWholeFile(kHelvetica).empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    CCountingFonts fonts;
    // F1 is a font object that the cache can keep, T3 is a Type 3 font and Direct has no object
    // number; the last two must not raise the shared count.
    STestDocument doc = OpenPdfBytes(
        BuildPdf({"<< /Type /Catalog >>",
                  "<< /Font << /F1 3 0 R /T3 4 0 R /Direct << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>",
                  "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                  "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] /CharProcs << >> "
                  "/FirstChar 0 /LastChar 0 /Widths [1] >>"}),
        &fonts);
    ASSERT_EQ(doc.status, PDF_OK);
    CPdfDocument* pDocument = doc.document.get();
    CPdfDictionary* pResources = LoadDictionary(pDocument, 2);
    ASSERT_NE(pResources, nullptr);
    CPdfDocumentFontCache* pShared = pDocument->GetFontCache();

    // Gives back its own reference at once and returns the bare pointer. The font stays usable as
    // long as the cache it was loaded through holds it; after that the pointer serves for
    // comparison only.
    auto load = [&](CPdfFontCache* pCache, const char* name) {
        CPdfFont* pFont = nullptr;
        EXPECT_EQ(pCache->Load(pDocument, pResources, name, &pFont), PDF_OK) << name;
        if (pFont)
            pFont->Release();
        return pFont;
    };
    {
        CPdfFontCache page, form;
        CPdfFont* pMine = load(&page, "F1");
        EXPECT_EQ(load(&form, "F1"), pMine) << "a nested run of the same thread shares it";
        CPdfFont* pOther = nullptr;
        // Runs while page and form still hold the loan, so the second thread gets a newly made
        // font. Joining before the checks makes pOther readable here and fixes the order of the
        // loads.
        std::thread other([&] {
            CPdfFontCache elsewhere;
            pOther = load(&elsewhere, "F1");
        });
        other.join();
        EXPECT_NE(pOther, nullptr);
        EXPECT_NE(pOther, pMine);
        EXPECT_EQ(pShared->Count(), 1u);
        // One font for this thread and one for the other; the second isn't added to the shared
        // cache, whose count stays at 1.
        EXPECT_EQ(fonts.nFontsMade, 2);

        load(&page, "T3");
        load(&page, "Direct");
        EXPECT_EQ(pShared->Count(), 1u);
        // Both caches borrowed the same font, so both have to let go before another thread can
        // have it.
        form.Clear();
        page.Clear();
        std::thread next([&] {
            CPdfFontCache elsewhere;
            pOther = load(&elsewhere, "F1");
        });
        next.join();
        EXPECT_EQ(pOther, pMine);
        // The third font is the Courier of Direct. The Type 3 font asks for no system font, and
        // the last thread reused the kept one, so neither adds to the count.
        EXPECT_EQ(fonts.nFontsMade, 3);
    }
    // Emptied while lent: the loan keeps its font, giving it back reaches nothing.
    {
        CPdfFontCache page;
        CPdfFont* pFont = load(&page, "F1");
        // Clears the shared cache in the middle of a loan. The borrower must still find its font
        // and be able to measure a glyph with it.
        pShared->Clear();
        EXPECT_EQ(page.Find("F1"), pFont);
        float fAdvance = 0;
        EXPECT_EQ(pFont->GetGlyph('H', nullptr, &fAdvance, nullptr), PDF_OK);
        EXPECT_GT(fAdvance, 0.5f);
    }
    // The page cache is gone by now and has returned its font; a count of 0 shows that the return
    // didn't put it back into the emptied cache.
    EXPECT_EQ(pShared->Count(), 0u);
    pResources->Release();
}

// A document of more font objects than the cache keeps: the rest are made for their runs.
TEST(DocumentFontCacheTest, KeepsABoundedNumberOfFonts)
{
    if (ReadWholeFile(kHelvetica).empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    const unsigned n = CPdfDocumentFontCache::kMaxFonts + 10;
    // The empty string holds the place of object 2, whose text is known only after the loop. That
    // is why font i gets the number 3 + i.
    std::vector<std::string> objects = {"<< /Type /Catalog >>", ""};
    std::string names;
    for (unsigned i = 0; i < n; ++i) {
        names += "/F" + std::to_string(i) + " " + std::to_string(3 + i) + " 0 R ";
        objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    }
    objects[1] = "<< /Font << " + names + ">> >>";
    CTestResourceManager fonts;
    STestDocument doc = OpenPdfBytes(BuildPdf(objects), &fonts);
    ASSERT_EQ(doc.status, PDF_OK);
    CPdfDictionary* pResources = LoadDictionary(doc.document.get(), 2);
    ASSERT_NE(pResources, nullptr);
    CPdfFontCache cache;
    for (unsigned i = 0; i < n; ++i) {
        CPdfFont* pFont = nullptr;
        ASSERT_EQ(cache.Load(doc.document.get(), pResources, ("F" + std::to_string(i)).c_str(), &pFont), PDF_OK);
        // The loop gives up its own reference, but cache keeps the font. With n fonts on loan at
        // once, the shared cache can't make room by dropping an idle one.
        pFont->Release();
    }
    // The run's own cache has no such bound and holds all n fonts, ten more than the shared one
    // keeps.
    EXPECT_EQ(cache.Count(), n);
    EXPECT_EQ(doc.document->GetFontCache()->Count(), CPdfDocumentFontCache::kMaxFonts);
    pResources->Release();
}

/*
 * Checks how a font hands out its ToUnicode map, which status font creation gives for odd
 * dictionaries, and how the font cache counts references. The map, factory and resource tests
 * build a small PDF in memory, where the n-th string given to BuildPdf is object n, open it as a
 * CCountingDocument and fetch dictionaries by object number. The document's loads map then tells
 * how often an object was read. The cache tests need no document: CTestFont sets a flag when it is
 * deleted, so each drop of a last reference can be seen.
 */
#include "CMapTestSupport.h"
#include "CountingDocument.h"

#include "fonts/PdfFont.h"
#include "fonts/PdfFontCache.h"

#include "TestBufferFile.h"
#include "TestFont.h"
#include "TestPdfBuilder.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// /Length counts the data alone, not the line break put before endstream: "abc" gives /Length 3.
std::string Stream(const std::string& data)
{
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string FontFile(const std::string& toUnicode)
{
    // Object 2 names its CMap by reference (object 3), while object 4 carries a dictionary
    // directly under /ToUnicode. A test picks the one or the other by the number it passes to
    // Dictionary.
    return BuildPdf({"<< /Type /Catalog >>", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 3 0 R >>",
                     Stream(toUnicode), "<< /Type /Font /Subtype /Type1 /ToUnicode << >> >>"});
}

unsigned ToUnicodeOf(CPdfFont& font, CPdfDocument* pDocument, unsigned char code, CPdfCodePointList* pSequence = nullptr)
{
    // Starts as '?', which is also what the tests expect for a code without a mapping. A missing
    // mapping is no error: the status stays 0.
    unsigned int value = '?';
    EXPECT_EQ(font.ToUnicode(pDocument, &code, 1, &value, pSequence), 0);
    return value;
}

TEST(FontTest, BaseAnswers)
{
    bool bDeleted = false;
    CTestFont* pFont = new CTestFont(nullptr, &bDeleted);
    EXPECT_EQ(pFont->GetFontType(), PDF_FONT_BASE);
    EXPECT_TRUE(pFont->IsHorizontal());
    // A non-null start value, so that the null found below must have been written by the call.
    CPdfGenericCMap* pMap = reinterpret_cast<CPdfGenericCMap*>(1);
    EXPECT_EQ(pFont->GetToUnicodeMap(nullptr, &pMap), 0);
    EXPECT_EQ(pMap, nullptr);
    // A new font starts with one reference, and both calls return the new count: 1, 2, 1, then 0,
    // which deletes it.
    EXPECT_EQ(pFont->Retain(), 2);
    EXPECT_EQ(pFont->Release(), 1);
    EXPECT_FALSE(bDeleted);
    EXPECT_EQ(pFont->Release(), 0);
    EXPECT_TRUE(bDeleted);
}

TEST(FontTest, ToUnicodeMapIsReadOnceWithItsLigatures)
{
    // 0B maps to two code points and 41 to one. The codespace 00-FF also admits 42, which has no
    // mapping.
    CCountingDocument document(FontFile(
        ToUnicodeProgram("2 beginbfchar\n<0B> <00660066>\n<41> <0061>\nendbfchar\n", "<00> <FF>")));
    ASSERT_EQ(document.m_nOpen, 0);
    CPdfDictionary* pDict = document.Dictionary(2);
    ASSERT_NE(pDict, nullptr);
    CTestFont font(pDict, nullptr);
    pDict->Release();
    CPdfCodePointList sequence;
    EXPECT_EQ(ToUnicodeOf(font, &document, 0x41), 0x61u);
    // One value cannot hold two code points, so 0xFFFFFF stands for "see the sequence", which then
    // holds 66 and 66.
    EXPECT_EQ(ToUnicodeOf(font, &document, 0x0B, &sequence), 0xFFFFFFu);
    ASSERT_EQ(sequence.Size(), 2u);
    EXPECT_EQ(sequence[0], 0x66u);
    EXPECT_EQ(sequence[1], 0x66u);
    EXPECT_EQ(ToUnicodeOf(font, &document, 0x42), static_cast<unsigned>('?'));
    CPdfGenericCMap *pFirst = nullptr, *pSecond = nullptr;
    EXPECT_EQ(font.GetToUnicodeMap(&document, &pFirst), 0);
    EXPECT_EQ(font.GetToUnicodeMap(&document, &pSecond), 0);
    EXPECT_EQ(pFirst, pSecond);
    // Object 3 is loaded once for three lookups and two requests for the map, so the parsed map
    // has to stay with the font.
    EXPECT_EQ(document.loads[3], 1);
}

TEST(FontTest, BrokenToUnicodeKeepsItsFirstMappingsAndIsReadOnce)
{
    // "0 usefont" stops the program halfway: the mapping of 41 before it survives, that of 42
    // after it is never taken in.
    CCountingDocument document(FontFile(ToUnicodeProgram(
        "1 beginbfchar\n<41> <0061>\nendbfchar\n0 usefont\n1 beginbfchar\n<42> <0062>\nendbfchar\n", "<00> <FF>")));
    ASSERT_EQ(document.m_nOpen, 0);
    CPdfDictionary* pDict = document.Dictionary(2);
    ASSERT_NE(pDict, nullptr);
    CTestFont font(pDict, nullptr);
    pDict->Release();
    // Must exist before the first lookup, since that is when the map is read and the warning is
    // written.
    android_host::LogCapture log;
    EXPECT_EQ(ToUnicodeOf(font, &document, 0x41), 0x61u);
    EXPECT_EQ(ToUnicodeOf(font, &document, 0x42), static_cast<unsigned>('?'));
    EXPECT_EQ(ToUnicodeOf(font, &document, 0x41), 0x61u);
    EXPECT_EQ(document.loads[3], 1);
    std::vector<std::string> traces = log.Texts("PdfTrace");
    // One warning for three lookups: a failed read is remembered like a good one and not tried
    // again.
    EXPECT_EQ(std::count(traces.begin(), traces.end(), "WARNING: Loading ToUnicode CMap failed\n"), 1);
    // Codes of the codespace without a mapping read as 0 through the map.
    CPdfGenericCMap* pMap = nullptr;
    ASSERT_EQ(font.GetToUnicodeMap(&document, &pMap), 0);
    EXPECT_EQ(ReadOne(*pMap, "B").value, 0);
}

TEST(FontTest, ToUnicodeOnlyFromAnIndirectReference)
{
    CCountingDocument document(FontFile(ToUnicodeProgram("", "<00> <FF>")));
    // Object 4, whose /ToUnicode is no reference. The font then reports success with a null map,
    // not an error.
    CPdfDictionary* pDict = document.Dictionary(4);
    ASSERT_NE(pDict, nullptr);
    CTestFont font(pDict, nullptr);
    pDict->Release();
    CPdfGenericCMap* pMap = reinterpret_cast<CPdfGenericCMap*>(1);
    EXPECT_EQ(font.GetToUnicodeMap(&document, &pMap), 0);
    EXPECT_EQ(pMap, nullptr);
}

// The text of a font dictionary, placed as object 2, and the status that creating a font from it
// must return.
struct SFactoryCase {
    const char* dict;
    int status;
};

class FontFactoryCases : public ::testing::TestWithParam<SFactoryCase> {};

TEST_P(FontFactoryCases, ChecksTheDictionary)
{
    // Object 3 is the name /Font, for the case that gives its /Type as a reference. It ends with
    // the same status as a direct /Font, so the reference was followed.
    std::string pdf = BuildPdf({"<< /Type /Catalog >>", GetParam().dict, "/Font"});
    CCountingDocument document(pdf);
    ASSERT_EQ(document.m_nOpen, 0);
    CPdfDictionary* pDict = document.Dictionary(2);
    ASSERT_NE(pDict, nullptr);
    // Each case in the table fails, and a failed call has to overwrite this pointer with null.
    CPdfFont* pFont = reinterpret_cast<CPdfFont*>(1);
    EXPECT_EQ(CreateFontFromDictionary(&document, nullptr, pDict, &pFont), GetParam().status) << GetParam().dict;
    EXPECT_EQ(pFont, nullptr);
    pDict->Release();
}

// Without a resource manager no system face can be had (-989); a Type 3 font needs its
// /FontBBox first (-996).
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, FontFactoryCases,
    ::testing::Values(SFactoryCase{"<< /Subtype /Type1 /BaseFont /Helvetica >>", PDF_ERR_NOT_IMPLEMENTED},
                      SFactoryCase{"<< /Type /Font /Subtype /TrueType >>", PDF_ERR_NOT_IMPLEMENTED},
                      SFactoryCase{"<< /Type /Font /Subtype /Type0 >>", PDF_ERR_INVALID},
                      SFactoryCase{"<< /Type /Font /Subtype /Type3 >>", PDF_ERR_WRONG_TYPE},
                      SFactoryCase{"<< /Type /Font /Subtype /MMType1 >>", PDF_ERR_NOT_IMPLEMENTED},
                      SFactoryCase{"<< /Type /Font /Subtype /CIDFontType2 >>", PDF_ERR_NOT_IMPLEMENTED},
                      SFactoryCase{"<< /Type 3 0 R /Subtype /Type1 >>", PDF_ERR_NOT_IMPLEMENTED},
                      SFactoryCase{"<< /Type /Encoding /Subtype /Type1 >>", PDF_ERR_INVALID},
                      SFactoryCase{"<< /Type 5 /Subtype /Type1 >>", PDF_ERR_WRONG_TYPE},
                      SFactoryCase{"<< /Type /Font >>", PDF_ERR_NOT_FOUND},
                      SFactoryCase{"<< /Type /Font /Subtype (Type1) >>", PDF_ERR_WRONG_TYPE}));

TEST(FontFactoryTest, LoadFromResources)
{
    // Object 2 holds its /Font dictionary directly, object 5 through object 6, and object 7 has an
    // array in its place. Object 4 is an array where a font is expected, and object 40 does not
    // exist.
    std::string pdf = BuildPdf({
        "<< /Type /Catalog >>",
        "<< /Font << /Direct << /Type /Font /Subtype /Type1 >> /Ref 3 0 R /Array [1 2] /Number 5 /NotDict 4 0 R "
        "/Missing 40 0 R /Bad << /Type /XObject >> >> >>",
        "<< /Type /Font /Subtype /Type1 >>",
        "[/Font]",
        "<< /Font 6 0 R >>",
        "<< /F 3 0 R >>",
        "<< /Font [3 0 R] >>",
    });
    CCountingDocument document(pdf);
    ASSERT_EQ(document.m_nOpen, 0);
    CPdfDictionary* pResources = document.Dictionary(2);
    CPdfDictionary* pIndirect = document.Dictionary(5);
    CPdfDictionary* pArray = document.Dictionary(7);
    ASSERT_TRUE(pResources && pIndirect && pArray);
    // PDF_ERR_NOT_IMPLEMENTED marks the lookups that worked: it is what a well-formed Type 1
    // dictionary gets from the factory here. The other statuses come from a missing or unfit
    // entry.
    struct {
        CPdfDictionary* resources;
        const char* name;
        int status;
    } cases[] = {
        {nullptr, "Direct", PDF_ERR_WRONG_TYPE},
        {pResources, "Direct", PDF_ERR_NOT_IMPLEMENTED},
        {pResources, "Ref", PDF_ERR_NOT_IMPLEMENTED},
        {pResources, "Absent", PDF_ERR_NOT_FOUND},
        {pResources, "Array", PDF_ERR_INVALID},
        {pResources, "Number", PDF_ERR_INVALID},
        {pResources, "NotDict", PDF_ERR_INVALID},
        {pResources, "Missing", PDF_ERR_NOT_FOUND},
        {pResources, "Bad", PDF_ERR_INVALID},
        {pIndirect, "F", PDF_ERR_NOT_IMPLEMENTED},
        {pIndirect, "G", PDF_ERR_NOT_FOUND},
        {pArray, "F", PDF_ERR_INVALID},
    };
    for (const auto& c : cases) {
        // A new cache for each case, so a count of 0 proves that this failed load left no entry
        // behind.
        CPdfFontCache cache;
        CPdfFont* pFont = reinterpret_cast<CPdfFont*>(1);
        EXPECT_EQ(cache.Load(&document, c.resources, c.name, &pFont), c.status) << c.name;
        EXPECT_EQ(pFont, nullptr) << c.name;
        EXPECT_EQ(cache.Count(), 0u) << c.name;
    }
    for (CPdfDictionary* p : {pResources, pIndirect, pArray})
        p->Release();
}

TEST(FontCacheTest, HoldsOneReferencePerEntryAndDropsThemOnClear)
{
    // The counts to follow: A goes 1, 2 (Insert), 1 (Release), 0 (Clear). B goes 1, 2 (Insert), 3
    // (Retain), 2 (Clear), 3 (Insert as F3), 2 (cache destroyed), then 1 and 0 by the last two
    // releases.
    bool bDeletedA = false, bDeletedB = false;
    CTestFont* pA = new CTestFont(nullptr, &bDeletedA);
    CTestFont* pB = new CTestFont(nullptr, &bDeletedB);
    {
        CPdfFontCache cache;
        EXPECT_EQ(cache.Find("F1"), nullptr);
        ASSERT_EQ(cache.Insert("F1", pA), 0);
        ASSERT_EQ(cache.Insert("F2", pB), 0);
        // A string at another address than the literal: names are compared by their characters,
        // with case and trailing spaces counting.
        std::string name = "F1";
        EXPECT_EQ(cache.Find(name.c_str()), pA);
        EXPECT_EQ(cache.Find("F2"), pB);
        EXPECT_EQ(cache.Find("f1"), nullptr);
        EXPECT_EQ(cache.Find("F1 "), nullptr);
        // The cache's references keep the fonts after their creators let go.
        pA->Release();
        EXPECT_FALSE(bDeletedA);
        pB->Retain();
        cache.Clear();
        EXPECT_TRUE(bDeletedA);
        EXPECT_FALSE(bDeletedB);
        EXPECT_EQ(cache.Count(), 0u);
        EXPECT_EQ(cache.Find("F1"), nullptr);
        // A cleared cache can be filled again, and the reference taken here is the one its
        // destructor must drop.
        ASSERT_EQ(cache.Insert("F3", pB), 0);
    }
    // Destroying the cache clears it.
    EXPECT_FALSE(bDeletedB);
    pB->Release();
    EXPECT_FALSE(bDeletedB);
    pB->Release();
    EXPECT_TRUE(bDeletedB);
}

// Tf's use: the same name twice loads once; a cleared cache looks the name up again.
TEST(FontCacheTest, SameNameLoadsOnce)
{
    // Declared before the cache, so it still exists when the cache's destructor deletes the last
    // font, which writes to it.
    bool bDeleted = false;
    CPdfFontCache cache;
    int nCreated = 0;
    // The caller owns one reference either way: a hit is retained for it, while a new font's first
    // reference goes to it and Insert takes another for the cache.
    auto select = [&](const char* name) {
        CPdfFont* pFont = cache.Find(name);
        if (pFont) {
            pFont->Retain();
        } else {
            pFont = new CTestFont(nullptr, &bDeleted);
            ++nCreated;
            cache.Insert(name, pFont);
        }
        return pFont;
    };
    CPdfFont* pFirst = select("F1");
    CPdfFont* pSecond = select("F1");
    EXPECT_EQ(pFirst, pSecond);
    EXPECT_EQ(nCreated, 1);
    // The count goes from 3 to 1 with these two releases, which leaves the cache's own reference
    // for Clear to drop.
    pFirst->Release();
    pSecond->Release();
    cache.Clear();
    EXPECT_TRUE(bDeleted);
    CPdfFont* pThird = select("F1");
    // Counted by creations, as bDeleted is already true from the first font.
    EXPECT_EQ(nCreated, 2);
    pThird->Release();
}

}  // namespace

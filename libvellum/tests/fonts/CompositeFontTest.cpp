/*
 * Builds small PDF files in memory, loads a composite font from them and checks what the library
 * reports: code lengths, advances, Unicode values, load errors and the CID-to-glyph map. Most
 * tests go through one fixture, which puts a catalog in front of the given objects, opens the
 * document and makes the font from object 2; the test then asks that font or its descendant for
 * results. Object numbers follow from list order, so the references written in the dictionaries
 * depend on where each string stands. Tests that need a font file of the host skip themselves when
 * it can't be opened.
 */
#include "fonts/PdfCIDFont.h"
#include "fonts/PdfType0Font.h"

#include "FontTestStreams.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kDroid[] = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

// Opening for reading is the whole test: a path that exists but can't be read counts as absent,
// and the calling test is skipped.
bool Exists(const char* path)
{
    std::ifstream in(path);
    return in.good();
}

// A document whose object 2 is the Type 0 font under test (with or without the host's
// system fonts and CMaps).
struct SType0Fixture {
    // Declared before the document, which gets a pointer to it: members are destroyed in reverse
    // order, so the manager outlives the document. The font goes first of all, in the destructor's
    // body.
    CTestResourceManager resources;
    STestDocument document;
    CPdfFont* font = nullptr;
    // Stays at -1 when the document itself doesn't open, so a test that asserts PDF_OK stops
    // before it touches the null font.
    int status = -1;

    SType0Fixture(const std::vector<std::string>& objects, bool bResources = true)
    {
        // The catalog takes number 1, so the caller's first string becomes object 2, the second
        // object 3 and so on. Inserting a string shifts the numbers after it and breaks references
        // such as 3 0 R.
        std::vector<std::string> all = {"<< /Type /Catalog >>"};
        all.insert(all.end(), objects.begin(), objects.end());
        document = OpenPdfBytes(BuildPdf(all), bResources ? &resources : nullptr);
        if (document.status != PDF_OK)
            return;
        CPdfIndirectObject object(document.document.get());
        status = document.document->LoadObject(2, 0, &object);
        if (status == PDF_OK)
            status = CreateFontFromDictionary(document.document.get(), nullptr,
                                              static_cast<CPdfDictionary*>(object.GetObject()), &font);
    }
    ~SType0Fixture()
    {
        if (font)
            font->Release();
    }
    // The cast is unchecked, so call this only once status is PDF_OK and object 2 is a Type 0
    // font.
    CPdfCIDFont* Descendant() const { return static_cast<CPdfType0Font*>(font)->GetDescendant(); }
    // Advances at font size 1 in thousandths.
    // Glyph indexes past the face fail to load (-999); the widths still come from /W.
    void Advances(unsigned nCid, float* pX, float* pY, bool bInFace = true) const
    {
        *pX = *pY = -12345.0f;
        // Both outputs hold an odd preset at this point, so an advance that GetGlyph leaves
        // unwritten shows up as a wrong number and not as a plausible 0. With bInFace false the
        // status is ignored, but the advances are still expected to be filled in.
        int status = font->GetGlyph(nCid, nullptr, pX, pY);
        if (bInFace) {
            EXPECT_EQ(status, PDF_OK) << nCid;
        }
        *pX *= 1000.0f;
        *pY *= 1000.0f;
    }
    unsigned Unicode(const std::string& bytes, int* pStatus = nullptr) const
    {
        // A preset that differs from the values the tests expect, so a call that writes nothing
        // can't pass for a right answer.
        unsigned int u = 63;
        int status = font->ToUnicode(document.document.get(), reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned>(bytes.size()), &u, nullptr);
        if (pStatus)
            *pStatus = status;
        return u;
    }
};

std::string EmbeddedDescendant(const std::string& extra)
{
    // The descriptor names object 4 as the font program, so the stream must be the third string
    // given to the fixture. The extra text lands inside the descendant's dictionary, which lets a
    // test add /W, /DW2 and the like.
    return "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /DejaVuSans /CIDSystemInfo << /Registry (Adobe) "
           "/Ordering (Identity) /Supplement 0 >> /FontDescriptor << /Flags 32 /FontFile2 4 0 R >> " +
           extra + " >>";
}

TEST(CompositeFontTest, IdentityHWidthsOverEmbeddedDejaVu)
{
    if (!Exists(kDejaVu))
        GTEST_SKIP() << "fonts-dejavu is not installed";
    SType0Fixture f({"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-H "
                     "/DescendantFonts [3 0 R] >>",
                     EmbeddedDescendant("/DW 700 /W [1 [500 600] 10 20 1000 30 [111] 30 31 222 40 41 333 40 [444]]"),
                     TrueTypeStream(kDejaVu, "")});
    ASSERT_EQ(f.status, PDF_OK);
    EXPECT_EQ(f.font->GetFontType(), PDF_FONT_TYPE0);
    EXPECT_TRUE(f.font->IsHorizontal());
    EXPECT_TRUE(f.Descendant()->IsEmbedded());
    // Two whole two-byte codes and a stray byte. The reader returns the position after the code,
    // which is passed back in with the bytes left: 5, then 3, then 1. One byte can't make a code,
    // so the last call gives null.
    const unsigned char bytes[] = {0x00, 0x41, 0x00, 0x42, 0x00};
    unsigned int nCid = 0;
    const unsigned char* p = f.font->ReadCharCode(bytes, 5, &nCid);
    EXPECT_EQ(nCid, 0x41u);
    p = f.font->ReadCharCode(p, 3, &nCid);
    EXPECT_EQ(nCid, 0x42u);
    EXPECT_EQ(f.font->ReadCharCode(p, 1, &nCid), nullptr);
    // Traced from /W: 1 [500 600] gives CID 1 500 and CID 2 600, and 10 20 1000 covers both ends
    // of its range. CIDs 3 and 21 are in no entry and fall back to /DW 700. For CID 30 the list
    // [111] comes before the range 30 31 222, so 111 stays and only 31 gets 222; for CID 40 the
    // range comes first, so 333 beats 444.
    struct {
        unsigned cid;
        float width;
    } cases[] = {{1, 500}, {2, 600}, {3, 700}, {10, 1000}, {20, 1000}, {21, 700},
                 // Equal starts: the one read first wins.
                 {30, 111}, {31, 222}, {40, 333}, {41, 333}};
    for (const auto& c : cases) {
        float x = 0, y = 0;
        f.Advances(c.cid, &x, &y);
        EXPECT_FLOAT_EQ(x, c.width) << c.cid;
        EXPECT_EQ(y, 0.0f) << c.cid;
    }
}

TEST(CompositeFontTest, IdentityVUsesVerticalMetrics)
{
    if (!Exists(kDejaVu))
        GTEST_SKIP() << "fonts-dejavu is not installed";
    SType0Fixture f({"<< /Type /Font /Subtype /Type0 /BaseFont /DejaVuSans /Encoding /Identity-V "
                     "/DescendantFonts [3 0 R] >>",
                     EmbeddedDescendant("/DW2 [900 -1100] /W2 [5 [-1000 500 880 -900 500 880] 8 9 -800 500 880]"),
                     TrueTypeStream(kDejaVu, "")});
    ASSERT_EQ(f.status, PDF_OK);
    EXPECT_FALSE(f.font->IsHorizontal());
    // The first number of /DW2 is the origin, 900; the second, -1100, is the advance of CIDs that
    // /W2 leaves out.
    EXPECT_FLOAT_EQ(f.Descendant()->GetVerticalOrigin(), 900);
    // A /W2 list holds three numbers per CID, the advance first: CID 5 gets -1000 and CID 6 gets
    // -900. The entry 8 9 -800 500 880 is a range with one triple for both CIDs. CID 7 lies
    // between them and takes -1100 from /DW2.
    struct {
        unsigned cid;
        float advance;
    } cases[] = {{5, -1000}, {6, -900}, {7, -1100}, {8, -800}, {9, -800}};
    for (const auto& c : cases) {
        float x = 0, y = 0;
        f.Advances(c.cid, &x, &y);
        EXPECT_EQ(x, 0.0f);
        EXPECT_FLOAT_EQ(y, c.advance) << c.cid;
    }
}

TEST(CompositeFontTest, HostileWidthArrays)
{
    if (!Exists(kDejaVu))
        GTEST_SKIP() << "fonts-dejavu is not installed";
    // Ranges past CID 65535 are clipped or dropped, never wrapped onto low CIDs.
    SType0Fixture clipped({"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [3 0 R] >>",
                           EmbeddedDescendant("/W [0 65535 500 65530 2000000000 300 65536 [5 6]]"), TrueTypeStream(kDejaVu, "")});
    ASSERT_EQ(clipped.status, PDF_OK);
    // If 65536 [5 6] wrapped to 16 bits, CIDs 0 and 1 would turn into 5 and 6. CID 65535 lies in
    // the first range and also in the one from 65530 to 2000000000, and is expected to keep the
    // first one's 500.
    struct {
        unsigned cid;
        float width;
    } cases[] = {{0, 500}, {1, 500}, {65535, 500}};
    for (const auto& c : cases) {
        float x = 0, y = 0;
        clipped.Advances(c.cid, &x, &y, false);
        EXPECT_FLOAT_EQ(x, c.width) << c.cid;
    }
    // Many singles stay fast (sorted once, found by binary search).
    std::string singles = "/W [0 [";
    // One list entry per CID from 0, with the width i % 900 + 100. The pattern restarts at 900, so
    // an entry found one place off gives another width.
    for (int i = 0; i < 60000; ++i)
        singles += std::to_string(i % 900 + 100) + " ";
    singles += "]]";
    SType0Fixture many({"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [3 0 R] >>",
                        EmbeddedDescendant(singles), TrueTypeStream(kDejaVu, "")});
    ASSERT_EQ(many.status, PDF_OK);
    // Both sides of the restart and the last entry: CID 899 has 999, CID 900 has 100 and CID 59999
    // has 599 + 100 = 699. The status is not checked, as the high CIDs are past the face's glyphs.
    for (unsigned cid : {0u, 899u, 900u, 59999u}) {
        float x = 0, y = 0;
        many.Advances(cid, &x, &y, false);
        EXPECT_FLOAT_EQ(x, static_cast<float>(cid % 900 + 100)) << cid;
    }
}

// The objects are numbered from 2, without the font program, which the test appends. After two
// strings it becomes object 4, the number the embedded descendant refers to.
struct SStatusCase {
    std::vector<std::string> objects;
    int status;
};

class CompositeFontStatusCases : public ::testing::TestWithParam<SStatusCase> {};

TEST_P(CompositeFontStatusCases, FailsTheFont)
{
    if (!Exists(kDejaVu) || !Exists(kDroid))
        GTEST_SKIP() << "fonts-dejavu or fonts-droid-fallback is not installed";
    std::vector<std::string> objects = GetParam().objects;
    objects.push_back(TrueTypeStream(kDejaVu, ""));
    SType0Fixture f(objects);
    // The parent is the same string in most cases, so the message prints the descendant, which
    // tells them apart.
    EXPECT_EQ(f.status, GetParam().status) << GetParam().objects[1];
    // A failed load must leave the output pointer null; the fixture's destructor relies on that to
    // know whether there is a font to release.
    EXPECT_EQ(f.font, nullptr);
}

const char kParent[] = "<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [3 0 R] >>";

// The statuses separate two kinds of error. A range that ends before it starts, a negative CID, a
// /W2 list that isn't made of triples and a /DW2 of three numbers are PDF_ERR_INVALID. A name in
// place of a width, or a number in place of the /DW2 array, is PDF_ERR_WRONG_TYPE, yet a
// dictionary as /W counts as invalid. In the two cases with four strings, object 5 consists of a
// reference to object 5, so following it would never end.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, CompositeFontStatusCases,
    ::testing::Values(
        SStatusCase{{kParent, EmbeddedDescendant("/W [5 4 100]")}, PDF_ERR_INVALID},
        SStatusCase{{kParent, EmbeddedDescendant("/W [-1 [100]]")}, PDF_ERR_INVALID},
        SStatusCase{{kParent, EmbeddedDescendant("/W << >>")}, PDF_ERR_INVALID},
        SStatusCase{{kParent, EmbeddedDescendant("/W [1 [/x]]")}, PDF_ERR_WRONG_TYPE},
        SStatusCase{{kParent, EmbeddedDescendant("/W2 [5 [-1000 500]]")}, PDF_ERR_INVALID},
        SStatusCase{{kParent, EmbeddedDescendant("/DW2 [1 2 3]")}, PDF_ERR_INVALID},
        SStatusCase{{kParent, EmbeddedDescendant("/DW2 5")}, PDF_ERR_WRONG_TYPE},
        // A reference to a reference: refused, not recursed.
        SStatusCase{{kParent, EmbeddedDescendant("/W 5 0 R"), "<< >>", "5 0 R"}, PDF_ERR_INVALID},
        SStatusCase{{kParent, EmbeddedDescendant("/DW2 5 0 R"), "<< >>", "5 0 R"}, PDF_ERR_INVALID},
        SStatusCase{{"<< /Subtype /Type0 /DescendantFonts [3 0 R] >>", EmbeddedDescendant("")}, PDF_ERR_INVALID},
        SStatusCase{{"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [3 0 R 3 0 R] >>",
                     EmbeddedDescendant("")},
                    PDF_ERR_INVALID},
        SStatusCase{{kParent, "<< /Subtype /CIDFontType2 >>"}, PDF_ERR_WRONG_TYPE},
        // A system font of a collection that has no Unicode map.
        SStatusCase{{"<< /Subtype /Type0 /Encoding /UniGB-UCS2-H /DescendantFonts [3 0 R] >>",
                     "<< /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) "
                     "/Supplement 0 >> >>"},
                    PDF_ERR_INVALID}));

TEST(CompositeFontTest, NamedEncodingNeedsAResourceManager)
{
    // The last argument, false, opens the document with a null resource manager. The named CMap
    // has to come from there, so the load ends in PDF_ERR_NOT_IMPLEMENTED; no host font is needed
    // and the test has no skip.
    SType0Fixture f({"<< /Subtype /Type0 /Encoding /UniGB-UCS2-H /DescendantFonts [3 0 R] >>",
                     "<< /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) "
                     "/Supplement 0 >> >>"},
                    false);
    EXPECT_EQ(f.status, PDF_ERR_NOT_IMPLEMENTED);
}

struct SSystemCase {
    const char* encoding;
    const char* ordering;
    std::string bytes;
    unsigned unicode;
    bool horizontal;
};

class SystemCollectionCases : public ::testing::TestWithParam<SSystemCase> {};

TEST_P(SystemCollectionCases, DrawsWithTheFallbackFace)
{
    if (!Exists(kDroid))
        GTEST_SKIP() << "fonts-droid-fallback is not installed";
    const SSystemCase& c = GetParam();
    // The descriptor has no font file, so the descendant must find a system face by its
    // collection, whose ordering comes from the case.
    SType0Fixture f({std::string("<< /Subtype /Type0 /BaseFont /X /Encoding /") + c.encoding +
                         " /DescendantFonts [3 0 R] >>",
                     std::string("<< /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
                                 "/Ordering (") +
                         c.ordering + ") /Supplement 0 >> /DW 1000 /FontDescriptor << /Flags 4 >> >>"});
    ASSERT_EQ(f.status, PDF_OK) << c.encoding;
    EXPECT_FALSE(f.Descendant()->IsEmbedded());
    EXPECT_EQ(f.font->IsHorizontal(), c.horizontal);
    EXPECT_EQ(f.Unicode(c.bytes), c.unicode) << c.encoding;
    unsigned int nCid = 0;
    // Advances takes a CID, not a character code, so the two bytes go through the font's encoding
    // first.
    ASSERT_NE(f.font->ReadCharCode(reinterpret_cast<const unsigned char*>(c.bytes.data()), 2, &nCid), nullptr);
    float x = 0, y = 0;
    f.Advances(nCid, &x, &y);
    // /DW 1000 gives the horizontal case its advance. The vertical case has no /DW2, and the
    // expected -1000 is the default advance, pointing down.
    EXPECT_FLOAT_EQ(c.horizontal ? x : y, c.horizontal ? 1000.0f : -1000.0f);
    // Shows that the glyphs come from the fallback face and not from some other font on the host
    // that happened to match.
    std::string family = f.Descendant()->GetFace(0).face->family_name;
    EXPECT_NE(family.find("Droid"), std::string::npos) << family;
}

// In the UCS2 encodings the two bytes are the character itself, high byte first: 4E 2D is U+4E2D.
// The -V encoding makes the second font vertical.
INSTANTIATE_TEST_SUITE_P(NonEmbedded, SystemCollectionCases,
                         ::testing::Values(SSystemCase{"UniGB-UCS2-H", "GB1", std::string("\x4E\x2D", 2), 0x4E2D, true},
                                           SSystemCase{"UniJIS-UCS2-V", "Japan1", std::string("\x65\xE5", 2), 0x65E5,
                                                       false}));

TEST(CompositeFontTest, SkipNewlinesAndIdentityOrdering)
{
    if (!Exists(kDroid))
        GTEST_SKIP() << "fonts-droid-fallback is not installed";
    // CID 10 is the line feed code. /W gives it 400, which must hold without the key and drop to 0
    // with it, while CID 65 keeps its 555 in both rounds.
    for (bool bSkip : {true, false}) {
        SType0Fixture f({"<< /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [3 0 R] >>",
                         std::string("<< /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Vellum) "
                                     "/Ordering (Identity) /Supplement 0 >> /W [10 [400] 65 [555]] ") +
                             (bSkip ? "/QuiverdocsSkipNewlines true" : "") + " >>"});
        ASSERT_EQ(f.status, PDF_OK);
        EXPECT_EQ(f.Descendant()->SkipsNewlines(), bSkip);
        float x = 0, y = 0;
        f.Advances(10, &x, &y);
        EXPECT_FLOAT_EQ(x, bSkip ? 0.0f : 400.0f);
        f.Advances(65, &x, &y);
        EXPECT_FLOAT_EQ(x, 555.0f);
        // There is no /ToUnicode here: under the Identity ordering the code 0x0041 is itself taken
        // as the character. The string needs its explicit length because its first byte is zero.
        EXPECT_EQ(f.Unicode(std::string("\x00\x41", 2)), 0x41u);
    }
}

TEST(CompositeFontTest, ToUnicodeMaps)
{
    if (!Exists(kDejaVu))
        GTEST_SKIP() << "fonts-dejavu is not installed";
    // Wraps the mapping under test in the usual CMap frame and makes it a stream whose /Length is
    // counted from the finished program.
    auto cmap = [](const std::string& body) {
        std::string program = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T def " + body +
                              " endcmap CMapName currentdict /CMap defineresource pop end end";
        return "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream";
    };
    // 0xFFFFFF isn't a character but the result expected when a code maps to several; the
    // characters themselves then arrive in the sequence.
    struct {
        std::string program;
        std::string bytes;
        unsigned unicode;
    } cases[] = {
        {cmap("1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfchar <0041> <0062> endbfchar"),
         std::string("\x00\x41", 2), 'b'},
        // Ligatures come whole.
        {cmap("1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfchar <0042> <00660069> endbfchar"),
         std::string("\x00\x42", 2), 0xFFFFFF},
        // One-byte codespace on a two-byte font: only the first byte is read.
        {cmap("1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <00> <0078> endbfchar"),
         std::string("\x00\x41", 2), 'x'},
        // No codespace: the code is as long as the encoding reads it.
        {cmap("1 beginbfchar <0043> <0079> endbfchar"), std::string("\x00\x43", 2), 'y'},
    };
    for (const auto& c : cases) {
        // The CMap is the fourth string and so object 5, which /ToUnicode refers to.
        SType0Fixture f({"<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [3 0 R] /ToUnicode 5 0 R >>",
                         EmbeddedDescendant(""), TrueTypeStream(kDejaVu, ""), c.program});
        ASSERT_EQ(f.status, PDF_OK);
        unsigned int u = 63;
        CPdfCodePointList sequence;
        EXPECT_EQ(f.font->ToUnicode(f.document.document.get(), reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                    2, &u, &sequence),
                  PDF_OK);
        EXPECT_EQ(u, c.unicode) << c.program;
        if (c.unicode == 0xFFFFFF) {
            ASSERT_EQ(sequence.Size(), 2u);
            EXPECT_EQ(sequence[0], 'f');
            EXPECT_EQ(sequence[1], 'i');
        }
    }
}

TEST(CompositeFontTest, CIDToGIDMapKeepsWhatCanBeAskedFor)
{
    // Entries take two bytes. Five bytes hold CIDs 0 and 1 and half an entry; 200000 bytes hold
    // more than the 65536 entries, or 131072 bytes, that CIDs can reach.
    for (size_t nBytes : {size_t(5), size_t(200000)}) {
        std::string data(nBytes, '\0');
        // The high byte comes first, so a 7 at offset 1 gives CID 0 the glyph 7, and a 9 at offset
        // 3 gives CID 1 the glyph 9.
        data[1] = 7;
        data[3] = 9;
        data[nBytes - 1] = 1;
        STestDocument document = OpenPdfBytes(BuildPdf(
            {"<< /Type /Catalog >>", "<< /Length " + std::to_string(nBytes) + " >>\nstream\n" + data + "\nendstream"}));
        ASSERT_EQ(document.status, PDF_OK);
        // The map is itself the target of LoadObject, so it takes in the stream while the object
        // is parsed.
        CPdfCIDFont::CCIDtoGIDMap map(document.document.get());
        ASSERT_EQ(document.document->LoadObject(2, 0, &map), PDF_OK);
        unsigned nGlyph = 12345;
        EXPECT_TRUE(map.Lookup(0, &nGlyph));
        EXPECT_EQ(nGlyph, 7u);
        EXPECT_TRUE(map.Lookup(1, &nGlyph));
        EXPECT_EQ(nGlyph, 9u);
        // In the short stream offset 4 is the first half of CID 2's entry, so the lookup must fail
        // and not make up the missing byte.
        EXPECT_EQ(map.Lookup(2, &nGlyph), nBytes > 5);
        EXPECT_TRUE(map.Lookup(65535, &nGlyph) == (nBytes > 5));
        // The long stream has bytes at this position too, but CIDs end at 65535, so the lookup
        // fails for both sizes.
        EXPECT_FALSE(map.Lookup(65536, &nGlyph));
    }
}

}  // namespace

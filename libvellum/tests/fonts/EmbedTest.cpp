// Embedding a font handle's subset into a document: the objects written, their numbers, and
// the refusals.
#include "SfntTestFiles.h"

#include "TestBufferFile.h"
#include "TestEditSession.h"
#include "TestPdfBuilder.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "fonts/PdfEmbeddedFont.h"
#include "fonts/sfnt/Font.h"
#include "fonts/sfnt/Tag.h"

#include <gtest/gtest.h>

#include <math.h>
#include <memory>

using namespace sfnt;

namespace {

const char kDejaVu[] = "dejavu/DejaVuSans.ttf";

// The deleter gives back this function's reference to the file on return, whether or not the font
// loads.
bool LoadBytes(CPdfEmbeddedFont& font, const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<CPdfFile, void (*)(CPdfFile*)> file(CTestBufferFile::Create(bytes.data(), bytes.size()),
                                                         [](CPdfFile* p) { p->Release(); });
    return font.Load(file.get(), nullptr);
}

// The glyph ids are thrown away: looking a character up is what marks its glyph for the subset, so
// this has to run before the file is written or described.
void Lookup(CPdfEmbeddedFont& font, const std::u16string& text)
{
    for (char16_t unit : text)
        font.GetGlyphId(unit);
}

// Numbers as text: integers as they are, reals to three decimals without trailing zeros.
std::string NumberText(const CPdfObject* pValue)
{
    // Arrays go through the same function again, so nested width lists come out in brackets, as in
    // [0 [600.098] 1 2 684.082].
    if (pValue->GetType() == PDF_TYPE_ARRAY) {
        const CPdfArray* pArray = static_cast<const CPdfArray*>(pValue);
        std::string text = "[";
        for (unsigned i = 0; i < pArray->Size(); ++i)
            text += (i ? " " : "") + NumberText(pArray->GetValue(i));
        return text + "]";
    }
    float f = 0;
    static_cast<const CPdfSimpleObject*>(pValue)->GetReal(&f);
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%.3f", static_cast<double>(f));
    std::string text = buffer;
    // The three decimals guarantee a point, which stops the loop: 700.000 shrinks to 700. and then
    // to 700, and the zeros of the integer part survive.
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string Widths(CPdfEmbeddedFont& font)
{
    CPdfArray* pWidths = CPdfArray::Create();
    EXPECT_EQ(font.File()->BuildWidths(pWidths), 0);
    std::string text = NumberText(pWidths);
    pWidths->Release();
    return text;
}

std::string ToUnicodeRanges(CPdfEmbeddedFont& font)
{
    CPdfAsciiStringBuffer text;
    EXPECT_EQ(font.File()->ToUnicodeText(text), 0);
    std::string all(text.Data(), text.Length());
    // 18 is the length of the searched text with its line break, so the result starts at the first
    // range block and ends before endcmap.
    size_t nStart = all.find("endcodespacerange\n") + 18;
    size_t nEnd = all.find("endcmap\n");
    return all.substr(nStart, nEnd - nStart);
}

const char kHeader[] =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<< /Registry (Adobe)\n/Ordering (UCS)\n"
    "/Supplement 0\n>> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\n"
    "endcodespacerange\n";
const char kTrailer[] = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

TEST(EmbedTest, DejaVuSansNumbers)
{
    std::string path = SystemFontPath(kDejaVu);
    if (path.empty())
        GTEST_SKIP() << kDejaVu << " is not installed";
    std::vector<uint8_t> bytes = ReadFileBytes(path);

    CPdfEmbeddedFont ab;
    ASSERT_TRUE(LoadBytes(ab, bytes));
    // The subset numbers its glyphs anew in the order of use: A becomes code 1 and B code 2. The
    // range runs one code further, to 3, and closes with <0000>.
    Lookup(ab, u"AB");
    CPdfAsciiStringBuffer text;
    ASSERT_EQ(ab.File()->ToUnicodeText(text), 0);
    EXPECT_EQ(std::string(text.Data(), text.Length()),
              std::string(kHeader) + "1 beginbfrange\n<0001> <0003> [ <0041> <0042> <0000> ]\nendbfrange\n" + kTrailer);

    CPdfEmbeddedFont accent;
    ASSERT_TRUE(LoadBytes(accent, bytes));
    Lookup(accent, u"A\u00C1");
    std::vector<uint8_t> program;
    ASSERT_EQ(accent.File()->WriteSubsetFont(&program), 0);
    const auto& glyphs = accent.File()->UsedGlyphs();
    // Glyph 5923 was not looked up; it comes in through the accented glyph 131 and takes code 3.
    // No character belongs to it, so its entry in the Unicode range is <0000>, like that of the
    // closing code 4.
    EXPECT_EQ(std::vector<int>(glyphs.Data(), glyphs.Data() + glyphs.Size()), (std::vector<int>{0, 36, 131, 5923}));
    EXPECT_EQ(ToUnicodeRanges(accent), "1 beginbfrange\n<0001> <0004> [ <0041> <00C1> <0000> <0000> ]\nendbfrange\n");
    // Code 0 stands alone with 600.098, and codes 1 and 2 share 684.082. Code 3 has width 0 and so
    // has the closing code 4, which makes them one range.
    EXPECT_EQ(Widths(accent), "[0 [600.098] 1 2 684.082 3 4 0]");
}

// A font of six glyphs with the advances given and a format-4 cmap from 'a' to glyph 0 on.
std::vector<uint8_t> MetricsFont(const std::vector<uint16_t>& advances)
{
    Font::Builder builder;
    std::vector<uint8_t>& head = builder.NewTableBuilder(Tag::head);
    head.assign(54, 0);
    // Offset 18 of head is the units per em. With 1000 the advances are already in thousandths and
    // appear unchanged in the expected widths.
    WriteUShort(head, 18, 1000);
    std::vector<uint8_t>& maxp = builder.NewTableBuilder(Tag::maxp);
    maxp.assign(6, 0);
    WriteUShort(maxp, 4, static_cast<uint16_t>(advances.size()));
    std::vector<uint8_t>& hhea = builder.NewTableBuilder(Tag::hhea);
    hhea.assign(36, 0);
    // Offset 34 of hhea is the number of full metrics. It equals the glyph count, so each glyph
    // has its own four-byte entry in hmtx: the advance, then a side bearing left at 0.
    WriteUShort(hhea, 34, static_cast<uint16_t>(advances.size()));
    std::vector<uint8_t>& hmtx = builder.NewTableBuilder(Tag::hmtx);
    hmtx.assign(4 * advances.size(), 0);
    for (size_t i = 0; i < advances.size(); ++i)
        WriteUShort(hmtx, 4 * i, advances[i]);
    // One segment 'a'..'z' to glyphs 0.. and the closing one.
    std::vector<uint16_t> cmap = {0, 1, 3, 1, 0, 12, 4, 40, 0, 4, 0, 0, 0, 'z', 0xFFFF, 0, 'a', 0xFFFF,
                                  static_cast<uint16_t>(-'a'), 1, 0, 0};
    // The delta of the first segment is -'a' modulo 65536, so 'b' gives 98 - 97 = glyph 1. The
    // letter 'a' would give glyph 0, the missing glyph, which is why the test texts start at 'b'.
    std::vector<uint8_t>& table = builder.NewTableBuilder(Tag::cmap);
    table.assign(2 * cmap.size(), 0);
    for (size_t i = 0; i < cmap.size(); ++i)
        WriteUShort(table, 2 * i, cmap[i]);
    return builder.Serialize();
}

TEST(EmbedTest, WidthRuns)
{
    // Glyph 0 comes first and a closing code of width 0 last. In the first case codes 0 and 1
    // share 500 and become a range, 600 stands alone in a list, codes 3 to 5 share 700, and code 6
    // is the closing 0. In the second case no neighbours are equal, so one list holds everything.
    struct {
        std::vector<uint16_t> advances;
        std::u16string text;
        const char* widths;
    } cases[] = {
        {{500, 500, 600, 700, 700, 700}, u"bcdef", "[0 1 500 2 [600] 3 5 700 6 [0]]"},
        {{500, 600, 700, 800}, u"bcd", "[0 [500 600 700 800 0]]"},
        {{0, 250, 250, 250}, u"bcd", "[0 [0] 1 3 250 4 [0]]"},
        {{300, 300}, u"b", "[0 1 300 2 [0]]"},
    };
    for (const auto& c : cases) {
        CPdfEmbeddedFont font;
        ASSERT_TRUE(LoadBytes(font, MetricsFont(c.advances)));
        Lookup(font, c.text);
        EXPECT_EQ(Widths(font), c.widths);
    }
}

TEST(EmbedTest, ToUnicodeRangesVaryInTheLastByteOnly)
{
    std::string path = SystemFontPath("droid/DroidSansFallbackFull.ttf");
    if (path.empty())
        GTEST_SKIP() << "DroidSansFallbackFull is not installed";
    CPdfEmbeddedFont font;
    ASSERT_TRUE(LoadBytes(font, ReadFileBytes(path)));
    // 300 CJK characters: codes 1 to 301 in ranges 01-FF, 100-12D.
    for (char16_t c = 0x4E00; c < 0x4E00 + 300; ++c)
        ASSERT_GT(font.GetGlyphId(c), 0);
    std::string ranges = ToUnicodeRanges(font);
    EXPECT_EQ(ranges.substr(0, 31), "2 beginbfrange\n<0001> <00FF> [ ") << ranges.substr(0, 200);
    // Code 1 is U+4E00, so code 0x100 is 255 characters further on, U+4EFF. The last character,
    // U+4F2B, has code 300, or 0x12C, and the closing <0000> takes 0x12D.
    EXPECT_NE(ranges.find("]\n<0100> <012D> [ <4EFF> "), std::string::npos) << ranges.substr(ranges.size() - 400);
    EXPECT_NE(ranges.find("<4F2B> <0000> ]\nendbfrange\n"), std::string::npos);
}

// --- writing into a document ---

struct SEmbedded {
    // Stays at -1 when the font doesn't load, which no case expects; a number of 0 means that no
    // font object was written.
    int status = -1;
    uint32_t number = 0;
    uint32_t generation = 0;
    std::string type0;
    std::string descriptor;
};

// A descriptor's entries as text: "Flags 69 StemV 87.87 ...".
std::string DescriptorText(CPdfDictionary* pDescriptor)
{
    std::string text;
    for (const char* key : {"Flags", "ItalicAngle", "Ascent", "Descent", "CapHeight", "StemV", "FontBBox"}) {
        // A missing key is printed as a dash, so the comparison shows which entry is absent.
        CPdfObject* pValue = pDescriptor->Find(key);
        text += std::string(key) + " " + (pValue ? NumberText(pValue) : "-") + " ";
    }
    return text;
}

SEmbedded EmbedInto(CTestEditSession& session, const std::vector<uint8_t>& fontBytes, const std::u16string& text)
{
    SEmbedded result;
    CPdfEmbeddedFont font;
    if (!LoadBytes(font, fontBytes))
        return result;
    Lookup(font, text);
    CPdfUpdate* pUpdate = nullptr;
    EXPECT_EQ(session.Document()->GetUpdate(&pUpdate), 0);
    result.status = font.File()->Embed(pUpdate, &result.number, &result.generation);
    // A status of 0 with the number 0 is a valid result when there was nothing to embed; there is
    // no object to read back then.
    if (result.status != 0 || result.number == 0)
        return result;
    CPdfIndirectObject type0(session.Document());
    EXPECT_EQ(session.Document()->LoadObject(static_cast<int>(result.number), 0, &type0), 0);
    CPdfDictionary* pType0 = static_cast<CPdfDictionary*>(type0.GetObject());
    const char* name = nullptr;
    pType0->GetName("Subtype", &name);
    result.type0 = name ? name : "";
    pType0->GetName("Encoding", &name);
    result.type0 += std::string(" ") + (name ? name : "");
    CPdfArray* pDescendants = nullptr;
    CPdfDictionary* pCIDFont = nullptr;
    // Holds the descriptor when it is an indirect object, and so has to live until its text has
    // been taken.
    CPdfIndirectObject resolver(session.Document());
    CPdfDictionary* pDescriptor = nullptr;
    // If a step fails, the type text lacks its third word and the descriptor stays empty, so the
    // caller's comparison fails without a null pointer being used.
    if (pType0->GetArray("DescendantFonts", &pDescendants) == 0 && pDescendants->GetDictionary(0, &pCIDFont) == 0 &&
        pCIDFont->GetDictionary("FontDescriptor", &pDescriptor, &resolver) == 0) {
        pCIDFont->GetName("Subtype", &name);
        result.type0 += std::string(" ") + name;
        result.descriptor = DescriptorText(pDescriptor);
    }
    return result;
}

TEST(EmbedTest, DescriptorCases)
{
    CTestEditSession session(BuildValuesPdf(1), "embed-descriptor");
    ASSERT_EQ(session.Open(), 0);
    // The flags are sums of bits: 69 is 64 + 4 + 1, for italic, symbolic and fixed pitch, and 6 is
    // 4 + 2, for symbolic and serif. In the last case CapHeight is 760, the same as Ascent, where
    // the other two have 700.
    struct {
        const char* font;
        const char* descriptor;
    } cases[] = {
        {"vt-mono.ttf", "Flags 69 ItalicAngle 0 Ascent 760 Descent -240 CapHeight 700 StemV 87.87 FontBBox [20 0 950 900] "},
        {"vt-serif.ttf", "Flags 6 ItalicAngle 0 Ascent 760 Descent -240 CapHeight 700 StemV 87.87 FontBBox [20 0 950 900] "},
        {"vt-os2v1.ttf", "Flags 4 ItalicAngle 0 Ascent 760 Descent -240 CapHeight 760 StemV 87.87 FontBBox [20 0 950 900] "},
    };
    for (const auto& c : cases) {
        SEmbedded embedded = EmbedInto(session, ReadFileBytes(TestFontPath(c.font)), u"AB");
        ASSERT_EQ(embedded.status, 0) << c.font;
        EXPECT_EQ(embedded.type0, "Type0 Identity-H CIDFontType2") << c.font;
        EXPECT_EQ(embedded.descriptor, c.descriptor) << c.font;
    }
}

TEST(EmbedTest, RefusalsWriteNothing)
{
    CTestEditSession session(BuildValuesPdf(1), "embed-refusals");
    ASSERT_EQ(session.Open(), 0);
    // The first case is no error: it returns 0 because no glyph was used. In the OS/2 table an
    // fsType of 2 restricts embedding, and 0x104 contains the 0x100 bit that rules out subsetting;
    // both give -993, while CFF outlines give -997.
    struct {
        const char* what;
        std::vector<uint8_t> font;
        std::u16string text;
        int status;
    } cases[] = {
        {"no lookup found a glyph", ReadFileBytes(TestFontPath("vt-base.ttf")), u"\u0100", 0},
        {"fsType 2", ReadFileBytes(TestFontPath("vt-fstype2.ttf")), u"A", -993},
        {"fsType 0x104", ReadFileBytes(TestFontPath("vt-fstype104.ttf")), u"A", -993},
        {"CFF outlines", ReadFileBytes(SystemFontPath("urw-base35/NimbusSans-Regular.otf")), u"A", -997},
    };
    CPdfUpdate* pUpdate = nullptr;
    ASSERT_EQ(session.Document()->GetUpdate(&pUpdate), 0);
    for (const auto& c : cases) {
        // A file that yields no bytes, such as a system font the host lacks, leaves its case out
        // and doesn't fail the test.
        if (c.font.empty())
            continue;
        SEmbedded embedded = EmbedInto(session, c.font, c.text);
        EXPECT_EQ(embedded.status, c.status) << c.what;
        EXPECT_EQ(embedded.number, 0u) << c.what;
    }
    // Nothing was written: the next new object takes the number after the document's own.
    CPdfDictionary* pDict = CPdfDictionary::Create();
    uint32_t nNumber = 0, nGeneration = 0;
    ASSERT_EQ(pUpdate->AddObject(pDict, &nNumber, &nGeneration, false), 0);
    pDict->Release();
    // The document's own objects end at 3. A refusal that had reserved a number before giving up
    // would push this one past 4.
    EXPECT_EQ(nNumber, 4u);
}

} // namespace

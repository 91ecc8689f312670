// Subsetting: the table subsetters' rules on small cases, and whole subsets checked against
// fontTools and FreeType on the Debian fonts.
#include "SfntTestFiles.h"

#include "TestPdfBuilder.h"
#include "TestTool.h"
#include "TestBufferFile.h"
#include "fonts/PdfEmbeddedFont.h"
#include "fonts/sfnt/GlyphTableSubsetter.h"
#include "fonts/sfnt/MacGlyphNames.h"
#include "fonts/sfnt/MetricsTables.h"
#include "fonts/sfnt/PostScriptTableSubsetter.h"
#include "fonts/sfnt/Tag.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace sfnt;

namespace {

Ptr<Font> LoadFont(const std::vector<uint8_t>& bytes)
{
    Ptr<FontFactory> factory(FontFactory::GetInstance());
    std::vector<Ptr<Font>> fonts;
    factory->LoadFonts(bytes, &fonts);
    return fonts.empty() ? Ptr<Font>() : fonts[0];
}

ReadableFontData Bytes(const std::vector<uint8_t>& b)
{
    return ReadableFontData::Copy(b.data(), b.size());
}

// --- horizontal metrics ---

TEST(FontSubsetTest, HorizontalMetricsStoreTheLastRunOnce)
{
    // hmtx takes 4 bytes for each full metric and 2 for each further glyph, which has only a side
    // bearing. {500, 600, 600, 600}: the run of 600 needs one full entry, so 2 * 4 + 2 * 2 = 12
    // bytes. An equal run in front would save nothing, since readers repeat only the last advance.
    struct {
        std::vector<uint16_t> advances;
        uint16_t metrics;
        size_t bytes;
        uint16_t max;
    } cases[] = {{{500, 600, 600, 600}, 2, 12, 600}, {{500, 500, 500}, 1, 8, 500}, {{700}, 1, 4, 700},
                 {{500, 600, 700}, 3, 12, 700}, {{900, 600, 600}, 2, 10, 900}};
    for (const auto& c : cases) {
        Font::Builder builder;
        builder.NewTableBuilder(Tag::hhea).assign(36, 0);
        std::vector<std::pair<uint16_t, int16_t>> metrics;
        // Side bearings 0, -1, -2 differ for every glyph and go negative, so a bearing taken from
        // the wrong place or read as unsigned shows up. The index is made an int before it is
        // negated.
        for (size_t i = 0; i < c.advances.size(); ++i)
            metrics.emplace_back(c.advances[i], static_cast<int16_t>(-static_cast<int>(i)));
        ASSERT_TRUE(WriteHorizontalMetrics(metrics, builder));
        HorizontalHeaderTable hhea(Bytes(*builder.GetTableBuilder(Tag::hhea)));
        EXPECT_EQ(hhea.NumberOfHMetrics(), c.metrics) << c.advances.size();
        EXPECT_EQ(hhea.AdvanceWidthMax(), c.max);
        std::vector<uint8_t>& hmtx = *builder.GetTableBuilder(Tag::hmtx);
        EXPECT_EQ(hmtx.size(), c.bytes);
        // Glyphs from c.metrics on have no advance of their own: in the first case glyph 3 gets
        // 600 from entry 1 and its bearing from the short list at the end.
        HorizontalMetricsTable back(Bytes(hmtx), c.metrics, static_cast<unsigned>(c.advances.size()));
        for (unsigned i = 0; i < c.advances.size(); ++i) {
            EXPECT_EQ(back.AdvanceWidth(i), c.advances[i]);
            EXPECT_EQ(back.LeftSideBearing(i), -static_cast<int>(i));
        }
    }
    // Without glyphs there is no last advance to store, so the writer has to refuse although hhea
    // is there.
    Font::Builder empty;
    empty.NewTableBuilder(Tag::hhea).assign(36, 0);
    EXPECT_FALSE(WriteHorizontalMetrics({}, empty));
}

// --- post ---

// A post table of the version with glyphs named by index; custom names follow.
std::vector<uint8_t> PostTable(uint32_t nVersion, const std::vector<uint16_t>& indices, const std::vector<std::string>& names)
{
    std::vector<uint8_t> b(32, 0);
    WriteULong(b, 0, nVersion);
    // Expected tables come from this helper too, so the angle has to survive subsetting. In 16.16
    // form 0xFFF4 is -12 and 0x8000 is one half.
    WriteULong(b, 4, 0xFFF48000u); // italicAngle -11.5
    if (nVersion == PostScriptTable::kVersion2) {
        b.resize(34 + 2 * indices.size());
        WriteUShort(b, 32, static_cast<uint16_t>(indices.size()));
        for (size_t i = 0; i < indices.size(); ++i)
            WriteUShort(b, 34 + 2 * i, indices[i]);
        for (const std::string& name : names) {
            b.push_back(static_cast<uint8_t>(name.size()));
            b.insert(b.end(), name.begin(), name.end());
        }
    }
    return b;
}

// The post table the subsetter writes for a font holding only this post table.
std::vector<uint8_t> SubsetPost(const std::vector<uint8_t>& post, const std::vector<int>& glyphs, bool* pWritten)
{
    Font::Builder source;
    source.NewTableBuilder(Tag::post, Bytes(post));
    Ptr<Font> font(source.Build());
    Ptr<FontFactory> factory(FontFactory::GetInstance());
    Ptr<Subsetter> subsetter(new RenumberingSubsetter(font.get(), factory.get()));
    subsetter->SetGlyphs(glyphs);
    Font::Builder builder;
    PostScriptTableSubsetter post_subsetter;
    // Subset succeeds even when it leaves the table out, so pWritten tells the two outcomes apart.
    EXPECT_TRUE(post_subsetter.Subset(*subsetter, *font, builder));
    std::vector<uint8_t>* pPost = builder.GetTableBuilder(Tag::post);
    *pWritten = pPost != nullptr;
    return pPost ? *pPost : std::vector<uint8_t>();
}

TEST(FontSubsetTest, PostCases)
{
    std::vector<uint8_t> v3Header = PostTable(PostScriptTable::kVersion3, {}, {});
    // Trace of the repeated name: glyphs 1, 2, 0 have source indices 258, 258, 0, and each custom
    // name takes the next number from 258, giving 258, 259, 0. A custom "A" becomes standard index
    // 36. Version 1 ends at index 257, and index 259 with one stored name points at nothing;
    // either one turns the whole table into version 3, which holds no names.
    struct {
        const char* what;
        std::vector<uint8_t> source;
        std::vector<int> glyphs;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"version 1 by standard index", PostTable(PostScriptTable::kVersion1, {}, {}), {0, 36, 68},
         PostTable(PostScriptTable::kVersion2, {0, 36, 68}, {})},
        {"version 1 past the standard names", PostTable(PostScriptTable::kVersion1, {}, {}), {0, 258}, v3Header},
        {"one custom name twice is stored twice", PostTable(PostScriptTable::kVersion2, {0, 258, 258}, {"foo"}),
         {1, 2, 0}, PostTable(PostScriptTable::kVersion2, {258, 259, 0}, {"foo", "foo"})},
        {"a custom name equal to a standard one", PostTable(PostScriptTable::kVersion2, {0, 258}, {"A"}), {1},
         PostTable(PostScriptTable::kVersion2, {36}, {})},
        {"an index past the stored names", PostTable(PostScriptTable::kVersion2, {0, 259}, {"foo"}), {0, 1}, v3Header},
        {"version 3", v3Header, {0, 1}, v3Header},
        {"version 2.5 is written as 3", PostTable(0x00025000, {}, {}), {0}, v3Header},
        {"no glyphs", PostTable(PostScriptTable::kVersion1, {}, {}), {}, v3Header},
    };
    for (const auto& c : cases) {
        bool bWritten = false;
        EXPECT_EQ(SubsetPost(c.source, c.glyphs, &bWritten), c.expected) << c.what;
        EXPECT_TRUE(bWritten) << c.what;
    }
    bool bWritten0 = false;
    std::vector<uint8_t> v1 = SubsetPost(PostTable(PostScriptTable::kVersion1, {}, {}), {0, 36, 68}, &bWritten0);
    // 32 bytes of header, 2 for the count and 3 * 2 for the indices; standard indices need no
    // stored names.
    EXPECT_EQ(v1.size(), 40u);
    // Starts as true so that the helper must clear it; in the cases above it starts as false for
    // the same reason.
    bool bWritten = true;
    SubsetPost(std::vector<uint8_t>(31, 0), {0}, &bWritten);
    EXPECT_FALSE(bWritten) << "a post table under 32 bytes counts as absent";
}

// --- glyph stripping ---

std::vector<uint8_t> Words(const std::vector<uint16_t>& words, size_t nExtraBytes = 0)
{
    std::vector<uint8_t> b(2 * words.size() + nExtraBytes, 0);
    for (size_t i = 0; i < words.size(); ++i)
        WriteUShort(b, 2 * i, words[i]);
    return b;
}

TEST(FontSubsetTest, StripperCases)
{
    // A one-contour triangle: flags all on-curve with one-byte positive x and y.
    std::vector<uint8_t> triangle = Words({1, 0, 0, 10, 10, 2, 7});
    for (int i = 0; i < 7; ++i)
        triangle.push_back(static_cast<uint8_t>(0xB0 + i));
    // 0x37 sets on-curve, one-byte x and y, and both positive signs, so each point takes two
    // coordinate bytes.
    for (int i = 0; i < 3; ++i)
        triangle.push_back(0x37);
    for (int i = 0; i < 6; ++i)
        triangle.push_back(static_cast<uint8_t>(i + 1));
    // Used length 10 + 2 + 2 + 7 + 3 + 6 = 30; without the 7 instruction bytes 23, padded to 24.
    std::vector<uint8_t> stripped(triangle.begin(), triangle.begin() + 14);
    stripped[12] = stripped[13] = 0;
    stripped.insert(stripped.end(), triangle.begin() + 21, triangle.end());
    stripped.push_back(0);

    // 32 bytes with a used length of 30: the result must come from the parsed length, not from the
    // size of the slice.
    std::vector<uint8_t> padded = triangle;
    padded.insert(padded.end(), {0, 0});
    std::vector<uint8_t> noInstructions = Words({1, 0, 0, 10, 10, 2, 0});
    noInstructions.insert(noInstructions.end(), {0x37, 0x37, 0x37, 1, 2, 3, 4, 5, 6});
    std::vector<uint8_t> noInstructionsEven = noInstructions;
    noInstructionsEven.push_back(0);

    // Two y bytes are missing, so the coordinates do not end within the glyph. It is passed
    // through with its instructions rather than cut at a wrong place.
    std::vector<uint8_t> overrun(triangle.begin(), triangle.end() - 2);
    std::vector<uint8_t> overrunEven = overrun;
    // 28 bytes: already even.

    // Two components, the first with instructions, then two instruction bytes and padding.
    const uint16_t flags1 = GlyphFlags::MORE_COMPONENTS | GlyphFlags::WE_HAVE_INSTRUCTIONS;
    // 0xFFFF is -1 contours, a composite. Each component is three words: flags, glyph and both
    // offsets packed in one word. The final 2 is the instruction count.
    std::vector<uint8_t> composite = Words({0xFFFF, 0, 0, 10, 10, flags1, 5, 0, static_cast<uint16_t>(flags1 & ~GlyphFlags::MORE_COMPONENTS), 9, 0, 2});
    composite.insert(composite.end(), {0xB0, 0x01, 0, 0});
    // 10 bytes of header and two 6-byte records make 22. Count, instructions and padding are gone,
    // so the instruction flag must go from both records, or a reader would expect a count.
    std::vector<uint8_t> compositeStripped =
        Words({0xFFFF, 0, 0, 10, 10, GlyphFlags::MORE_COMPONENTS, 5, 0, 0, 9, 0});
    // The last word is an instruction count of 0, and two padding bytes follow. Header, one record
    // and the count make 18 bytes; because the count stays, the flag has to stay.
    std::vector<uint8_t> compositeNoCount = Words({0xFFFF, 0, 0, 10, 10, GlyphFlags::WE_HAVE_INSTRUCTIONS, 5, 0, 0}, 2);
    std::vector<uint8_t> compositeNoCountKept(compositeNoCount.begin(), compositeNoCount.begin() + 18);

    struct {
        const char* what;
        std::vector<uint8_t> glyph;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"simple: instructions out, odd length padded", padded, stripped},
        {"simple without instructions: its used bytes, even", noInstructions, noInstructionsEven},
        {"simple whose coordinates overrun: unstripped", overrun, overrunEven},
        {"composite: ends after its last record, flags cleared", composite, compositeStripped},
        {"composite with an empty instruction block keeps its flag", compositeNoCount, compositeNoCountKept},
        {"too short for a header", {1, 2, 3}, {}},
        {"empty", {}, {}},
    };
    GlyphStripper stripper;
    for (const auto& c : cases)
        EXPECT_EQ(stripper.StripGlyph(Glyph(Bytes(c.glyph))), c.expected) << c.what;
}

// --- whole subsets ---

// The glyphs of the code points (UTF-16 units) in order, and the subset's program.
struct SSubset {
    // Stays -1 when the font does not load, which differs from 0 for success and from the error
    // codes the tests expect.
    int status = -1;
    std::vector<int> glyphs;
    std::vector<uint8_t> program;
};

SSubset SubsetOf(const std::vector<uint8_t>& fontBytes, const std::u16string& text)
{
    SSubset result;
    CPdfEmbeddedFont font;
    std::unique_ptr<CPdfFile, void (*)(CPdfFile*)> file(CTestBufferFile::Create(fontBytes.data(), fontBytes.size()),
                                                         [](CPdfFile* p) { p->Release(); });
    if (!font.Load(file.get(), nullptr))
        return result;
    // Called for the side effect: each new glyph joins the used list in text order.
    for (char16_t unit : text)
        font.GetGlyphId(unit);
    result.status = font.File()->WriteSubsetFont(&result.program);
    // Read after WriteSubsetFont, which appends the components of composite glyphs to the list.
    // Read earlier, it would name fewer glyphs than the program holds.
    const auto& glyphs = font.File()->UsedGlyphs();
    result.glyphs.assign(glyphs.Data(), glyphs.Data() + glyphs.Size());
    return result;
}

TEST(FontSubsetTest, EmbeddingChecks)
{
    std::vector<uint8_t> noOS2 = ReadFileBytes(TestFontPath("vt-base.ttf"));
    ReadableFontData data = Bytes(noOS2);
    // Renames OS/2 in the directory and leaves the record where it is, so the other tables keep
    // their offsets and only the search for OS/2 fails.
    for (size_t i = 0; i < data.UShort(4); ++i)
        if (data.ULong(12 + 16 * i) == Tag::OS_2)
            WriteULong(noOS2, 12 + 16 * i, MakeTag('X', 'S', '/', '2'));
    // fsType 2 forbids embedding. 0x104 is 4, which is accepted by itself, plus 0x100, which
    // forbids subsetting. A font without OS/2 states no permission and is refused too.
    struct {
        const char* what;
        std::vector<uint8_t> font;
        int status;
    } cases[] = {
        {"fsType 0", ReadFileBytes(TestFontPath("vt-base.ttf")), 0},
        {"fsType 4", ReadFileBytes(TestFontPath("vt-fstype4.ttf")), 0},
        {"fsType 8", ReadFileBytes(TestFontPath("vt-fstype8.ttf")), 0},
        {"fsType 2", ReadFileBytes(TestFontPath("vt-fstype2.ttf")), -993},
        {"fsType 0x104", ReadFileBytes(TestFontPath("vt-fstype104.ttf")), -993},
        {"no OS/2", noOS2, -993},
    };
    for (const auto& c : cases) {
        SSubset subset = SubsetOf(c.font, u"AB");
        EXPECT_EQ(subset.status, c.status) << c.what;
        EXPECT_EQ(subset.program.empty(), c.status != 0) << c.what;
    }
    std::string otf = SystemFontPath("urw-base35/NimbusSans-Regular.otf");
    if (!otf.empty()) {
        // The status is not -1, so such a font loads and is turned down only when the subset is
        // written.
        EXPECT_EQ(SubsetOf(ReadFileBytes(otf), u"AB").status, -997) << "CFF outlines";
    }
}

TEST(FontSubsetTest, CompositeComponentsAreAppendedAndRenumbered)
{
    // The lookups alone give {0, 5, 3}. Components go to the end, so code 1 for Aacute and code 2
    // for B, already handed out, stay right.
    SSubset subset = SubsetOf(ReadFileBytes(TestFontPath("vt-base.ttf")), u"\u00C1B");
    ASSERT_EQ(subset.status, 0);
    // Aacute (5) is made of A (2) and acute (4): they follow the used glyphs.
    EXPECT_EQ(subset.glyphs, (std::vector<int>{0, 5, 3, 2, 4}));
    Ptr<Font> font = LoadFont(subset.program);
    ASSERT_TRUE(font);
    SourceGlyphs glyphs(*font);
    std::vector<Glyph::Component> components;
    ASSERT_TRUE(glyphs.Get(1).Components(&components));
    ASSERT_EQ(components.size(), 2u);
    // Old glyph 2 is now 3, so the reference has to be rewritten; old glyph 4 lands on 4 again.
    EXPECT_EQ(components[0].glyphIndex, 3);
    EXPECT_EQ(components[1].glyphIndex, 4);
    EXPECT_EQ(MaximumProfileTable(font->GetTable(Tag::maxp)).NumGlyphs(), 5);
    // Text uses the new glyph numbers directly, so no cmap is needed, and fpgm serves only the
    // instructions that are removed.
    for (uint32_t tag : {Tag::cmap, Tag::fpgm})
        EXPECT_FALSE(font->HasTable(tag));
    // The hinted A lost its instructions.
    Glyph::SimpleLayout layout;
    ASSERT_TRUE(glyphs.Get(3).GetSimpleLayout(&layout));
    EXPECT_EQ(layout.instructionLength, 0);
}

TEST(FontSubsetTest, DejaVuSansAB)
{
    std::string path = SystemFontPath("dejavu/DejaVuSans.ttf");
    if (path.empty())
        GTEST_SKIP() << "DejaVuSans is not installed";
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    EXPECT_EQ(SubsetOf(bytes, u"AB").glyphs, (std::vector<int>{0, 36, 37}));
    EXPECT_EQ(SubsetOf(bytes, u"A\u00C1").glyphs, (std::vector<int>{0, 36, 131, 5923}));
}

TEST(FontSubsetTest, LocaIsLongWhenOffsetsAreOdd)
{
    // A glyph of odd length in a long-loca source keeps loca long; with even lengths a short
    // source stays short.
    std::vector<uint8_t> glyf = Words({0, 0, 0, 0, 0, 0}, 1);
    Font::Builder source;
    std::vector<uint8_t> head(54, 0);
    // Byte 18 is unitsPerEm. indexToLocFormat at byte 50 stays 0, meaning short offsets.
    WriteUShort(head, 18, 1000);
    source.NewTableBuilder(Tag::head, Bytes(head));
    std::vector<uint8_t> maxp = Words({1, 0, 2});
    source.NewTableBuilder(Tag::maxp, Bytes(maxp));
    source.NewTableBuilder(Tag::glyf, Bytes(glyf));
    // Short offsets are stored halved: 0, 6, 6 stands for bytes 0, 12, 12.
    source.NewTableBuilder(Tag::loca, Bytes(Words({0, 6, 6})));
    // Short loca says glyph 0 is 12 bytes and glyph 1 empty; glyf holds 13.
    Ptr<Font> font(source.Build());
    Ptr<FontFactory> factory(FontFactory::GetInstance());
    struct {
        std::vector<int> glyphs;
        // Two glyphs have three offsets, 3 * 2 = 6 bytes in short form whichever glyph comes
        // first.
        size_t locaBytes;
        int16_t format;
    } cases[] = {{{0, 1}, 6, 0}, {{1, 0}, 6, 0}};
    for (const auto& c : cases) {
        Ptr<Subsetter> subsetter(new RenumberingSubsetter(font.get(), factory.get()));
        subsetter->SetGlyphs(c.glyphs);
        Ptr<Font::Builder> builder(subsetter->Subset());
        Ptr<Font> out(builder->Build());
        EXPECT_EQ(out->GetTable(Tag::loca).Length(), c.locaBytes);
        EXPECT_EQ(FontHeaderTable(out->GetTable(Tag::head)).IndexToLocFormat(), c.format);
    }
    // Make glyph 0 odd: 13 bytes in a long loca, then a short-format head cannot hold it.
    WriteUShort(head, 50, 1);
    source.NewTableBuilder(Tag::head, Bytes(head));
    std::vector<uint8_t> longLoca(12, 0);
    WriteULong(longLoca, 4, 13);
    WriteULong(longLoca, 8, 13);
    source.NewTableBuilder(Tag::loca, Bytes(longLoca));
    Ptr<Font> odd(source.Build());
    WriteUShort(head, 50, 0);
    Ptr<Subsetter> subsetter(new RenumberingSubsetter(odd.get(), factory.get()));
    // With the empty glyph first the offsets are 0, 0, 13. 13 cannot be halved, so loca must be
    // long, 3 * 4 = 12 bytes, and head must say format 1 to match.
    subsetter->SetGlyphs({1, 0});
    Ptr<Font::Builder> builder(subsetter->Subset());
    Ptr<Font> out(builder->Build());
    EXPECT_EQ(out->GetTable(Tag::loca).Length(), 12u);
    EXPECT_EQ(FontHeaderTable(out->GetTable(Tag::head)).IndexToLocFormat(), 1);
    LocaTable loca(out->GetTable(Tag::loca), 1, 2, out->GetTable(Tag::glyf).Length());
    EXPECT_EQ(loca.GlyphLength(0), 0u);
    EXPECT_EQ(loca.GlyphLength(1), 13u);
}

// --- peers ---

// Loads with fontTools (checksums checked) and reports what must match the source.
const char kFontToolsCheck[] = R"(
import sys
from fontTools.ttLib import TTFont
src = TTFont(sys.argv[1])
out = TTFont(sys.argv[2], checkChecksums=2)
glyphs = [int(g) for g in sys.argv[3].split()]
for tag in out.keys():
    out[tag]
order = src.getGlyphOrder()
print("numGlyphs", out["maxp"].numGlyphs == len(glyphs))
names = out.getGlyphOrder()
if src["post"].formatType in (1.0, 2.0):
    print("names", names == [order[g] for g in glyphs])
dropped = {"cmap", "GDEF", "GPOS", "GSUB", "kern", "hdmx", "vmtx", "vhea", "VDMX", "LTSH", "DSIG", "mort", "morx",
           "fpgm", "prep", "cvt ", "EBDT", "EBLC", "EBSC", "CBDT", "CBLC", "sbix", "COLR", "CPAL", "SVG ", "MATH",
           "BASE", "JSTF", "fvar", "avar", "gvar", "cvar", "HVAR", "VVAR", "MVAR", "STAT", "bdat", "bloc"}
print("tables", sorted(set(src.keys()) - dropped - {"GlyphOrder"}) == sorted(set(out.keys()) - {"GlyphOrder"}))
print("instructions", sum(1 for g in names if hasattr(out["glyf"][g], "program") and
                          len(out["glyf"][g].program.getBytecode()) > 0))
m = out["hhea"].numberOfHMetrics
adv = [out["hmtx"][g][0] for g in names]
print("hmetrics", m >= 1 and all(a == adv[-1] for a in adv[m - 1:]) and (m == 1 or adv[m - 2] != adv[-1]))
print("advances", [src["hmtx"][order[g]][0] for g in glyphs] == adv)
)";

// Glyph k of the subset has the outline and advance of source glyph glyphs[k] (font units).
void CompareOutlines(const std::string& source, const std::vector<uint8_t>& subset, const std::vector<int>& glyphs)
{
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face a, b;
    ASSERT_EQ(FT_New_Face(library, source.c_str(), 0, &a), 0);
    // FreeType reads the font from the caller's memory and makes no copy, so subset must outlive
    // face b.
    ASSERT_EQ(FT_New_Memory_Face(library, subset.data(), static_cast<FT_Long>(subset.size()), 0, &b), 0);
    ASSERT_EQ(b->num_glyphs, static_cast<FT_Long>(glyphs.size()));
    int nDiffer = 0;
    for (size_t k = 0; k < glyphs.size(); ++k) {
        // Unscaled and unhinted, the points are the stored font units, so removed instructions
        // make no difference.
        ASSERT_EQ(FT_Load_Glyph(a, static_cast<FT_UInt>(glyphs[k]), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        ASSERT_EQ(FT_Load_Glyph(b, static_cast<FT_UInt>(k), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0);
        const FT_Outline& oa = a->glyph->outline;
        const FT_Outline& ob = b->glyph->outline;
        // Counts are compared first; the loops below run only while same holds, so they never
        // index past the shorter outline.
        bool same = a->glyph->advance.x == b->glyph->advance.x && oa.n_points == ob.n_points && oa.n_contours == ob.n_contours;
        for (int i = 0; same && i < oa.n_points; ++i)
            same = oa.points[i].x == ob.points[i].x && oa.points[i].y == ob.points[i].y && oa.tags[i] == ob.tags[i];
        for (int i = 0; same && i < oa.n_contours; ++i)
            same = oa.contours[i] == ob.contours[i];
        nDiffer += !same;
        EXPECT_TRUE(same) << "new glyph " << k << " (old " << glyphs[k] << ")";
        if (nDiffer > 5)
            break;
    }
    FT_Done_Face(a);
    FT_Done_Face(b);
    FT_Done_FreeType(library);
}

// 7919 and 0x5000 have no common factor, so characters repeat only after 20480 steps, and they are
// scattered over U+4E00 to U+9DFF: i = 1 gives U+6CEF, i = 3 wraps to U+5ACD. None is a surrogate,
// so each unit is a whole character.
std::u16string CjkText(size_t n)
{
    std::u16string text;
    for (size_t i = 0; i < n; ++i)
        text.push_back(static_cast<char16_t>(0x4E00 + (i * 7919) % 0x5000));
    return text;
}

struct SPeerCase {
    const char* font;
    std::u16string text;
};

class FontSubsetPeerTest : public ::testing::TestWithParam<SPeerCase> {};

TEST_P(FontSubsetPeerTest, SubsetMatchesTheSource)
{
    std::string path = SystemFontPath(GetParam().font);
    if (path.empty())
        GTEST_SKIP() << GetParam().font << " is not installed";
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    SSubset subset = SubsetOf(bytes, GetParam().text);
    ASSERT_EQ(subset.status, 0);
    CompareOutlines(path, subset.program, subset.glyphs);

    // Subset again in its own order, the subset is unchanged.
    Ptr<Font> font = LoadFont(subset.program);
    ASSERT_TRUE(font);
    std::vector<int> identity;
    for (size_t i = 0; i < subset.glyphs.size(); ++i)
        identity.push_back(static_cast<int>(i));
    Ptr<FontFactory> factory(FontFactory::GetInstance());
    // The list already contains the components, so nothing is appended and each glyph maps to
    // itself. Equal bytes then show that stripping, metrics and names are stable when repeated.
    Ptr<Font> again = CPdfEmbeddedFontFile::SubsetFont(font.get(), factory.get(), identity);
    ASSERT_TRUE(again);
    std::vector<uint8_t> second;
    factory->SerializeFont(again.get(), &second);
    EXPECT_TRUE(second == subset.program);

    // The FreeType and repeat checks have run by now; without fontTools only the rest is left out.
    if (!FontToolsAvailable())
        GTEST_SKIP() << "fontTools is not installed";
    std::string out = TempPath("subset.ttf");
    WriteFileBytes(out, subset.program);
    std::string glyphList;
    for (int g : subset.glyphs)
        glyphList += std::to_string(g) + " ";
    int nExit = -1;
    std::string report = RunFontTools(kFontToolsCheck, {path, out, glyphList}, &nExit);
    // Checked before the text, because a script that stopped early may have printed no False.
    ASSERT_EQ(nExit, 0) << report;
    EXPECT_EQ(report.find("False"), std::string::npos) << report;
    EXPECT_NE(report.find("instructions 0\n"), std::string::npos) << report;
    RunCommand("ttx -q -o /dev/null '" + out + "' 2>&1", &nExit);
    EXPECT_EQ(nExit, 0);
}

INSTANTIATE_TEST_SUITE_P(
    DebianFonts, FontSubsetPeerTest,
    ::testing::Values(SPeerCase{"dejavu/DejaVuSans.ttf", u"The quick brown fox jumps over the lazy dog. \u00C0 \u00E9\u00E8\u00EA "
                                                         u"\u00F1 \u00FC\u00DF \u0141\u00F3d\u017A \u010Ce\u0161tina \u00C5ngstr\u00F6m"},
                      SPeerCase{"droid/DroidSansFallbackFull.ttf", CjkText(1000)},
                      SPeerCase{"dejavu/DejaVuSerif.ttf", u"Serif \u00C1\u00C9\u00CD\u00D3\u00DA \u1EA0\u1EA1 \u01FA"}));

// --- vellum-tool subset ---

TEST(FontSubsetToolTest, PrintsCodesAndGlyphs)
{
    std::string path = SystemFontPath("dejavu/DejaVuSans.ttf");
    if (path.empty())
        GTEST_SKIP() << "DejaVuSans is not installed";
    std::string out = TempPath("tool-subset.ttf");
    SToolRun run = RunVellumTool("subset " + QuoteArgument(path) + " " + QuoteArgument(out) + " 41 U+00C1 u+10000 42");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The three ways to write a code point are all read as hex. U+10000 has no glyph and gets 0
    // without using up a code, so 42 gets 3. The glyph line shows 5923, a component, after all
    // looked-up glyphs.
    EXPECT_EQ(run.out, "U+0041 1\nU+00C1 2\nU+10000 0\nU+0042 3\nglyphs 0 36 131 37 5923\n");
    // U+10000 is left out here: it added no glyph, so the tool's file has to be the same byte for
    // byte.
    SSubset subset = SubsetOf(ReadFileBytes(path), u"A\u00C1B");
    EXPECT_TRUE(ReadFileBytes(out) == subset.program);
}

TEST(FontSubsetToolTest, Failures)
{
    std::string out = TempPath("tool-subset.ttf");
    // Exit 1 is a failed load or subset, exit 2 a bad command line: 110000 is above the last code
    // point 10FFFF, and the last row names none. An empty err means stderr is not compared.
    struct {
        std::string args;
        int exit;
        std::string err;
    } cases[] = {
        {"subset " + QuoteArgument(TestFontPath("vt-fstype2.ttf")) + " " + QuoteArgument(out) + " 41", 1,
         "vellum-tool: subset: PDF_ERR_ACCESS_DENIED\n"},
        {"subset " + QuoteArgument(TestFontPath("make_fonts.py")) + " " + QuoteArgument(out) + " 41", 1,
         "vellum-tool: load: PDF_ERR_FORMAT\n"},
        {"subset " + QuoteArgument(TestFontPath("vt-base.ttf")) + " " + QuoteArgument(out) + " 110000", 2, ""},
        {"subset " + QuoteArgument(TestFontPath("vt-base.ttf")) + " " + QuoteArgument(out), 2, ""},
    };
    for (const auto& c : cases) {
        SToolRun run = RunVellumTool(c.args);
        EXPECT_EQ(run.exitCode, c.exit) << c.args;
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err) << c.args;
        }
    }
    std::string otf = SystemFontPath("urw-base35/NimbusSans-Regular.otf");
    if (!otf.empty()) {
        EXPECT_EQ(RunVellumTool("subset " + QuoteArgument(otf) + " " + QuoteArgument(out) + " 41").err,
                  "vellum-tool: subset: PDF_ERR_UNSUPPORTED\n");
    }
}

} // namespace

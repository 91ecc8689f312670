// The sfnt reader and writer against fontTools on real fonts, and against small hostile inputs
// built here; every read must stay inside the bytes it was given.
#include "SfntTestFiles.h"

#include "TestPdfBuilder.h"
#include "fonts/sfnt/CMapTable.h"
#include "fonts/sfnt/Font.h"
#include "fonts/sfnt/GlyphTable.h"
#include "fonts/sfnt/MacGlyphNames.h"
#include "fonts/sfnt/MetricsTables.h"
#include "fonts/sfnt/NameTable.h"
#include "fonts/sfnt/PostScriptTable.h"
#include "fonts/sfnt/Tag.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace sfnt;

namespace {

const char kDejaVu[] = "dejavu/DejaVuSans.ttf";
const char kDroid[] = "droid/DroidSansFallbackFull.ttf";
const char kUrwOtf[] = "urw-base35/NimbusSans-Regular.otf";

// The fonts outlive the factory, and in LoadFirst they also outlive the byte buffer, so the tests
// rely on a loaded font needing neither. No fonts at all is an ordinary result here; callers check
// the size.
std::vector<Ptr<Font>> LoadAll(const std::vector<uint8_t>& bytes)
{
    Ptr<FontFactory> factory(FontFactory::GetInstance());
    std::vector<Ptr<Font>> fonts;
    factory->LoadFonts(bytes, &fonts);
    return fonts;
}

// For a collection this gives the first member, the same one the Python script opens with
// fontNumber=0. A file that yields no font gives an empty pointer, which callers must assert on
// before use.
Ptr<Font> LoadFirst(const std::string& path)
{
    std::vector<Ptr<Font>> fonts = LoadAll(ReadFileBytes(path));
    return fonts.empty() ? Ptr<Font>() : fonts[0];
}

// The subtable a lookup should use: format 12 if there is one, else the last format 4.
const CMap* BestCMap(const CMapTable& table)
{
    // The result points at an element of table.CMaps(), so the CMapTable must stay alive while the
    // result is used. It is null when the table has neither format.
    const CMap* pBest = nullptr;
    for (const CMap& cmap : table.CMaps()) {
        if (cmap.Format() == 12)
            return &cmap;
        // A later format 4 replaces an earlier one, while the first format 12 ends the search. The
        // loop in kFontToolsReport follows the same rule; if only one of them changes, the two
        // reports may look up different subtables.
        if (cmap.Format() == 4)
            pBest = &cmap;
    }
    return pBest;
}

// The last two values lie above 0xFFFF, where format 4 cannot map anything, so a font with only
// format 4 must report glyph 0 for them.
const std::vector<uint32_t> kCodePoints = {0x20, 0x41, 0x42, 0x61, 0xA0, 0xC1, 0x20AC, 0x4E00, 0x4E01,
                                           0x9FA5, 0xAC00, 0xFB01, 0xFFFD, 0x1F600, 0x10000};

// The facts both sides report, one per line, for the glyphs in `glyphs`.
std::string OurReport(const Font& font, const std::vector<unsigned>& glyphs)
{
    // The text is compared as one string with what the Python script prints, so line order, labels
    // and single spaces must match it exactly.
    std::ostringstream out;
    MaximumProfileTable maxp(font.GetTable(Tag::maxp));
    FontHeaderTable head(font.GetTable(Tag::head));
    HorizontalHeaderTable hhea(font.GetTable(Tag::hhea));
    // The tables depend on each other: hmtx cannot be split into long metrics and bare bearings
    // without the counts from hhea and maxp, and loca below needs its entry size from head.
    HorizontalMetricsTable hmtx(font.GetTable(Tag::hmtx), hhea.NumberOfHMetrics(), maxp.NumGlyphs());
    OS2Table os2(font.GetTable(Tag::OS_2));
    out << "numGlyphs " << maxp.NumGlyphs() << "\nunitsPerEm " << head.UnitsPerEm() << "\nnumberOfHMetrics "
        << hhea.NumberOfHMetrics() << "\n";
    uint16_t fsType = 0, weight = 0;
    int16_t ascender = 0;
    os2.FsType(&fsType);
    os2.UsWeightClass(&weight);
    os2.STypoAscender(&ascender);
    out << "os2 " << os2.Version() << " " << fsType << " " << weight << " " << ascender << "\n";
    CMapTable cmaps(font.GetTable(Tag::cmap));
    // With no usable subtable neither side writes cmap lines. A code the subtable does not map is
    // still written, with glyph 0.
    if (const CMap* pCMap = BestCMap(cmaps))
        for (uint32_t c : kCodePoints)
            out << "cmap " << c << " " << pCMap->GlyphId(c) << "\n";
    PostScriptTable post(font.GetTable(Tag::post));
    // The glyf length is passed in so that loca can refuse entries pointing past the outlines. A
    // font without glyf must come out with no composite glyphs here, because the script skips the
    // component lines for it.
    LocaTable loca(font.GetTable(Tag::loca), head.IndexToLocFormat(), maxp.NumGlyphs(), font.GetTable(Tag::glyf).Length());
    GlyphTable glyf(font.GetTable(Tag::glyf));
    for (unsigned g : glyphs) {
        out << "hmtx " << g << " " << hmtx.AdvanceWidth(g) << " " << hmtx.LeftSideBearing(g) << "\n";
        std::string name;
        // A false return leaves the line out, which has to happen for the same fonts where the
        // script finds a post format other than 1.0 or 2.0.
        if (post.GlyphName(static_cast<int>(g), &name))
            out << "post " << g << " " << name << "\n";
        Glyph glyph = glyf.GetGlyph(loca.GlyphOffset(g), loca.GlyphLength(g));
        if (glyph.GetType() == Glyph::Type::Composite) {
            std::vector<Glyph::Component> components;
            // A failed walk is recorded but does not stop the report, so the comparison still
            // shows how far the component list got.
            EXPECT_TRUE(glyph.Components(&components)) << g;
            out << "components " << g;
            for (const Glyph::Component& c : components)
                out << " " << c.glyphIndex;
            out << "\n";
        }
    }
    return out.str();
}

// Takes the font path, a glyph list and a code point list as its three arguments. fontTools refers
// to glyphs by name, so ids go through the glyph order on the way in and getGlyphID on the way
// out.
const char kFontToolsReport[] = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], fontNumber=0)
glyphs = [int(g) for g in sys.argv[2].split()]
order = f.getGlyphOrder()
print("numGlyphs", f["maxp"].numGlyphs)
print("unitsPerEm", f["head"].unitsPerEm)
print("numberOfHMetrics", f["hhea"].numberOfHMetrics)
o = f["OS/2"]
print("os2", o.version, o.fsType, o.usWeightClass, o.sTypoAscender)
best = None
for t in f["cmap"].tables:
    if t.format == 12:
        best = t
        break
    if t.format == 4:
        best = t
if best is not None:
    for c in [int(c) for c in sys.argv[3].split()]:
        print("cmap", c, f.getGlyphID(best.cmap[c]) if c in best.cmap else 0)
post = f["post"].formatType if "post" in f else 0
glyf = f["glyf"] if "glyf" in f else None
for g in glyphs:
    adv, lsb = f["hmtx"][order[g]]
    print("hmtx", g, adv, lsb)
    if post in (1.0, 2.0):
        print("post", g, order[g])
    if glyf is not None and glyf[order[g]].isComposite():
        print("components", g, " ".join(str(f.getGlyphID(c.glyphName)) for c in glyf[order[g]].components))
)";

std::string FontToolsReport(const std::string& path, const std::vector<unsigned>& glyphs)
{
    // Each list travels as one space-separated argument, which the script splits again; the
    // trailing space disappears in split().
    std::string glyphList, codeList;
    for (unsigned g : glyphs)
        glyphList += std::to_string(g) + " ";
    for (uint32_t c : kCodePoints)
        codeList += std::to_string(c) + " ";
    int nExit = -1;
    std::string report = RunFontTools(kFontToolsReport, {path, glyphList, codeList}, &nExit);
    // When the script fails, its output is shown with the failure and still returned, so the
    // caller's comparison fails as well.
    EXPECT_EQ(nExit, 0) << report;
    return report;
}

class SfntPeerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SfntPeerTest, TablesReadAsFontToolsReadsThem)
{
    std::string path = SystemFontPath(GetParam());
    if (path.empty())
        GTEST_SKIP() << GetParam() << " is not installed";
    if (!FontToolsAvailable())
        GTEST_SKIP() << "fontTools is not installed";
    Ptr<Font> font = LoadFirst(path);
    ASSERT_TRUE(font);
    unsigned nGlyphs = MaximumProfileTable(font->GetTable(Tag::maxp)).NumGlyphs();
    // Ids 36, 37 and 131 are A, B and Aacute in DejaVu Sans, and the last id tests the ends of
    // loca and hmtx. The fixed ids need a font of at least 132 glyphs.
    std::vector<unsigned> glyphs = {0, 1, 36, 37, 131, nGlyphs - 1};
    // The stride adds at most 40 samples whatever the font's size: 6000 glyphs give a step of 151
    // and 40 ids. Repeats of the fixed ids do no harm, since both reports walk the same list.
    for (unsigned g = 2; g < nGlyphs; g += nGlyphs / 40 + 1)
        glyphs.push_back(g);
    EXPECT_EQ(OurReport(*font, glyphs), FontToolsReport(path, glyphs));
}

// Written back by our builder, the font must pass fontTools' checksum test and ttx, read back
// into the same tables, and serialise to the same bytes again.
TEST_P(SfntPeerTest, SerialisedFontRoundTrips)
{
    std::string path = SystemFontPath(GetParam());
    if (path.empty())
        GTEST_SKIP() << GetParam() << " is not installed";
    Ptr<FontFactory> factory(FontFactory::GetInstance());
    Ptr<Font> font = LoadFirst(path);
    ASSERT_TRUE(font);
    std::vector<uint8_t> bytes;
    factory->SerializeFont(font.get(), &bytes);
    Ptr<Font> again = LoadFirst(path);
    std::vector<Ptr<Font>> reread = LoadAll(bytes);
    ASSERT_EQ(reread.size(), 1u);
    // Equal table counts matter because the loop below only visits the original's tables and would
    // not notice an extra one in the copy.
    ASSERT_EQ(reread[0]->GetTableMap().size(), font->GetTableMap().size());
    for (const auto& table : font->GetTableMap()) {
        ReadableFontData copy = reread[0]->GetTable(table.first);
        ASSERT_EQ(copy.Length(), table.second.data.Length());
        // head holds a checksum adjustment computed over the whole file, so its bytes may rightly
        // change when the font is rewritten. Only its length is compared.
        if (table.first != Tag::head) {
            EXPECT_EQ(memcmp(copy.Data(), table.second.data.Data(), copy.Length()), 0);
        }
    }
    // The original file may order or pad its tables differently from our writer, so the first
    // output is the reference: serialising what was read back from it must change nothing.
    std::vector<uint8_t> second;
    factory->SerializeFont(reread[0].get(), &second);
    EXPECT_EQ(second, bytes);

    // The skip comes this late so that the round trip above is checked even where fontTools is
    // missing.
    if (!FontToolsAvailable())
        GTEST_SKIP() << "fontTools is not installed";
    std::string out = TempPath("roundtrip.ttf");
    WriteFileBytes(out, bytes);
    int nExit = -1;
    // checkChecksums=2 turns a wrong checksum into an exception, and so into a nonzero exit.
    // Tables are parsed only on access, which is why the loop touches each tag; glyf is passed
    // over above 10000 glyphs to save time.
    std::string report = RunFontTools(R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1], checkChecksums=2)
big = f["maxp"].numGlyphs > 10000
for tag in f.keys():
    if not (big and tag == "glyf"):
        f[tag]
)", {out}, &nExit);
    EXPECT_EQ(nExit, 0) << report;
    // A full dump of the large CJK font takes too long for a unit test.
    if (bytes.size() < (size_t{4} << 20)) {
        RunCommand("ttx -q -o /dev/null '" + out + "' 2>&1", &nExit);
        EXPECT_EQ(nExit, 0);
    }
}

// Both SfntPeerTest tests run once per font. A font that is not installed skips only its own runs.
INSTANTIATE_TEST_SUITE_P(DebianFonts, SfntPeerTest, ::testing::Values(kDejaVu, kDroid, kUrwOtf));

TEST(SfntReaderTest, DejaVuSansKnownGlyphs)
{
    std::string path = SystemFontPath(kDejaVu);
    if (path.empty())
        GTEST_SKIP() << kDejaVu << " is not installed";
    Ptr<Font> font = LoadFirst(path);
    ASSERT_TRUE(font);
    const CMap* pCMap = nullptr;
    CMapTable cmaps(font->GetTable(Tag::cmap));
    pCMap = BestCMap(cmaps);
    ASSERT_NE(pCMap, nullptr);
    // These ids are written out so that the lookup is still checked against known answers when
    // fontTools is not available.
    EXPECT_EQ(pCMap->GlyphId('A'), 36u);
    EXPECT_EQ(pCMap->GlyphId('B'), 37u);
    EXPECT_EQ(pCMap->GlyphId(0xC1), 131u);
    EXPECT_EQ(PostScriptTable(font->GetTable(Tag::post)).Version(), PostScriptTable::kVersion2);
}

TEST(SfntReaderTest, CollectionGivesEveryMember)
{
    std::vector<Ptr<Font>> fonts = LoadAll(ReadFileBytes(TestFontPath("vt-pair.ttc")));
    ASSERT_EQ(fonts.size(), 2u);
    std::vector<std::u16string> fullNames;
    for (const Ptr<Font>& font : fonts) {
        NameTable names(font->GetTable(Tag::name));
        for (size_t i = 0; i < names.NameCount(); ++i) {
            std::u16string text;
            // Name id 4 is the full name. The first record that decodes ends the search, so a
            // member adds at most one entry and the result keeps the order of the members in the
            // file.
            if (names.Entry(i).nameId == 4 && NameTable::Decode(names.Entry(i), &text)) {
                fullNames.push_back(text);
                break;
            }
        }
    }
    EXPECT_EQ(fullNames, (std::vector<std::u16string>{u"Vt One Regular", u"Vt Two Bold"}));
}

// --- hostile and edge inputs, built from the small test font ---

std::vector<uint8_t> BaseFont()
{
    return ReadFileBytes(TestFontPath("vt-base.ttf"));
}

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    WriteUShort(b, at, v);
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    WriteULong(b, at, v);
}

// The table record of a tag in an sfnt's directory.
size_t RecordOf(const std::vector<uint8_t>& b, uint32_t tag)
{
    // The sfnt header takes 12 bytes, with the table count at 4, and each record 16, so the third
    // record is at 12 + 32 = 44. Callers add 8 for the table's offset field and 12 for its length.
    ReadableFontData data = ReadableFontData::Copy(b.data(), b.size());
    for (size_t i = 0; i < data.UShort(4); ++i)
        if (data.ULong(12 + 16 * i) == tag)
            return 12 + 16 * i;
    // Zero can stand for a missing tag because records start at 12. Callers here do not test for
    // it, so the tag they edit must exist in the base font; otherwise they would overwrite bytes
    // near the start of the file.
    return 0;
}

// One edit of the base font and what loading must then give. A damaged directory costs the whole
// font, while a single bad record costs only that table.
struct SDirectoryCase {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*edit)(std::vector<uint8_t>&);
    size_t fonts;
    // Only looked at when at least one font loads, so its value has no effect in the cases that
    // expect none.
    bool hasName; // whether the name table is still there
};

const SDirectoryCase kDirectoryCases[] = {
    {"unchanged", [](std::vector<uint8_t>&) {}, 1, true},
    {"directory cut short", [](std::vector<uint8_t>& b) { b.resize(12 + 16 * 3); }, 0, false},
    {"no tables", [](std::vector<uint8_t>& b) { PutU16(b, 4, 0); }, 0, false},
    {"unknown version", [](std::vector<uint8_t>& b) { PutU32(b, 0, 0x12345678); }, 0, false},
    {"table past the data", [](std::vector<uint8_t>& b) { PutU32(b, RecordOf(b, Tag::name) + 8, 0xFFFFFFF0u); }, 1, false},
    {"length past the data", [](std::vector<uint8_t>& b) { PutU32(b, RecordOf(b, Tag::name) + 12, 0x7FFFFFFFu); }, 1, false},
    {"offset plus length wraps", [](std::vector<uint8_t>& b) {
         // 0x10 + 0xFFFFFFFF is 0x10000000F, which in 32 bits becomes 0xF and looks well inside
         // the file. The bounds check must not be fooled by the wrapped sum.
         PutU32(b, RecordOf(b, Tag::name) + 8, 0x10);
         PutU32(b, RecordOf(b, Tag::name) + 12, 0xFFFFFFFFu);
     }, 1, false},
    {"collection with members past the data", [](std::vector<uint8_t>& b) {
         // The collection header is 12 bytes plus two 4-byte member offsets, 20 in all. The first
         // member follows directly at 20 and the second points far past the data, so exactly one
         // font must load.
         std::vector<uint8_t> ttc(20, 0);
         PutU32(ttc, 0, MakeTag('t', 't', 'c', 'f'));
         PutU16(ttc, 4, 1);
         PutU32(ttc, 8, 2);
         PutU32(ttc, 12, 20);
         PutU32(ttc, 16, 0xFFFFFF00u);
         ttc.insert(ttc.end(), b.begin(), b.end());
         // The member's tables move by the collection header.
         for (size_t i = 0; i < ReadableFontData::Copy(b.data(), b.size()).UShort(4); ++i) {
             // Table offsets in a collection count from the start of the file, not from the
             // member. The field sits after the 20-byte collection header, the 12-byte sfnt header
             // and i records, 8 bytes into its own.
             size_t at = 20 + 12 + 16 * i + 8;
             PutU32(ttc, at, ReadableFontData::Copy(ttc.data(), ttc.size()).ULong(at) + 20);
         }
         b = ttc;
     }, 1, true},
    {"collection counting more members than it holds", [](std::vector<uint8_t>& b) {
         // Room for one member offset only, against a claimed 0x40000000. Four bytes for each of
         // those is 2^32, which wraps to 0 in 32 bits, so a size check done that way would let the
         // count through.
         b.assign(16, 0);
         PutU32(b, 0, MakeTag('t', 't', 'c', 'f'));
         PutU16(b, 4, 1);
         PutU32(b, 8, 0x40000000u);
     }, 0, false},
};

TEST(SfntReaderTest, DirectoryCases)
{
    for (const SDirectoryCase& c : kDirectoryCases) {
        // Every case edits a fresh copy, so no damage carries over to the next one.
        std::vector<uint8_t> bytes = BaseFont();
        ASSERT_FALSE(bytes.empty());
        c.edit(bytes);
        std::vector<Ptr<Font>> fonts = LoadAll(bytes);
        EXPECT_EQ(fonts.size(), c.fonts) << c.what;
        if (!fonts.empty()) {
            EXPECT_EQ(fonts[0]->HasTable(Tag::name), c.hasName) << c.what;
            // Losing the name table must not take the other tables with it.
            EXPECT_TRUE(fonts[0]->HasTable(Tag::glyf)) << c.what;
        }
    }
}

// A cmap table of one subtable at offset 12, given as 16-bit words.
ReadableFontData OneSubtable(const std::vector<uint16_t>& words)
{
    // Four bytes of header and one 8-byte encoding record come before the words. The record is
    // always platform 3, encoding 1, whatever the format, so the cases differ only in the
    // subtable.
    std::vector<uint8_t> b(12 + 2 * words.size(), 0);
    PutU16(b, 2, 1);
    PutU16(b, 4, 3);
    PutU16(b, 6, 1);
    PutU32(b, 8, 12);
    for (size_t i = 0; i < words.size(); ++i)
        PutU16(b, 12 + 2 * i, words[i]);
    return ReadableFontData::Copy(b.data(), b.size());
}

// Format 4 with segments {start, end, delta, rangeOffset}, then extra words (glyph ids).
std::vector<uint16_t> Format4(const std::vector<std::array<uint16_t, 4>>& segments, const std::vector<uint16_t>& extra,
                              uint16_t length = 0)
{
    uint16_t n = static_cast<uint16_t>(segments.size());
    // The words are format, length, language, twice the segment count and three search hints. The
    // length is 0 unless given and the hints stay 0, so lookups must succeed without relying on
    // them.
    std::vector<uint16_t> w = {4, length, 0, static_cast<uint16_t>(2 * n), 0, 0, 0};
    // The file stores four parallel arrays, ends before starts, so the segments are written out
    // one column at a time.
    for (const auto& s : segments)
        w.push_back(s[1]);
    // The format has a padding word between the ends and the starts; without it every later array
    // would be read one word off.
    w.push_back(0);
    for (const auto& s : segments)
        w.push_back(s[0]);
    for (const auto& s : segments)
        w.push_back(s[2]);
    for (const auto& s : segments)
        w.push_back(s[3]);
    // A range offset counts bytes from its own word. With two segments, offset 4 in the first one
    // skips both range offset words and lands on extra[0].
    w.insert(w.end(), extra.begin(), extra.end());
    return w;
}

// Format 12 with groups {start, end, glyph}, claiming nClaimed groups.
std::vector<uint16_t> Format12(const std::vector<std::array<uint32_t, 3>>& groups, uint32_t nClaimed)
{
    // The words are format, a reserved word, then length, language and group count as 32-bit
    // values, high word first. The length stays 0, and nClaimed can differ from the groups really
    // written.
    std::vector<uint16_t> w = {12, 0, 0, 0, 0, 0, static_cast<uint16_t>(nClaimed >> 16), static_cast<uint16_t>(nClaimed)};
    for (const auto& g : groups)
        for (uint32_t v : g) {
            w.push_back(static_cast<uint16_t>(v >> 16));
            w.push_back(static_cast<uint16_t>(v));
        }
    return w;
}

struct SCMapCase {
    const char* what;
    std::vector<uint16_t> subtable;
    uint32_t code;
    uint32_t glyph;
};

TEST(CMapTest, LookupCases)
{
    // Delta arithmetic is modulo 0x10000: 0x42 + 0xFFE3 = 0x10025, giving 0x25. In the glyph array
    // case 0x42 is one past the segment start, so it reads extra[1], 9. In the unsorted case the
    // first segment ends above 0x42 but starts above it too, so the search must go on. Code
    // 0x10041 must not be cut down to 0x41, which the segment covers.
    const SCMapCase cases[] = {
        {"format 4 delta", Format4({{0x41, 0x5A, 0xFFE3, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {}), 0x42, 0x25},
        {"format 4 below the segment", Format4({{0x41, 0x5A, 0xFFE3, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {}), 0x40, 0},
        {"format 4 glyph array", Format4({{0x41, 0x42, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {7, 9}), 0x42, 9},
        {"format 4 glyph array past the table", Format4({{0x41, 0x42, 0, 400}, {0xFFFF, 0xFFFF, 1, 0}}, {7, 9}), 0x42, 0},
        {"format 4 length that wrapped", Format4({{0x41, 0x5A, 0xFFE3, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {}, 4), 0x42, 0x25},
        {"format 4 arrays past the table", {4, 0, 0, 200, 0, 0, 0, 0x5A}, 0x42, 0},
        {"format 4 unsorted segments", Format4({{0x61, 0x7A, 0, 0}, {0x41, 0x5A, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {}), 0x42, 0x42},
        {"format 4 beyond 16 bits", Format4({{0x41, 0xFFFF, 0, 0}}, {}), 0x10041, 0},
        {"format 12 sorted", Format12({{0x20, 0x7E, 3}, {0x1F600, 0x1F64F, 1000}}, 2), 0x1F601, 1001},
        {"format 12 unsorted", Format12({{0x1F600, 0x1F64F, 1000}, {0x20, 0x7E, 3}}, 2), 0x21, 4},
        {"format 12 groups past the table", Format12({{0x20, 0x7E, 3}}, 0x10000000u), 0x22, 5},
        {"format 12 count past the table hides nothing inside", Format12({{0x20, 0x7E, 3}}, 0x10000000u), 0x7F, 0},
        {"format 6 maps nothing", {6, 10, 0, 0x41, 1, 5}, 0x41, 0},
    };
    // A format 12 glyph is the group's first glyph plus the distance from its start: 0x1F601 gives
    // 1000 + 1, and 0x22 gives 3 + 2 = 5 even when the group count is far too large.
    for (const SCMapCase& c : cases) {
        CMapTable table(OneSubtable(c.subtable));
        // Malformed and unsupported subtables are still listed; they answer glyph 0 where they
        // cannot map a code.
        ASSERT_EQ(table.CMaps().size(), 1u) << c.what;
        EXPECT_EQ(table.CMaps()[0].GlyphId(c.code), c.glyph) << c.what;
    }
}

TEST(CMapTest, SubtablesOutsideTheTableAreLeftOut)
{
    // The header and two 8-byte records fill 20 bytes. The first subtable offset, 0xFFFF, is
    // outside. The second, 18, leaves just the two bytes of a format word, enough to be listed but
    // not to map anything.
    std::vector<uint8_t> b(20, 0);
    PutU16(b, 2, 2);
    PutU32(b, 8, 0xFFFF);
    PutU32(b, 16, 18);
    CMapTable table(ReadableFontData::Copy(b.data(), b.size()));
    ASSERT_EQ(table.CMaps().size(), 1u);
    EXPECT_EQ(table.CMaps()[0].GlyphId(0x41), 0u);
}

TEST(GlyphTableTest, LocaEntriesThatDecreaseOrPassGlyfAreEmpty)
{
    // Short offsets (halved): 0, 10, 6, 20, 400 bytes; glyf holds 100.
    std::vector<uint8_t> b(10, 0);
    const uint16_t entries[] = {0, 5, 3, 10, 200};
    for (size_t i = 0; i < 5; ++i)
        PutU16(b, 2 * i, entries[i]);
    // Ten glyphs are claimed, but five entries can bound only four. Glyph g runs from entry g to
    // entry g + 1: glyph 1 would go from 10 back to 6, and glyph 3 from 20 to 400, past glyf, so
    // both become empty with offset 0.
    LocaTable loca(ReadableFontData::Copy(b.data(), b.size()), 0, 10, 100);
    EXPECT_EQ(loca.NumGlyphs(), 4u);
    const size_t lengths[] = {10, 0, 14, 0, 0};
    const size_t offsets[] = {0, 0, 6, 0, 0};
    // Glyph 4 is one past the last, so the loop also checks an index out of range.
    for (unsigned g = 0; g < 5; ++g) {
        EXPECT_EQ(loca.GlyphLength(g), lengths[g]) << g;
        EXPECT_EQ(loca.GlyphOffset(g), offsets[g]) << g;
    }
}

TEST(GlyphTableTest, CompositeWalkStaysInsideTheGlyph)
{
    // Header, one record that claims more components, and no room for the next.
    std::vector<uint8_t> b(18, 0);
    // 0xFFFF is a contour count of -1, which marks a composite. The record starts after the
    // 10-byte header with flags at 10, glyph at 12 and two argument bytes at 14, so it ends at 16
    // and leaves 2 bytes where another record needs at least 6.
    PutU16(b, 0, 0xFFFF);
    PutU16(b, 10, GlyphFlags::MORE_COMPONENTS);
    PutU16(b, 12, 36);
    Glyph glyph(ReadableFontData::Copy(b.data(), b.size()));
    ASSERT_EQ(glyph.GetType(), Glyph::Type::Composite);
    std::vector<Glyph::Component> components;
    // The walk reports failure but keeps the components it read before the overrun.
    EXPECT_FALSE(glyph.Components(&components));
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].glyphIndex, 36);
    size_t nUsed;
    uint16_t nInstructions;
    EXPECT_FALSE(glyph.GetCompositeLayout(&nUsed, &nInstructions));
}

TEST(GlyphTableTest, SimpleLayoutOfTheTestFont)
{
    Ptr<Font> font = LoadFirst(TestFontPath("vt-base.ttf"));
    ASSERT_TRUE(font);
    FontHeaderTable head(font->GetTable(Tag::head));
    // The 7 is the test font's glyph count, the same seven glyphs that NamesByVersion lists.
    LocaTable loca(font->GetTable(Tag::loca), head.IndexToLocFormat(), 7, font->GetTable(Tag::glyf).Length());
    GlyphTable glyf(font->GetTable(Tag::glyf));
    // Glyph 2 (A) is a box of four points with three bytes of instructions.
    Glyph a = glyf.GetGlyph(loca.GlyphOffset(2), loca.GlyphLength(2));
    Glyph::SimpleLayout layout;
    ASSERT_TRUE(a.GetSimpleLayout(&layout));
    // The 10-byte glyph header and one 2-byte contour end point come before the instruction
    // length, hence 12.
    EXPECT_EQ(layout.instructionLengthOffset, 12u);
    EXPECT_EQ(layout.instructionLength, 3);
    EXPECT_LE(layout.usedLength, a.Data().Length());
    // The glyph's slot may be padded, so up to 3 bytes may remain unused after the outline.
    EXPECT_GE(layout.usedLength + 3, a.Data().Length());
    // Cut inside its coordinates it overruns.
    Glyph cut(a.Data().Slice(0, layout.usedLength - 1));
    EXPECT_FALSE(cut.GetSimpleLayout(&layout));
    // Glyph 5 (Aacute) is made of A and acute.
    Glyph aacute = glyf.GetGlyph(loca.GlyphOffset(5), loca.GlyphLength(5));
    std::vector<Glyph::Component> components;
    ASSERT_TRUE(aacute.Components(&components));
    ASSERT_EQ(components.size(), 2u);
    EXPECT_EQ(components[0].glyphIndex, 2);
    EXPECT_EQ(components[1].glyphIndex, 4);
}

TEST(MetricsTablesTest, HorizontalMetricsClampTheLongMetricCount)
{
    // Two long metrics (500, 10), (600, 20) and one bearing (30).
    std::vector<uint8_t> b(10, 0);
    PutU16(b, 0, 500);
    PutU16(b, 2, 10);
    PutU16(b, 4, 600);
    PutU16(b, 6, 20);
    PutU16(b, 8, 30);
    ReadableFontData data = ReadableFontData::Copy(b.data(), b.size());
    struct {
        unsigned hmetrics, glyphs, expected;
    } cases[] = {{2, 3, 2}, {9, 3, 2}, {0, 3, 1}, {2, 1, 1}, {2, 0, 1}};
    // A long metric takes 4 bytes, so 10 bytes hold two. The count is limited by that and by the
    // number of glyphs, but never falls below 1: nine claimed for three glyphs gives 2, and none
    // claimed gives 1.
    for (const auto& c : cases)
        EXPECT_EQ(HorizontalMetricsTable(data, c.hmetrics, c.glyphs).NumberOfHMetrics(), c.expected)
            << c.hmetrics << " " << c.glyphs;
    HorizontalMetricsTable hmtx(data, 2, 4);
    EXPECT_EQ(hmtx.AdvanceWidth(1), 600);
    // Glyphs past the long metrics repeat the last advance.
    EXPECT_EQ(hmtx.AdvanceWidth(3), 600);
    EXPECT_EQ(hmtx.LeftSideBearing(2), 30);
    // Bare bearings follow the two long metrics at byte 8, so glyph 2 reads 30 and glyph 3 would
    // read at 10, the end of the data, and gets 0.
    EXPECT_EQ(hmtx.LeftSideBearing(3), 0);
    EXPECT_FALSE(HorizontalMetricsTable(ReadableFontData(), 2, 4).IsValid());
    // An invalid table can still be queried and answers 0.
    EXPECT_EQ(HorizontalMetricsTable(ReadableFontData(), 2, 4).AdvanceWidth(0), 0);
}

TEST(MetricsTablesTest, OS2FieldsByVersionAndLength)
{
    std::vector<uint8_t> b(96, 0);
    PutU16(b, 8, 4);
    PutU16(b, 68, 760);
    PutU16(b, 88, 700);
    struct {
        uint16_t version;
        size_t length;
        bool fsType, ascender, capHeight;
    } cases[] = {{4, 96, true, true, true}, {1, 96, true, true, false}, {2, 88, true, true, false},
                 {0, 68, true, false, false}, {3, 9, false, false, false}};
    // A field needs both a version that defines it and enough bytes. Cap height, at 88, is refused
    // for version 1 despite 96 bytes, and for version 2 when the data stops at 88. With 9 bytes
    // only half of fsType, at 8, is there.
    for (const auto& c : cases) {
        PutU16(b, 0, c.version);
        OS2Table os2(ReadableFontData::Copy(b.data(), c.length));
        uint16_t u;
        int16_t s;
        EXPECT_EQ(os2.FsType(&u), c.fsType) << c.version << "/" << c.length;
        EXPECT_EQ(os2.STypoAscender(&s), c.ascender) << c.version << "/" << c.length;
        EXPECT_EQ(os2.SCapHeight(&s), c.capHeight) << c.version << "/" << c.length;
    }
}

TEST(NameTableTest, DecodesUtf16PlatformsOnly)
{
    // Records (platform, encoding) with the text "Ab" in UTF-16BE, and one past the strings.
    const uint16_t platforms[][2] = {{0, 3}, {3, 1}, {3, 10}, {3, 0}, {3, 2}, {2, 1}, {1, 0}, {1, 1}};
    size_t n = sizeof(platforms) / sizeof(platforms[0]);
    size_t nStrings = 6 + 12 * (n + 1);
    // The string storage is exactly 5 bytes: "Ab" in UTF-16BE and one spare zero. A length of 5
    // therefore fits and a length of 6 does not.
    std::vector<uint8_t> b(nStrings + 5, 0);
    PutU16(b, 2, static_cast<uint16_t>(n + 1));
    PutU16(b, 4, static_cast<uint16_t>(nStrings));
    for (size_t i = 0; i <= n; ++i) {
        size_t at = 6 + 12 * i;
        PutU16(b, at, i < n ? platforms[i][0] : 3);
        PutU16(b, at + 2, i < n ? platforms[i][1] : 1);
        PutU16(b, at + 6, 4);
        PutU16(b, at + 8, i < n ? 5 : 6); // an odd byte, or past the table
        PutU16(b, at + 10, 0);
    }
    PutU16(b, nStrings, 'A');
    PutU16(b, nStrings + 2, 'b');
    NameTable names(ReadableFontData::Copy(b.data(), b.size()));
    ASSERT_TRUE(names.IsValid());
    // The extra record, whose string runs past the table, is dropped rather than listed with a
    // shortened string.
    ASSERT_EQ(names.NameCount(), n);
    const bool decodes[] = {true, true, true, true, false, false, true, false};
    for (size_t i = 0; i < n; ++i) {
        std::u16string text;
        EXPECT_EQ(NameTable::Decode(names.Entry(i), &text), decodes[i]) << i;
        // Mac Roman reads every byte as a character.
        if (decodes[i]) {
            // UTF-16 ignores the odd fifth byte and gives "Ab", while Mac Roman gives five
            // characters. The explicit length is needed because the literal starts with a zero
            // character.
            EXPECT_EQ(text, platforms[i][0] == 1 ? std::u16string(u"\0A\0b\0", 5) : u"Ab") << i;
        }
    }
    // Mac Roman's upper half is not Latin-1.
    std::vector<uint8_t> mac(6 + 12 + 2, 0);
    PutU16(mac, 2, 1);
    PutU16(mac, 4, 18);
    PutU16(mac, 6, 1);
    PutU16(mac, 14, 2);
    // The strings start at 18, after the 6-byte header and one 12-byte record. Byte 0x8E is é in
    // Mac Roman but a control character in Latin-1.
    mac[18] = 'A';
    mac[19] = 0x8E;
    NameTable macNames(ReadableFontData::Copy(mac.data(), mac.size()));
    std::u16string text;
    ASSERT_EQ(macNames.NameCount(), 1u);
    ASSERT_TRUE(NameTable::Decode(macNames.Entry(0), &text));
    EXPECT_EQ(text, u"A\u00E9");
}

TEST(PostScriptTableTest, NamesByVersion)
{
    struct {
        const char* font;
        uint32_t version;
        bool names;
    } fonts[] = {{"vt-base.ttf", PostScriptTable::kVersion2, true},
                 {"vt-post1.ttf", PostScriptTable::kVersion1, false},
                 {"vt-post3.ttf", PostScriptTable::kVersion3, false}};
    const char* expected[] = {".notdef", "space", "A", "B", "acute", "Aacute", "uni4E00"};
    for (const auto& f : fonts) {
        Ptr<Font> font = LoadFirst(TestFontPath(f.font));
        ASSERT_TRUE(font) << f.font;
        PostScriptTable post(font->GetTable(Tag::post));
        EXPECT_EQ(post.Version(), f.version) << f.font;
        std::string name;
        if (f.version == PostScriptTable::kVersion3) {
            EXPECT_FALSE(post.GlyphName(0, &name));
            continue;
        }
        // Version 1 names glyphs by the standard order alone.
        for (int g = 0; g < 7; ++g) {
            ASSERT_TRUE(post.GlyphName(g, &name)) << f.font << " " << g;
            // In version 1 the glyph id is itself the index into the standard names, so the result
            // does not depend on what the font's glyphs really are.
            EXPECT_EQ(name, f.version == PostScriptTable::kVersion1 ? kMacGlyphNames[g] : expected[g]) << f.font;
        }
        EXPECT_EQ(post.GlyphName(-1, &name), false);
        const std::vector<std::string>* pNames;
        // Only version 2 has a name list to hand out; version 1 answers GlyphName without one.
        EXPECT_EQ(post.Names(&pNames), f.names);
    }
}

TEST(PostScriptTableTest, HostileVersion2Tables)
{
    // Two glyphs: standard index 36 and custom 258, with a custom name whose length runs past.
    std::vector<uint8_t> b(32 + 2 + 4 + 1 + 3, 0);
    PutU32(b, 0, PostScriptTable::kVersion2);
    PutU16(b, 32, 2);
    PutU16(b, 34, 36);
    // The standard names take indices 0 to 257, so 258 means the first custom name.
    PutU16(b, 36, 258);
    b[38] = 3;
    b[39] = 'a';
    b[40] = 'b';
    b[41] = 'c';
    std::string name;
    PostScriptTable whole(ReadableFontData::Copy(b.data(), b.size()));
    ASSERT_TRUE(whole.GlyphName(1, &name));
    EXPECT_EQ(name, "abc");
    EXPECT_FALSE(whole.GlyphName(2, &name));
    // Without the last byte the custom name claims 3 letters but has 2. Only the glyph using it
    // loses its name; glyph 0 still gets "A" from the standard list.
    PostScriptTable cut(ReadableFontData::Copy(b.data(), b.size() - 1));
    EXPECT_TRUE(cut.GlyphName(0, &name));
    EXPECT_EQ(name, "A");
    EXPECT_FALSE(cut.GlyphName(1, &name));
    // An index array that runs past the table.
    PutU16(b, 32, 1000);
    PostScriptTable shortIndex(ReadableFontData::Copy(b.data(), b.size()));
    // The index of glyph 500 would be at 34 + 1000 = 1034, far outside the 42 bytes, although the
    // claimed count covers it.
    EXPECT_FALSE(shortIndex.GlyphName(500, &name));
    // One byte less than the 32-byte header makes the table invalid.
    EXPECT_FALSE(PostScriptTable(ReadableFontData::Copy(b.data(), 31)).IsValid());
}

TEST(MacGlyphNamesTest, GeneratedTableIsCurrent)
{
    if (!FontToolsAvailable())
        GTEST_SKIP() << "fontTools is not installed";
    // Four steps up from this source file lead through fonts, tests and libvellum to the root. If
    // the compiler was given a relative path, the test must run from a directory where that path
    // resolves.
    std::filesystem::path root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
    std::string out = TempPath("MacGlyphNames.cpp");
    int nExit = -1;
    std::string log = RunCommand("/usr/bin/python3 '" + (root / "tools/macglyphnames/macglyphnames.py").string() + "' '" + out + "' 2>&1", &nExit);
    ASSERT_EQ(nExit, 0) << log;
    // The comparison is byte for byte, so a hand edit of the generated file, or a change in what
    // the script writes, fails until the file is generated again.
    EXPECT_EQ(ReadFileBytes(out), ReadFileBytes((root / "libvellum/fonts/sfnt/MacGlyphNames.cpp").string()));
    EXPECT_STREQ(kMacGlyphNames[0], ".notdef");
    EXPECT_STREQ(kMacGlyphNames[257], "dcroat");
}

} // namespace

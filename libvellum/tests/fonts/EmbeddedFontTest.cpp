// Loading, choosing and looking up glyphs in the handle on a font to embed.
#include "SfntTestFiles.h"

#include "TestBufferFile.h"
#include "fonts/PdfEmbeddedFont.h"
#include "fonts/sfnt/FontData.h"
#include "fonts/sfnt/Tag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A CPdfFile is ended with Release(), not delete; CPieceFile below deletes itself there.
struct FileReleaser {
    void operator()(CPdfFile* file) const { file->Release(); }
};
typedef std::unique_ptr<CPdfFile, FileReleaser> FilePtr;

FilePtr BufferFile(const std::vector<uint8_t>& bytes)
{
    return FilePtr(CTestBufferFile::Create(bytes.data(), bytes.size()));
}

// The file is released on return, before the caller looks up a glyph or reads the name, so Load
// must have taken in all it needs by then.
bool LoadBytes(CPdfEmbeddedFont& font, const std::vector<uint8_t>& bytes, const char* name)
{
    FilePtr file = BufferFile(bytes);
    return font.Load(file.get(), name);
}

bool LoadTestFont(CPdfEmbeddedFont& font, const char* file, const char* name = nullptr)
{
    return LoadBytes(font, ReadFileBytes(TestFontPath(file)), name);
}

// The position of a glyph in this list is the code GetGlyphId gave for it: with {0, 2, 3}, code 1
// is glyph 2 and code 2 is glyph 3.
std::vector<int> UsedGlyphs(const CPdfEmbeddedFont& font)
{
    const auto& glyphs = font.File()->UsedGlyphs();
    return std::vector<int>(glyphs.Data(), glyphs.Data() + glyphs.Size());
}

// The test fonts' glyph order: .notdef, space, A, B, acute, Aacute, uni4E00.
struct SLookupCase {
    const char* what;
    const char* file;
    std::u16string text;
    // One code per UTF-16 unit, not per character; 0 stands for no glyph.
    std::vector<int> codes;
    std::vector<int> used;
};

TEST(EmbeddedFontTest, LookupCases)
{
    // Glyph 0 enters the list together with the first glyph that is found, which is why codes
    // start at 1. A text with no hit at all, like the surrogate pair, leaves the list empty.
    const SLookupCase cases[] = {
        {"first glyphs in order", "vt-base.ttf", u"AB", {1, 2}, {0, 2, 3}},
        {"a repeat keeps its code", "vt-base.ttf", u"ABA", {1, 2, 1}, {0, 2, 3}},
        {"a missing character is 0 and adds nothing", "vt-base.ttf", u"\u0100A", {0, 1}, {0, 2}},
        {"two characters of one glyph share it", "vt-base.ttf", u"\u00A0 ", {1, 1}, {0, 1}},
        {"composite glyphs are one glyph", "vt-base.ttf", u"\u00C1", {1}, {0, 5}},
        {"a non-BMP character's surrogates have no glyph", "vt-base.ttf", u"\U0001F600", {0, 0}, {}},
        {"format 12 wins over format 4", "vt-cmap12.ttf", u"A", {1}, {0, 3}},
        {"the later of two format 4 subtables wins", "vt-cmap44.ttf", u"A", {1}, {0, 2}},
    };
    for (const SLookupCase& c : cases) {
        // Codes depend on what was looked up before, so every case needs a fresh handle.
        CPdfEmbeddedFont font;
        ASSERT_TRUE(LoadTestFont(font, c.file)) << c.what;
        std::vector<int> codes;
        for (char16_t unit : c.text)
            codes.push_back(font.GetGlyphId(unit));
        EXPECT_EQ(codes, c.codes) << c.what;
        EXPECT_EQ(UsedGlyphs(font), c.used) << c.what;
    }
}

TEST(EmbeddedFontTest, GlyphIdsAtOrPastNumGlyphsAreNoGlyph)
{
    std::vector<uint8_t> bytes = ReadFileBytes(TestFontPath("vt-base.ttf"));
    // The table directory starts at byte 12 with 16-byte records: tag, checksum, offset at +8,
    // length. numGlyphs is at +4 in maxp. The checksum is not recomputed, so Load has to accept
    // the changed table.
    sfnt::ReadableFontData data = sfnt::ReadableFontData::Copy(bytes.data(), bytes.size());
    // maxp.numGlyphs 3: A (2) stays, B (3) is past the end.
    for (size_t i = 0; i < data.UShort(4); ++i)
        if (data.ULong(12 + 16 * i) == sfnt::Tag::maxp)
            sfnt::WriteUShort(bytes, data.ULong(12 + 16 * i + 8) + 4, 3);
    CPdfEmbeddedFont font;
    ASSERT_TRUE(LoadBytes(font, bytes, nullptr));
    EXPECT_EQ(font.GetGlyphId('A'), 1);
    // The cmap still maps B to glyph 3. The limit turns that into code 0, and the list does not
    // grow.
    EXPECT_EQ(font.GetGlyphId('B'), 0);
    EXPECT_EQ(UsedGlyphs(font), (std::vector<int>{0, 2}));
}

TEST(EmbeddedFontTest, DejaVuSansGlyphs)
{
    std::string path = SystemFontPath("dejavu/DejaVuSans.ttf");
    if (path.empty())
        GTEST_SKIP() << "DejaVuSans is not installed";
    CPdfEmbeddedFont font;
    ASSERT_TRUE(LoadBytes(font, ReadFileBytes(path), "DejaVu Sans"));
    EXPECT_STREQ(font.File()->Name(), "DejaVu Sans");
    EXPECT_EQ(font.GetGlyphId('A'), 1);
    EXPECT_EQ(font.GetGlyphId(0xC1), 2);
    EXPECT_EQ(UsedGlyphs(font), (std::vector<int>{0, 36, 131}));
}

struct SNameCase {
    const char* what;
    const char* file;
    const char* requested;
    // On a match this is the requested string just as it was typed, otherwise the font's own full
    // name.
    const char* name; // the handle's name afterwards
};

TEST(EmbeddedFontTest, NameCases)
{
    const SNameCase cases[] = {
        {"second member by its full name", "vt-pair.ttc", "Vt Two Bold", "Vt Two Bold"},
        {"case is folded", "vt-pair.ttc", "VT TWO BOLD", "VT TWO BOLD"},
        {"family and subfamily joined without a space", "vt-pair.ttc", "Vt TwoBold", "Vt TwoBold"},
        {"a Regular member by its family", "vt-pair.ttc", "vt one", "vt one"},
        {"no match: first member, full name", "vt-pair.ttc", "Nothing Like It", "Vt One Regular"},
        {"no name: first member, full name", "vt-base.ttf", nullptr, "Vt Sans Regular"},
        {"empty name", "vt-base.ttf", "", "Vt Sans Regular"},
        {"long non-ASCII name: 29 units, low 7 bits, no NUL", "vt-longname.ttf", nullptr,
         "Vt  Sans Trhs Long Family Na"},
    };
    for (const SNameCase& c : cases) {
        CPdfEmbeddedFont font;
        ASSERT_TRUE(LoadTestFont(font, c.file, c.requested)) << c.what;
        EXPECT_TRUE(font.IsLoaded()) << c.what;
        EXPECT_STREQ(font.File()->Name(), c.name) << c.what;
    }
}

TEST(EmbeddedFontTest, NameSelectsTheCollectionMember)
{
    // The members differ in their name tables only; check the selected font object itself.
    std::vector<uint8_t> bytes = ReadFileBytes(TestFontPath("vt-pair.ttc"));
    CPdfEmbeddedFont first, second;
    ASSERT_TRUE(LoadBytes(first, bytes, "Vt One"));
    ASSERT_TRUE(LoadBytes(second, bytes, "Vt Two Bold"));
    sfnt::ReadableFontData a = first.File()->Font()->GetTable(sfnt::Tag::name);
    sfnt::ReadableFontData b = second.File()->Font()->GetTable(sfnt::Tag::name);
    EXPECT_NE(a.Data(), b.Data());
    // Lengths are passed because name tables can hold zero bytes, which would end a C string early
    // and hide a difference.
    EXPECT_NE(std::string(reinterpret_cast<const char*>(a.Data()), a.Length()),
              std::string(reinterpret_cast<const char*>(b.Data()), b.Length()));
}

TEST(EmbeddedFontTest, LoadFailures)
{
    CPdfEmbeddedFont empty;
    EXPECT_FALSE(LoadBytes(empty, {}, "x"));
    EXPECT_FALSE(empty.IsLoaded());
    // A handle whose load failed can still be asked for glyphs and answers 0.
    EXPECT_EQ(empty.GetGlyphId('A'), 0);

    CPdfEmbeddedFont garbage;
    EXPECT_FALSE(LoadBytes(garbage, std::vector<uint8_t>(100, 7), nullptr));
    EXPECT_FALSE(garbage.IsLoaded());
    EXPECT_FALSE(CPdfEmbeddedFont().Load(nullptr, nullptr));
}

// A file that claims a size and reads in small pieces.
class CPieceFile : public CPdfFile {
public:
    CPieceFile(std::vector<uint8_t> bytes, uint64_t nClaimed) : m_bytes(std::move(bytes)), m_nClaimed(nClaimed) {}
    void Release() override { delete this; }
    int Read(void* pBuffer, size_t nLength, size_t* pCount) override
    {
        // Seek and Read keep m_nPosition at or below the size, so the subtraction cannot wrap. A
        // request for 2500 bytes gets 1000 with -998; the caller has to go by the count and ask
        // for the remaining 1500.
        size_t n = std::min<size_t>({nLength, 1000, m_bytes.size() - m_nPosition});
        memcpy(pBuffer, m_bytes.data() + m_nPosition, n);
        m_nPosition += n;
        *pCount = n;
        return n == nLength ? 0 : -998;
    }
    int Write(const void*, size_t) override { return -982; }
    int Seek(uint64_t nPosition) override
    {
        if (nPosition > m_bytes.size())
            return -998;
        m_nPosition = static_cast<size_t>(nPosition);
        return 0;
    }
    int SeekToEnd() override
    {
        m_nPosition = m_bytes.size();
        return 0;
    }
    int Tell(uint64_t* pPosition) override
    {
        // The size query seeks to the end; the claimed size is what it finds there.
        *pPosition = m_nPosition == m_bytes.size() ? m_nClaimed : m_nPosition;
        return 0;
    }
    int Flush() override { return 0; }
    // Loading succeeds with this file, so it needs neither Clone nor Write.
    int Clone(CPdfFile**) override { return -997; }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_nClaimed;
    size_t m_nPosition = 0;
};

TEST(EmbeddedFontTest, FileIsReadWholeInPieces)
{
    std::vector<uint8_t> bytes = ReadFileBytes(TestFontPath("vt-base.ttf"));
    // Only the true size loads. 300 MiB and one byte too many both promise data that Read cannot
    // deliver, so the load must fail instead of using what it got.
    struct {
        uint64_t claimed;
        bool loads;
    } cases[] = {{bytes.size(), true}, {uint64_t{300} << 20, false}, {bytes.size() + 1, false}};
    for (const auto& c : cases) {
        CPdfEmbeddedFont font;
        FilePtr file(new CPieceFile(bytes, c.claimed));
        EXPECT_EQ(font.Load(file.get(), nullptr), c.loads) << c.claimed;
    }
}

TEST(EmbeddedFontTest, SecondLoadAfterALookupKeepsTheFirstFont)
{
    CPdfEmbeddedFont font;
    ASSERT_TRUE(LoadTestFont(font, "vt-base.ttf"));
    // Before any glyph was found, a load replaces the font.
    ASSERT_TRUE(LoadTestFont(font, "vt-cmap12.ttf"));
    // From here on the handle is fixed: code 1 may be in use for glyph 3, and another font would
    // change its meaning.
    EXPECT_EQ(font.GetGlyphId('A'), 1);
    EXPECT_FALSE(LoadTestFont(font, "vt-base.ttf"));
    EXPECT_EQ(UsedGlyphs(font), (std::vector<int>{0, 3}));
    // B shares glyph 3 with A in this font, so it gets A's code.
    EXPECT_EQ(font.GetGlyphId('B'), 1);
}

TEST(EmbeddedFontTest, CopiesShareTheFile)
{
    // Allocated with new so that it can be destroyed while the copies live on.
    CPdfEmbeddedFont* pFirst = new CPdfEmbeddedFont;
    ASSERT_TRUE(LoadTestFont(*pFirst, "vt-base.ttf"));
    CPdfEmbeddedFont copy(*pFirst);
    CPdfEmbeddedFont assigned;
    assigned = copy;
    CPdfEmbeddedFont& self = assigned;
    // Self-assignment must not drop the shared file before taking it again.
    assigned = self;
    EXPECT_EQ(pFirst->GetGlyphId('B'), 1);
    delete pFirst;
    EXPECT_TRUE(copy.IsLoaded());
    // The used list belongs to the shared file: B got code 1 through the first handle, so A gets 2
    // through the copy and B is still 1 through the third.
    EXPECT_EQ(copy.GetGlyphId('A'), 2);
    EXPECT_EQ(assigned.GetGlyphId('B'), 1);
    EXPECT_EQ(copy.File(), assigned.File());
}

} // namespace

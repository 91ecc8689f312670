// Random font bytes through the sfnt reader: every table reader, glyph walks and lookups with
// units from the input must stay inside the bytes; a serialised font must read back and
// serialise to the same bytes. The embedding handle loads the bytes, looks up units from the
// input and subsets into memory.
#include "fonts/PdfEmbeddedFontFile.h"
#include "fonts/sfnt/CMapTable.h"
#include "fonts/sfnt/Font.h"
#include "fonts/sfnt/GlyphTable.h"
#include "fonts/sfnt/MetricsTables.h"
#include "fonts/sfnt/NameTable.h"
#include "fonts/sfnt/PostScriptTable.h"
#include "fonts/sfnt/Tag.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string>
#include <vector>

using namespace sfnt;

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

volatile uint32_t g_sink;

void ReadTables(const Font& font, const uint8_t* data, size_t size)
{
    MaximumProfileTable maxp(font.GetTable(Tag::maxp));
    FontHeaderTable head(font.GetTable(Tag::head));
    HorizontalHeaderTable hhea(font.GetTable(Tag::hhea));
    HorizontalMetricsTable hmtx(font.GetTable(Tag::hmtx), hhea.NumberOfHMetrics(), maxp.NumGlyphs());
    OS2Table os2(font.GetTable(Tag::OS_2));
    uint16_t u;
    int16_t s;
    g_sink = os2.FsType(&u) + os2.SCapHeight(&s) + os2.STypoAscender(&s) + os2.FsSelection(&u);

    NameTable names(font.GetTable(Tag::name));
    std::u16string text;
    for (size_t i = 0; i < names.NameCount(); ++i)
        g_sink = NameTable::Decode(names.Entry(i), &text) + static_cast<uint32_t>(text.size());

    // Lookups with the input's own bytes as code units.
    CMapTable cmaps(font.GetTable(Tag::cmap));
    for (const CMap& cmap : cmaps.CMaps())
        for (size_t i = 0; i + 1 < size && i < 512; i += 2)
            g_sink = cmap.GlyphId(static_cast<uint32_t>(data[i] << 8 | data[i + 1]));

    GlyphTable glyf(font.GetTable(Tag::glyf));
    LocaTable loca(font.GetTable(Tag::loca), head.IndexToLocFormat(), maxp.NumGlyphs(), glyf.Length());
    PostScriptTable post(font.GetTable(Tag::post));
    std::string name;
    std::vector<Glyph::Component> components;
    for (unsigned g = 0; g < loca.NumGlyphs() && g < 4096; ++g) {
        g_sink = hmtx.AdvanceWidth(g) + static_cast<uint32_t>(hmtx.LeftSideBearing(g)) + post.GlyphName(static_cast<int>(g), &name);
        Glyph glyph = glyf.GetGlyph(loca.GlyphOffset(g), loca.GlyphLength(g));
        Glyph::SimpleLayout layout;
        if (glyph.GetSimpleLayout(&layout))
            Check(layout.usedLength <= glyph.Data().Length());
        size_t nUsed;
        uint16_t nInstructions;
        if (glyph.GetCompositeLayout(&nUsed, &nInstructions))
            Check(nUsed <= glyph.Data().Length());
        glyph.Components(&components);
        for (const Glyph::Component& c : components)
            Check(c.offset + Glyph::ComponentSize(c.flags) <= glyph.Data().Length());
    }
}

 // A subset reads back, and subsetting it again in its own order gives the same bytes.
void CheckSubset(CPdfEmbeddedFontFile& file, FontFactory& factory)
{
    std::vector<uint8_t> program;
    if (file.WriteSubsetFont(&program) != 0)
        return;
    std::vector<Ptr<Font>> subset;
    factory.LoadFonts(program, &subset);
    Check(subset.size() == 1);
    Check(MaximumProfileTable(subset[0]->GetTable(Tag::maxp)).NumGlyphs() == file.UsedGlyphs().Size());
    std::vector<int> identity;
    for (unsigned i = 0; i < file.UsedGlyphs().Size(); ++i)
        identity.push_back(static_cast<int>(i));
    Ptr<Font> again = CPdfEmbeddedFontFile::SubsetFont(subset[0].get(), &factory, identity);
    Check(static_cast<bool>(again));
    std::vector<uint8_t> second;
    factory.SerializeFont(again.get(), &second);
    Check(second == program);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Ptr<FontFactory> factory(FontFactory::GetInstance());
    std::vector<Ptr<Font>> fonts;
    factory->LoadFonts(std::vector<uint8_t>(data, data + size), &fonts);
    for (const Ptr<Font>& font : fonts) {
        ReadTables(*font, data, size);
        std::vector<uint8_t> first, second;
        factory->SerializeFont(font.get(), &first);
        std::vector<Ptr<Font>> again;
        factory->LoadFonts(first, &again);
        Check(again.size() == 1 && again[0]->GetTableMap().size() == font->GetTableMap().size());
        factory->SerializeFont(again[0].get(), &second);
        Check(first == second);
    }

    // The embedding handle, with the input's bytes as code units.
    CPdfEmbeddedFontFile* pFile = new CPdfEmbeddedFontFile;
    pFile->AddRef();
    // The name to match comes from the input too, so that name records get compared.
    std::string name(reinterpret_cast<const char*>(data), size < 12 ? size : 12);
    if (pFile->LoadFromData(std::vector<uint8_t>(data, data + size), name.c_str())) {
        for (size_t i = 0; i + 1 < size && i < 1024; i += 2) {
            int nCode = pFile->GetGlyphId(static_cast<unsigned short>(data[i] << 8 | data[i + 1]));
            Check(nCode >= 0 && (nCode == 0 || static_cast<unsigned>(nCode) < pFile->UsedGlyphs().Size()));
        }
        CheckSubset(*pFile, *factory);
    }
    pFile->Release();
    return 0;
}

// Writing the font behind a handle into the document: a Type0 font with Identity-H over one
// CIDFontType2 whose program is the subset, with its descriptor, widths and ToUnicode CMap.
#include "fonts/PdfEmbeddedFontFile.h"

#include "core/PdfObject.h"
#include "core/PdfOwned.h"
#include "core/PdfUpdate.h"
#include "fonts/sfnt/MetricsTables.h"
#include "fonts/sfnt/PostScriptTable.h"
#include "fonts/sfnt/Tag.h"

namespace {

// The codespace is two bytes wide to match the Identity-H encoding set in WriteFontDictionaries: a
// code in the text is a CID, and this CMap turns it back into Unicode.
const char kToUnicodeHeader[] =
    "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo\n<< /Registry (Adobe)\n/Ordering (UCS)\n"
    "/Supplement 0\n>> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\n"
    "endcodespacerange\n";
const char kToUnicodeTrailer[] = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
// A bfrange block holds at most this many ranges.
constexpr unsigned kRangesPerBlock = 100;


} // namespace

// The descriptor and the widths both scale by this value, so they agree even when the fallback is
// used.
float CPdfEmbeddedFontFile::UnitsPerEm() const
{
    sfnt::FontHeaderTable head(m_font->GetTable(sfnt::Tag::head));
    unsigned nUnits = head.IsValid() ? head.UnitsPerEm() : 0;
    // Outside what the format allows the font's numbers mean nothing; take the PDF unit.
    return nUnits == 0 || nUnits > 16384 ? 1000.0f : static_cast<float>(nUnits);
}

// WriteSubsetFont has to come first: it may refuse the font, and it adds the component glyphs that
// the widths and the ToUnicode map must cover. Then each object is written before the one that
// refers to it, because its number is needed there. With no used glyph the outputs are left unset,
// so a caller must not read them.
int CPdfEmbeddedFontFile::Embed(CPdfUpdate* pUpdate, uint32_t* pNumber, uint32_t* pGeneration)
{
    if (m_glyphs.Size() == 0)
        return PDF_OK;
    std::vector<uint8_t> program;
    int status = WriteSubsetFont(&program);
    if (status != PDF_OK)
        return status;
    CPdfOwned<CPdfDictionary> fileDict(CPdfDictionary::Create());
    if (!fileDict.p)
        return PDF_ERR_NO_MEMORY;
    uint32_t nFile, nFileGeneration, nDescriptor, nDescriptorGeneration, nToUnicode, nToUnicodeGeneration;
    // Length1 states the decoded length of the font program, so it is taken from the program and
    // not from the stream as written.
    status = fileDict.p->SetInteger("Length1", static_cast<int>(program.size()));
    if (status == PDF_OK)
        status = pUpdate->AddStream(fileDict.p, program.data(), program.size(), &nFile, &nFileGeneration, true);
    if (status == PDF_OK)
        status = WriteFontDescriptor(pUpdate, nFile, nFileGeneration, &nDescriptor, &nDescriptorGeneration);
    if (status == PDF_OK)
        status = WriteToUnicode(pUpdate, &nToUnicode, &nToUnicodeGeneration);
    if (status == PDF_OK)
        status = WriteFontDictionaries(pUpdate, nDescriptor, nDescriptorGeneration, nToUnicode, nToUnicodeGeneration,
                                       pNumber, pGeneration);
    return status;
}

// Metrics come from head, post and OS/2, with defaults for a table that is absent, so the
// descriptor is complete either way.
int CPdfEmbeddedFontFile::WriteFontDescriptor(CPdfUpdate* pUpdate, uint32_t nFile, uint32_t nFileGeneration,
                                              uint32_t* pNumber, uint32_t* pGeneration)
{
    CPdfOwned<CPdfDictionary> dict(CPdfDictionary::Create());
    CPdfOwned<CPdfArray> bbox(CPdfArray::Create());
    if (!dict.p || !bbox.p)
        return PDF_ERR_NO_MEMORY;
    float fUnits = UnitsPerEm();
    // Converts font units to thousandths of the em: with 2048 units per em, 1024 becomes 500.
    auto scaled = [fUnits](int v) { return static_cast<float>(v) * 1000.0f / fUnits; };
    sfnt::FontHeaderTable head(m_font->GetTable(sfnt::Tag::head));
    sfnt::PostScriptTable post(m_font->GetTable(sfnt::Tag::post));
    sfnt::OS2Table os2(m_font->GetTable(sfnt::Tag::OS_2));

    const float defaultBox[] = {0, -200, 1000, 800};
    // The order is left, bottom, right, top, as a PDF rectangle wants it; these values are used
    // only when head is valid.
    const int box[] = {head.XMin(), head.YMin(), head.XMax(), head.YMax()};
    int status = PDF_OK;
    for (int i = 0; i < 4 && status == PDF_OK; ++i)
        status = bbox.p->AddReal(head.IsValid() ? scaled(box[i]) : defaultBox[i]);

    // The flags are a sum of bits: 4 for symbolic and 1 for fixed pitch here, then 64 for italic,
    // 2 for serif and 8 for script. Each is added at most once, so adding equals setting the bit.
    int nFlags = post.IsValid() && post.IsFixedPitch() != 0 ? 5 : 4;
    float fAscent = 800, fDescent = -200, fCapHeight = 800, fStemV = 88;
    int16_t nAscent, nDescent, nCapHeight, nFamilyClass;
    uint16_t nSelection, nWeight;
    if (os2.IsValid()) {
        if (os2.FsSelection(&nSelection) && (nSelection & 1))
            nFlags += 64;
        if (os2.SFamilyClass(&nFamilyClass)) {
            // The class is the high byte and the low byte a subclass: 0x0802 gives 8, which adds
            // no flag, and 0x0A00 gives 10.
            int nClass = (static_cast<uint16_t>(nFamilyClass) >> 8) & 0xFF;
            if ((nClass >= 1 && nClass <= 5) || nClass == 7)
                nFlags += 2;
            else if (nClass == 10)
                nFlags += 8;
        }
        // A field the table is too short for keeps its default.
        if (os2.STypoAscender(&nAscent))
            fAscent = scaled(nAscent);
        if (os2.STypoDescender(&nDescent))
            fDescent = scaled(nDescent);
        // A font without a cap height gets its ascent instead, so this line must follow the
        // ascent.
        fCapHeight = os2.SCapHeight(&nCapHeight) ? scaled(nCapHeight) : fAscent;
        if (os2.UsWeightClass(&nWeight)) {
            // An estimate from the weight: 400 gives about 6.15, squared 37.9, plus 50 makes about
            // 88, the default above; 700 gives about 166.
            float fWeight = static_cast<float>(nWeight) / 65.0f;
            fStemV = fWeight * fWeight + 50.0f;
        }
    }

    // The format requires the type, and readers that look for descriptors by it find none
    // without it.
    if (status == PDF_OK)
        status = dict.p->SetName("Type", "FontDescriptor");
    if (status == PDF_OK)
        status = dict.p->SetValue("FontBBox", bbox.p);
    if (status == PDF_OK)
        status = dict.p->SetName("FontName", Name());
    if (status == PDF_OK)
        status = dict.p->SetInteger("Flags", nFlags);
    // The angle is a 16.16 fixed-point number: -12 degrees is stored as -786432.
    if (status == PDF_OK)
        status = dict.p->SetReal("ItalicAngle", post.IsValid() ? static_cast<float>(post.ItalicAngle()) / 65536.0f : 0);
    if (status == PDF_OK)
        status = dict.p->SetReal("Ascent", fAscent);
    if (status == PDF_OK)
        status = dict.p->SetReal("Descent", fDescent);
    if (status == PDF_OK)
        status = dict.p->SetReal("CapHeight", fCapHeight);
    if (status == PDF_OK)
        status = dict.p->SetReal("StemV", fStemV);
    if (status == PDF_OK)
        status = dict.p->SetReference("FontFile2", static_cast<int>(nFile), static_cast<int>(nFileGeneration));
    if (status == PDF_OK)
        status = pUpdate->AddObject(dict.p, pNumber, pGeneration, false);
    return status;
}

// U+1F600 becomes <D83DDE00>: less 0x10000 it is 0xF600, whose upper part 0x3D is added to 0xD800.
// The low ten bits, 0x200, are added to 0xDC00 without the subtraction, because 0x10000 does not
// touch them.
int CPdfEmbeddedFontFile::AppendUnicodeHex(CPdfAsciiStringBuffer& out, uint32_t nValue)
{
    if (nValue > 0xFFFF)
        return out.AppendFormat("<%04X%04X> ", 0xD800 + ((nValue - 0x10000) >> 10), 0xDC00 + (nValue & 0x3FF));
    return out.AppendFormat("<%04X> ", nValue);
}

// Turns the lookup cache round: it leads from unit to position, while the CMap has to lead from
// position to unit. A glyph reached by several units gets one of them, and a CID that no unit maps
// to, such as a component glyph, is written as <0000>.
int CPdfEmbeddedFontFile::ToUnicodeText(CPdfAsciiStringBuffer& out)
{
    unsigned n = m_glyphs.Size();
    // The lowest code of each used glyph; position n holds none.
    std::vector<uint32_t> codes(n + 1, 0);
    // Entries of -1 are misses and have no CID. The first unit met for a position stays, so the
    // result depends on walking the keys in rising order.
    for (auto* pNode = m_cache.First(); pNode; pNode = m_cache.Next(pNode))
        if (pNode->value >= 0 && static_cast<unsigned>(pNode->value) <= n && codes[pNode->value] == 0)
            codes[pNode->value] = pNode->key;

    // Ranges from CID 1 to CID n that vary in their last byte only, as the format wants.
    std::vector<std::pair<unsigned, unsigned>> ranges;
    // Setting the low eight bits gives the end of the current block of 256: with n at 300 the
    // ranges are 1 to 255 and 256 to 300.
    for (unsigned nFirst = 1; nFirst <= n;) {
        unsigned nLast = (nFirst | 0xFF) < n ? (nFirst | 0xFF) : n;
        ranges.emplace_back(nFirst, nLast);
        nFirst = nLast + 1;
    }
    int status = out.Append(kToUnicodeHeader, sizeof(kToUnicodeHeader) - 1);
    // The count is printed before the ranges, so the end of each block is worked out first: 256
    // ranges go out in blocks of 100, 100 and 56.
    for (size_t nBlock = 0; nBlock < ranges.size() && status == PDF_OK; nBlock += kRangesPerBlock) {
        size_t nEnd = nBlock + kRangesPerBlock < ranges.size() ? nBlock + kRangesPerBlock : ranges.size();
        status = out.AppendFormat("%u beginbfrange\n", static_cast<unsigned>(nEnd - nBlock));
        for (size_t r = nBlock; r < nEnd && status == PDF_OK; ++r) {
            status = AppendUnicodeHex(out, ranges[r].first);
            if (status == PDF_OK)
                status = AppendUnicodeHex(out, ranges[r].second);
            if (status == PDF_OK)
                status = out.Append("[ ", 2);
            // Each CID gets its own value, since CIDs follow the order of first use and their
            // units need not be consecutive: a range of two may read <0001> <0002> [ <0048> <0069>
            // ].
            for (unsigned cid = ranges[r].first; cid <= ranges[r].second && status == PDF_OK; ++cid)
                status = AppendUnicodeHex(out, codes[cid]);
            if (status == PDF_OK)
                status = out.Append("]\n", 2);
        }
        if (status == PDF_OK)
            status = out.Append("endbfrange\n", 11);
    }
    if (status == PDF_OK)
        status = out.Append(kToUnicodeTrailer, sizeof(kToUnicodeTrailer) - 1);
    return status;
}

// The text is built whole first, so a failure in it adds no stream to the update.
int CPdfEmbeddedFontFile::WriteToUnicode(CPdfUpdate* pUpdate, uint32_t* pNumber, uint32_t* pGeneration)
{
    CPdfAsciiStringBuffer text;
    int status = ToUnicodeText(text);
    if (status != PDF_OK)
        return status;
    CPdfOwned<CPdfDictionary> dict(CPdfDictionary::Create());
    if (!dict.p)
        return PDF_ERR_NO_MEMORY;
    return pUpdate->AddStream(dict.p, text.Data(), text.Length(), pNumber, pGeneration, true);
}

// Place k holds the width of the glyph at position k, and place n holds 0. With 1000 units per em,
// three glyphs of widths 500, 600 and 600 give: 0 [500] 1 2 600 3 [0]. Without hmtx the array
// stays empty and the result is still success.
int CPdfEmbeddedFontFile::BuildWidths(CPdfArray* pWidths)
{
    sfnt::MaximumProfileTable maxp(m_font->GetTable(sfnt::Tag::maxp));
    sfnt::HorizontalHeaderTable hhea(m_font->GetTable(sfnt::Tag::hhea));
    sfnt::HorizontalMetricsTable hmtx(m_font->GetTable(sfnt::Tag::hmtx), hhea.NumberOfHMetrics(), maxp.NumGlyphs());
    if (!m_font->HasTable(sfnt::Tag::hmtx))
        return PDF_OK;
    float fUnits = UnitsPerEm();
    unsigned n = m_glyphs.Size();
    std::vector<uint16_t> widths(n + 1, 0);
    for (unsigned k = 0; k < n; ++k)
        widths[k] = hmtx.AdvanceWidth(static_cast<unsigned>(m_glyphs[k]));
    CPdfArray* pGroup = nullptr;
    int status = PDF_OK;
    for (unsigned i = 0; i <= n && status == PDF_OK;) {
        unsigned nEnd = i;
        while (nEnd + 1 <= n && widths[nEnd + 1] == widths[i])
            ++nEnd;
        float fWidth = static_cast<float>(widths[i]) * 1000.0f / fUnits;
        if (nEnd > i) {
            // A run interrupts the sequence of CIDs, so the next single width must open a new
            // group with its own first CID.
            pGroup = nullptr;
            status = pWidths->AddInteger(static_cast<int>(i));
            if (status == PDF_OK)
                status = pWidths->AddInteger(static_cast<int>(nEnd));
            if (status == PDF_OK)
                status = pWidths->AddReal(fWidth);
        } else if (!pGroup) {
            CPdfOwned<CPdfArray> group(CPdfArray::Create());
            if (!group.p)
                return PDF_ERR_NO_MEMORY;
            status = pWidths->AddInteger(static_cast<int>(i));
            if (status == PDF_OK)
                status = group.p->AddReal(fWidth);
            if (status == PDF_OK)
                status = pWidths->AddValue(group.p);
            // The array keeps its own reference: the group stays alive while it is filled.
            pGroup = group.p;
        } else {
            // The group is open only while single widths follow one another, so this width belongs
            // to the next CID without naming it.
            status = pGroup->AddReal(fWidth);
        }
        i = nEnd + 1;
    }
    return status;
}

// Objects are linked before they are filled: cidFont enters the descendants while it is still
// empty. This relies on containers sharing the object and not copying it. Only type0 is added to
// the update, once everything below it is complete, and its number goes out.
int CPdfEmbeddedFontFile::WriteFontDictionaries(CPdfUpdate* pUpdate, uint32_t nDescriptor, uint32_t nDescriptorGeneration,
                                                uint32_t nToUnicode, uint32_t nToUnicodeGeneration, uint32_t* pNumber,
                                                uint32_t* pGeneration)
{
    CPdfOwned<CPdfDictionary> type0(CPdfDictionary::Create());
    CPdfOwned<CPdfArray> descendants(CPdfArray::Create());
    CPdfOwned<CPdfDictionary> cidFont(CPdfDictionary::Create());
    CPdfOwned<CPdfDictionary> systemInfo(CPdfDictionary::Create());
    CPdfOwned<CPdfArray> widths(CPdfArray::Create());
    if (!type0.p || !descendants.p || !cidFont.p || !systemInfo.p || !widths.p)
        return PDF_ERR_NO_MEMORY;
    int status = type0.p->SetName("Type", "Font");
    if (status == PDF_OK)
        status = type0.p->SetName("Subtype", "Type0");
    if (status == PDF_OK)
        status = type0.p->SetName("BaseFont", Name());
    if (status == PDF_OK)
        status = type0.p->SetName("Encoding", "Identity-H");
    if (status == PDF_OK)
        status = type0.p->SetReference("ToUnicode", static_cast<int>(nToUnicode), static_cast<int>(nToUnicodeGeneration));
    if (status == PDF_OK)
        status = descendants.p->AddValue(cidFont.p);
    if (status == PDF_OK)
        status = type0.p->SetValue("DescendantFonts", descendants.p);
    if (status == PDF_OK)
        status = cidFont.p->SetName("Type", "Font");
    if (status == PDF_OK)
        status = cidFont.p->SetName("Subtype", "CIDFontType2");
    if (status == PDF_OK)
        status = cidFont.p->SetName("BaseFont", Name());
    if (status == PDF_OK)
        status = cidFont.p->SetReference("FontDescriptor", static_cast<int>(nDescriptor), static_cast<int>(nDescriptorGeneration));
    if (status == PDF_OK)
        status = systemInfo.p->SetString("Registry", "Adobe", 5);
    if (status == PDF_OK)
        status = systemInfo.p->SetString("Ordering", "Identity", 8);
    if (status == PDF_OK)
        status = systemInfo.p->SetInteger("Supplement", 0);
    if (status == PDF_OK)
        status = cidFont.p->SetValue("CIDSystemInfo", systemInfo.p);
    if (status == PDF_OK)
        status = BuildWidths(widths.p);
    if (status == PDF_OK)
        status = cidFont.p->SetValue("W", widths.p);
    if (status == PDF_OK)
        status = pUpdate->AddObject(type0.p, pNumber, pGeneration, false);
    return status;
}

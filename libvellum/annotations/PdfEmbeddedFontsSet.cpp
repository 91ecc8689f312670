/*
 * Writes text as glyph ids of system fonts, loading fonts as characters need them, and finally
 * embeds those fonts. WriteText tries the current font, then FindFontForChar tries the others
 * already loaded, and only then does LoadFontForChar open new candidates from the resource
 * manager. The position of an entry in m_entries is also its resource name, so entries are only
 * appended, and Embed has to run after the text is written. What was learnt about missing
 * characters and unusable candidates holds for one font name and weight.
 */
#include "annotations/PdfEmbeddedFontsSet.h"

#include "annotations/PdfAppearanceStream.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfResourceManager.h"
#include "core/PdfTrace.h"

#include <new>
#include <stdio.h>
#include <string.h>

namespace {

// The glyph-id bytes waiting to be written as one string.
class CPendingRun {
public:
    // Glyph ids are written as two bytes, high byte first: glyph 0x0123 becomes 01 23.
    int Append(int nGlyph)
    {
        const unsigned char bytes[2] = {static_cast<unsigned char>(nGlyph >> 8), static_cast<unsigned char>(nGlyph)};
        return m_bytes.Append(reinterpret_cast<const char*>(bytes), 2);
    }
    // As a string element of the open text array, else as a Tj; the run is emptied.
    int Flush(CPdfAppearanceStream* pWriter, bool bTextArray)
    {
        if (m_bytes.Length() == 0)
            return PDF_OK;
        int status = bTextArray ? pWriter->AddTextString(m_bytes.Data(), m_bytes.Length())
                                : pWriter->ShowText(m_bytes.Data(), m_bytes.Length());
        // Emptied even when writing failed, so the same glyphs are not written twice.
        m_bytes.Empty();
        return status;
    }

private:
    CPdfAsciiStringBuffer m_bytes;
};

} // namespace

CPdfEmbeddedFontsSet::CPdfEmbeddedFontsSet() = default;

CPdfEmbeddedFontsSet::~CPdfEmbeddedFontsSet()
{
    // The set owns its entries. The two index sets hold plain ints, so their clearing callbacks
    // have nothing to free.
    for (unsigned i = 0; i < m_entries.Size(); ++i)
        delete m_entries[i];
    m_missing.Clear([](CPdfSet<int, CPdfIntOrder>::Node*) {});
    m_unusable.Clear([](CPdfSet<int, CPdfIntOrder>::Node*) {});
}

int CPdfEmbeddedFontsSet::SelectFont(int nEntry, float fSize, CPdfAppearanceStream* pWriter)
{
    char name[16];
    // Must match the name Embed stores: entry 3 is F3 in both places.
    snprintf(name, sizeof(name), "F%d", nEntry);
    int status = pWriter->SetFont(name, fSize);
    if (status == PDF_OK)
        m_nCurrent = nEntry;
    return status;
}

bool CPdfEmbeddedFontsSet::HoldsCandidate(int nIndex) const
{
    for (unsigned i = 0; i < m_entries.Size(); ++i)
        if (m_entries[i]->nSystemIndex == nIndex)
            return true;
    return false;
}

// Called before m_missing or m_unusable is consulted. Fonts already loaded are kept and go on
// serving the new request; a null name counts as an empty one.
void CPdfEmbeddedFontsSet::Request(const char* fontName, int nWeight)
{
    const char* pOld = m_request.Data() ? m_request.Data() : "";
    if (strcmp(pOld, fontName ? fontName : "") == 0 && nWeight == m_nRequestWeight)
        return;
    m_missing.Clear([](CPdfSet<int, CPdfIntOrder>::Node*) {});
    m_unusable.Clear([](CPdfSet<int, CPdfIntOrder>::Node*) {});
    m_nRequestWeight = nWeight;
    // If the name cannot be copied it is left empty, so the next call with a real name sees a
    // change and clears the sets again.
    if (m_request.Assign(fontName ? fontName : "", fontName ? static_cast<unsigned>(strlen(fontName)) : 0) != PDF_OK)
        m_request.Empty();
}

int CPdfEmbeddedFontsSet::GlyphOfCurrent(unsigned short nCode)
{
    // Before a font is selected the answer is 0, which callers treat as no glyph.
    return m_nCurrent >= 0 ? m_entries[static_cast<unsigned>(m_nCurrent)]->font.GetGlyphId(nCode) : 0;
}

int CPdfEmbeddedFontsSet::FindFontForChar(CPdfDocument* pDocument, const char* fontName, int nWeight, float fSize,
                                          unsigned short nCode, CPdfAppearanceStream* pWriter, int* pGlyph)
{
    for (unsigned i = 0; i < m_entries.Size(); ++i) {
        // WriteText has already asked the current font, and reaching this point means it lacked
        // the glyph.
        if (static_cast<int>(i) == m_nCurrent)
            continue;
        int nGlyph = m_entries[i]->font.GetGlyphId(nCode);
        if (nGlyph > 0) {
            *pGlyph = nGlyph;
            return SelectFont(static_cast<int>(i), fSize, pWriter);
        }
    }
    Request(fontName, nWeight);
    if (m_missing.Find(nCode))
        return PDF_ERR_NOT_FOUND;
    int status = LoadFontForChar(pDocument, fontName, nWeight, fSize, nCode, pWriter, pGlyph);
    // Only a plain "not found" is remembered. Running out of memory says nothing about the
    // character, so it may be tried again.
    if (status == PDF_ERR_NOT_FOUND && m_missing.Insert(nCode) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    return status;
}

int CPdfEmbeddedFontsSet::LoadFontForChar(CPdfDocument* pDocument, const char* fontName, int nWeight, float fSize,
                                          unsigned short nCode, CPdfAppearanceStream* pWriter, int* pGlyph)
{
    IPdfResourceManager* pResources = pDocument ? pDocument->GetResourceManager() : nullptr;
    if (!pResources)
        return PDF_ERR_NOT_FOUND;
    for (int i = 0; i < kMaxCandidates; ++i) {
        // Loaded fonts were searched by the caller, and unusable ones already failed for this
        // request.
        if (HoldsCandidate(i) || m_unusable.Find(i))
            continue;
        SEntry* pEntry = new (std::nothrow) SEntry{i, CPdfEmbeddedFont()};
        if (!pEntry)
            return PDF_ERR_NO_MEMORY;
        int status = pResources->OpenSystemFont(pDocument, fontName, nWeight, i, &pEntry->font);
        // Not found means the list has ended at this index, so higher ones are not asked for.
        if (status == PDF_ERR_NOT_FOUND || status == PDF_ERR_NO_MEMORY) {
            delete pEntry;
            return status;
        }
        // One broken or unembeddable file must not fail every save: the next candidate serves.
        if (status != PDF_OK || !pEntry->font.IsLoaded() || !pEntry->font.CanEmbed()) {
            delete pEntry;
            if (m_unusable.Insert(i) != PDF_OK)
                return PDF_ERR_NO_MEMORY;
            continue;
        }
        int nGlyph = pEntry->font.GetGlyphId(nCode);
        // Lacking this one character does not make the font unusable: it is dropped without a
        // mark, so that it can be opened again for another character.
        if (nGlyph <= 0) {
            delete pEntry;
            continue;
        }
        if (m_entries.Append(pEntry) != PDF_OK) {
            delete pEntry;
            return PDF_ERR_NO_MEMORY;
        }
        *pGlyph = nGlyph;
        // The new entry is the last one, so its index is the size less one.
        return SelectFont(static_cast<int>(m_entries.Size()) - 1, fSize, pWriter);
    }
    return PDF_ERR_NOT_FOUND;
}

int CPdfEmbeddedFontsSet::WriteText(const unsigned char* pCodes, unsigned nLength, const char* fontName, int nWeight,
                                    float fSize, CPdfDocument* pDocument, CPdfAppearanceStream* pWriter)
{
    // Read once up front, because a font switch closes the array for a while and the mode must be
    // remembered across it.
    const bool bTextArray = pWriter->InTextArray();
    CPendingRun run;
    // Five bytes give two units. Surrogates are looked up one unit at a time, not as a pair.
    for (unsigned i = 0; i + 1 < nLength; i += 2) {
        unsigned short nCode = ReadCode(pCodes + i);
        // Line breaks inside the text are drawn as spaces.
        if (nCode == 13 || nCode == 10)
            nCode = 32;
        int nGlyph = GlyphOfCurrent(nCode);
        if (nGlyph <= 0) {
            // The waiting glyph ids belong to the old font, so they go out before a new one is
            // selected. The adjustment is read before the array closes, and the array must close
            // because a font operator cannot stand inside it.
            run.Flush(pWriter, bTextArray);
            float fAdjustment = pWriter->GetPendingAdjustment();
            if (bTextArray)
                pWriter->EndTextArray();
            int status = FindFontForChar(pDocument, fontName, nWeight, fSize, nCode, pWriter, &nGlyph);
            if (status == PDF_ERR_NO_MEMORY)
                return status;
            if (status != PDF_OK) {
                // The unit's low byte alone may be a NUL that would cut the line short.
                int nShown = nCode >= 0x20 && nCode < 0x7F ? nCode : '?';
                PdfTrace("Unsupported character %c 0x%02x\n", nShown, nCode);
                // A failed search leaves the old font current, so its own question mark is tried
                // first and needs no switch. If no other font has one either, the error goes to
                // the caller.
                nGlyph = GlyphOfCurrent('?');
                if (nGlyph <= 0 && (status = FindFontForChar(pDocument, fontName, nWeight, fSize, '?', pWriter,
                                                             &nGlyph)) != PDF_OK)
                    return status;
            }
            if (bTextArray) {
                // Reopened even when the font stayed the same, since the array was closed before
                // the search.
                pWriter->BeginTextArray(false);
                pWriter->AddTextAdjustment(fAdjustment);
            }
        }
        int status = run.Append(nGlyph);
        if (status != PDF_OK)
            return status;
    }
    // Writes the glyphs gathered since the last switch; without this the end of the text would be
    // lost.
    run.Flush(pWriter, bTextArray);
    return PDF_OK;
}

// A skipped font leaves a gap rather than renumbering: if entry 1 wrote nothing, F0 and F2 are
// listed, matching the names already used in the text. An error stops at once, with earlier fonts
// already listed.
int CPdfEmbeddedFontsSet::Embed(CPdfUpdate* pUpdate, CPdfDictionary* pFonts)
{
    for (unsigned i = 0; i < m_entries.Size(); ++i) {
        uint32_t nNumber = 0, nGeneration = 0;
        int status = m_entries[i]->font.Embed(pUpdate, &nNumber, &nGeneration);
        if (status != PDF_OK)
            return status;
        // A font none of whose glyphs was written wrote nothing and is not listed.
        if (nNumber == 0)
            continue;
        char name[16];
        snprintf(name, sizeof(name), "F%u", i);
        status = pFonts->SetReference(name, static_cast<int>(nNumber), static_cast<int>(nGeneration));
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

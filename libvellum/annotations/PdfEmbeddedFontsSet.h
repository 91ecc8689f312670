#ifndef VELLUM_ANNOTATIONS_PDFEMBEDDEDFONTSSET_H
#define VELLUM_ANNOTATIONS_PDFEMBEDDEDFONTSSET_H

#include "core/PdfMap.h"
#include "core/PdfVector.h"
#include "fonts/PdfEmbeddedFont.h"

class CPdfAppearanceStream;
class CPdfDictionary;
class CPdfDocument;
class CPdfUpdate;

// The system fonts that one generated appearance draws its characters with: each character is
// written as a glyph of the first font of the set that has it, further fonts are asked of the
// resource manager when none has it, and at the end every font is embedded as a subset and
// listed as F0, F1, ... in the appearance's font resources.
class CPdfEmbeddedFontsSet {
public:
    // Candidates tried for one character at most: the resource manager's list is outside input.
    static constexpr int kMaxCandidates = 64;

    CPdfEmbeddedFontsSet();
    CPdfEmbeddedFontsSet(const CPdfEmbeddedFontsSet&) = delete;
    CPdfEmbeddedFontsSet& operator=(const CPdfEmbeddedFontsSet&) = delete;
    virtual ~CPdfEmbeddedFontsSet();

    // Writes big-endian UTF-16 code units as glyph ids, switching fonts where needed; a unit
    // that no font has becomes "?". In a text array (TJ mode) a switch closes and reopens the
    // array and keeps the pending adjustment. An odd final byte is ignored.
    int WriteText(const unsigned char* pCodes, unsigned nLength, const char* fontName, int nWeight, float fSize,
                  CPdfDocument* pDocument, CPdfAppearanceStream* pWriter);
    // Selects a font of the set, or loads the next candidate that has a glyph for the unit and
    // can be embedded; -998 when no candidate has it, -1000 when memory runs out.
    int FindFontForChar(CPdfDocument* pDocument, const char* fontName, int nWeight, float fSize, unsigned short nCode,
                        CPdfAppearanceStream* pWriter, int* pGlyph);
    // "/F<index> size Tf"; the index becomes the current font when that was written.
    int SelectFont(int nEntry, float fSize, CPdfAppearanceStream* pWriter);
    // Embeds every font that glyphs were taken from and stores its reference under "F<index>".
    int Embed(CPdfUpdate* pUpdate, CPdfDictionary* pFonts);

    static unsigned short ReadCode(const unsigned char* p) { return static_cast<unsigned short>(p[0] << 8 | p[1]); }
    int GetCount() const { return static_cast<int>(m_entries.Size()); }
    int GetCurrent() const { return m_nCurrent; }
    // The resource manager's candidate index of an entry.
    int GetSystemIndex(int nEntry) const { return m_entries[static_cast<unsigned>(nEntry)]->nSystemIndex; }

private:
    struct SEntry {
        int nSystemIndex;
        CPdfEmbeddedFont font;
    };

    bool HoldsCandidate(int nIndex) const;
    // Loads candidates not yet tried for the unit; -998 when none has it.
    int LoadFontForChar(CPdfDocument* pDocument, const char* fontName, int nWeight, float fSize, unsigned short nCode,
                        CPdfAppearanceStream* pWriter, int* pGlyph);
    // A new request (name or weight) forgets what the old one learnt about candidates.
    void Request(const char* fontName, int nWeight);
    int GlyphOfCurrent(unsigned short nCode);

    int m_nCurrent = -1;
    CPdfVector<SEntry*, 10> m_entries;
    // Units that no candidate has, and candidates that cannot serve (no file, no font, no
    // embedding), so that neither is asked for again.
    CPdfSet<int, CPdfIntOrder> m_missing;
    CPdfSet<int, CPdfIntOrder> m_unusable;
    CPdfAsciiStringBuffer m_request;
    int m_nRequestWeight = 0;
};

#endif

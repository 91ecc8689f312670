#ifndef VELLUM_FONTS_PDFEMBEDDEDFONT_H
#define VELLUM_FONTS_PDFEMBEDDEDFONT_H

#include "fonts/PdfEmbeddedFontFile.h"

class CPdfFile;

// A handle on a TrueType font that generated text uses and that is later embedded into the
// document as a subset. Copies share one font file object.
class CPdfEmbeddedFont {
public:
    CPdfEmbeddedFont();
    CPdfEmbeddedFont(const CPdfEmbeddedFont& other);
    CPdfEmbeddedFont& operator=(const CPdfEmbeddedFont& other);
    virtual ~CPdfEmbeddedFont();

    bool IsLoaded() const { return m_pFile->IsLoaded(); }
    // Load once, before the first lookup: see CPdfEmbeddedFontFile::Load.
    bool Load(CPdfFile* pFile, const char* name) { return m_pFile->Load(pFile, name); }
    // 0: no glyph; 1 or more: the character code to write.
    int GetGlyphId(unsigned short nUnit) { return m_pFile->GetGlyphId(nUnit); }
    // Whether Embed's first checks pass (a loaded TrueType font that allows embedding), so that
    // text set in it can be saved.
    bool CanEmbed() const { return m_pFile->CheckEmbedding() == 0; }
    // Writes the subset font into the document: see CPdfEmbeddedFontFile::Embed.
    int Embed(CPdfUpdate* pUpdate, uint32_t* pNumber, uint32_t* pGeneration)
    {
        return m_pFile->Embed(pUpdate, pNumber, pGeneration);
    }

    CPdfEmbeddedFontFile* File() const { return m_pFile; }

private:
    CPdfEmbeddedFontFile* m_pFile;
};

#endif

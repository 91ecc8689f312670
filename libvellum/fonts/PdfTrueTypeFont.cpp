/*
 * Chooses a charmap for a TrueType face when the encoding is set, then turns one-byte codes into
 * glyph indices through it. SetEncoding leaves its choice in three places: the face's active
 * charmap, m_pConvertor and m_pMacRoman. GetGlyph reads all three, so the encoding has to be set
 * before a glyph is drawn. Symbolic fonts bypass the convertors and look up the raw code.
 */
#include "fonts/PdfTrueTypeFont.h"

#include "core/PdfErrors.h"
#include "fonts/PdfCharsetConvertor.h"

#include <string.h>

int CPdfTrueTypeFont::Create(CPdfDocument* pDocument, CPdfDictionary*, CPdfDictionary* pFont, CPdfFont** ppFont)
{
    return MakeFont<CPdfTrueTypeFont>(ppFont, pDocument, pFont);
}

int CPdfTrueTypeFont::SetEncoding(const char* name)
{
    FT_Face face = CurrentFace();
    if (m_nFlags & 4) {
        FT_CharMap symbolic = FindCharmap(face, 3, 0);
        if (!symbolic)
            symbolic = FindCharmap(face, 1, 0);
        if (symbolic)
            return MapError(FT_Set_Charmap(face, symbolic));
    }
    if (name) {
        if (strcmp(name, "MacRomanEncoding") == 0)
            m_pConvertor = CPdfMacRomanToUnicodeConvertor::GetInstance();
        else if (strcmp(name, "WinAnsiEncoding") == 0)
            m_pConvertor = CPdfWinANSItoUnicodeConvertor::GetInstance();
        else
            return strcmp(name, "MacExpertEncoding") == 0 ? PDF_ERR_UNSUPPORTED : PDF_ERR_WRONG_TYPE;
    }
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0)
        return PDF_OK;
    FT_CharMap mac = FindCharmap(face, 1, 0);
    if (!mac)
        return PDF_ERR_INVALID;
    // The (1, 0) charmap is keyed by Mac Roman codes, so GetGlyph must turn its Unicode value back
    // before the look-up.
    m_pMacRoman = CPdfUnicodeToMacRomanConvertor::GetInstance();
    return MapError(FT_Set_Charmap(face, mac));
}

int CPdfTrueTypeFont::GetGlyph(unsigned int nCode, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY)
{
    FT_Face face = CurrentFace();
    if (pAdvanceY)
        *pAdvanceY = 0.0f;
    if (m_nFlags & 4)
        return DrawGlyph(GetSymbolicGlyph(face, nCode), pDevice, pAdvanceX, nullptr);
    const char* name = DifferenceName(nCode);
    const CPdfCharsetConvertor* pConvertor =
        m_pConvertor ? m_pConvertor : CPdfStandardToUnicodeConvertor::GetInstance();
    unsigned int u = name ? NameToUnicode(name, nCode) : pConvertor->Convert(nCode);
    if (m_pMacRoman)
        u = m_pMacRoman->Convert(u);
    int status = DrawGlyph(FT_Get_Char_Index(face, u), pDevice, pAdvanceX, nullptr);
    // Runs after DrawGlyph so that the declared width replaces the advance DrawGlyph stored.
    ApplyWidth(nCode, pDevice, pAdvanceX);
    return status;
}

FT_UInt CPdfTrueTypeFont::GetSymbolicGlyph(FT_Face face, unsigned nCode) const
{
    // Code 0x41 is tried as 0x41, then 0xF041, 0xF141 and 0xF241, and the first glyph other than 0
    // ends the search.
    FT_UInt nGlyph = FT_Get_Char_Index(face, nCode);
    // Symbol fonts keep their glyphs in the private-use rows F0xx to F2xx.
    for (unsigned nRow = 0xF000; nGlyph == 0 && nRow <= 0xF200 && IsCharmap(face, 3, 0); nRow += 0x100)
        nGlyph = FT_Get_Char_Index(face, nCode + nRow);
    return nGlyph;
}

FT_UInt CPdfTrueTypeFont::GetBuiltInGlyph(unsigned nCode) const
{
    return IsEmbedded() && (m_nFlags & 4) ? GetSymbolicGlyph(GetFace(0).face, nCode) : 0;
}

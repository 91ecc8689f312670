/*
 * Draws and decodes simple fonts whose codes are one byte long. Init opens the faces, reads the
 * widths and then resolves the encoding, which fixes the active charmap, m_pConvertor and the
 * table of glyph names. GetGlyph combines these: a name from the table comes first, then the
 * convertor or the raw code, and a declared width finally overrides the advance of the face.
 * ToUnicode works from the same state but asks the font's ToUnicode map first. SetEncoding and
 * GetBuiltInGlyph are virtual, so a derived font can change the look-up and keep the rest.
 */
#include "fonts/PdfType1Font.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"
#include "fonts/PdfCMap.h"
#include "fonts/PdfCharsetConvertor.h"
#include "fonts/PdfGlyphList.h"

#include <new>
#include <stdlib.h>
#include <string.h>

int CPdfType1Font::Create(CPdfDocument* pDocument, CPdfDictionary*, CPdfDictionary* pFont, CPdfFont** ppFont)
{
    return MakeFont<CPdfType1Font>(ppFont, pDocument, pFont);
}

CPdfType1Font::~CPdfType1Font()
{
    for (char* name : m_pDifferences)
        free(name);
    free(m_pWidths);
}

int CPdfType1Font::Init(CPdfDocument* pDocument, CPdfDictionary* pFont)
{
    int status = CPdfFreeTypeFont::Init(pDocument, pFont, nullptr);
    if (status != PDF_OK)
        return status;
    ReadToUnicodeReference(pFont);
    FT_Face face = CurrentFace();
    // FreeType leaves charmap null when it finds no Unicode charmap to select, and
    // FT_Get_Char_Index then returns 0 for any code. Taking the first charmap gives the later
    // look-ups something to work on.
    if (!face->charmap && face->num_charmaps > 0) {
        status = MapError(FT_Set_Charmap(face, face->charmaps[0]));
        if (status != PDF_OK)
            return status;
    }
    status = ReadWidths(pDocument, pFont);
    if (status != PDF_OK)
        return status;
    return LoadEncoding(pDocument, pFont->Find("Encoding"), false);
}

// Fills m_pWidths from the dictionary or, for a font that is not embedded, from the built-in
// tables of the standard fonts. Leaving m_pWidths null is a valid outcome: ApplyWidth then keeps
// the advance that DrawGlyph reported.
int CPdfType1Font::ReadWidths(CPdfDocument* pDocument, CPdfDictionary* pFont)
{
    CPdfIndirectObject loaded(pDocument);
    CPdfObject* pValue = pFont->Find("Widths");
    bool bReference = pValue && pValue->GetType() == PDF_TYPE_REFERENCE;
    int status = FollowReference(pDocument, pValue, &loaded, &pValue);
    if (status != PDF_OK)
        return bReference && status == PDF_ERR_INVALID ? PDF_ERR_WRONG_TYPE : status;
    // A reference must lead to an array. A direct value of another type is passed over instead and
    // treated like a missing one.
    if (bReference && pValue->GetType() != PDF_TYPE_ARRAY)
        return PDF_ERR_WRONG_TYPE;
    if (pValue && pValue->GetType() == PDF_TYPE_ARRAY) {
        CPdfArray* pWidths = static_cast<CPdfArray*>(pValue);
        status = ReadCodeRange(pDocument, pFont, &m_nFirstChar, &m_nLastChar);
        if (status != PDF_OK)
            return status;
        // Codes 32 to 126 call for 95 widths. If the array holds 90, n becomes 90 and codes from
        // 122 on keep the advance of the face, because ApplyWidth checks the index against
        // m_nWidths.
        unsigned n = static_cast<unsigned>(m_nLastChar - m_nFirstChar) + 1;
        if (pWidths->Size() < n)
            n = pWidths->Size();
        m_nWidths = n;
        return ReadWidthValues(pDocument, pWidths, n, &m_pWidths);
    }
    if (IsEmbedded())
        return PDF_ERR_WRONG_TYPE;
    const char* name = GetStandardFontAlias(GetFontName());
    // A name that is no standard font is not an error; the font simply has no declared widths.
    if (!name)
        return PDF_OK;
    int nFirst = 0, nLast = 0;
    if (const float* pTable = GetStandardFontWidths(name, &nFirst, &nLast)) {
        unsigned n = static_cast<unsigned>(nLast - nFirst + 1);
        m_pWidths = static_cast<float*>(malloc(sizeof(float) * n));
        if (!m_pWidths)
            return PDF_ERR_NO_MEMORY;
        // The table is copied so that the destructor can free m_pWidths whichever way it was
        // filled.
        memcpy(m_pWidths, pTable, sizeof(float) * n);
        m_nWidths = n;
        m_nFirstChar = static_cast<unsigned char>(nFirst);
        m_nLastChar = static_cast<unsigned char>(nLast);
    }
    if (strcmp(name, "Helvetica") == 0) {
        m_fAscent = 0.718f;
        m_fDescent = -0.207f;
    }
    return PDF_OK;
}

// Handles a name, a dictionary or a reference to either, and calls itself to unwrap the outer
// layers. A missing value selects the font's own encoding through SetEncoding(nullptr).
int CPdfType1Font::LoadEncoding(CPdfDocument* pDocument, CPdfObject* pValue, bool bLoaded)
{
    if (!pValue)
        return SetEncoding(nullptr);
    switch (pValue->GetType()) {
    case PDF_TYPE_NAME: {
        const char* name = nullptr;
        static_cast<CPdfSimpleObject*>(pValue)->GetName(&name);
        return SetEncoding(name);
    }
    case PDF_TYPE_DICTIONARY: {
        CPdfDictionary* pEncoding = static_cast<CPdfDictionary*>(pValue);
        // The base comes first and the differences are laid over it. bLoaded starts again at
        // false, so BaseEncoding may be a reference even when the dictionary was reached through
        // one.
        int status = LoadEncoding(pDocument, pEncoding->Find("BaseEncoding"), false);
        return status == PDF_OK ? ReadDifferences(pDocument, pEncoding) : status;
    }
    case PDF_TYPE_REFERENCE: {
        if (bLoaded)
            return PDF_ERR_INVALID;
        CPdfIndirectObject loaded(pDocument);
        CPdfObject* pTarget = nullptr;
        int status = FollowReference(pDocument, pValue, &loaded, &pTarget);
        return status == PDF_OK ? LoadEncoding(pDocument, pTarget, true) : status;
    }
    default:
        return PDF_ERR_WRONG_TYPE;
    }
}

int CPdfType1Font::ReadDifferences(CPdfDocument* pDocument, CPdfDictionary* pEncoding)
{
    CPdfIndirectObject loaded(pDocument);
    CPdfObject* pValue = nullptr;
    int status = FollowReference(pDocument, pEncoding->Find("Differences"), &loaded, &pValue);
    if (status != PDF_OK)
        return status;
    if (!pValue || pValue->GetType() != PDF_TYPE_ARRAY)
        return PDF_OK;
    CPdfArray* pDifferences = static_cast<CPdfArray*>(pValue);
    // A negative value means that no code has been given yet. The array [65 /A /B 97 /alpha] names
    // code 65 A, 66 B and 97 alpha. With 64 bits, counting on from the largest int cannot
    // overflow.
    int64_t nCode = -1;
    for (unsigned i = 0; i < pDifferences->Size(); ++i) {
        CPdfObject* pElement = pDifferences->GetValue(i);
        if (pElement && pElement->GetType() == PDF_TYPE_NAME) {
            if (nCode < 0)
                return PDF_ERR_INVALID;
            // One-byte codes: a name for a code past 255 can never be shown.
            if (nCode < 256) {
                const char* name = nullptr;
                static_cast<CPdfSimpleObject*>(pElement)->GetName(&name);
                char* pCopy = strdup(name);
                if (!pCopy)
                    return PDF_ERR_NO_MEMORY;
                // A code named twice keeps the later name. The old one is freed after the copy has
                // succeeded, so running out of memory leaves the slot intact.
                free(m_pDifferences[nCode]);
                m_pDifferences[nCode] = pCopy;
            }
            ++nCode;
        } else {
            int nValue = 0;
            bool bInteger = pElement && pElement->GetType() == PDF_TYPE_INTEGER &&
                            static_cast<CPdfSimpleObject*>(pElement)->GetInteger(&nValue) == PDF_OK;
            // Anything but an integer drops the position, and a name that follows it directly
            // makes the array invalid.
            nCode = bInteger ? nValue : -1;
        }
    }
    return PDF_OK;
}

// Returns the first match or null. The charmap belongs to the face and must not be freed.
FT_CharMap CPdfType1Font::FindCharmap(FT_Face face, int nPlatform, int nEncoding)
{
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->platform_id == nPlatform && face->charmaps[i]->encoding_id == nEncoding)
            return face->charmaps[i];
    return nullptr;
}

bool CPdfType1Font::IsCharmap(FT_Face face, int nPlatform, int nEncoding)
{
    return face->charmap && face->charmap->platform_id == nPlatform && face->charmap->encoding_id == nEncoding;
}

int CPdfType1Font::SetEncoding(const char* name)
{
    FT_Face face = CurrentFace();
    if (!IsEmbedded()) {
        // System faces are searched by Unicode value, so one without a Unicode charmap cannot
        // serve here.
        if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
            return PDF_ERR_INVALID;
        if (name && strcmp(name, "MacRomanEncoding") == 0) {
            m_pConvertor = CPdfMacRomanToUnicodeConvertor::GetInstance();
        } else if (name && strcmp(name, "WinAnsiEncoding") == 0) {
            m_pConvertor = CPdfWinANSItoUnicodeConvertor::GetInstance();
        } else if (name && strcmp(name, "MacExpertEncoding") == 0) {
            return PDF_ERR_UNSUPPORTED;
        } else {
            // Reached without a name and also for names not listed above. The two pi fonts have
            // code tables of their own; other fonts get the standard one.
            const char* fontName = GetFontName();
            if (fontName && strcmp(fontName, "Symbol") == 0)
                m_pConvertor = CPdfSymbolToUnicodeConvertor::GetInstance();
            else if (fontName && strcmp(fontName, "ZapfDingbats") == 0)
                m_pConvertor = CPdfDingbatsToUincodeConvertor::GetInstance();
            else
                m_pConvertor = CPdfStandardToUnicodeConvertor::GetInstance();
        }
        return PDF_OK;
    }
    // The (3, 1) charmap is selected at once as the fallback, and its result is kept. The branches
    // below return that result when they find no charmap that suits them better, so a face with
    // neither ends in PDF_ERR_INVALID.
    int nRemembered = PDF_ERR_INVALID;
    if (FT_CharMap unicode = FindCharmap(face, 3, 1))
        nRemembered = MapError(FT_Set_Charmap(face, unicode));
    auto useCharmap = [&](FT_CharMap charmap) { return MapError(FT_Set_Charmap(face, charmap)); };
    if (!name) {
        FT_CharMap own = FindCharmap(face, 7, 2);
        // m_pConvertor is not set on this path, so GetGlyph passes the raw code to the font's
        // custom Adobe charmap.
        if ((m_nFlags & 4) && own)
            return useCharmap(own);
        m_pConvertor = CPdfStandardToUnicodeConvertor::GetInstance();
        // Once (7, 0) is active, GetGlyph sees that the charmap is not (3, 1) and looks up the raw
        // code. The convertor set above still serves ToUnicode.
        FT_CharMap standard = FindCharmap(face, 7, 0);
        return standard ? useCharmap(standard) : nRemembered;
    }
    if (strcmp(name, "WinAnsiEncoding") == 0) {
        m_pConvertor = CPdfWinANSItoUnicodeConvertor::GetInstance();
        return nRemembered;
    }
    if (strcmp(name, "MacRomanEncoding") == 0) {
        m_pConvertor = CPdfMacRomanToUnicodeConvertor::GetInstance();
        // The Mac charmap takes raw codes. Without one, the convertor leads to the (3, 1) charmap
        // selected earlier.
        FT_CharMap mac = FindCharmap(face, 1, 0);
        return mac ? useCharmap(mac) : nRemembered;
    }
    return strcmp(name, "MacExpertEncoding") == 0 ? PDF_ERR_UNSUPPORTED : PDF_ERR_WRONG_TYPE;
}

const unsigned char* CPdfType1Font::ReadCharCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pCode)
{
    if (nLength == 0)
        return nullptr;
    *pCode = pBytes[0];
    return pBytes + 1;
}

// The glyph list gives UTF-16 units ending in a zero. A single unit or one surrogate pair yields a
// value; an unknown name or a longer text yields nCode.
unsigned int CPdfType1Font::NameToUnicode(const char* name, unsigned int nCode)
{
    const unsigned short* pUnits = LookupGlyphName(name);
    if (!pUnits || pUnits[0] == 0)
        return nCode;
    // The units D835 DC00 give 0x10000 + (0x35 << 10) + 0 = 0x1D400.
    if (pUnits[0] >= 0xD800 && pUnits[0] < 0xDC00 && pUnits[1] >= 0xDC00 && pUnits[1] < 0xE000 && pUnits[2] == 0)
        return 0x10000 + ((pUnits[0] - 0xD800u) << 10) + (pUnits[1] - 0xDC00u);
    return pUnits[1] == 0 ? pUnits[0] : nCode;
}

void CPdfType1Font::ApplyWidth(unsigned nCode, CPdfRasterDevice* pDevice, float* pAdvanceX) const
{
    // Outside the declared widths *pAdvanceX is left alone, which is why callers run this after
    // DrawGlyph.
    if (!pAdvanceX || !m_pWidths || nCode < m_nFirstChar || nCode > m_nLastChar || nCode - m_nFirstChar >= m_nWidths)
        return;
    // Widths are in thousandths of the font size: a width of 500 at size 12 and scaling 1 advances
    // by 6.
    float fSize = 1.0f, fScaling = 1.0f;
    GetTextScale(pDevice, &fSize, &fScaling);
    *pAdvanceX = m_pWidths[nCode - m_nFirstChar] * fSize * fScaling / 1000.0f;
}

int CPdfType1Font::GetGlyph(unsigned int nCode, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY)
{
    // An earlier code may have moved on to a fallback face, so the search starts again at the
    // first one.
    m_nCurrent = 0;
    const char* name = DifferenceName(nCode);
    FT_UInt nGlyph = 0;
    int status = PDF_OK;
    // An embedded program is searched by glyph name, then by Unicode if (3, 1) is active, and
    // otherwise by raw code. No other face is tried for it.
    if (IsEmbedded()) {
        FT_Face face = CurrentFace();
        if (name)
            nGlyph = FT_Get_Name_Index(face, name);
        else if (m_pConvertor && IsCharmap(face, 3, 1))
            nGlyph = FT_Get_Char_Index(face, m_pConvertor->Convert(nCode));
        else
            nGlyph = FT_Get_Char_Index(face, nCode);
    } else {
        unsigned int u = name ? NameToUnicode(name, nCode) : m_pConvertor ? m_pConvertor->Convert(nCode) : nCode;
        // CurrentFace is asked again in each round because NextFace changes it. When the faces run
        // out, the code goes back to the first face and glyph 0 is drawn from there. Any other
        // failure ends the call.
        while ((nGlyph = FT_Get_Char_Index(CurrentFace(), u)) == 0) {
            status = NextFace();
            if (status == PDF_ERR_NOT_FOUND) {
                m_nCurrent = 0;
                status = PDF_OK;
                break;
            }
            if (status != PDF_OK)
                return status;
        }
        // A face that merely supplies glyph 0 is not marked.
        if (nGlyph != 0)
            MarkCurrentUsed();
    }
    bool bDraw = true;
    if (nGlyph == 0) {
        PdfTrace("WARNING: cid 0x%2X not found\n", nCode);
        // Control codes missing from the system faces draw nothing and advance by zero, so no
        // missing-glyph box appears for them. ApplyWidth below may still give them a declared
        // width.
        if (nCode <= 31 && !IsEmbedded()) {
            bDraw = false;
            if (pAdvanceX)
                *pAdvanceX = 0.0f;
        }
    }
    if (bDraw)
        status = DrawGlyph(nGlyph, pDevice, pAdvanceX, nullptr);
    ApplyWidth(nCode, pDevice, pAdvanceX);
    if (pAdvanceY)
        *pAdvanceY = 0.0f;
    return status;
}

// Tries the sources in order of authority: the ToUnicode map, the Differences name, the name of
// the glyph in the program, and last the convertor or the code itself.
int CPdfType1Font::ToUnicode(CPdfDocument* pDocument, const unsigned char* pBytes, unsigned nLength,
                             unsigned int* pUnicode, CPdfCodePointList* pSequence)
{
    if (nLength == 0)
        return PDF_ERR_INVALID;
    unsigned nCode = pBytes[0];
    CPdfGenericCMap* pMap = nullptr;
    int status = GetToUnicodeMap(pDocument, &pMap);
    if (status != PDF_OK)
        return status;
    // The one-byte code itself, whatever codespace the map declares.
    unsigned int nValue = 0;
    // A mapping to zero counts as none, and the search goes on to the names.
    if (pMap && LookupToUnicode(pDocument, nCode, &nValue, pSequence) && nValue != 0) {
        *pUnicode = nValue;
        return PDF_OK;
    }
    // A name from Differences settles the matter: if it stands for no text, that error is returned
    // and the later sources are not tried.
    if (const char* name = DifferenceName(nCode))
        return GlyphNameToUnicode(name, pUnicode, pSequence);
    // A code of the program's own encoding means what its glyph's name says (TeX's fonts keep
    // "fi" at code 12).
    char name[64];
    const FT_UInt nGlyph = GetBuiltInGlyph(nCode);
    FT_Face face = nGlyph ? GetFace(0).face : nullptr;
    // FT_Get_Glyph_Name returns 0 on success. A glyph name that means nothing is no error here,
    // unlike one from Differences, and falls through to the convertor.
    if (face && FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face, nGlyph, name, sizeof name) == 0 &&
        GlyphNameToUnicode(name, pUnicode, pSequence) == PDF_OK)
        return PDF_OK;
    *pUnicode = m_pConvertor ? m_pConvertor->Convert(nCode) : nCode;
    return PDF_OK;
}

int CPdfType1Font::GlyphNameToUnicode(const char* name, unsigned int* pUnicode, CPdfCodePointList* pSequence)
{
    unsigned int points[16];
    const unsigned n = PdfGlyphNameToCodePoints(name, points, sizeof points / sizeof points[0]);
    if (n == 0)
        return PDF_ERR_NOT_FOUND;
    if (n == 1) {
        *pUnicode = points[0];
        return PDF_OK;
    }
    // Several code points do not fit in *pUnicode, so without a sequence they are refused. With
    // one, *pUnicode receives a marker that sends the caller to the sequence, and this happens
    // after the append has succeeded.
    if (!pSequence)
        return PDF_ERR_UNSUPPORTED;
    pSequence->Clear();
    int status = pSequence->Append(points, n);
    if (status == PDF_OK)
        *pUnicode = CPdfGenericCMap::kSeveralCharacters;
    return status;
}

FT_UInt CPdfType1Font::GetBuiltInGlyph(unsigned nCode) const
{
    // These tests follow the order of GetGlyph and must change with it, or ToUnicode would report
    // the text of a glyph other than the one drawn.
    if (!IsEmbedded() || DifferenceName(nCode))
        return 0;
    FT_Face face = GetFace(0).face;
    // GetGlyph's look-up of a code without a name.
    if (m_pConvertor && IsCharmap(face, 3, 1))
        return 0;
    return FT_Get_Char_Index(face, nCode);
}

/*
 * Runs fonts whose glyphs are small content streams. Init copies or retains what it needs from the
 * font dictionary: box, widths, names, procedures, matrix and resources. GetGlyph maps a code to a
 * name and the name to a procedure, which RunProcedure executes on the device inside a saved
 * graphics state. The advance comes from the widths and the font matrix, whether or not anything
 * was drawn. A per-thread counter limits how deeply glyph procedures can nest, since a glyph may
 * itself show text.
 */
#include "fonts/PdfType3Font.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "fonts/PdfCharProcStream.h"
#include "fonts/PdfCharsetConvertor.h"
#include "fonts/PdfGlyphList.h"
#include "fonts/PdfType3GlyphExecutor.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <algorithm>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

// Type 3 glyph procedures running on this thread, one inside the other.
thread_local int t_nNesting = 0;

// Ties the count to a scope, so that every return from RunProcedure takes it down again.
struct SNesting {
    SNesting() { ++t_nNesting; }
    ~SNesting() { --t_nNesting; }
};

}  // namespace

int CPdfType3Font::Create(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfDictionary* pFont,
                          CPdfFont** ppFont)
{
    return MakeFont<CPdfType3Font>(ppFont, pDocument, pResources, pFont);
}

CPdfType3Font::~CPdfType3Font()
{
    // The bounds match the array LoadEncoding allocated, so the code range must not change after
    // that. Slots without a name are null, which free accepts.
    if (m_ppGlyphNames)
        for (unsigned i = 0; i <= static_cast<unsigned>(m_nLastCode - m_nFirstCode); ++i)
            free(m_ppGlyphNames[i]);
    free(m_ppGlyphNames);
    free(m_pWidths);
    if (m_pProcedures)
        m_pProcedures->Release();
    if (m_pResources)
        m_pResources->Release();
    if (m_pFallbackResources)
        m_pFallbackResources->Release();
}

int CPdfType3Font::Init(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfDictionary* pFont)
{
    // The helper methods resolve references through m_pDocument, so it is set before any of them
    // runs.
    m_pDocument = pDocument;
    if (pResources) {
        // The font holds its own reference until the destructor releases it. These resources are
        // used when the font dictionary has none.
        pResources->Retain();
        m_pFallbackResources = pResources;
    }
    CPdfIndirectObject loaded(pDocument);
    CPdfObject* pValue = nullptr;
    int status = FollowReference(pDocument, pFont->Find("FontBBox"), &loaded, &pValue);
    if (status != PDF_OK)
        return status;
    if (!pValue || pValue->GetType() != PDF_TYPE_ARRAY)
        return PDF_ERR_WRONG_TYPE;
    for (unsigned i = 0; i < 4; ++i) {
        CPdfIndirectObject resolver(pDocument);
        status = static_cast<CPdfArray*>(pValue)->GetReal(i, &m_box[i], &resolver);
        if (status != PDF_OK)
            return status;
    }
    ReadToUnicodeReference(pFont);
    // The holder can be reused because the box numbers have already been copied into m_box.
    loaded.Clear();
    status = FollowReference(pDocument, pFont->Find("Widths"), &loaded, &pValue);
    if (status != PDF_OK)
        return status;
    if (!pValue || pValue->GetType() != PDF_TYPE_ARRAY)
        return PDF_ERR_WRONG_TYPE;
    // Has to come before the encoding is read: LoadEncoding sizes and indexes its name array by
    // the code range set here.
    status = ReadCodes(pFont, static_cast<CPdfArray*>(pValue));
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject encoding(pDocument);
    status = FollowReference(pDocument, pFont->Find("Encoding"), &encoding, &pValue);
    if (status != PDF_OK)
        return status;
    // A value of another type, or none at all, is passed over and leaves the font without names or
    // convertor.
    if (pValue && pValue->GetType() == PDF_TYPE_NAME) {
        const char* name = nullptr;
        static_cast<CPdfSimpleObject*>(pValue)->GetName(&name);
        status = SetBaseEncoding(name);
    } else if (pValue && pValue->GetType() == PDF_TYPE_DICTIONARY) {
        status = LoadEncoding(static_cast<CPdfDictionary*>(pValue));
    }
    if (status != PDF_OK)
        return status;
    pValue = pFont->Find("CharProcs");
    if (!pValue)
        return PDF_ERR_INVALID;
    // Glyphs are looked up long after Init has returned, so the font needs a dictionary it holds
    // itself.
    status = OwnDictionary(pValue, &m_pProcedures);
    if (status != PDF_OK)
        return status;
    pValue = pFont->Find("FontMatrix");
    if (!pValue)
        return PDF_ERR_INVALID;
    status = LoadFontMatrix(pValue);
    if (status != PDF_OK)
        return status;
    pValue = pFont->Find("Resources");
    return pValue ? OwnDictionary(pValue, &m_pResources) : PDF_OK;
}

int CPdfType3Font::ReadCodes(CPdfDictionary* pFont, CPdfArray* pWidths)
{
    int status = ReadCodeRange(m_pDocument, pFont, &m_nFirstCode, &m_nLastCode);
    if (status != PDF_OK)
        return status;
    const unsigned n = static_cast<unsigned>(m_nLastCode - m_nFirstCode) + 1;
    // The count must match exactly: codes 65 to 67 need three widths. GetGlyph relies on this and
    // indexes m_pWidths after checking just the code range.
    if (pWidths->Size() != n)
        return PDF_ERR_WRONG_TYPE;
    return ReadWidthValues(m_pDocument, pWidths, n, &m_pWidths);
}

// A predefined encoding that is known but not handled gives PDF_ERR_UNSUPPORTED, and an unknown or
// null name gives PDF_ERR_INVALID.
int CPdfType3Font::SetBaseEncoding(const char* name)
{
    if (name && strcmp(name, "MacRomanEncoding") == 0) {
        m_pConvertor = CPdfMacRomanToUnicodeConvertor::GetInstance();
        return PDF_OK;
    }
    if (name && strcmp(name, "WinAnsiEncoding") == 0) {
        m_pConvertor = CPdfWinANSItoUnicodeConvertor::GetInstance();
        return PDF_OK;
    }
    if (name && strcmp(name, "MacExpertEncoding") == 0)
        return PDF_ERR_UNSUPPORTED;
    return PDF_ERR_INVALID;
}

int CPdfType3Font::LoadEncoding(CPdfDictionary* pEncoding)
{
    CPdfIndirectObject resolver(m_pDocument);
    const char* base = nullptr;
    // A missing or unreadable BaseEncoding is tolerated, as Differences alone can name the glyphs.
    // A name that was read but is not accepted ends the load.
    if (pEncoding->GetName("BaseEncoding", &base, &resolver) == PDF_OK) {
        int status = SetBaseEncoding(base);
        if (status != PDF_OK)
            return status;
    }
    CPdfIndirectObject loaded(m_pDocument);
    CPdfObject* pValue = nullptr;
    int status = FollowReference(m_pDocument, pEncoding->Find("Differences"), &loaded, &pValue);
    if (status != PDF_OK)
        return status;
    if (!pValue || pValue->GetType() != PDF_TYPE_ARRAY)
        return PDF_OK;
    const unsigned n = static_cast<unsigned>(m_nLastCode - m_nFirstCode) + 1;
    // Zeroed memory marks the codes without a name, and it lets the destructor free a table that
    // was only partly filled.
    m_ppGlyphNames = static_cast<char**>(calloc(n, sizeof(char*)));
    if (!m_ppGlyphNames)
        return PDF_ERR_NO_MEMORY;
    CPdfArray* pDifferences = static_cast<CPdfArray*>(pValue);
    // Codes past 255 name nothing; counting stops there, so a long run cannot overflow.
    int nCode = -1;
    for (unsigned i = 0; i < pDifferences->Size(); ++i) {
        CPdfObject* pElement = pDifferences->GetValue(i);
        if (!pElement || pElement->GetType() != PDF_TYPE_NAME) {
            int nValue = -1;
            if (!pElement || pElement->GetType() != PDF_TYPE_INTEGER ||
                static_cast<CPdfSimpleObject*>(pElement)->GetInteger(&nValue) != PDF_OK)
                nValue = -1;
            // An integer sets the next code. Anything else sets -1, so a name directly after it is
            // an error.
            nCode = nValue;
            continue;
        }
        if (nCode < 0)
            return PDF_ERR_INVALID;
        if (nCode >= 256)
            continue;
        // Names outside the code range are counted but not kept. With a range of 65 to 66, the
        // array [64 /a /b] skips a and puts b into slot 0.
        if (nCode >= m_nFirstCode && nCode <= m_nLastCode) {
            char*& slot = m_ppGlyphNames[nCode - m_nFirstCode];
            // A code named twice makes the font invalid, whereas CPdfType1Font lets the later name
            // win.
            if (slot)
                return PDF_ERR_INVALID;
            const char* name = nullptr;
            static_cast<CPdfSimpleObject*>(pElement)->GetName(&name);
            slot = strdup(name ? name : "");
            if (!slot)
                return PDF_ERR_NO_MEMORY;
        }
        ++nCode;
    }
    return PDF_OK;
}

int CPdfType3Font::LoadFontMatrix(CPdfObject* pValue)
{
    CPdfIndirectObject loaded(m_pDocument);
    if (pValue->GetType() == PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    int status = FollowReference(m_pDocument, pValue, &loaded, &pValue);
    if (status != PDF_OK)
        return status;
    if (pValue->GetType() != PDF_TYPE_ARRAY || static_cast<CPdfArray*>(pValue)->Size() != 6)
        return PDF_ERR_INVALID;
    // Collected locally first, so a bad element leaves m_fontMatrix as it was.
    float values[6];
    for (unsigned i = 0; i < 6; ++i) {
        CPdfIndirectObject resolver(m_pDocument);
        status = static_cast<CPdfArray*>(pValue)->GetReal(i, &values[i], &resolver);
        if (status != PDF_OK)
            return status;
    }
    m_fontMatrix = CPdfMatrix{values[0], values[1], values[2], values[3], values[4], values[5]};
    return PDF_OK;
}

// Gives the font a reference that its destructor releases. A direct dictionary is cloned, while
// one behind a reference is shared and retained.
int CPdfType3Font::OwnDictionary(CPdfObject* pValue, CPdfDictionary** ppOwn)
{
    if (pValue->GetType() == PDF_TYPE_DICTIONARY) {
        CPdfObject* pCopy = nullptr;
        int status = pValue->Clone(&pCopy);
        if (status != PDF_OK)
            return status;
        *ppOwn = static_cast<CPdfDictionary*>(pCopy);
        return PDF_OK;
    }
    if (pValue->GetType() != PDF_TYPE_REFERENCE)
        return PDF_ERR_INVALID;
    CPdfIndirectObject loaded(m_pDocument);
    int status = FollowReference(m_pDocument, pValue, &loaded, &pValue);
    if (status != PDF_OK)
        return status;
    if (pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    // Retained while the local holder is still in scope, so that the dictionary outlasts it.
    pValue->Retain();
    *ppOwn = static_cast<CPdfDictionary*>(pValue);
    return PDF_OK;
}

const unsigned char* CPdfType3Font::ReadCharCode(const unsigned char* pBytes, unsigned, unsigned int* pCode)
{
    *pCode = pBytes[0];
    return pBytes + 1;
}

// Null covers both a code outside the range and a code without a name. GetGlyph depends on the
// range test here before it indexes the widths.
const char* CPdfType3Font::GetGlyphName(unsigned nCode) const
{
    if (!m_ppGlyphNames || nCode < m_nFirstCode || nCode > m_nLastCode)
        return nullptr;
    return m_ppGlyphNames[nCode - m_nFirstCode];
}

// Compares the font box with the clip box in device space. The current matrix must already include
// the glyph's own transformation, so RunProcedure calls this after Concat.
bool CPdfType3Font::IsGlyphVisible(CPdfRasterDevice* pDevice) const
{
    int x1, y1, x2, y2;
    if (!pDevice->GetClipBox(&x1, &y1, &x2, &y2))
        return false;
    // A box of four zeros says nothing about the extent, so the glyph is run regardless.
    if (m_box[0] == 0 && m_box[1] == 0 && m_box[2] == 0 && m_box[3] == 0)
        return true;
    const CPdfMatrix& m = pDevice->m_pState->m_CTM;
    const CPdfPoint corners[4] = {{m_box[0], m_box[1]}, {m_box[2], m_box[1]}, {m_box[0], m_box[3]},
                                  {m_box[2], m_box[3]}};
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    // All four corners are transformed because a rotation or a flip can make any of them the
    // outermost. The first one seeds the extremes, as starting from zero would stretch the box to
    // the origin.
    for (int i = 0; i < 4; ++i) {
        CPdfPoint p = m.Transform(corners[i]);
        minX = i == 0 ? p.x : std::min(minX, p.x);
        maxX = i == 0 ? p.x : std::max(maxX, p.x);
        minY = i == 0 ? p.y : std::min(minY, p.y);
        maxY = i == 0 ? p.y : std::max(maxY, p.y);
    }
    const float fx1 = static_cast<float>(x1), fx2 = static_cast<float>(x2);
    const float fy1 = static_cast<float>(y1), fy2 = static_cast<float>(y2);
    // The comparisons are strict, so a box that just touches the clip edge counts as visible. The
    // min and max calls allow for clip edges in either order.
    if (std::min(fx1, fx2) > maxX || minX > std::max(fx1, fx2))
        return false;
    return !(std::min(fy1, fy2) > maxY || minY > std::max(fy1, fy2));
}

int CPdfType3Font::GetGlyph(unsigned int nCode, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY)
{
    const char* name = GetGlyphName(nCode);
    if (!name)
        return PDF_ERR_INVALID;
    CPdfObject* pProcedure = m_pProcedures->Find(name);
    CPdfGraphicsState* s = pDevice ? pDevice->m_pState : nullptr;
    // Render mode 3 is invisible text: nothing runs, but the advance is still computed. The same
    // holds for a null device and for a name without a procedure.
    if (s && s->m_nRenderMode != 3 && pProcedure && !pProcedure->IsContainer()) {
        int status = RunProcedure(pDevice, name, pProcedure);
        // Running out of memory is the one failure that stops the call. After others the text goes
        // on with the right advance.
        if (status == PDF_ERR_NO_MEMORY)
            return status;
        // A glyph that could not run (a procedure loading itself, broken data) is left undrawn.
        if (status != PDF_OK)
            pDevice->m_nIncomplete = 1;
    }
    // A width of 500 at size 12, scaling 1 and a matrix scale of 0.001 advances by 6. Without a
    // device the size counts as 1 and the result is 0.5.
    float fSize = 1.0f, fScaling = 1.0f;
    if (s) {
        fSize = s->m_fFontSize;
        fScaling = s->m_fHorizontalScaling;
    }
    // The width is a distance in glyph space: the matrix's translation does not move it.
    if (pAdvanceX)
        *pAdvanceX = m_pWidths[nCode - m_nFirstCode] * fSize * fScaling * m_fontMatrix.a;
    if (pAdvanceY)
        *pAdvanceY = 0.0f;
    return PDF_OK;
}

int CPdfType3Font::RunProcedure(CPdfRasterDevice* pDevice, const char* name, CPdfObject* pProcedure)
{
    // A procedure can show text in its own font and so reach this point again. Past the limit the
    // glyph is skipped and the device is marked incomplete, while PDF_OK lets the outer glyph
    // finish.
    if (t_nNesting >= kMaxNesting) {
        pDevice->m_nIncomplete = 1;
        return PDF_OK;
    }
    SNesting nesting;
    CPdfType3GlyphExecutor executor(m_pDocument, pDevice);
    // The font's own resources replace the fallback as a whole; the two are not merged.
    executor.SetResources(m_pResources ? m_pResources : m_pFallbackResources);
    // Nothing has been changed yet if this fails, so returning without RestoreState is correct
    // here. Later paths all run on to the restore at the end.
    int status = pDevice->SaveState();
    if (status != PDF_OK)
        return status;
    // Read after SaveState, so that the new matrix goes into the state RestoreState discards.
    CPdfGraphicsState* s = pDevice->m_pState;
    // Size 12, scaling 0.5 and rise 3 give {6, 0, 0, 12, 0, 3}. With a font matrix scale of 0.001,
    // the glyph point (500, 0) becomes (0.5, 0) and then (3, 3).
    const CPdfMatrix text = {s->m_fFontSize * s->m_fHorizontalScaling, 0, 0, s->m_fFontSize, 0, s->m_fRise};
    // The order matters: glyph space goes through the font matrix, then size and rise, then the
    // text matrix.
    const CPdfMatrix glyph =
        CPdfMatrix::Multiply(CPdfMatrix::Multiply(m_fontMatrix, text), pDevice->m_TextMatrix);
    s->Concat(glyph);
    // Patterns of a glyph are laid out in its own space.
    executor.SetPatternMatrix(s->m_CTM);
    // A glyph outside the clip is skipped with status still PDF_OK, so it does not mark the device
    // incomplete.
    if (IsGlyphVisible(pDevice)) {
        // A reference is loaded and run as a stream. Since that may leave a decoded string in the
        // dictionary, a later call can take the string branch, and pProcedure must not be used
        // once the load has begun.
        if (pProcedure->GetType() == PDF_TYPE_REFERENCE) {
            int nNumber = 0, nGeneration = 0;
            status = static_cast<CPdfSimpleObject*>(pProcedure)->GetReference(&nNumber, &nGeneration);
            // The stream may replace pProcedure in the dictionary by the decoded string.
            CPdfCharProcStream stream(m_pDocument, &executor, m_pProcedures, name);
            if (status == PDF_OK)
                status = m_pDocument->LoadObject(nNumber, nGeneration, &stream);
        } else if (pProcedure->GetType() == PDF_TYPE_STRING) {
            const char* pData = nullptr;
            unsigned nLength = 0;
            status = static_cast<CPdfSimpleObject*>(pProcedure)->GetString(&pData, &nLength);
            if (status == PDF_OK)
                status = executor.ProcessData(pData, nLength, true);
        }
    }
    // Runs after a failed procedure too, or the glyph's matrix would distort whatever is drawn
    // next.
    pDevice->RestoreState();
    return status;
}

int CPdfType3Font::ToUnicode(CPdfDocument* pDocument, const unsigned char* pBytes, unsigned nLength,
                             unsigned int* pUnicode, CPdfCodePointList* pSequence)
{
    if (nLength == 0)
        return PDF_ERR_INVALID;
    CPdfGenericCMap* pMap = nullptr;
    int status = GetToUnicodeMap(pDocument, &pMap);
    if (status != PDF_OK)
        return status;
    // One byte is one code, whatever codespace the map declares.
    const unsigned nCode = pBytes[0];
    // A map has the last word: a code it lacks still returns PDF_OK, and neither names nor base
    // encoding are consulted.
    if (pMap) {
        LookupToUnicode(pDocument, nCode, pUnicode, pSequence);
        return PDF_OK;
    }
    // Glyph names first: a font with /Differences alone has no base encoding.
    if (const char* name = GetGlyphName(nCode)) {
        const unsigned short* pUnits = LookupGlyphName(name);
        if (!pUnits)
            return PDF_ERR_INVALID;
        // Just one UTF-16 unit is accepted, so names that stand for several characters or for a
        // surrogate pair are unsupported.
        if (pUnits[1] != 0)
            return PDF_ERR_UNSUPPORTED;
        *pUnicode = pUnits[0];
        return PDF_OK;
    }
    if (!m_pConvertor)
        return PDF_ERR_INVALID;
    *pUnicode = m_pConvertor->Convert(nCode);
    return PDF_OK;
}

/*
 * Builds a composite font from its dictionary and forwards the drawing to a single descendant
 * font. Init first loads the encoding CMap and then creates the descendant, which needs both the
 * identity flag and the writing direction that come from that CMap. Afterwards ReadCharCode turns
 * bytes into a CID through the CMap, and GetGlyph hands that CID to the descendant. ToUnicode
 * prefers the font's own map and falls back on the descendant.
 */
#include "fonts/PdfType0Font.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"
#include "fonts/PdfCIDFont.h"
#include "fonts/PdfCMapStream.h"

#include <new>
#include <string.h>

int CPdfType0Font::Create(CPdfDocument* pDocument, CPdfDictionary*, CPdfDictionary* pFont, CPdfFont** ppFont)
{
    return MakeFont<CPdfType0Font>(ppFont, pDocument, pFont);
}

CPdfType0Font::~CPdfType0Font()
{
    delete m_pEncoding;
    // The descendant is this font's alone, whatever its count says.
    delete m_pDescendant;
}

int CPdfType0Font::Init(CPdfDocument* pDocument, CPdfDictionary* pFont)
{
    ReadToUnicodeReference(pFont);
    bool bIdentity = false;
    int status = LoadEncoding(pDocument, pFont->Find("Encoding"), false, &bIdentity);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(pDocument);
    CPdfArray* pDescendants = nullptr;
    status = pFont->GetArray("DescendantFonts", &pDescendants, &resolver);
    if (status != PDF_OK)
        return status;
    // An empty array is refused as well as one with several fonts, since the class holds one
    // descendant.
    if (pDescendants->Size() != 1)
        return PDF_ERR_INVALID;
    CPdfIndirectObject descendantResolver(pDocument);
    CPdfDictionary* pDescendant = nullptr;
    status = pDescendants->GetDictionary(0, &pDescendant, &descendantResolver);
    if (status != PDF_OK)
        return status;
    CPdfFont* pCreated = nullptr;
    status = CPdfCIDFont::Create(pDocument, this, pDescendant, bIdentity, &pCreated);
    if (status != PDF_OK)
        return status;
    m_pDescendant = static_cast<CPdfCIDFont*>(pCreated);
    // IsHorizontal reads m_pEncoding without a check, so this has to come after LoadEncoding has
    // succeeded.
    m_pDescendant->SetHorizontal(IsHorizontal());
    return PDF_OK;
}

// Accepts a name or a reference. bLoaded is true when the value was itself reached through a
// reference, and a second reference in a row is then refused.
int CPdfType0Font::LoadEncoding(CPdfDocument* pDocument, CPdfObject* pValue, bool bLoaded, bool* pIdentity)
{
    *pIdentity = false;
    if (!pValue || pValue->IsContainer())
        return PDF_ERR_INVALID;
    if (pValue->GetType() == PDF_TYPE_NAME) {
        const char* name = nullptr;
        static_cast<CPdfSimpleObject*>(pValue)->GetName(&name);
        if (strcmp(name, "Identity-H") == 0 || strcmp(name, "Identity-V") == 0) {
            // "Identity-" is nine characters long, so index 9 holds the H or the V.
            m_pEncoding = name[9] == 'H' ? static_cast<CPdfCMap*>(new (std::nothrow) CPdfCMapIdentityH())
                                         : new (std::nothrow) CPdfCMapIdentityV();
            *pIdentity = true;
            return m_pEncoding ? PDF_OK : PDF_ERR_NO_MEMORY;
        }
        CPdfGenericCMap* pMap = new (std::nothrow) CPdfGenericCMap(false);
        // Stored before loading, so the destructor frees the map even if the load fails.
        m_pEncoding = pMap;
        return pMap ? pDocument->LoadSystemCMap(name, pMap) : PDF_ERR_NO_MEMORY;
    }
    if (pValue->GetType() != PDF_TYPE_REFERENCE || bLoaded)
        return PDF_ERR_INVALID;
    int nNumber = 0, nGeneration = 0;
    static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
    {
        // The target is first loaded as a plain object, because a reference may lead to a mere
        // name such as Identity-H. If that gives nothing usable, the same object is loaded again
        // below, this time as a stream parsed into a CMap.
        CPdfIndirectObject loaded(pDocument);
        if (pDocument->LoadObject(nNumber, nGeneration, &loaded) == PDF_OK && loaded.GetObject() &&
            !loaded.GetObject()->IsContainer())
            return LoadEncoding(pDocument, loaded.GetObject(), true, pIdentity);
    }
    CPdfGenericCMap* pMap = new (std::nothrow) CPdfGenericCMap(false);
    m_pEncoding = pMap;
    if (!pMap)
        return PDF_ERR_NO_MEMORY;
    CPdfCMapStream stream(pDocument, pMap);
    return pDocument->LoadObject(nNumber, nGeneration, &stream);
}

const unsigned char* CPdfType0Font::ReadCharCode(const unsigned char* pBytes, unsigned nLength, unsigned int* pCode)
{
    return m_pEncoding->ReadCode(pBytes, nLength, pCode);
}

int CPdfType0Font::GetGlyph(unsigned int nCid, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY)
{
    // The advance across the writing direction is zero, and the descendant is asked just for the
    // one along it.
    if (IsHorizontal()) {
        if (pAdvanceY)
            *pAdvanceY = 0.0f;
        return m_pDescendant->GetGlyph(nCid, pDevice, pAdvanceX, nullptr);
    }
    if (pAdvanceX)
        *pAdvanceX = 0.0f;
    return m_pDescendant->GetGlyph(nCid, pDevice, nullptr, pAdvanceY);
}

float CPdfType0Font::GetAscent()
{
    return m_pDescendant->GetAscent();
}

float CPdfType0Font::GetDescent()
{
    return m_pDescendant->GetDescent();
}

int CPdfType0Font::ToUnicode(CPdfDocument* pDocument, const unsigned char* pBytes, unsigned nLength,
                             unsigned int* pUnicode, CPdfCodePointList* pSequence)
{
    CPdfGenericCMap* pMap = nullptr;
    int status = GetToUnicodeMap(pDocument, &pMap);
    if (status != PDF_OK)
        return status;
    // Without a map the CID is the way to the text. Unreadable bytes still return PDF_OK and leave
    // *pUnicode as the caller set it.
    if (!pMap) {
        unsigned int nCid = 0;
        if (ReadCharCode(pBytes, nLength, &nCid))
            m_pDescendant->CIDToUnicode(nCid, pUnicode, pSequence);
        return PDF_OK;
    }
    unsigned nRanges = 0;
    pMap->GetCodespaceRanges(&nRanges);
    if (nRanges == 0) {
        // A map without codespace: the code is as long as the encoding reads it.
        unsigned int nCid = 0;
        const unsigned char* pEnd = ReadCharCode(pBytes, nLength, &nCid);
        uint32_t nCode = 0;
        // Rebuilds the code from its bytes, high byte first: 0x01 0x2C becomes 0x012C. The map is
        // keyed by this code and not by the CID, so nCid is dropped. A failed read leaves pEnd
        // null and skips the loop.
        for (const unsigned char* p = pBytes; pEnd && p < pEnd; ++p)
            nCode = (nCode << 8) | *p;
        unsigned int nValue = 0;
        if (pEnd && pMap->Lookup(nCode, &nValue, pSequence))
            *pUnicode = nValue;
        else
            PdfTrace("WARNING: [CPdfType0Font] invalid ToUnicode conversion\n");
        return PDF_OK;
    }
    unsigned int nValue = 0;
    // Here the map's own codespace decides how many bytes make up the code.
    if (pMap->ReadCode(pBytes, nLength, &nValue, pSequence))
        *pUnicode = nValue;
    else
        PdfTrace("WARNING: [CPdfType0Font] invalid ToUnicode conversion\n");
    return PDF_OK;
}

uint64_t CPdfType0Font::GetProgramSize() const
{
    // The descendant is null until Init has got as far as creating it.
    return m_pDescendant ? static_cast<const CPdfFont*>(m_pDescendant)->GetProgramSize() : 0;
}

/*
 * Turns font dictionaries into CPdfFont objects and holds what the font kinds share.
 * CreateFontFromEntry resolves a resource entry to a dictionary, and CreateFontFromDictionary
 * picks the creator by Subtype. ReadToUnicodeReference only notes the object numbers; the CMap is
 * loaded by the first GetToUnicodeMap call that has a document, and the font owns it from then on.
 * Fonts are counted, and Release deletes one when its count reaches zero.
 */
#include "fonts/PdfFont.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"
#include "fonts/PdfCMapStream.h"
#include "fonts/PdfTrueTypeFont.h"
#include "fonts/PdfType0Font.h"
#include "fonts/PdfType1Font.h"
#include "fonts/PdfType3Font.h"

#include <new>
#include <stdlib.h>
#include <string.h>

CPdfFont::~CPdfFont()
{
    delete m_pToUnicode;
}

// The count is copied before the delete, because the member is gone afterwards.
int CPdfFont::Release()
{
    int nLeft = --m_nRefCount;
    if (nLeft == 0)
        delete this;
    return nLeft;
}

// An entry that is absent or no reference leaves the numbers alone; a number of 0 means there is
// no stream to load.
void CPdfFont::ReadToUnicodeReference(CPdfDictionary* pFont)
{
    int nNumber = 0, nGeneration = 0;
    if (pFont->GetReference("ToUnicode", &nNumber, &nGeneration) == PDF_OK) {
        m_nToUnicodeNumber = nNumber;
        m_nToUnicodeGeneration = nGeneration;
    }
}

// Takes ownership of the map. While one is set, GetToUnicodeMap returns it and does not read the
// stream.
void CPdfFont::SetToUnicodeMap(CPdfGenericCMap* pMap)
{
    delete m_pToUnicode;
    m_pToUnicode = pMap;
}

// A null map with PDF_OK is a normal answer: the font has no CMap, or no document was given. A
// failed load is only traced, and callers get the map with whatever was read into it.
int CPdfFont::GetToUnicodeMap(CPdfDocument* pDocument, CPdfGenericCMap** ppMap)
{
    *ppMap = m_pToUnicode;
    if (m_pToUnicode || m_nToUnicodeNumber == 0 || !pDocument)
        return PDF_OK;
    m_pToUnicode = new (std::nothrow) CPdfGenericCMap(true);
    if (!m_pToUnicode)
        return PDF_ERR_NO_MEMORY;
    // Kept whatever the load gives, so that a broken stream is read only once.
    CPdfCMapStream stream(pDocument, m_pToUnicode);
    if (pDocument->LoadObject(m_nToUnicodeNumber, m_nToUnicodeGeneration, &stream) != PDF_OK)
        PdfTrace("WARNING: Loading ToUnicode CMap failed\n");
    *ppMap = m_pToUnicode;
    return PDF_OK;
}

bool CPdfFont::LookupToUnicode(CPdfDocument* pDocument, uint32_t nCode, unsigned int* pUnicode,
                               CPdfCodePointList* pSequence)
{
    CPdfGenericCMap* pMap = nullptr;
    if (GetToUnicodeMap(pDocument, &pMap) != PDF_OK || !pMap)
        return false;
    return pMap->Lookup(nCode, pUnicode, pSequence);
}

// A value reached through a reference belongs to pLoaded, so it can be used only while that holder
// keeps it. One step is followed: a reference that leads to another is refused. A null value
// passes as success.
int CPdfFont::FollowReference(CPdfDocument* pDocument, CPdfObject* pValue, CPdfIndirectObject* pLoaded,
                              CPdfObject** ppValue)
{
    *ppValue = pValue;
    if (!pValue || pValue->GetType() != PDF_TYPE_REFERENCE)
        return PDF_OK;
    int nNumber = 0, nGeneration = 0;
    int status = static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
    if (status == PDF_OK)
        status = pDocument->LoadObject(nNumber, nGeneration, pLoaded);
    if (status != PDF_OK)
        return status;
    *ppValue = pLoaded->GetObject();
    if (!*ppValue || (*ppValue)->GetType() == PDF_TYPE_REFERENCE)
        return PDF_ERR_INVALID;
    return PDF_OK;
}

// Each code is cut to one byte: with FirstChar 32, a LastChar of 256 is kept as 0 and refused.
// *pFirst is already set when LastChar fails.
int CPdfFont::ReadCodeRange(CPdfDocument* pDocument, CPdfDictionary* pFont, unsigned char* pFirst,
                            unsigned char* pLast)
{
    int nFirst = 0, nLast = 0;
    CPdfIndirectObject resolver(pDocument);
    int status = pFont->GetInteger("FirstChar", &nFirst, &resolver);
    if (status != PDF_OK)
        return status;
    if (nFirst < 0)
        return PDF_ERR_WRONG_TYPE;
    *pFirst = static_cast<unsigned char>(nFirst);
    resolver.Clear();
    status = pFont->GetInteger("LastChar", &nLast, &resolver);
    if (status != PDF_OK)
        return status;
    // Compared as kept: a last code below the first would make a negative count.
    if (nLast < 0 || static_cast<unsigned char>(nLast) < *pFirst)
        return PDF_ERR_WRONG_TYPE;
    *pLast = static_cast<unsigned char>(nLast);
    return PDF_OK;
}

// The buffer goes out before it is filled, so the caller must release it with free even after a
// failed read. At least one float is asked for, since malloc of zero bytes may give null, which
// would pass for lack of memory.
int CPdfFont::ReadWidthValues(CPdfDocument* pDocument, CPdfArray* pArray, unsigned n, float** ppValues)
{
    float* pValues = static_cast<float*>(malloc(sizeof(float) * (n ? n : 1)));
    if (!pValues)
        return PDF_ERR_NO_MEMORY;
    *ppValues = pValues;
    for (unsigned i = 0; i < n; ++i) {
        CPdfIndirectObject resolver(pDocument);
        int status = pArray->GetReal(i, &pValues[i], &resolver);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

namespace {

typedef int (*PdfFontCreator)(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfDictionary* pFont,
                              CPdfFont** ppFont);

// Each creator deletes its half-built font on failure. The Type 3 creator is handed the
// resources as the fallback resources of its glyph procedures.
const struct {
    const char* subtype;
    PdfFontCreator create;
} kCreators[] = {
    {"Type0", CPdfType0Font::Create},       {"Type1", CPdfType1Font::Create}, {"MMType1", CPdfType1Font::Create},
    {"TrueType", CPdfTrueTypeFont::Create}, {"Type3", CPdfType3Font::Create},
};
// Any other subtype (a CIDFontType2 used directly among them) is read as a Type 1 font.
const PdfFontCreator kOtherSubtype = CPdfType1Font::Create;

}  // namespace

// A missing Type is tolerated but a wrong one is not, while Subtype has to be there. Type is
// compared before the resolver is cleared for the next lookup, as the text may lie in the object
// it holds.
int CreateFontFromDictionary(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfDictionary* pFont,
                             CPdfFont** ppFont)
{
    *ppFont = nullptr;
    CPdfIndirectObject resolver(pDocument);
    const char* type = nullptr;
    int status = pFont->GetName("Type", &type, &resolver);
    if (status == PDF_OK && strcmp(type, "Font") != 0)
        return PDF_ERR_INVALID;
    if (status != PDF_OK && status != PDF_ERR_NOT_FOUND)
        return status;
    resolver.Clear();
    const char* subtype = nullptr;
    status = pFont->GetName("Subtype", &subtype, &resolver);
    if (status != PDF_OK)
        return status;
    PdfFontCreator create = kOtherSubtype;
    for (const auto& creator : kCreators)
        if (strcmp(subtype, creator.subtype) == 0)
            create = creator.create;
    return create(pDocument, pResources, pFont, ppFont);
}

int CreateFontFromEntry(CPdfDocument* pDocument, CPdfDictionary* pResources, CPdfObject* pEntry, CPdfFont** ppFont)
{
    *ppFont = nullptr;
    if (pEntry->GetType() == PDF_TYPE_DICTIONARY)
        return CreateFontFromDictionary(pDocument, pResources, static_cast<CPdfDictionary*>(pEntry), ppFont);
    int nNumber = 0, nGeneration = 0;
    int status = pEntry->GetType() == PDF_TYPE_REFERENCE
                     ? static_cast<CPdfSimpleObject*>(pEntry)->GetReference(&nNumber, &nGeneration)
                     : PDF_ERR_INVALID;
    // Holds the dictionary loaded for a reference, so it has to live until the creator has
    // returned.
    CPdfIndirectObject loaded(pDocument);
    if (status == PDF_OK)
        status = pDocument->LoadObject(nNumber, nGeneration, &loaded);
    CPdfObject* pValue = loaded.GetObject();
    if (status == PDF_OK && (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY))
        status = PDF_ERR_INVALID;
    return status == PDF_OK
               ? CreateFontFromDictionary(pDocument, pResources, static_cast<CPdfDictionary*>(pValue), ppFont)
               : status;
}

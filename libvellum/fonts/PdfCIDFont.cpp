/*
 * Turns the CIDs of a composite PDF font into glyphs, Unicode values and advances. Init runs
 * first: it names the character collection, sets up a Unicode map for fonts that are not embedded,
 * and reads the width arrays and the optional CID-to-glyph stream. Width ranges are collected with
 * Add, made searchable by Finish and then looked up with Find. Drawing and measuring both go
 * through FindGlyph, which takes the glyph straight from the CID in an embedded font and otherwise
 * searches the faces by Unicode value. That search leaves m_nCurrent on the chosen face for the
 * DrawGlyph call that follows.
 */
#include "fonts/PdfCIDFont.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "raster/PdfRasterDevice.h"

#include <algorithm>
#include <new>
#include <stdlib.h>
#include <string.h>

CPdfCIDFont::CCIDtoGIDMap::CCIDtoGIDMap(CPdfDocument* pDocument) : CPdfStream(pDocument)
{
}

CPdfCIDFont::CCIDtoGIDMap::~CCIDtoGIDMap()
{
    free(m_pData);
}

// Data may arrive in several pieces, so the room left is worked out from m_nUsed each time.
// Surplus bytes are dropped and still reported as success, so an overlong stream does not fail the
// font.
int CPdfCIDFont::CCIDtoGIDMap::OnDecodedData(const unsigned char* pData, size_t nLength, bool)
{
    // Entries past CID 65535 can never be asked for.
    if (static_cast<uint64_t>(nLength) > static_cast<uint64_t>(kMaxBytes - m_nUsed))
        nLength = static_cast<size_t>(kMaxBytes - m_nUsed);
    if (nLength == 0)
        return PDF_OK;
    return PdfAppendBytes(&m_pData, &m_nUsed, &m_nCapacity, pData, nLength);
}

bool CPdfCIDFont::CCIDtoGIDMap::Lookup(unsigned nCid, unsigned* pGlyph) const
{
    // Both bytes of the entry must be present. With 10 bytes stored, CID 4 needs bytes 8 and 9 and
    // is found, while CID 5 needs byte 11 and is not. The 64-bit product cannot wrap for a large
    // CID. On false *pGlyph is untouched, which FindGlyph relies on.
    if (2 * static_cast<int64_t>(nCid) + 1 >= m_nUsed)
        return false;
    *pGlyph = (static_cast<unsigned>(m_pData[2 * nCid]) << 8) | m_pData[2 * nCid + 1];
    return true;
}

CPdfCIDFont::CWidthList::~CWidthList()
{
    free(m_pRanges);
    free(m_pMaxEnd);
}

// False means only that memory ran out; ranges that are empty or start past 0xFFFF are dropped and
// count as success. first must not be negative, which ReadWidthArray checks.
bool CPdfCIDFont::CWidthList::Add(int64_t first, int64_t count, float value)
{
    if (first > 0xFFFF || count <= 0)
        return true;
    // Cuts the range at the last 16-bit CID: first 65530 with count 10 keeps 6. This also keeps
    // first + count within uint32_t in Finish.
    if (count > 0x10000 - first)
        count = 0x10000 - first;
    if (m_nCount == m_nCapacity) {
        unsigned nCapacity = m_nCapacity ? m_nCapacity * 2 : 16;
        // The result goes to a temporary, so a failed realloc leaves the old array in place for
        // the destructor to free.
        SWidthRange* p = static_cast<SWidthRange*>(realloc(m_pRanges, sizeof(SWidthRange) * nCapacity));
        if (!p)
            return false;
        m_pRanges = p;
        m_nCapacity = nCapacity;
    }
    // The running number is stored as the order, because std::sort does not keep equal elements in
    // sequence.
    m_pRanges[m_nCount] = SWidthRange{static_cast<uint32_t>(first), static_cast<uint32_t>(count), value, m_nCount};
    ++m_nCount;
    return true;
}

// Must run after the last Add and before the first Find. It sorts by start and records for each
// position the largest end seen so far, which gives Find a non-decreasing array to search even
// when ranges overlap.
void CPdfCIDFont::CWidthList::Finish()
{
    if (m_nCount == 0)
        return;
    std::sort(m_pRanges, m_pRanges + m_nCount, [](const SWidthRange& a, const SWidthRange& b) {
        return a.first != b.first ? a.first < b.first : a.order < b.order;
    });
    m_pMaxEnd = static_cast<uint32_t*>(malloc(sizeof(uint32_t) * m_nCount));
    // Without the index the list counts as empty, and lookups fall back to the default values.
    if (!m_pMaxEnd) {
        m_nCount = 0;
        return;
    }
    uint32_t nMax = 0;
    for (unsigned i = 0; i < m_nCount; ++i) {
        // Ends are exclusive. Ranges 10 to 14 and 12 to 21 give ends 15 and 22; a short range
        // inside a longer one just repeats the earlier maximum.
        nMax = std::max(nMax, m_pRanges[i].first + m_pRanges[i].count);
        m_pMaxEnd[i] = nMax;
    }
}

const CPdfCIDFont::SWidthRange* CPdfCIDFont::CWidthList::Find(unsigned nCid) const
{
    // Covers both an empty list and one that Finish has not indexed.
    if (!m_pMaxEnd)
        return nullptr;
    uint32_t nLow16 = nCid & 0xFFFF;
    // The first range in order whose end lies past the CID holds it when it starts at or before it.
    const uint32_t* pEnd = std::upper_bound(m_pMaxEnd, m_pMaxEnd + m_nCount, nLow16);
    if (pEnd == m_pMaxEnd + m_nCount)
        return nullptr;
    // The running maximum first passes the CID at this range, so the range's own end lies past it.
    // With 10 to 14 and 12 to 21 stored, CID 13 gives the first range, CID 16 the second, and CID
    // 5 lands on the first but starts before it, so it gets null. Where ranges overlap, the one
    // that starts lowest wins, and at equal starts the one added first.
    const SWidthRange& range = m_pRanges[pEnd - m_pMaxEnd];
    return range.first <= nLow16 ? &range : nullptr;
}

int CPdfCIDFont::Create(CPdfDocument* pDocument, CPdfFont* pParent, CPdfDictionary* pFont, bool bIdentityEncoding,
                        CPdfFont** ppFont)
{
    return MakeFont<CPdfCIDFont>(ppFont, pDocument, pParent, pFont, bIdentityEncoding);
}

CPdfCIDFont::~CPdfCIDFont()
{
    delete m_pCIDToGID;
}

// An error leaves the font partly set up, with the steps after it not done. pParent is used only
// for a font that is not embedded and has identity encoding, and must not be null then.
int CPdfCIDFont::Init(CPdfDocument* pDocument, CPdfFont* pParent, CPdfDictionary* pFont, bool bIdentityEncoding)
{
    CPdfIndirectObject resolver(pDocument);
    CPdfDictionary* pInfo = nullptr;
    if (pFont->GetDictionary("CIDSystemInfo", &pInfo, &resolver) != PDF_OK || !pInfo)
        return PDF_ERR_WRONG_TYPE;
    // Each string has a resolver of its own because both pointers are still read when the
    // collection name is built.
    CPdfIndirectObject registryResolver(pDocument), orderingResolver(pDocument);
    const char* pRegistry = nullptr;
    const char* pOrdering = nullptr;
    unsigned nRegistry = 0, nOrdering = 0;
    int status = pInfo->GetString("Registry", &pRegistry, &nRegistry, &registryResolver);
    if (status == PDF_OK)
        status = pInfo->GetString("Ordering", &pOrdering, &nOrdering, &orderingResolver);
    if (status != PDF_OK)
        return status;
    // Joins the two strings to a name such as "Adobe-Japan1", the form that LoadOrderingCMap
    // compares.
    CPdfAsciiStringBuffer collection;
    if (collection.Append(pRegistry, nRegistry) != PDF_OK || collection.Append("-", 1) != PDF_OK ||
        collection.Append(pOrdering, nOrdering) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    status = CPdfFreeTypeFont::Init(pDocument, pFont, collection.Data());
    if (status != PDF_OK)
        return status;
    // An embedded font picks glyphs by CID and needs no Unicode map for it. Otherwise the parent's
    // map is preferred under identity encoding, and the collection's map is the fallback.
    if (!IsEmbedded()) {
        if (bIdentityEncoding) {
            CPdfGenericCMap* pParentMap = nullptr;
            status = pParent->GetToUnicodeMap(pDocument, &pParentMap);
            if (status != PDF_OK)
                return status;
            m_pUnicodeMap = pParentMap;
        }
        if (!m_pUnicodeMap) {
            status = LoadOrderingCMap(pDocument, collection.Data());
            if (status != PDF_OK)
                return status;
        }
    }
    unsigned char bSkip = 0;
    resolver.Clear();
    // This key and DW are optional: if reading fails, the member keeps its value and Init goes on.
    // Errors in W, DW2, W2 and the glyph map do end it.
    if (pFont->GetBoolean("QuiverdocsSkipNewlines", &bSkip, &resolver) == PDF_OK)
        m_bSkipNewlines = bSkip ? 1 : 0;
    float fWidth = 0.0f;
    resolver.Clear();
    if (pFont->GetReal("DW", &fWidth, &resolver) == PDF_OK)
        m_fDefaultWidth = fWidth;
    status = ReadWidths(pDocument, pFont->Find("W"), true);
    if (status == PDF_OK)
        status = ReadDW2(pDocument, pFont->Find("DW2"));
    if (status == PDF_OK)
        status = ReadWidths(pDocument, pFont->Find("W2"), false);
    if (status == PDF_OK)
        status = LoadCIDToGIDMap(pDocument, pFont);
    return status;
}

int CPdfCIDFont::ReadWidths(CPdfDocument* pDocument, CPdfObject* pValue, bool bHorizontal)
{
    CPdfIndirectObject loaded(pDocument);
    // Replaces pValue with the object a reference leads to. loaded is declared out here so that it
    // outlives the use of that object.
    int status = FollowReference(pDocument, pValue, &loaded, &pValue);
    if (status != PDF_OK)
        return status;
    // A missing array is fine; every CID then gets the default.
    if (!pValue)
        return PDF_OK;
    if (pValue->GetType() != PDF_TYPE_ARRAY)
        return PDF_ERR_INVALID;
    CPdfIndirectObject resolver(pDocument);
    status = ReadWidthArray(static_cast<CPdfArray*>(pValue), &resolver, bHorizontal);
    (bHorizontal ? m_widths : m_verticalWidths).Finish();
    return status;
}

namespace {

// Reads the next n numbers of an array walk; the walk stops at the end of the array.
int ReadNumbers(CPdfArray* pArray, CPdfArray::Node** ppNode, unsigned n, float* pValues, CPdfIndirectObject* pResolver)
{
    for (unsigned i = 0; i < n; ++i) {
        // Running out of nodes here means an incomplete entry. On success *ppNode has moved past
        // the numbers read, so the caller goes on from there.
        if (!*ppNode)
            return PDF_ERR_INVALID;
        pResolver->Clear();
        int status = pArray->GetNodeReal(*ppNode, &pValues[i], pResolver);
        if (status != PDF_OK)
            return status;
        *ppNode = (*ppNode)->next;
    }
    return PDF_OK;
}

}  // namespace

// Entries come in two forms: a first CID with a list, or a first and last CID with one value. "5
// [500 600] 20 29 1000" gives 500 to CID 5, 600 to CID 6 and 1000 to CIDs 20 to 29. In the
// vertical array each value is a group of three numbers, and the first, the advance, is stored.
int CPdfCIDFont::ReadWidthArray(CPdfArray* pWidths, CPdfIndirectObject* pResolver, bool bHorizontal)
{
    // The array is walked node by node: indexing a list would make long arrays quadratic.
    CWidthList& list = bHorizontal ? m_widths : m_verticalWidths;
    unsigned nPerEntry = bHorizontal ? 1 : 3;
    // Separate from pResolver, which may be holding the inner array while its numbers are read.
    CPdfIndirectObject numberResolver(m_pDocument);
    for (CPdfArray::Node* pNode = pWidths->Head(); pNode;) {
        int nFirst = 0;
        pResolver->Clear();
        int status = pWidths->GetNodeInteger(pNode, &nFirst, pResolver);
        if (status != PDF_OK)
            return status;
        if (nFirst < 0)
            return PDF_ERR_INVALID;
        pNode = pNode->next;
        CPdfObject* pNext = pNode ? pNode->value : nullptr;
        float values[3] = {};
        // The type of the second element decides the form: an integer is the last CID of a range.
        if (pNext && pNext->GetType() == PDF_TYPE_INTEGER) {
            int nLast = 0;
            static_cast<CPdfSimpleObject*>(pNext)->GetInteger(&nLast);
            if (nLast < nFirst)
                return PDF_ERR_INVALID;
            pNode = pNode->next;
            status = ReadNumbers(pWidths, &pNode, nPerEntry, values, &numberResolver);
            if (status != PDF_OK)
                return status;
            // Widened before the subtraction and the + 1, since 0 to 2147483647 is a count that
            // int cannot hold. Add then cuts it to the 16-bit range.
            if (!list.Add(nFirst, static_cast<int64_t>(nLast) - nFirst + 1, values[0]))
                return PDF_ERR_NO_MEMORY;
            continue;
        }
        // A first CID with nothing after it is an error.
        if (!pNode)
            return PDF_ERR_INVALID;
        CPdfArray* pInner = nullptr;
        pResolver->Clear();
        status = pWidths->GetNodeArray(pNode, &pInner, pResolver);
        if (status != PDF_OK)
            return status;
        pNode = pNode->next;
        // Checked before anything is added, so a vertical list whose length is not a multiple of
        // three adds nothing. An empty list passes and adds nothing either.
        if (pInner->Size() % nPerEntry != 0)
            return PDF_ERR_INVALID;
        int64_t nCid = nFirst;
        for (CPdfArray::Node* pInnerNode = pInner->Head(); pInnerNode; ++nCid) {
            status = ReadNumbers(pInner, &pInnerNode, nPerEntry, values, &numberResolver);
            if (status != PDF_OK)
                return status;
            if (!list.Add(nCid, 1, values[0]))
                return PDF_ERR_NO_MEMORY;
        }
    }
    return PDF_OK;
}

int CPdfCIDFont::ReadDW2(CPdfDocument* pDocument, CPdfObject* pValue)
{
    CPdfIndirectObject loaded(pDocument);
    int status = FollowReference(pDocument, pValue, &loaded, &pValue);
    if (status != PDF_OK)
        return status;
    if (!pValue)
        return PDF_OK;
    if (pValue->GetType() == PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    if (pValue->GetType() != PDF_TYPE_ARRAY)
        return PDF_ERR_WRONG_TYPE;
    CPdfArray* pArray = static_cast<CPdfArray*>(pValue);
    if (pArray->Size() != 2)
        return PDF_ERR_INVALID;
    // Both numbers are read into locals first, so a bad second one leaves the two defaults
    // unchanged.
    float fOrigin = 0.0f, fAdvance = 0.0f;
    CPdfIndirectObject resolver(pDocument);
    status = pArray->GetReal(0, &fOrigin, &resolver);
    resolver.Clear();
    if (status == PDF_OK)
        status = pArray->GetReal(1, &fAdvance, &resolver);
    if (status != PDF_OK)
        return status;
    m_fVerticalOrigin = fOrigin;
    m_fVerticalAdvance = fAdvance;
    return PDF_OK;
}

int CPdfCIDFont::LoadCIDToGIDMap(CPdfDocument* pDocument, CPdfDictionary* pFont)
{
    int nNumber = 0, nGeneration = 0;
    // Only a reference can lead to a map stream. Anything else, such as the name Identity, leaves
    // m_pCIDToGID null, and FindGlyph then uses the CID as the glyph index.
    if (pFont->GetReference("CIDToGIDMap", &nNumber, &nGeneration) != PDF_OK)
        return PDF_OK;
    m_pCIDToGID = new (std::nothrow) CCIDtoGIDMap(pDocument);
    if (!m_pCIDToGID)
        return PDF_ERR_NO_MEMORY;
    // If loading fails the object stays in m_pCIDToGID, and the destructor frees it.
    return pDocument->LoadObject(nNumber, nGeneration, m_pCIDToGID);
}

int CPdfCIDFont::LoadOrderingCMap(CPdfDocument* pDocument, const char* collection)
{
    if (!collection)
        return PDF_ERR_WRONG_TYPE;
    static const char* const kAdobe[][2] = {{"Adobe-Japan1", "Adobe-Japan1-UCS2"},
                                             {"Adobe-GB1", "Adobe-GB1-UCS2"},
                                             {"Adobe-CNS1", "Adobe-CNS1-UCS2"},
                                             {"Adobe-Korea1", "Adobe-Korea1-UCS2"}};
    const char* pHyphen = strchr(collection, '-');
    // For "Adobe-Identity" the part after the first hyphen is "Identity", so any registry is
    // accepted with that ordering.
    bool bIdentity = pHyphen && strcmp(pHyphen + 1, "Identity") == 0;
    const char* systemName = nullptr;
    for (const auto& entry : kAdobe)
        if (strcmp(collection, entry[0]) == 0)
            systemName = entry[1];
    if (!systemName && !bIdentity)
        return PDF_ERR_INVALID;
    CPdfGenericCMap* pMap = new (std::nothrow) CPdfGenericCMap(true);
    if (!pMap)
        return PDF_ERR_NO_MEMORY;
    // The map is handed over before it is filled, so the returns below do not delete it, even when
    // they report an error.
    SetToUnicodeMap(pMap);
    if (systemName)
        return pDocument->LoadSystemCMap(systemName, pMap);
    static const unsigned char kZero[2] = {0, 0};
    int status = pMap->AddCodespaceRange(0, 0xFFFF, 2);
    // One range maps each two-byte code to the same Unicode value, counting up from the zero
    // target: code 0x0041 gives U+0041.
    return status == PDF_OK ? pMap->AddBfRange(0, 0xFFFF, kZero, 2) : status;
}

CPdfCMap* CPdfCIDFont::UnicodeMap()
{
    // The map taken from the parent in Init comes before the font's own. The status of the lookup
    // below is not passed on; FindGlyph tests for null instead.
    if (m_pUnicodeMap)
        return m_pUnicodeMap;
    CPdfGenericCMap* pOwn = nullptr;
    GetToUnicodeMap(m_pDocument, &pOwn);
    return pOwn;
}

bool CPdfCIDFont::CIDToUnicode(unsigned nCid, unsigned int* pUnicode, CPdfCodePointList* pSequence)
{
    CPdfGenericCMap* pOwn = nullptr;
    if (GetToUnicodeMap(m_pDocument, &pOwn) != PDF_OK || !pOwn)
        return false;
    // Codes are read as two bytes, high byte first: CID 0x3042 becomes 0x30, 0x42.
    unsigned char bytes[2] = {static_cast<unsigned char>(nCid >> 8), static_cast<unsigned char>(nCid)};
    unsigned int nValue = CPdfGenericCMap::kSeveralCharacters;
    if (!pOwn->ReadCode(bytes, 2, &nValue, pSequence))
        return false;
    // The marker value says that the text is in pSequence, so it counts as a result only if the
    // caller gave a list and it was filled. On true the caller must check *pUnicode for the marker
    // before using it as a character.
    if (nValue == CPdfGenericCMap::kSeveralCharacters && (!pSequence || pSequence->Size() == 0))
        return false;
    *pUnicode = nValue;
    return true;
}

float CPdfCIDFont::GetWidth(unsigned nCid) const
{
    const SWidthRange* pRange = m_widths.Find(nCid);
    return pRange ? pRange->value : m_fDefaultWidth;
}

float CPdfCIDFont::GetVerticalAdvance(unsigned nCid) const
{
    const SWidthRange* pRange = m_verticalWidths.Find(nCid);
    return pRange ? pRange->value : m_fVerticalAdvance;
}

int CPdfCIDFont::FindGlyph(unsigned nCid, unsigned* pGlyph, unsigned* pTested)
{
    // Each search starts at the first face again, whatever the previous CID ended on.
    m_nCurrent = 0;
    *pGlyph = nCid;
    *pTested = nCid;
    if (IsEmbedded()) {
        // The result can be ignored: *pGlyph already holds the CID, which stays when the map has
        // no entry.
        if (m_pCIDToGID)
            m_pCIDToGID->Lookup(nCid, pGlyph);
        return PDF_OK;
    }
    CPdfCMap* pMap = UnicodeMap();
    unsigned char bytes[2] = {static_cast<unsigned char>(nCid >> 8), static_cast<unsigned char>(nCid)};
    // A code the map cannot read has no mapping either.
    unsigned int u = CPdfGenericCMap::kSeveralCharacters;
    if (!pMap || !pMap->ReadCode(bytes, 2, &u) || u == CPdfGenericCMap::kSeveralCharacters)
        return PDF_ERR_UNSUPPORTED;
    unsigned nGlyph;
    // Glyph 0 means that the face lacks the character, so the next one is tried. When no face is
    // left, the first becomes current again and its glyph 0 is returned with PDF_OK, so text with
    // an unknown character still draws.
    while ((nGlyph = FT_Get_Char_Index(CurrentFace(), u)) == 0) {
        int status = NextFace();
        if (status == PDF_ERR_NOT_FOUND) {
            m_nCurrent = 0;
            break;
        }
        if (status != PDF_OK)
            return status;
    }
    // Only a face that really supplied a glyph is marked, not the one that stands in with glyph 0.
    if (nGlyph != 0)
        MarkCurrentUsed();
    *pGlyph = nGlyph;
    *pTested = u;
    return PDF_OK;
}

int CPdfCIDFont::DrawCID(unsigned int nCid, CPdfRasterDevice* pDevice, float* pAdvanceX, float* pAdvanceY)
{
    unsigned nGlyph, nTested;
    int status = FindGlyph(nCid, &nGlyph, &nTested);
    if (status != PDF_OK)
        return status;
    // nTested is the CID in an embedded font and the Unicode value otherwise, so 13 and 10 are
    // compared with different things in the two cases.
    if (m_bSkipNewlines && (nTested == 13 || nTested == 10)) {
        if (pAdvanceX)
            *pAdvanceX = 0.0f;
        if (pAdvanceY)
            *pAdvanceY = 0.0f;
        return PDF_OK;
    }
    float fSize = 1.0f, fScaling = 1.0f;
    GetTextScale(pDevice, &fSize, &fScaling);
    if (m_bHorizontal || !pDevice) {
        status = DrawGlyph(nGlyph, pDevice, pAdvanceX, pAdvanceY);
    } else {
        // Moves from the vertical origin to the horizontal one: half the width to the left and the
        // origin height down. The 2000 joins the halving with the 1/1000 unit: width 1000 at size
        // 12 gives 6, and an origin of 880 gives 10.56.
        float dx = GetWidth(nCid) * fSize / 2000.0f;
        float dy = fSize * m_fVerticalOrigin / 1000.0f;
        pDevice->TranslateTextMatrix(-dx, -dy);
        status = DrawGlyph(nGlyph, pDevice, pAdvanceX, pAdvanceY);
        // Undone even if drawing failed, so the text matrix does not drift from glyph to glyph.
        pDevice->TranslateTextMatrix(dx, dy);
    }
    // The advances that DrawGlyph reported are replaced by those from the font dictionary: width
    // 500 at size 12 and scaling 1 gives 6. The scaling applies to the horizontal advance only.
    if (pAdvanceX)
        *pAdvanceX = GetWidth(nCid) * fSize * fScaling / 1000.0f;
    if (pAdvanceY)
        *pAdvanceY = GetVerticalAdvance(nCid) * fSize / 1000.0f;
    return status;
}

// Unlike DrawCID, this gives the advance of the face itself and not the one from the width array,
// so the two can be compared. Skipped newlines measure 0 here as well.
int CPdfCIDFont::GetFaceAdvance(unsigned int nCid, CPdfRasterDevice* pDevice, float* pAdvance)
{
    unsigned nGlyph, nTested;
    int status = FindGlyph(nCid, &nGlyph, &nTested);
    if (status != PDF_OK)
        return status;
    if (m_bSkipNewlines && (nTested == 13 || nTested == 10)) {
        *pAdvance = 0.0f;
        return PDF_OK;
    }
    // Measured at size 1 without a device, then scaled: nothing is painted.
    float fAdvance = 0.0f;
    status = DrawGlyph(nGlyph, nullptr, &fAdvance, nullptr);
    if (status != PDF_OK)
        return status;
    float fSize = 1.0f, fScaling = 1.0f;
    GetTextScale(pDevice, &fSize, &fScaling);
    *pAdvance = fAdvance * fSize * fScaling;
    return PDF_OK;
}

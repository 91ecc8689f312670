/*
 * Gathers a font program from a PDF stream into memory, opens it with FreeType, and falls back to
 * system faces when there is no usable embedded program. Init creates the library and stroker
 * first, then goes through the font descriptor, if there is one, to either an embedded face or
 * system faces. Faces sit in one growing array with m_nCurrent as the position in it; NextFace
 * moves that position on, dropping an unused face and opening further system candidates on demand.
 * The embedded face reads directly from the stream object's buffer, so that object has to outlive
 * the face.
 */
#include "fonts/PdfFreeTypeFont.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfParser.h"
#include "core/PdfTrace.h"
#include "raster/PdfGraphicsState.h"
#include "raster/PdfRasterDevice.h"

#include <new>
#include <stdlib.h>
#include <string.h>

int PdfReserveBytes(unsigned char** ppData, int64_t* pCapacity, int64_t nNeeded)
{
    if (nNeeded <= *pCapacity)
        return PDF_OK;
    // Doubling keeps repeated small appends cheap: from an empty buffer, a need of 5000 bytes
    // gives 1024, 2048, 4096, then 8192. If realloc fails, the old buffer and capacity remain
    // valid and stay the caller's.
    int64_t nCapacity = *pCapacity < 1024 ? 1024 : *pCapacity;
    while (nCapacity < nNeeded)
        nCapacity *= 2;
    unsigned char* p = static_cast<unsigned char*>(realloc(*ppData, static_cast<size_t>(nCapacity)));
    if (!p)
        return PDF_ERR_NO_MEMORY;
    *ppData = p;
    *pCapacity = nCapacity;
    return PDF_OK;
}

int PdfAppendBytes(unsigned char** ppData, int64_t* pUsed, int64_t* pCapacity, const unsigned char* pBytes,
                   size_t nLength)
{
    int64_t nNeeded = *pUsed + static_cast<int64_t>(nLength);
    int status = PdfReserveBytes(ppData, pCapacity, nNeeded);
    if (status != PDF_OK)
        return status;
    memcpy(*ppData + *pUsed, pBytes, nLength);
    *pUsed = nNeeded;
    return PDF_OK;
}

CPdfFreeTypeStream::CPdfFreeTypeStream(CPdfDocument* pDocument, int nKind)
    : CPdfStream(pDocument), m_nKind(nKind), m_pDocument(pDocument)
{
}

CPdfFreeTypeStream::~CPdfFreeTypeStream()
{
    free(m_pData);
}

// Tells a missing key (PDF_ERR_NOT_FOUND) from a bad value, because a TrueType program may go
// without its length. After FollowReference the value may lie inside the local loaded object, so
// it is read before returning.
int CPdfFreeTypeStream::GetLength(const char* key, int* pValue)
{
    CPdfDictionary* pDictionary = GetDictionary();
    CPdfObject* pValueObject = pDictionary ? pDictionary->Find(key) : nullptr;
    if (!pValueObject)
        return PDF_ERR_NOT_FOUND;
    CPdfIndirectObject loaded(m_pDocument);
    int status = CPdfFont::FollowReference(m_pDocument, pValueObject, &loaded, &pValueObject);
    if (status != PDF_OK)
        return status;
    int nType = pValueObject->GetType();
    if (nType == PDF_TYPE_NAME || nType == PDF_TYPE_STRING)
        return PDF_ERR_WRONG_TYPE;
    if (pValueObject->IsContainer() || nType == PDF_TYPE_REFERENCE)
        return PDF_ERR_INVALID;
    int nValue = 0;
    if (static_cast<CPdfSimpleObject*>(pValueObject)->GetInteger(&nValue) != PDF_OK || nValue < 0)
        return PDF_ERR_INVALID;
    *pValue = nValue;
    return PDF_OK;
}

void CPdfFreeTypeStream::OnStreamBegin(CPdfParser* pParser)
{
    if (m_nKind == kType1) {
        // The sum is 64 bits wide, as three lengths near the int maximum would overflow 32. A Type
        // 1 program needs all three keys; one missing stops the parser.
        uint64_t nSum = 0;
        static const char* const kKeys[] = {"Length1", "Length2", "Length3"};
        for (const char* key : kKeys) {
            int nLength = 0;
            int status = GetLength(key, &nLength);
            if (status != PDF_OK) {
                pParser->Stop(status);
                return;
            }
            nSum += static_cast<uint64_t>(nLength);
        }
        m_nLimit = nSum < kMaxProgram ? nSum : kMaxProgram;
    } else if (m_nKind == kTrueType) {
        int nLength = 0;
        int status = GetLength("Length1", &nLength);
        if (status == PDF_ERR_NOT_FOUND) {
            // From here on, too much data is an error instead of being cut, since no declared
            // length says where the program ends.
            m_nKind = kUnknownLength;
        } else if (status != PDF_OK) {
            pParser->Stop(status);
            return;
        } else {
            m_nLimit = static_cast<uint64_t>(nLength) < kMaxProgram ? static_cast<uint64_t>(nLength) : kMaxProgram;
        }
    }
    CPdfStream::OnStreamBegin(pParser);
}

int CPdfFreeTypeStream::OnDecodedData(const unsigned char* pData, size_t nLength, bool)
{
    // Cannot wrap, because no append goes past the limit. With a limit of 1000 and 900 bytes used,
    // a chunk of 300 adds 100; later chunks add nothing and still return PDF_OK, so decoding runs
    // to its end.
    uint64_t nRoom = m_nLimit - static_cast<uint64_t>(m_nUsed);
    if (nLength > nRoom) {
        // A declared length cuts the program; an unknown one must stay within the bound.
        if (m_nKind == kUnknownLength)
            return PDF_ERR_NO_MEMORY;
        nLength = static_cast<size_t>(nRoom);
    }
    if (nLength == 0)
        return PDF_OK;
    return PdfAppendBytes(&m_pData, &m_nUsed, &m_nCapacity, pData, nLength);
}

CPdfFreeTypeFont::~CPdfFreeTypeFont()
{
    free(m_pCollection);
    free(m_pCoverage);
    // Glyphs hold memory of the library.
    m_glyphs.Clear([](CPdfMap<SGlyphKey, FT_Glyph, SGlyphKeyOrder>::Node* node) { FT_Done_Glyph(node->value); });
    if (m_stroker)
        FT_Stroker_Done(m_stroker);
    for (int i = 0; i < m_nFaces; ++i)
        if (m_pFaces[i].face)
            FT_Done_Face(m_pFaces[i].face);
    // Goes after the glyphs, stroker and faces, which all depend on the library.
    if (m_library)
        FT_Done_FreeType(m_library);
    // The embedded face read from these bytes is closed by now.
    delete m_pProgram;
    free(m_pFaces);
}

int CPdfFreeTypeFont::MapError(FT_Error error)
{
    if (error == 0)
        return PDF_OK;
    return error == FT_Err_Out_Of_Memory ? PDF_ERR_NO_MEMORY : PDF_ERR_INVALID;
}

int CPdfFreeTypeFont::UnitsPerEm(FT_Face face)
{
    // Bitmap-only faces report 0 units; they, a null face and values above 16384 are treated as
    // 1000, so callers can divide by the result.
    int nUnits = face ? face->units_per_EM : 0;
    return nUnits == 0 || nUnits > 16384 ? 1000 : nUnits;
}

int CPdfFreeTypeFont::Init(CPdfDocument* pDocument, CPdfDictionary* pFont, const char* collection)
{
    m_pDocument = pDocument;
    int status = MapError(FT_Init_FreeType(&m_library));
    if (status == PDF_OK)
        status = MapError(FT_Stroker_New(m_library, &m_stroker));
    // A failure may leave the library without a stroker; the destructor checks each handle, so
    // nothing is undone here.
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(pDocument);
    const char* name = nullptr;
    if (pFont->GetName("BaseFont", &name, &resolver) != PDF_OK)
        name = nullptr;
    if (CPdfObject* pDescriptor = pFont->Find("FontDescriptor"))
        return LoadFontDescriptor(pDocument, pDescriptor, name, collection);
    m_bEmbedded = 0;
    if (name && (strcmp(name, "Symbol") == 0 || strcmp(name, "ZapfDingbats") == 0))
        m_nFlags = 4;
    // The collection still chooses the system faces of a font without a descriptor.
    return UseSystemFaces(name, collection);
}

int CPdfFreeTypeFont::LoadFontDescriptor(CPdfDocument* pDocument, CPdfObject* pDescriptor, const char* name,
                                         const char* collection)
{
    CPdfIndirectObject loaded(pDocument);
    int status = FollowReference(pDocument, pDescriptor, &loaded, &pDescriptor);
    if (status != PDF_OK)
        return status;
    if (!pDescriptor || pDescriptor->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfDictionary* pDictionary = static_cast<CPdfDictionary*>(pDescriptor);
    CPdfIndirectObject resolver(pDocument);
    // An error with the flags ends the load, while the weight, ascent and descent below are
    // optional and keep their earlier values when they can't be read.
    status = pDictionary->GetInteger("Flags", &m_nFlags, &resolver);
    if (status != PDF_OK)
        return status;
    int nWeight = 0;
    resolver.Clear();
    if (pDictionary->GetInteger("FontWeight", &nWeight, &resolver) == PDF_OK)
        m_nWeight = nWeight;
    float fValue = 0.0f;
    resolver.Clear();
    if (pDictionary->GetReal("Ascent", &fValue, &resolver) == PDF_OK)
        m_fAscent = fValue / 1000.0f;
    resolver.Clear();
    // Some files write the descent as a positive number, so the sign is forced: both 212 and -212
    // become -0.212.
    if (pDictionary->GetReal("Descent", &fValue, &resolver) == PDF_OK)
        m_fDescent = fValue > 0.0f ? -fValue / 1000.0f : fValue / 1000.0f;
    // The position of a key is passed on as the stream's kind, so this order must match the kind
    // constants. The first key holding a reference decides: if its program fails, the remaining
    // keys are not tried.
    static const char* const kProgramKeys[] = {"FontFile", "FontFile2", "FontFile3"};
    for (int nKind = 0; nKind < 3; ++nKind) {
        int nNumber = 0, nGeneration = 0;
        if (pDictionary->GetReference(kProgramKeys[nKind], &nNumber, &nGeneration) != PDF_OK)
            continue;
        status = OpenEmbeddedFace(pDocument, nNumber, nGeneration, nKind);
        if (status == PDF_OK || status == PDF_ERR_NO_MEMORY)
            return status;
        PdfTrace("WARNING: Can't create embedded font\n");
        break;
    }
    m_bEmbedded = 0;
    return UseSystemFaces(name, collection);
}

int CPdfFreeTypeFont::OpenEmbeddedFace(CPdfDocument* pDocument, int nNumber, int nGeneration, int nKind)
{
    m_pProgram = new (std::nothrow) CPdfFreeTypeStream(pDocument, nKind);
    if (!m_pProgram)
        return PDF_ERR_NO_MEMORY;
    int status = pDocument->LoadObject(nNumber, nGeneration, m_pProgram);
    // The slot is added before the face is opened, so an open face always has a place in the array
    // and no failed append can leak it.
    if (status == PDF_OK)
        status = AppendFace(nullptr, kEmbeddedCandidate);
    if (status == PDF_OK) {
        FT_Face face = nullptr;
        status = MapError(FT_New_Memory_Face(m_library, m_pProgram->GetData(),
                                             static_cast<FT_Long>(m_pProgram->GetUsed()), 0, &face));
        m_pFaces[0].face = face;
        // With as many pixels as units per em, one font unit of a scalable face measures one
        // pixel, so glyph outlines keep the font's own resolution.
        if (status == PDF_OK)
            status = MapError(FT_Set_Pixel_Sizes(face, UnitsPerEm(face), UnitsPerEm(face)));
    }
    if (status == PDF_OK) {
        // Its glyphs are this font's own: the face stays however many glyphs a subset lacks.
        m_pFaces[0].used = 1;
        return PDF_OK;
    }
    // The face is closed before the program is deleted, because FreeType doesn't copy the bytes it
    // was given.
    if (m_nFaces > 0 && m_pFaces[0].face)
        FT_Done_Face(m_pFaces[0].face);
    m_nFaces = 0;
    delete m_pProgram;
    m_pProgram = nullptr;
    // Out of memory ends the font; any other failure falls back to system faces.
    return status == PDF_ERR_NO_MEMORY ? status : PDF_ERR_INVALID;
}

int CPdfFreeTypeFont::UseSystemFaces(const char* name, const char* collection)
{
    if (name && m_name.Assign(name, static_cast<unsigned>(strlen(name))) != PDF_OK)
        return PDF_ERR_NO_MEMORY;
    if (collection) {
        m_pCollection = strdup(collection);
        if (!m_pCollection)
            return PDF_ERR_NO_MEMORY;
    }
    // Candidate 0 is opened at once, so a font for which no system face is found fails in Init and
    // not at its first glyph.
    int status = AddSystemFace(0);
    if (status == PDF_OK)
        MarkCurrentUsed();
    return status;
}

int CPdfFreeTypeFont::AppendFace(FT_Face face, int nCandidate)
{
    if (m_nFaces == m_nCapacity) {
        // May move the array, so pointers to its elements don't survive an append. On failure the
        // face still belongs to the caller.
        SFace* p = static_cast<SFace*>(realloc(m_pFaces, sizeof(SFace) * static_cast<size_t>(m_nCapacity + 10)));
        if (!p)
            return PDF_ERR_NO_MEMORY;
        m_pFaces = p;
        m_nCapacity += 10;
    }
    m_pFaces[m_nFaces++] = SFace{face, 0, nCandidate};
    return PDF_OK;
}

// Later slots move down by one, so the caller has to adjust m_nCurrent itself.
void CPdfFreeTypeFont::RemoveFace(unsigned nSlot)
{
    FT_Done_Face(m_pFaces[nSlot].face);
    memmove(m_pFaces + nSlot, m_pFaces + nSlot + 1, sizeof(SFace) * static_cast<size_t>(m_nFaces - 1 - nSlot));
    --m_nFaces;
}

int CPdfFreeTypeFont::AddSystemFace(int nCandidate)
{
    if (!m_bMoreSystemFaces)
        return PDF_ERR_NOT_FOUND;
    FT_Face face = nullptr;
    int status = m_pDocument->GetSystemFontPath(m_name.Data(), m_pCollection, m_nFlags, m_nWeight, nCandidate,
                                                m_library, &face);
    if (status != PDF_OK) {
        // Cleared for good: after one failed lookup, later calls return PDF_ERR_NOT_FOUND without
        // searching again.
        m_bMoreSystemFaces = 0;
        return status;
    }
    if (AppendFace(face, nCandidate) != PDF_OK) {
        m_bMoreSystemFaces = 0;
        FT_Done_Face(face);
        return PDF_ERR_NO_MEMORY;
    }
    status = MapError(FT_Select_Charmap(face, FT_ENCODING_UNICODE));
    if (status == PDF_OK)
        status = MapError(FT_Set_Pixel_Sizes(face, UnitsPerEm(face), UnitsPerEm(face)));
    return status;
}

int CPdfFreeTypeFont::NextFace()
{
    int nStart = 0;
    // A face that was never used is closed rather than kept. Stepping back afterwards makes the
    // increment below land on the face that followed it: with slot 2 of 4 removed, m_nCurrent goes
    // to 1 and then to 2, which now holds the former slot 3.
    if (m_nCurrent < static_cast<unsigned>(m_nFaces) && !m_pFaces[m_nCurrent].used) {
        nStart = m_pFaces[m_nCurrent].candidate + 1;
        RemoveFace(m_nCurrent);
        if (m_nCurrent == 0) {
            // Only the slot just removed was left to try from here.
            if (m_nFaces > 0)
                return PDF_OK;
        } else {
            --m_nCurrent;
        }
    }
    if (m_nCurrent + 1 < static_cast<unsigned>(m_nFaces)) {
        ++m_nCurrent;
        return PDF_OK;
    }
    if (!m_bMoreSystemFaces)
        return PDF_ERR_NOT_FOUND;
    // The search goes on after a candidate just removed, so it isn't opened again, and skips those
    // still in the array: with 0 and 1 open and nothing removed, 2 is tried next.
    int nCandidate = nStart < 0 ? 0 : nStart;
    while (HasCandidate(nCandidate))
        ++nCandidate;
    int status = AddSystemFace(nCandidate);
    if (status == PDF_OK)
        m_nCurrent = static_cast<unsigned>(m_nFaces - 1);
    return status;
}

bool CPdfFreeTypeFont::HasCandidate(int nCandidate) const
{
    for (int i = 0; i < m_nFaces; ++i)
        if (m_pFaces[i].face && m_pFaces[i].candidate == nCandidate)
            return true;
    return false;
}

// Takes the extremes over the open faces, each scaled by its own units per em: 0.93/-0.21 and
// 0.88/-0.25 give 0.93/-0.25. Starting from zero, the ascent is never negative and the descent
// never positive.
void CPdfFreeTypeFont::GetAscentDescent(float* pAscent, float* pDescent) const
{
    float fAscent = 0.0f, fDescent = 0.0f;
    for (int i = 0; i < m_nFaces; ++i) {
        FT_Face face = m_pFaces[i].face;
        if (!face)
            continue;
        float fUnits = static_cast<float>(UnitsPerEm(face));
        float a = static_cast<float>(face->ascender) / fUnits;
        float d = static_cast<float>(face->descender) / fUnits;
        fAscent = fAscent > a ? fAscent : a;
        fDescent = fDescent < d ? fDescent : d;
    }
    *pAscent = fAscent;
    *pDescent = fDescent;
}

// Without a device or a graphics state both factors stay 1, which gives measurements for a font
// size of 1.
void CPdfFreeTypeFont::GetTextScale(CPdfRasterDevice* pDevice, float* pSize, float* pHorizontalScaling)
{
    *pSize = 1.0f;
    *pHorizontalScaling = 1.0f;
    if (pDevice && pDevice->m_pState) {
        *pSize = pDevice->m_pState->m_fFontSize;
        *pHorizontalScaling = pDevice->m_pState->m_fHorizontalScaling;
    }
}

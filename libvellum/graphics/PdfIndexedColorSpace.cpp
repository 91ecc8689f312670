/*
 * Turns an indexed colour space into a finished table of ARGB colours, so that selecting a colour
 * is a single lookup. Load takes the table bytes from a string or, through CLookupStream, from a
 * stream, and BuildPalette runs each entry through the base space, which is then no longer needed.
 * Clones share the palette by reference count, but each keeps its own current colour.
 */
#include "graphics/PdfIndexedColorSpace.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"

#include <limits.h>
#include <new>
#include <stdlib.h>
#include <string.h>

int CLookupStream::OnDecodedData(const unsigned char* pData, size_t nLength, bool)
{
    if (!m_pData)
        return PDF_ERR_INVALID;
    // m_nLength never exceeds m_nCapacity, so the subtraction cannot wrap. Bytes past the capacity
    // are dropped without an error.
    size_t n = nLength < m_nCapacity - m_nLength ? nLength : m_nCapacity - m_nLength;
    if (n)
        memcpy(m_pData + m_nLength, pData, n);
    m_nLength += n;
    return PDF_OK;
}

void CLookupStream::OnClear()
{
    CPdfStream::OnClear();
    // Only the length goes back to 0; the buffer belongs to the caller and is overwritten from its
    // start when the stream is read again.
    m_nLength = 0;
}

CPdfIndexedColorSpace::~CPdfIndexedColorSpace()
{
    m_pPalette->Release();
}

int CPdfIndexedColorSpace::Load(CPdfDocument* pDocument, CPdfDictionary* pResources, const CPdfMatrix*,
                                CPdfArray* pArray, CPdfColorSpace** ppSpace)
{
    const char* name = nullptr;
    int status = pArray->GetName(0, &name);
    if (status != PDF_OK)
        return status;
    if (strcmp(name, "Indexed") != 0)
        return PDF_ERR_WRONG_TYPE;
    int nHival = 0;
    status = pArray->GetInteger(2, &nHival);
    if (status != PDF_OK)
        return status;
    if (nHival < 0 || nHival > 255)
        return PDF_ERR_WRONG_TYPE;
    CPdfColorSpace* pBase = nullptr;
    status = Create(pDocument, pResources, nullptr, pArray->GetValue(1), &pBase);
    if (status != PDF_OK)
        return status;
    int nEntries = nHival + 1;
    // One byte per base component for each entry: a highest index of 1 over a three-component base
    // needs 2 * 3 = 6 bytes.
    size_t nNeeded = static_cast<size_t>(nEntries) * static_cast<size_t>(pBase->GetComponentCount());
    const char* pString = nullptr;
    unsigned nString = 0;
    unsigned char* pBuffer = nullptr;
    const unsigned char* pTable = nullptr;
    size_t nTable = 0;
    if (pArray->GetString(3, &pString, &nString) == PDF_OK) {
        pTable = reinterpret_cast<const unsigned char*>(pString);
        nTable = nString;
    } else {
        int nNumber = 0, nGeneration = 0;
        status = pDocument ? pArray->GetReference(3, &nNumber, &nGeneration) : PDF_ERR_WRONG_TYPE;
        if (status == PDF_OK) {
            pBuffer = static_cast<unsigned char*>(malloc(2 * nNeeded));
            status = pBuffer ? PDF_OK : PDF_ERR_NO_MEMORY;
        }
        if (status == PDF_OK) {
            CLookupStream stream(pDocument, pBuffer, 2 * nNeeded);
            status = pDocument->LoadObject(nNumber, nGeneration, &stream);
            pTable = pBuffer;
            nTable = stream.Length();
        }
    }
    // BuildPalette reads nNeeded bytes without a check, so a shorter table must be refused here;
    // surplus bytes are ignored.
    if (status == PDF_OK && nTable < nNeeded)
        status = PDF_ERR_WRONG_TYPE;
    SPalette* pPalette = status == PDF_OK ? new (std::nothrow) SPalette() : nullptr;
    if (status == PDF_OK && !pPalette)
        status = PDF_ERR_NO_MEMORY;
    CPdfIndexedColorSpace* pSpace = pPalette ? new (std::nothrow) CPdfIndexedColorSpace(pPalette) : nullptr;
    if (pPalette && !pSpace) {
        pPalette->Release();
        status = PDF_ERR_NO_MEMORY;
    }
    // From here on, deleting the space also releases the palette. The table may lie in pBuffer, so
    // the buffer is freed only after the colours are built.
    if (status == PDF_OK)
        status = pSpace->BuildPalette(pBase, pTable, nEntries);
    free(pBuffer);
    delete pBase;
    if (status != PDF_OK) {
        delete pSpace;
        return status;
    }
    pSpace->SetInitialColor();
    *ppSpace = pSpace;
    return PDF_OK;
}

int CPdfIndexedColorSpace::BuildPalette(CPdfColorSpace* pBase, const unsigned char* pTable, int nEntries)
{
    int n = pBase->GetComponentCount();
    int status = m_pPalette->colors.Reserve(static_cast<unsigned>(nEntries));
    for (int i = 0; i < nEntries && status == PDF_OK; ++i) {
        // The table pointer runs on from entry to entry: with three components, entry 1 takes
        // bytes 3 to 5. The first failure ends both loops.
        for (int j = 0; j < n && status == PDF_OK; ++j)
            status = pBase->SetComponentByte(j, *pTable++);
        if (status == PDF_OK)
            status = m_pPalette->colors.Append(pBase->GetARGB());
    }
    return status;
}

int CPdfIndexedColorSpace::SetComponent(int nIndex, float fValue)
{
    // Rounds to the nearest index, so 2.6 selects entry 3. The wide bounds leave the clamping to
    // the palette to SetComponentByte.
    return SetComponentByte(nIndex, PdfTruncateToInt(static_cast<double>(fValue) + 0.5, INT_MIN, INT_MAX));
}

int CPdfIndexedColorSpace::SetComponentByte(int nIndex, int nValue)
{
    if (nIndex != 0)
        return PDF_ERR_WRONG_TYPE;
    int nLast = static_cast<int>(m_pPalette->colors.Size()) - 1;
    // Load hands out a space only with at least one colour, so nLast is 0 or more. In a palette of
    // four, 9 selects entry 3 and -1 selects entry 0.
    m_nARGB = m_pPalette->colors[static_cast<unsigned>(nValue < 0 ? 0 : nValue > nLast ? nLast : nValue)];
    return PDF_OK;
}

int CPdfIndexedColorSpace::GetComponentRange(int nIndex, int nBits, int* pMin, int* pMax)
{
    if (nIndex != 0)
        return PDF_ERR_WRONG_TYPE;
    *pMin = 0;
    *pMax = nBits < 1 ? 0 : nBits > 30 ? INT_MAX : (1 << nBits) - 1;
    return PDF_OK;
}

CPdfColorSpace* CPdfIndexedColorSpace::Clone()
{
    CPdfIndexedColorSpace* p = new (std::nothrow) CPdfIndexedColorSpace(m_pPalette);
    if (!p)
        return nullptr;
    // Retain follows the allocation check, so a failed clone leaves the count unchanged; the
    // destructor of the copy gives this reference back.
    m_pPalette->Retain();
    p->m_nARGB = m_nARGB;
    return p;
}

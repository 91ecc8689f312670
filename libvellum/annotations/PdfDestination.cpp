/*
 * Turns a destination value of a document into a record that holds either a name or a page with
 * its view, and looks names up. Load follows references and branches on the type: names and
 * strings are copied as bytes, arrays go through LoadExplicit for the page and LoadView for the
 * fit. LoadNamed finds the value in the name tree or the old dictionary and passes it to
 * LoadFromValue, which unwraps a dictionary and comes back to Load. The kind tells which fields
 * count. Both public loads clear the record first and leave it cleared on failure.
 */
#include "annotations/PdfDestination.h"

#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfNameTree.h"
#include "core/PdfObject.h"

#include <stdlib.h>
#include <string.h>

// The value handed back may belong to pResolver, so the resolver must outlive its use. On failure
// *ppValue is not written.
int PdfFollowReferences(CPdfDocument* pDocument, CPdfObject* pValue, CPdfIndirectObject* pResolver, CPdfObject** ppValue)
{
    // The document's load guard only sees loads still running, so "5 0 obj 5 0 R" would
    // come back here for ever without a bound of our own.
    for (int nFollowed = 0; pValue && pValue->GetType() == PDF_TYPE_REFERENCE; ++nFollowed) {
        // Checked before loading: a value behind eight references is still accepted, a ninth
        // reference is refused.
        if (nFollowed == CPdfDestination::kMaxReferences)
            return PDF_ERR_INVALID;
        int nNumber = 0, nGeneration = 0;
        // The numbers are copied out before Clear, because from the second round on pValue itself
        // came from the resolver.
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
        pResolver->Clear();
        int status = pDocument->LoadObject(nNumber, nGeneration, pResolver);
        if (status != PDF_OK)
            return status;
        pValue = pResolver->GetObject();
    }
    *ppValue = pValue;
    return PDF_OK;
}

CPdfDestination::~CPdfDestination()
{
    free(m_pName);
}

void CPdfDestination::Clear()
{
    free(m_pName);
    // Reset at once, so that a later Clear or the destructor does not free the same buffer again.
    m_pName = nullptr;
    m_nNameLength = 0;
    m_nKind = PDF_DEST_EMPTY;
    m_nPageNumber = 0;
    m_nPageGeneration = 0;
    m_nPageIndex = -1;
    m_nPresentMask = 0;
    m_fLeft = m_fTop = m_fRight = m_fBottom = m_fZoom = 0;
}

// The bytes stay owned by the record and are valid only until it is cleared, loaded again or
// destroyed; the length is needed because no terminator is stored.
bool CPdfDestination::GetName(const char** ppName, int* pLength) const
{
    if (m_nKind != PDF_DEST_NAMED)
        return false;
    // An empty name has no buffer; callers still get a valid pointer.
    *ppName = m_pName ? m_pName : "";
    *pLength = m_nNameLength;
    return true;
}

bool CPdfDestination::GetPageReference(int* pNumber, int* pGeneration) const
{
    // Kinds from XYZ upwards are the explicit ones. Page number 0 marks a page given by index, so
    // this method and GetPageIndex are not both true for one record.
    if (m_nKind < PDF_DEST_XYZ || m_nPageNumber == 0)
        return false;
    *pNumber = m_nPageNumber;
    *pGeneration = m_nPageGeneration;
    return true;
}

bool CPdfDestination::GetPageIndex(int* pIndex) const
{
    if (m_nKind < PDF_DEST_XYZ || m_nPageNumber != 0)
        return false;
    *pIndex = m_nPageIndex;
    return true;
}

int CPdfDestination::Load(CPdfDocument* pDocument, CPdfObject* pValue)
{
    Clear();
    CPdfIndirectObject resolver(pDocument);
    CPdfObject* pResolved = nullptr;
    int status = PdfFollowReferences(pDocument, pValue, &resolver, &pResolved);
    if (status == PDF_OK)
        status = LoadResolved(pResolved, &resolver);
    // LoadExplicit stores the page before the view has been checked, so a bad view would otherwise
    // leave a half-filled record.
    if (status != PDF_OK)
        Clear();
    return status;
}

int CPdfDestination::LoadResolved(CPdfObject* pValue, CPdfIndirectObject* pResolver)
{
    // A null here is a missing value or a reference that ended in a PDF null.
    if (!pValue)
        return PDF_ERR_WRONG_TYPE;
    const char* pData = nullptr;
    unsigned nLength = 0;
    switch (pValue->GetType()) {
    case PDF_TYPE_NAME:
        static_cast<CPdfSimpleObject*>(pValue)->GetName(&pData);
        return LoadName(pData, static_cast<unsigned>(strlen(pData)));
    case PDF_TYPE_STRING:
        static_cast<CPdfSimpleObject*>(pValue)->GetString(&pData, &nLength);
        return LoadName(pData, nLength);
    case PDF_TYPE_ARRAY:
        return LoadExplicit(static_cast<CPdfArray*>(pValue), pResolver);
    default:
        return PDF_ERR_WRONG_TYPE;
    }
}

int CPdfDestination::LoadName(const char* pData, unsigned nLength)
{
    // The length is kept as an int, so anything above its range is refused before the cast.
    if (nLength > 0x7FFFFFFFu)
        return PDF_ERR_OVERFLOW;
    // An empty name is a valid record of length 0: no zero-byte allocation to fail.
    if (nLength) {
        m_pName = static_cast<char*>(malloc(nLength));
        if (!m_pName)
            return PDF_ERR_NO_MEMORY;
        memcpy(m_pName, pData, nLength);
    }
    m_nNameLength = static_cast<int>(nLength);
    m_nKind = PDF_DEST_NAMED;
    return PDF_OK;
}

// Reads the page from element 0 and the fit name from element 1. For [12 0 R /FitH 700] the record
// gets page number 12, kind FITH, top 700 and mask 1; for [3 /Fit] it gets index 3 while the page
// number stays 0. Expects a freshly cleared record.
int CPdfDestination::LoadExplicit(CPdfArray* pArray, CPdfIndirectObject* pResolver)
{
    int nNumber = 0, nGeneration = 0;
    if (pArray->GetReference(0, &nNumber, &nGeneration) == PDF_OK) {
        // Object number 0 would read as "page given by number".
        if (nNumber <= 0)
            return PDF_ERR_INVALID;
        m_nPageNumber = nNumber;
        m_nPageGeneration = nGeneration;
    } else {
        int nIndex = 0;
        int status = pArray->GetInteger(0, &nIndex);
        if (status != PDF_OK)
            return status;
        if (nIndex < 0)
            return PDF_ERR_INVALID;
        m_nPageIndex = nIndex;
    }
    const char* pFit = nullptr;
    int status = pArray->GetName(1, &pFit, pResolver);
    if (status != PDF_OK)
        return status;
    return LoadView(pArray, pFit, pResolver);
}

// The fit name is compared only until a branch matches and is not read again, so the resolver can
// be reused for the numbers. Bits are added to a mask that Load has cleared to 0.
int CPdfDestination::LoadView(CPdfArray* pArray, const char* pFit, CPdfIndirectObject* pResolver)
{
    // A parameter that is missing, null or no number leaves its bit clear.
    auto optional = [&](unsigned index, float* pValue, int nBit) {
        if (pArray->GetReal(index, pValue, pResolver) == PDF_OK)
            m_nPresentMask |= nBit;
    };
    // For [page /XYZ null 700 0] only the top bit is set: left is null and zoom is 0.
    if (strcmp(pFit, "XYZ") == 0) {
        m_nKind = PDF_DEST_XYZ;
        optional(2, &m_fLeft, PDF_DEST_HAS_LEFT);
        optional(3, &m_fTop, PDF_DEST_HAS_TOP);
        // A zoom of 0 means "keep the current zoom".
        if (pArray->GetReal(4, &m_fZoom, pResolver) == PDF_OK && m_fZoom != 0)
            m_nPresentMask |= PDF_DEST_HAS_ZOOM;
    } else if (strcmp(pFit, "Fit") == 0) {
        m_nKind = PDF_DEST_FIT;
    } else if (strcmp(pFit, "FitH") == 0) {
        m_nKind = PDF_DEST_FITH;
        optional(2, &m_fTop, PDF_DEST_HAS_TOP);
    } else if (strcmp(pFit, "FitV") == 0) {
        m_nKind = PDF_DEST_FITV;
        optional(2, &m_fLeft, PDF_DEST_HAS_LEFT);
    } else if (strcmp(pFit, "FitR") == 0) {
        m_nKind = PDF_DEST_FITR;
        // The array order is left, bottom, right, top, which differs from the order of the
        // members. A rectangle needs all four, so one bad number fails the load instead of just
        // leaving its bit clear.
        float* pValues[4] = {&m_fLeft, &m_fBottom, &m_fRight, &m_fTop};
        for (unsigned i = 0; i < 4; ++i) {
            int status = pArray->GetReal(2 + i, pValues[i], pResolver);
            if (status != PDF_OK)
                return status;
        }
        m_nPresentMask = PDF_DEST_HAS_TOP | PDF_DEST_HAS_BOTTOM | PDF_DEST_HAS_LEFT | PDF_DEST_HAS_RIGHT;
    } else if (strcmp(pFit, "FitB") == 0) {
        m_nKind = PDF_DEST_FITB;
    } else if (strcmp(pFit, "FitBH") == 0) {
        m_nKind = PDF_DEST_FITBH;
        optional(2, &m_fTop, PDF_DEST_HAS_TOP);
    } else if (strcmp(pFit, "FitBV") == 0) {
        m_nKind = PDF_DEST_FITBV;
        optional(2, &m_fLeft, PDF_DEST_HAS_LEFT);
    } else {
        return PDF_ERR_WRONG_TYPE;
    }
    return PDF_OK;
}

// Loads what a name leads to: a destination, or a dictionary holding it under /D. The local
// resolver may own that dictionary and so has to live until Load returns.
int CPdfDestination::LoadFromValue(CPdfDocument* pDocument, CPdfObject* pValue)
{
    CPdfIndirectObject resolver(pDocument);
    CPdfObject* pResolved = nullptr;
    int status = PdfFollowReferences(pDocument, pValue, &resolver, &pResolved);
    if (status != PDF_OK)
        return status;
    if (pResolved && pResolved->GetType() == PDF_TYPE_DICTIONARY) {
        pResolved = static_cast<CPdfDictionary*>(pResolved)->Find("D");
        if (!pResolved)
            return PDF_ERR_INVALID;
    }
    // Load follows references again with a resolver of its own, so the /D entry may itself be a
    // reference.
    status = Load(pDocument, pResolved);
    // A name that leads to another name would leave the caller with neither page nor a name
    // it asked for; names do not chain.
    if (status == PDF_OK && m_nKind == PDF_DEST_NAMED) {
        Clear();
        return PDF_ERR_INVALID;
    }
    return status;
}

// The name must not point into this record's own buffer, since Clear frees that before the lookup.
// A null name is accepted only with length 0 and is looked up as the empty name.
int CPdfDestination::LoadNamed(CPdfDocument* pDocument, const char* pName, int nLength)
{
    Clear();
    if (nLength < 0 || (!pName && nLength))
        return PDF_ERR_INVALID;
    CPdfCatalog* pCatalog = pDocument->GetCatalog();
    CPdfDictionary* pRoot = pCatalog ? pCatalog->GetDictionary() : nullptr;
    if (!pRoot)
        return PDF_ERR_INVALID;

    // The name tree first; old-style /Dests beside it is still searched, since files carry
    // /Names for scripts or attachments next to a catalog /Dests.
    CPdfIndirectObject namesResolver(pDocument);
    // The tree root gets its own resolver, because loading it through the first one could drop the
    // /Names dictionary it is being read from.
    CPdfIndirectObject treeResolver(pDocument);
    CPdfDictionary* pNames = nullptr;
    bool bHasNames = pRoot->GetDictionary("Names", &pNames, &namesResolver) == PDF_OK;
    CPdfDictionary* pTreeRoot = nullptr;
    if (bHasNames && pNames->GetDictionary("Dests", &pTreeRoot, &treeResolver) == PDF_OK) {
        CPdfNameTree tree(pDocument, pTreeRoot);
        CPdfObject* pValue = tree.Find(pName ? pName : "", static_cast<unsigned>(nLength));
        // A hit in the tree is final: if its value does not load, that error is returned and the
        // old dictionary is not tried.
        if (pValue)
            return LoadFromValue(pDocument, pValue);
    }

    CPdfIndirectObject destsResolver(pDocument);
    CPdfDictionary* pDests = nullptr;
    // With /Names present the name is merely not found; with neither structure the document has no
    // named destinations at all, which counts as invalid.
    if (pRoot->GetDictionary("Dests", &pDests, &destsResolver) != PDF_OK)
        return bHasNames ? PDF_ERR_NOT_FOUND : PDF_ERR_INVALID;
    // Dictionary keys are NUL-terminated: a name holding a NUL byte cannot be among them.
    if (nLength && memchr(pName, 0, static_cast<size_t>(nLength)))
        return PDF_ERR_NOT_FOUND;
    // Widened before adding 1 for the terminator, so the largest int length does not overflow.
    char* pKey = static_cast<char*>(malloc(static_cast<size_t>(nLength) + 1));
    if (!pKey)
        return PDF_ERR_NO_MEMORY;
    if (nLength)
        memcpy(pKey, pName, static_cast<size_t>(nLength));
    pKey[nLength] = 0;
    CPdfObject* pValue = pDests->Find(pKey);
    free(pKey);
    if (!pValue)
        return PDF_ERR_NOT_FOUND;
    return LoadFromValue(pDocument, pValue);
}

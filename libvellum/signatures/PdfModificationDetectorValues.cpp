/*
 * Compares values of two PDF documents, m_pOld and m_pNew, by walking both object graphs in step.
 * CompareValues is the recursive entry: it records the pair, loads both sides and hands them to
 * the comparison for their type, which calls it again for nested values. CompareResolvedEntries
 * and its wrappers instead load an entry and pass it to a step method chosen by the caller.
 * Differences go through AddResult as pending, while other non-OK statuses are failures that end
 * the walk. The recorded pairs and m_nDepth are shared by both routes and keep cyclic or very deep
 * graphs finite.
 */
#include "signatures/PdfModificationDetector.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "fonts/PdfDocEncoding.h"
#include "signatures/PdfCompareLoader.h"
#include "signatures/PdfDictTreeNode.h"
#include "signatures/PdfIndirectObjectStream.h"

#include <math.h>
#include <string.h>

namespace {

// Counts one level of nested comparison for as long as it lives.
class CDepthGuard {
public:
    // The count goes up on construction, so callers test m_nDepth against kMaxDepth before they
    // create the guard. The destructor takes the level back on whichever return path is used.
    explicit CDepthGuard(unsigned* pDepth) : m_pDepth(pDepth) { ++*m_pDepth; }
    ~CDepthGuard() { --*m_pDepth; }
    // A copy would lower the counter a second time for a single increment, and the unsigned depth
    // could wrap below zero.
    CDepthGuard(const CDepthGuard&) = delete;
    CDepthGuard& operator=(const CDepthGuard&) = delete;

private:
    unsigned* m_pDepth;
};

// What a stream's dictionary says about its data and how it is drawn; everything else (such as
// /Metadata) may change without changing the stream.
const char* const kStreamKeys[] = {
    "Length", "Filter", "DecodeParms", "DecodeParams", "Type", "Subtype", "Resources", "Matrix", "BBox", "Group",
    "OC", "SMask", "SMaskInData", "Mask", "Decode", "ColorSpace", "Width", "Height", "BitsPerComponent",
    "ImageMask", "Intent", "Interpolate", "Alternates", "PatternType", "PaintType", "TilingType", "XStep", "YStep",
    "Shading", "ExtGState", "ShadingType", "Coords", "Domain", "Function", "Extend", "Background", "AntiAlias",
    "BitsPerCoordinate", "BitsPerFlag", "VerticesPerRow", "FunctionType", "Range", "Size", "BitsPerSample",
    "Encode", "Order", "Length1", "Length2", "Length3", "N", "Alternate"};

// A text string decoded as a whole: UTF-16BE of whole units after its mark, or PDFDocEncoding
// bytes that each stand for a character of their own. False when some bytes have no text.
bool DecodeWholeText(const char* pData, unsigned nLength, CPdfStringBuffer* pText)
{
    // Plain char may be signed: 0xFE would then read as a negative number, miss the mark test and
    // spoil the shift below.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pData);
    pText->Empty();
    if (nLength >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        // FE FF 00 leaves half a unit after the mark, so it has no text and can only match another
        // string byte for byte.
        if (nLength % 2 != 0)
            return false;
        // Starts behind the two mark bytes and puts the high byte first: FE FF 00 41 yields the
        // single unit 0x0041. Surrogates stay separate units, which is enough for an equality
        // test.
        for (unsigned i = 2; i < nLength; i += 2)
            if (pText->AppendChar(static_cast<unsigned short>(p[i] << 8 | p[i + 1])) != PDF_OK)
                return false;
        return true;
    }
    // An empty string skips this loop and gives empty text, the same result as a string that holds
    // only the mark FE FF.
    for (unsigned i = 0; i < nLength; ++i) {
        // The code must map back to the very byte it came from. Without this round trip, different
        // bytes that share one replacement code would decode to the same text and compare as
        // equal.
        unsigned nCode = PdfDocEncodingToUnicode(nullptr, p[i]);
        if (UnicodeToPdfDocEncoding(nullptr, nCode) != p[i] || nCode > 0xFFFF ||
            pText->AppendChar(static_cast<unsigned short>(nCode)) != PDF_OK)
            return false;
    }
    return true;
}

bool IsExternalStream(CPdfDictionary* pDictionary)
{
    // Any of these keys says that the data lies in an external file, so a digest of the embedded
    // bytes would say nothing about the real content. The presence of the key is enough; its value
    // is not looked at.
    return pDictionary->Find("F") || pDictionary->Find("FFilter") || pDictionary->Find("FDecodeParms") ||
           pDictionary->Find("FDecodeParams");
}

}  // namespace

// Works out the context of an entry from that of its dictionary, one level at a time. From
// PDF_CC_PERMS any key leads to a signature, its /Reference to PDF_CC_REFERENCES, CompareArrays
// turns that into PDF_CC_REFERENCE for the elements, and /DigestValue there becomes
// PDF_CC_DIGEST_VALUE. Any other key falls back to PDF_CC_PLAIN.
int CPdfModificationDetector::GetKeyContext(int nContext, const char* pKey)
{
    if (nContext == PDF_CC_PERMS)
        return PDF_CC_SIGNATURE;
    if (nContext == PDF_CC_SIGNATURE && strcmp(pKey, "Reference") == 0)
        return PDF_CC_REFERENCES;
    if (nContext == PDF_CC_SIGNATURE && strcmp(pKey, "Contents") == 0)
        return PDF_CC_SIGNATURE_CONTENTS;
    if (nContext == PDF_CC_REFERENCE && strcmp(pKey, "DigestValue") == 0)
        return PDF_CC_DIGEST_VALUE;
    return PDF_CC_PLAIN;
}

// Takes values as stored, before loading. PDF_OK means that the walk may go on, not that the
// values are equal, since a difference is reported separately through AddResult.
int CPdfModificationDetector::CompareValues(CPdfObject* pOld, CPdfObject* pNew, int nContext)
{
    // Asked once for each value, so a long walk can stop between any two of them.
    if (m_pCancel && m_pCancel->IsCancelled() == 1)
        return PDF_ERR_CANCELLED;
    if (!pOld && !pNew)
        return PDF_OK;
    if (!pOld || !pNew)
        return AddResult(PDF_MC_PENDING);
    // A recorded pair may still be in progress further up the stack. Returning here is what ends a
    // cycle such as page to /Parent to /Kids and back to the page, so the pair has to be recorded
    // before descending.
    if (IsPairCompared(pOld, pNew))
        return PDF_OK;
    int status = AddComparedPair(pOld, pNew);
    if (status != PDF_OK)
        return status;
    // Too much nesting is a failure, not a difference. The test precedes the guard, so at most
    // kMaxDepth levels are open at once.
    if (m_nDepth >= kMaxDepth)
        return PDF_ERR_INVALID;
    CDepthGuard guard(&m_nDepth);
    return CompareResolvedValues(pOld, pNew, nContext);
}

int CPdfModificationDetector::CompareResolvedValues(CPdfObject* pOldStored, CPdfObject* pNewStored, int nContext)
{
    // Both loaders live until this method returns, so the values and streams taken from them stay
    // in use only while their loaders exist.
    CPdfCompareLoader oldSide, newSide;
    int status = oldSide.Load(m_pOld, pOldStored, nContext, true);
    if (status == PDF_OK)
        status = newSide.Load(m_pNew, pNewStored, nContext, true);
    if (status != PDF_OK)
        return status;
    CPdfObject* pOld = oldSide.GetValue();
    CPdfObject* pNew = newSide.GetValue();
    // Stored entries that were not null can still load as null, so the null tests of CompareValues
    // are repeated on the loaded values.
    if (!pOld && !pNew)
        return PDF_OK;
    // Types must match exactly: the integer 1 and the real 1.0 are a difference. The casts further
    // down rely on this test.
    if (!pOld || !pNew || pOld->GetType() != pNew->GetType())
        return AddResult(PDF_MC_PENDING);
    // Has to come before the dictionary branch: the value of a stream is its dictionary, and
    // comparing only that would miss changed data. A stream against a plain dictionary is a
    // difference.
    if (nContext == PDF_CC_PLAIN && (oldSide.GetStream() || newSide.GetStream())) {
        if (oldSide.GetStream() && newSide.GetStream())
            return CompareStreams(oldSide.GetStream(), newSide.GetStream(), nContext);
        return AddResult(PDF_MC_PENDING);
    }
    if (pOld->GetType() == PDF_TYPE_DICTIONARY)
        return CompareTypedDictionaries(static_cast<CPdfDictionary*>(pOld), static_cast<CPdfDictionary*>(pNew),
                                        nContext, oldSide.GetId(), newSide.GetId());
    if (pOld->GetType() == PDF_TYPE_ARRAY)
        return CompareArrays(pOld, pNew, nContext);
    CPdfSimpleObject* pOldSimple = static_cast<CPdfSimpleObject*>(pOld);
    CPdfSimpleObject* pNewSimple = static_cast<CPdfSimpleObject*>(pNew);
    bool bEqual = true;
    switch (pOld->GetType()) {
    case PDF_TYPE_NAME: {
        const char* a = nullptr;
        const char* b = nullptr;
        pOldSimple->GetName(&a);
        pNewSimple->GetName(&b);
        bEqual = strcmp(a, b) == 0;
        break;
    }
    case PDF_TYPE_STRING:
        return CompareStrings(pOld, pNew, nContext);
    case PDF_TYPE_INTEGER: {
        int a = 0, b = 0;
        pOldSimple->GetInteger(&a);
        pNewSimple->GetInteger(&b);
        bEqual = a == b;
        break;
    }
    case PDF_TYPE_REAL: {
        float a = 0, b = 0;
        pOldSimple->GetReal(&a);
        pNewSimple->GetReal(&b);
        // There is no tolerance, so 0.5 and 0.5001 differ, and NaN is a difference even against
        // NaN.
        bEqual = !isnan(a) && !isnan(b) && a == b;
        break;
    }
    case PDF_TYPE_BOOLEAN: {
        unsigned char a = 0, b = 0;
        pOldSimple->GetBoolean(&a);
        pNewSimple->GetBoolean(&b);
        // Any nonzero byte counts as true, so 1 and 255 are equal.
        bEqual = (a != 0) == (b != 0);
        break;
    }
    // A type without a case ends the comparison with an error instead of being reported as a
    // change.
    default:
        return PDF_ERR_INVALID;
    }
    return bEqual ? PDF_OK : AddResult(PDF_MC_PENDING);
}

// Equal bytes settle the matter first; otherwise two encodings of one text still count as equal.
// The byte 41 and the bytes FE FF 00 41 both decode to "A", so rewriting a string in UTF-16BE is
// no change, except in the two byte-only contexts.
int CPdfModificationDetector::CompareStrings(CPdfObject* pOld, CPdfObject* pNew, int nContext)
{
    const char* a = nullptr;
    const char* b = nullptr;
    unsigned nA = 0, nB = 0;
    static_cast<CPdfSimpleObject*>(pOld)->GetString(&a, &nA);
    static_cast<CPdfSimpleObject*>(pNew)->GetString(&b, &nB);
    if (nA == nB && memcmp(a, b, nA) == 0)
        return PDF_OK;
    // Signature values and digests are bytes, never text.
    if (nContext == PDF_CC_SIGNATURE_CONTENTS || nContext == PDF_CC_DIGEST_VALUE)
        return AddResult(PDF_MC_PENDING);
    CPdfStringBuffer oldText, newText;
    // If either side has no text, the strings count as different, because their bytes were already
    // found unequal.
    if (DecodeWholeText(a, nA, &oldText) && DecodeWholeText(b, nB, &newText) && oldText.Compare(newText) == 0)
        return PDF_OK;
    return AddResult(PDF_MC_PENDING);
}

// The zero ids fail the nNumber > 0 test in CompareTypedDictionaries, so these dictionaries are
// compared entry by entry whatever their /Type says.
int CPdfModificationDetector::CompareDictionaries(CPdfObject* pOld, CPdfObject* pNew, int nContext)
{
    return CompareTypedDictionaries(static_cast<CPdfDictionary*>(pOld), static_cast<CPdfDictionary*>(pNew), nContext,
                                    {0, 0}, {0, 0});
}

int CPdfModificationDetector::CompareTypedDictionaries(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext,
                                                       SPdfObjectId oldId, SPdfObjectId newId)
{
    if (!pOld && !pNew)
        return PDF_OK;
    if (!pOld || !pNew)
        return AddResult(PDF_MC_PENDING);
    // Only the documents' own catalog and page-tree objects take the structural walks: a
    // dictionary that merely says /Type /Page is compared entry by entry.
    CPdfIndirectObject typeResolver(m_pOld);
    const char* type = nullptr;
    // The type is read from the old side only. The new side has to prove the same role through its
    // object id in the checks below.
    if (oldId.nNumber > 0 && newId.nNumber > 0 && pOld->GetName("Type", &type, &typeResolver) == PDF_OK) {
        CPdfCatalog* pOldCatalog = m_pOld->GetCatalog();
        CPdfCatalog* pNewCatalog = m_pNew->GetCatalog();
        // Each id is matched against its own document's catalog, so the catalog may have moved,
        // say from object 1 in the old document to object 12 in the new one.
        if (strcmp(type, "Catalog") == 0 && pOldCatalog && pNewCatalog &&
            pOldCatalog->GetObjectNumber() == oldId.nNumber && pOldCatalog->GetGeneration() == oldId.nGeneration &&
            pNewCatalog->GetObjectNumber() == newId.nNumber && pNewCatalog->GetGeneration() == newId.nGeneration) {
            // The pair is recorded already: the catalogs are compared here.
            int status = CompareCatalogs(pOld, pNew, PDF_CC_PLAIN);
            // Must run before CompareInfo, so that what the catalog walk left pending gets the
            // catalog code and is not labelled as an info change.
            SetPendingCode(PDF_MC_CATALOG);
            if (status == PDF_OK)
                status = CompareInfo(m_pOld->GetTrailer(), m_pNew->GetTrailer(), PDF_CC_PLAIN);
            SetPendingCode(PDF_MC_INFO);
            return status;
        }
        bool bPages = strcmp(type, "Pages") == 0;
        bool bPage = strcmp(type, "Page") == 0;
        if (bPages || bPage) {
            // Both trees, old (false) and new (true), have to be loaded before IsPageTreeObject
            // can be asked about either side.
            int status = LoadPageTree(false);
            if (status == PDF_OK)
                status = LoadPageTree(true);
            if (status != PDF_OK)
                return status;
            // If just one side belongs to its tree, control falls through to the plain comparison
            // below.
            if (IsPageTreeObject(false, oldId, bPage) && IsPageTreeObject(true, newId, bPage))
                return bPages ? ComparePageTrees(pOld, pNew, PDF_CC_PLAIN) : ComparePages(pOld, pNew, PDF_CC_PLAIN);
        }
    }
    // Equal sizes let CompareKeySet walk the old keys alone: with A, B against A, C the sizes
    // agree, but looking up B in the new dictionary finds nothing and reports the difference.
    if (pOld->Size() != pNew->Size())
        return AddResult(PDF_MC_PENDING);
    return CompareKeySet(pOld, pNew, nContext);
}

// Looks only at keys of the old dictionary, so a key added to the new one goes unseen here.
// Callers must compare the sizes first.
int CPdfModificationDetector::CompareKeySet(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext)
{
    if (!pOld && !pNew)
        return PDF_OK;
    if (!pOld || !pNew)
        return AddResult(PDF_MC_PENDING);
    // The dictionary's own order is its key order. Each entry takes its own context, so that a
    // signature's /Contents and a reference's /DigestValue compare as the bytes they are.
    for (CPdfDictionary::Entry* entry = pOld->First(); entry; entry = CPdfDictionary::Next(entry)) {
        int status = CompareValues(entry->value, pNew->Find(entry->key), GetKeyContext(nContext, entry->key));
        if (status != PDF_OK)
            return status;
        // A reported difference can settle the whole dictionary. The walk then stops early with
        // PDF_OK, since finding a change is not a failure.
        if (LeavesPending())
            return PDF_OK;
    }
    return PDF_OK;
}

// Compares the listed keys and ignores all others. A key missing on both sides reaches
// CompareValues as two nulls and counts as equal; missing on one side, it is a difference.
int CPdfModificationDetector::CompareKeys(CPdfDictionary* pOld, CPdfDictionary* pNew, const char* const* keys,
                                          unsigned nCount, int nContext)
{
    if (!pOld && !pNew)
        return PDF_OK;
    if (!pOld || !pNew)
        return AddResult(PDF_MC_PENDING);
    for (unsigned i = 0; i < nCount; ++i) {
        int status = CompareValues(pOld->Find(keys[i]), pNew->Find(keys[i]), GetKeyContext(nContext, keys[i]));
        if (status != PDF_OK)
            return status;
        if (LeavesPending())
            return PDF_OK;
    }
    return PDF_OK;
}

// Elements are matched by position, so [1 2] against [2 1] already differs at the first element.
int CPdfModificationDetector::CompareArrays(CPdfObject* pOldObject, CPdfObject* pNewObject, int nContext)
{
    CPdfArray* pOld = static_cast<CPdfArray*>(pOldObject);
    CPdfArray* pNew = static_cast<CPdfArray*>(pNewObject);
    if (!pOld && !pNew)
        return PDF_OK;
    if (!pOld || !pNew || pOld->Size() != pNew->Size())
        return AddResult(PDF_MC_PENDING);
    // Elements do not simply inherit the array's context. Only those of a signature's /Reference
    // array get a special one, which GetKeyContext needs to recognise /DigestValue.
    int nElementContext = nContext == PDF_CC_REFERENCES ? PDF_CC_REFERENCE : PDF_CC_PLAIN;
    CPdfArray::Node* b = pNew->Head();
    for (CPdfArray::Node* a = pOld->Head(); a && b; a = a->next, b = b->next) {
        int status = CompareValues(a->value, b->value, nElementContext);
        if (status != PDF_OK)
            return status;
        if (LeavesPending())
            return PDF_OK;
    }
    return PDF_OK;
}

int CPdfModificationDetector::CompareOptionalDictionaries(CPdfObject* pOld, CPdfObject* pNew, int nContext)
{
    return CompareDictionaries(pOld, pNew, nContext);
}

// The dictionary keys come first because equal bytes under another /Filter or /Width mean
// different content. Only then are the digests compared, and a digest of length zero counts as a
// difference even when both sides have none.
int CPdfModificationDetector::CompareStreams(CPdfIndirectObjectStream* pOld, CPdfIndirectObjectStream* pNew,
                                             int nContext)
{
    CPdfObject* pOldValue = pOld->GetObject();
    CPdfObject* pNewValue = pNew->GetObject();
    if (!pOldValue || !pNewValue || pOldValue->GetType() != PDF_TYPE_DICTIONARY ||
        pNewValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfDictionary* pOldDict = static_cast<CPdfDictionary*>(pOldValue);
    CPdfDictionary* pNewDict = static_cast<CPdfDictionary*>(pNewValue);
    if (IsExternalStream(pOldDict) || IsExternalStream(pNewDict))
        return PDF_ERR_UNSUPPORTED;
    int status = CompareKeys(pOldDict, pNewDict, kStreamKeys, sizeof(kStreamKeys) / sizeof(kStreamKeys[0]), nContext);
    if (status != PDF_OK || LeavesPending())
        return status;
    // Every stream was read to its end, so both digests are there; anything else differs.
    if (pOld->GetDigestLength() != pNew->GetDigestLength() || pOld->GetDigestLength() == 0 ||
        memcmp(pOld->GetDigest(), pNew->GetDigest(), pOld->GetDigestLength()) != 0)
        return AddResult(PDF_MC_PENDING);
    return PDF_OK;
}

// Loads two stored entries and calls the step on the results. A side that cannot be loaded, or has
// a type other than nType while bAnyType is false, reaches the step as null, so each step must
// accept null on either side or both.
int CPdfModificationDetector::CompareResolvedEntries(CPdfObject* pOldStored, CPdfObject* pNewStored, int nType,
                                                     Step step, int nContext, bool bAnyType)
{
    // Only a pair with both sides present is skipped as already compared. With an entry absent the
    // step still runs, even when both are.
    if (pOldStored && pNewStored && IsPairCompared(pOldStored, pNewStored))
        return PDF_OK;
    int status = AddComparedPair(pOldStored, pNewStored);
    if (status != PDF_OK)
        return status;
    // A plain loader in context 0: what a step reads here is the value, not stream data.
    CPdfCompareLoader oldSide, newSide;
    CPdfObject* pOld = oldSide.Load(m_pOld, pOldStored, nContext, false) == PDF_OK ? oldSide.GetValue() : nullptr;
    CPdfObject* pNew = newSide.Load(m_pNew, pNewStored, nContext, false) == PDF_OK ? newSide.GetValue() : nullptr;
    if (!bAnyType) {
        if (pOld && pOld->GetType() != nType)
            pOld = nullptr;
        if (pNew && pNew->GetType() != nType)
            pNew = nullptr;
    }
    if (m_nDepth >= kMaxDepth)
        return PDF_ERR_INVALID;
    CDepthGuard guard(&m_nDepth);
    return (this->*step)(pOld, pNew, nContext);
}

// A null parent counts as one without the entry, so callers can pass on a dictionary that is
// itself absent.
int CPdfModificationDetector::CompareDictEntry(CPdfDictionary* pOld, CPdfDictionary* pNew, const char* pKey, Step step,
                                               int nContext)
{
    return CompareResolvedEntries(pOld ? pOld->Find(pKey) : nullptr, pNew ? pNew->Find(pKey) : nullptr,
                                  PDF_TYPE_DICTIONARY, step, nContext, false);
}

int CPdfModificationDetector::CompareArrayEntry(CPdfDictionary* pOld, CPdfDictionary* pNew, const char* pKey, Step step,
                                                int nContext)
{
    return CompareResolvedEntries(pOld ? pOld->Find(pKey) : nullptr, pNew ? pNew->Find(pKey) : nullptr,
                                  PDF_TYPE_ARRAY, step, nContext, false);
}

int CPdfModificationDetector::CompareInheritedEntry(CPdfDictTreeNode* pOld, CPdfDictTreeNode* pNew, const char* pKey,
                                                    Step step, int nContext)
{
    return CompareInherited(pOld, pNew, pKey, step, nContext, true);
}

int CPdfModificationDetector::CompareInheritedDictEntry(CPdfDictTreeNode* pOld, CPdfDictTreeNode* pNew,
                                                        const char* pKey, Step step, int nContext)
{
    return CompareInherited(pOld, pNew, pKey, step, nContext, false);
}

// Unlike the dictionaries in CompareDictEntry, both nodes must be non-null. CompareValues is
// called directly when it is the step, because it records the pair and counts the depth itself;
// other steps go through CompareResolvedEntries.
int CPdfModificationDetector::CompareInherited(CPdfDictTreeNode* pOld, CPdfDictTreeNode* pNew, const char* pKey,
                                               Step step, int nContext, bool bAnyType)
{
    CPdfObject* pOldValue = nullptr;
    CPdfObject* pNewValue = nullptr;
    int status = pOld->Lookup(pKey, &pOldValue, nullptr);
    if (status == PDF_OK)
        status = pNew->Lookup(pKey, &pNewValue, nullptr);
    if (status != PDF_OK)
        return status;
    // Plain values go through CompareValues as stored, so that streams are digested.
    if (bAnyType && step == &CPdfModificationDetector::CompareValues)
        return CompareValues(pOldValue, pNewValue, nContext);
    return CompareResolvedEntries(pOldValue, pNewValue, PDF_TYPE_DICTIONARY, step, nContext, bAnyType);
}

// Follows the same course as CompareResolvedEntries, but a step has no parameter for a key list,
// so the loading is done here and CompareKeys is called directly. Entries outside the list may
// change without being reported.
int CPdfModificationDetector::CompareListedEntries(CPdfDictionary* pOld, CPdfDictionary* pNew, const char* pKey,
                                                   const char* const* keys, unsigned nCount, int nContext)
{
    CPdfObject* pOldStored = pOld ? pOld->Find(pKey) : nullptr;
    CPdfObject* pNewStored = pNew ? pNew->Find(pKey) : nullptr;
    if (pOldStored && pNewStored && IsPairCompared(pOldStored, pNewStored))
        return PDF_OK;
    int status = AddComparedPair(pOldStored, pNewStored);
    if (status != PDF_OK)
        return status;
    CPdfCompareLoader oldSide, newSide;
    CPdfObject* pOldValue = oldSide.Load(m_pOld, pOldStored, nContext, false) == PDF_OK ? oldSide.GetValue() : nullptr;
    CPdfObject* pNewValue = newSide.Load(m_pNew, pNewStored, nContext, false) == PDF_OK ? newSide.GetValue() : nullptr;
    // A value that is not a dictionary is treated as absent, so CompareKeys reports a difference
    // if the other side does have one.
    CPdfDictionary* pOldDict =
        pOldValue && pOldValue->GetType() == PDF_TYPE_DICTIONARY ? static_cast<CPdfDictionary*>(pOldValue) : nullptr;
    CPdfDictionary* pNewDict =
        pNewValue && pNewValue->GetType() == PDF_TYPE_DICTIONARY ? static_cast<CPdfDictionary*>(pNewValue) : nullptr;
    return CompareKeys(pOldDict, pNewDict, keys, nCount, nContext);
}

// Passes the values on unloaded, so CompareValues can load them with their stream data. nContext
// is used for the entry itself, without GetKeyContext, so the caller has to choose the context
// that fits pKey.
int CPdfModificationDetector::CompareStoredEntry(CPdfDictionary* pOld, CPdfDictionary* pNew, const char* pKey,
                                                 int nContext)
{
    return CompareValues(pOld ? pOld->Find(pKey) : nullptr, pNew ? pNew->Find(pKey) : nullptr, nContext);
}

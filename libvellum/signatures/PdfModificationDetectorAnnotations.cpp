/*
 * Compares the annotations of a page in the old document with those in the new one and reports
 * what was added, removed or changed. CompareAnnotationArrays pairs entries by object id and sends
 * widgets to CompareFields and other annotations to CompareAnnotations; entries left without a
 * partner go to CompareAddedAnnotation. Many steps add a difference as PDF_MC_PENDING, and a
 * caller further up gives it a code with SetPendingCode, so the order of these calls decides which
 * code a difference gets. The field names and m_bRecordPages are members set for one annotation at
 * a time and put back before the next.
 */
#include "signatures/PdfModificationDetector.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "signatures/PdfDictTreeNode.h"
#include "signatures/PdfSignatureIndirectObject.h"

#include <math.h>
#include <initializer_list>
#include <string.h>

// Filled by GetAnnotationInfo. pDictionary points into the object held by the loader passed along
// with it, so the loader has to outlive any use of this struct.
struct CPdfModificationDetector::SAnnotationInfo {
    CPdfDictionary* pDictionary = nullptr;
    bool bWidget = false;
    bool bPopup = false;
    // True only when width and height are both non-zero; a rectangle that is just a line has no
    // area.
    bool bArea = false;
};

namespace {

// Entries of other annotations that change without changing what the annotation is.
const char* const kIgnoredAnnotationKeys[] = {"M", "P", "NM", "Open", "StructParent"};
// Entries naming other annotations, which are compared in their own right.
const char* const kAnnotationLinks[] = {"Popup", "Parent", "IRT"};
// Field entries that change how a field behaves or looks, besides its value.
const char* const kInheritedFieldKeys[] = {"Ff", "Opt", "MaxLen", "DA", "Q"};
const char* const kAppearanceKeys[] = {"AP", "AS"};
const char* const kNameKey[] = {"T"};
// Bits that CompareFieldFlags lets the new side add to a signature field, 0x280 together.
const unsigned kLockFlags = 0x80 | 0x200;

// Exact, case-sensitive match; nCount must be the number of entries in keys, as the list has no
// end mark.
bool IsListed(const char* pKey, const char* const* keys, unsigned nCount)
{
    for (unsigned i = 0; i < nCount; ++i)
        if (strcmp(pKey, keys[i]) == 0)
            return true;
    return false;
}

// Gives {0, 0} for null and for a direct value. Object number 0 is not usable in a PDF, so callers
// test nNumber > 0 to see whether there was a reference.
SPdfObjectId IdOf(CPdfObject* pValue)
{
    SPdfObjectId id = {0, 0};
    if (pValue && pValue->GetType() == PDF_TYPE_REFERENCE)
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&id.nNumber, &id.nGeneration);
    return id;
}

bool SameId(SPdfObjectId a, SPdfObjectId b)
{
    return a.nNumber == b.nNumber && a.nGeneration == b.nGeneration;
}

// Annotation flags as a number: a missing /F sets none, so /F 0 written where there was none
// changes nothing. -999 for a dictionary or an array.
int ReadFlags(CPdfObject* pValue, int* pFlags)
{
    *pFlags = 0;
    if (!pValue)
        return PDF_OK;
    // Must come before the cast below, which holds only for values that are not containers.
    if (pValue->IsContainer())
        return PDF_ERR_INVALID;
    return static_cast<CPdfSimpleObject*>(pValue)->GetInteger(pFlags);
}

// The nearest partial name of a field (/T of the widget or its closest ancestor that has one)
// and its fully qualified name; both empty without any /T. -999 for a /T that is no string.
int ReadFieldNames(CPdfDocument* pDocument, CPdfDictionary* pWidget, SPdfObjectId id, CPdfStringBuffer* pPartial,
                   CPdfStringBuffer* pFull)
{
    // With no /T on the widget, "City" on its parent and "Address" above that, the partial name is
    // "City". The full name is first "City", then "Address" + "." + "City" = "Address.City".
    pPartial->Empty();
    pFull->Empty();
    CPdfDictTreeNode node(pDocument, pWidget, id.nNumber, id.nGeneration);
    CPdfStringBuffer part, joined;
    bool bFirst = true;
    // The walk goes up to the root even after the partial name is found, because the full name
    // needs the ancestors too. The continue below still moves on to the parent.
    for (CPdfDictTreeNode* pNode = &node; pNode; pNode = pNode->Parent()) {
        CPdfIndirectObject resolver(pDocument);
        CPdfObject* pValue = nullptr;
        CPdfDictionary* pDict = pNode->GetDictionary();
        // Widgets that are mere kids of a field often have no /T; skipping them keeps empty parts
        // and stray dots out of the full name.
        if (!pDict || !pDict->Find("T"))
            continue;
        int status = pDict->GetResolvedValue("T", &resolver, &pValue);
        if (status != PDF_OK)
            return status;
        if (pValue->GetType() != PDF_TYPE_STRING)
            return PDF_ERR_INVALID;
        if ((status = static_cast<CPdfSimpleObject*>(pValue)->GetText(part)) != PDF_OK)
            return status;
        // Only the first name met is the partial one; later ones belong to ancestors.
        if (bFirst && (status = pPartial->Assign(part.Data(), part.Length())) != PDF_OK)
            return status;
        // The name grows from the widget up: the ancestor's part goes in front.
        status = joined.Assign(part.Data(), part.Length());
        // No dot for the first part, since nothing stands behind it yet.
        if (status == PDF_OK && !bFirst)
            status = joined.AppendChar('.');
        if (status == PDF_OK)
            status = joined.Append(*pFull);
        // The name is built in a second buffer because the old content of pFull is needed as the
        // tail of the new one.
        if (status == PDF_OK)
            status = pFull->Assign(joined.Data(), joined.Length());
        if (status != PDF_OK)
            return status;
        bFirst = false;
    }
    return PDF_OK;
}

}  // namespace

// Loads the annotation through the caller's loader and reads what pairing and reporting need. The
// info is reset first and filled in only at the end, so after a failure pDictionary is null and
// the flags are false. A missing /Subtype or /Rect is a failure, not a default.
int CPdfModificationDetector::GetAnnotationInfo(bool bNew, CPdfObject* pReference, CPdfIndirectObject* pLoader,
                                                SAnnotationInfo* pInfo)
{
    *pInfo = SAnnotationInfo();
    SPdfObjectId id = IdOf(pReference);
    int status = Document(bNew)->LoadObject(id.nNumber, id.nGeneration, pLoader);
    if (status != PDF_OK)
        return status;
    CPdfObject* pValue = pLoader->GetObject();
    // An id that leads to no object or to something other than a dictionary ends the comparison
    // with an error instead of counting as a removed annotation.
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    CPdfDictionary* pDict = static_cast<CPdfDictionary*>(pValue);
    CPdfIndirectObject subtypeResolver(Document(bNew)), rectResolver(Document(bNew));
    const char* subtype = nullptr;
    CPdfArray* pRect = nullptr;
    if ((status = pDict->GetName("Subtype", &subtype, &subtypeResolver)) != PDF_OK ||
        (status = pDict->GetArray("Rect", &pRect, &rectResolver)) != PDF_OK)
        return status;
    if (pRect->Size() != 4)
        return PDF_ERR_WRONG_TYPE;
    float r[4] = {};
    for (unsigned i = 0; i < 4; ++i) {
        CPdfIndirectObject elementResolver(Document(bNew));
        if ((status = pRect->GetReal(i, &r[i], &elementResolver)) != PDF_OK)
            return status;
    }
    // The corners may come in either order, hence the absolute values. For [100 20 40 20] the
    // width is 60 and the height 0, so bArea is false.
    float w = fabsf(r[0] - r[2]), h = fabsf(r[1] - r[3]);
    pInfo->pDictionary = pDict;
    pInfo->bWidget = strcmp(subtype, "Widget") == 0;
    pInfo->bPopup = strcmp(subtype, "Popup") == 0;
    pInfo->bArea = w != 0 && h != 0;
    return PDF_OK;
}

// Leaves the names in m_fieldName and m_fullName. CompareFields later checks the new field against
// m_fullName, so for an old widget this has to run before it; the callers empty both members
// afterwards.
int CPdfModificationDetector::SetFieldNames(bool bNew, CPdfDictionary* pWidget, SPdfObjectId id)
{
    return ReadFieldNames(Document(bNew), pWidget, id, &m_fieldName, &m_fullName);
}

// Pairing goes by object id and not by position, so a mere reordering is no difference. With old
// [5 0 R, 7 0 R] and new [7 0 R, 9 0 R], 5 is reported as removed, 7 is compared with its new
// state and 9 is handled as added. A null array on one side counts as empty.
int CPdfModificationDetector::CompareAnnotationArrays(CPdfObject* pOldObject, CPdfObject* pNewObject, int nContext)
{
    if (!pOldObject && !pNewObject)
        return PDF_OK;
    CPdfArray* pOld = static_cast<CPdfArray*>(pOldObject);
    CPdfArray* pNew = static_cast<CPdfArray*>(pNewObject);
    // The new annotations by id; an entry is struck off once paired with an old one.
    CPdfVector<SPdfObjectId, 10> ids;
    // Runs parallel to ids: 0 while an entry has no partner, 1 once it is paired. Both vectors
    // must grow together.
    CPdfVector<unsigned char, 10> removed;
    CPdfMap<SPdfObjectId, unsigned, CPdfObjectIdOrder> listed;
    int status = PDF_OK;
    for (CPdfArray::Node* node = pNew ? pNew->Head() : nullptr; node && status == PDF_OK; node = node->next) {
        SPdfObjectId id = {0, 0};
        if ((status = pNew->GetNodeReference(node, &id.nNumber, &id.nGeneration)) != PDF_OK)
            return status;
        status = ids.Append(id);
        if (status == PDF_OK)
            status = removed.Append(0);
        // For an id listed more than once, the index of its first entry is kept; the later entries
        // stay unpaired.
        if (status == PDF_OK && !listed.Find(id))
            status = listed.Insert(id, ids.Size() - 1);
    }
    bool bSignatureMode = nContext == PDF_CC_SIGNATURE, bReferenceMode = nContext == PDF_CC_REFERENCE;
    for (CPdfArray::Node* node = pOld ? pOld->Head() : nullptr; node && status == PDF_OK; node = node->next) {
        // Pairing needs an id, so a direct dictionary in the old array is an error.
        if (node->value == nullptr || node->value->GetType() != PDF_TYPE_REFERENCE)
            return PDF_ERR_WRONG_TYPE;
        SPdfObjectId oldId = IdOf(node->value);
        CPdfSignatureIndirectObject oldLoader(m_pOld, bSignatureMode, bReferenceMode);
        SAnnotationInfo oldInfo;
        status = GetAnnotationInfo(false, node->value, &oldLoader, &oldInfo);
        if (status != PDF_OK)
            return status;
        // Set before results for this annotation are added, and put back to true at the end of the
        // round.
        m_bRecordPages = oldInfo.bArea;
        if (oldInfo.bWidget)
            status = SetFieldNames(false, oldInfo.pDictionary, oldId);
        const CPdfMap<SPdfObjectId, unsigned, CPdfObjectIdOrder>::Node* pListed = listed.Find(oldId);
        // A failure skips the comparison but still reaches the clean-up at the end of the round;
        // the loop condition then stops. An old id listed a second time finds its partner already
        // taken and counts as removed.
        if (status != PDF_OK) {
        } else if (!pListed || removed[pListed->value]) {
            status = AddResult(oldInfo.bWidget ? PDF_MC_FIELD_REMOVED : PDF_MC_ANNOT_REMOVED);
        } else {
            // Struck off before the new side is even loaded, so whatever the comparison finds,
            // this entry is not reported as added as well.
            removed[pListed->value] = 1;
            CPdfSignatureIndirectObject newLoader(m_pNew, bSignatureMode, bReferenceMode);
            SAnnotationInfo newInfo;
            // The old reference serves for the new document too, because paired entries have the
            // same number and generation.
            status = GetAnnotationInfo(true, node->value, &newLoader, &newInfo);
            if (status == PDF_OK) {
                m_bRecordPages = newInfo.bArea;
                SPdfComparedPair pair = {oldId.nNumber, oldId.nGeneration, oldId.nNumber, oldId.nGeneration};
                // A widget and another kind of annotation have no common comparison, so the switch
                // itself is the result.
                if (oldInfo.bWidget != newInfo.bWidget) {
                    // The pair is recorded before its contents are compared, so that a reference
                    // leading back here finds it and does not start over. A pair already recorded
                    // is not compared again.
                    status = AddResult(PDF_MC_WIDGET_SWITCHED);
                } else if (!m_pairs.Find(pair) && (status = m_pairs.Insert(pair)) == PDF_OK) {
                    status = oldInfo.bWidget ? CompareFields(oldInfo.pDictionary, newInfo.pDictionary, nContext)
                                             : CompareAnnotations(oldInfo.pDictionary, newInfo.pDictionary, nContext);
                    SetPendingCode(oldInfo.bWidget ? PDF_MC_FIELD_CHANGED : PDF_MC_ANNOT_CHANGED);
                }
            }
        }
        m_fieldName.Empty();
        m_fullName.Empty();
        m_bRecordPages = true;
    }
    // Only now is it settled which new entries have no partner. CompareAddedAnnotation also reads
    // these marks to tell whether the parent of a popup is new.
    for (unsigned i = 0; i < ids.Size() && status == PDF_OK; ++i)
        if (!removed[i])
            status = CompareAddedAnnotation(ids[i], listed, removed, nContext);
    return status;
}

// Reports one unpaired entry of the new array: a widget by its field type, another annotation as
// added, except for a popup that belongs to another new annotation.
int CPdfModificationDetector::CompareAddedAnnotation(SPdfObjectId id,
                                                     const CPdfMap<SPdfObjectId, unsigned, CPdfObjectIdOrder>& listed,
                                                     const CPdfVector<unsigned char, 10>& removed, int nContext)
{
    // GetAnnotationInfo takes an object, so a temporary reference is made from the id. It can be
    // released right after the call, since info points into the loader's object and not into the
    // reference.
    CPdfSimpleObject* pReference = CPdfSimpleObject::CreateReference(id.nNumber, id.nGeneration);
    if (!pReference)
        return PDF_ERR_NO_MEMORY;
    CPdfSignatureIndirectObject loader(m_pNew, nContext == PDF_CC_SIGNATURE, nContext == PDF_CC_REFERENCE);
    SAnnotationInfo info;
    int status = GetAnnotationInfo(true, pReference, &loader, &info);
    pReference->Release();
    if (status != PDF_OK)
        return status;
    m_bRecordPages = info.bArea;
    if (info.bWidget) {
        status = SetFieldNames(true, info.pDictionary, id);
        // /FT may stand on an ancestor of the widget, so it is looked up through the tree node.
        CPdfDictTreeNode node(m_pNew, info.pDictionary, id.nNumber, id.nGeneration);
        CPdfIndirectObject resolver(m_pNew);
        CPdfObject* pType = nullptr;
        if (status == PDF_OK)
            status = node.Lookup("FT", &pType, &resolver);
        const char* type = nullptr;
        // A missing /FT is accepted and reported as an ordinary field below; one that is present
        // but no name is an error.
        if (status == PDF_OK && pType &&
            (pType->GetType() != PDF_TYPE_NAME || static_cast<CPdfSimpleObject*>(pType)->GetName(&type) != PDF_OK))
            status = PDF_ERR_INVALID;
        if (status == PDF_OK)
            status = AddResult(type && strcmp(type, "Sig") == 0 ? PDF_MC_SIGNATURE_FIELD_ADDED : PDF_MC_FIELD_ADDED);
        m_fieldName.Empty();
        m_fullName.Empty();
    } else {
        // A popup comes with its annotation when that annotation, another one and no popup, is
        // new as well.
        bool bWithParent = false;
        // Only a popup's /Parent is of interest here; other annotations get {0, 0} and are
        // reported.
        SPdfObjectId parent = IdOf(info.bPopup ? info.pDictionary->Find("Parent") : nullptr);
        const CPdfMap<SPdfObjectId, unsigned, CPdfObjectIdOrder>::Node* pListed =
            parent.nNumber > 0 && !SameId(parent, id) ? listed.Find(parent) : nullptr;
        // Say 12 is a new note and 13 its popup: 12 is reported and 13 is not. If 13 names an
        // annotation that was paired with an old one, its mark is 1 and the popup is reported by
        // itself.
        if (pListed && !removed[pListed->value]) {
            CPdfIndirectObject parentLoader(m_pNew), subtypeResolver(m_pNew);
            const char* subtype = nullptr;
            // Any failure on the way to the parent leaves bWithParent false, so in doubt the popup
            // is reported rather than dropped.
            bWithParent = m_pNew->LoadObject(parent.nNumber, parent.nGeneration, &parentLoader) == PDF_OK &&
                          parentLoader.GetObject() && parentLoader.GetObject()->GetType() == PDF_TYPE_DICTIONARY &&
                          static_cast<CPdfDictionary*>(parentLoader.GetObject())
                                  ->GetName("Subtype", &subtype, &subtypeResolver) == PDF_OK &&
                          strcmp(subtype, "Popup") != 0;
        }
        if (!bWithParent)
            status = AddResult(PDF_MC_ANNOT_ADDED);
    }
    m_bRecordPages = true;
    return status;
}

int CPdfModificationDetector::CompareAnnotations(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext)
{
    if (!pOld || !pNew)
        return PDF_ERR_INVALID;
    CPdfIndirectObject resolver(m_pOld);
    const char* subtype = nullptr;
    int status = pOld->GetName("Subtype", &subtype, &resolver);
    if (status != PDF_OK)
        return status;
    // /Subtype is not among the ignored keys, so an annotation that changed its kind is found here
    // as a changed entry.
    return CompareEntriesExcept(pOld, pNew, kIgnoredAnnotationKeys,
                                sizeof(kIgnoredAnnotationKeys) / sizeof(kIgnoredAnnotationKeys[0]), nContext);
}

// Compares two dictionaries over the union of their keys, leaving out the excluded ones, and stops
// at the first difference left pending. One is enough, as the caller gives a single code to the
// annotation.
int CPdfModificationDetector::CompareEntriesExcept(CPdfDictionary* pOld, CPdfDictionary* pNew,
                                                   const char* const* excluded, unsigned nExcluded, int nContext)
{
    // The keys of both sides, so that an entry only the new side has counts as well.
    CPdfSet<const char*, CPdfStrOrder> keys;
    int status = PDF_OK;
    // The set holds the key pointers of the dictionaries themselves, so neither may change while
    // it is in use.
    for (CPdfDictionary* pDict : {pOld, pNew})
        for (CPdfDictionary::Entry* entry = pDict->First(); entry && status == PDF_OK;
             entry = CPdfDictionary::Next(entry))
            if (!keys.Find(entry->key) && !IsListed(entry->key, excluded, nExcluded))
                status = keys.Insert(entry->key);
    for (CPdfSet<const char*, CPdfStrOrder>::Node* node = keys.First(); node && status == PDF_OK;
         node = CPdfSet<const char*, CPdfStrOrder>::Next(node)) {
        CPdfObject* pOldValue = pOld->Find(node->key);
        CPdfObject* pNewValue = pNew->Find(node->key);
        // Applies only if both sides are references. A link that was added, dropped or written as
        // a direct value goes to CompareValues.
        if (IsListed(node->key, kAnnotationLinks, sizeof(kAnnotationLinks) / sizeof(kAnnotationLinks[0])) &&
            IdOf(pOldValue).nNumber > 0 && IdOf(pNewValue).nNumber > 0) {
            // The linked annotation is compared where its page lists it.
            if (!SameId(IdOf(pOldValue), IdOf(pNewValue)))
                status = AddResult(PDF_MC_PENDING);
        } else {
            status = CompareValues(pOldValue, pNewValue, GetKeyContext(nContext, node->key));
        }
        if (status == PDF_OK && LeavesPending())
            break;
    }
    return status;
}

// Compares the entries shared by all field types first, then branches: signature fields on their
// flags and signature, other fields on flags, value and appearance. m_fullName must still hold the
// old field's full name.
int CPdfModificationDetector::CompareFields(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext)
{
    if (!pOld || !pNew)
        return PDF_ERR_INVALID;
    CPdfDictTreeNode oldNode(m_pOld, pOld);
    CPdfDictTreeNode newNode(m_pNew, pNew);
    CPdfIndirectObject typeResolver(m_pOld);
    CPdfObject* pType = nullptr;
    int status = oldNode.Lookup("FT", &pType, &typeResolver);
    if (status != PDF_OK)
        return status;
    // Unlike for an added widget, a field without any /FT is an error here, since the type decides
    // which comparison follows.
    if (!pType || pType->IsContainer())
        return PDF_ERR_INVALID;
    const char* type = nullptr;
    if ((status = static_cast<CPdfSimpleObject*>(pType)->GetName(&type)) != PDF_OK)
        return status;
    bool bSignature = strcmp(type, "Sig") == 0;
    Step values = &CPdfModificationDetector::CompareValues;
    // Covers the widget's own /T only; names on ancestors are covered by the full name below.
    status = CompareKeys(pOld, pNew, kNameKey, 1, nContext);
    if (status == PDF_OK)
        status = CompareInheritedEntry(&oldNode, &newNode, "FT", values, nContext);
    if (status == PDF_OK)
        status = CompareInheritedEntry(&oldNode, &newNode, "DV", values, nContext);
    if (status == PDF_OK)
        status = CompareInheritedDictEntry(&oldNode, &newNode, "AA", &CPdfModificationDetector::CompareAdditionalActions,
                                           nContext);
    if (status == PDF_OK)
        status = CompareInheritedDictEntry(&oldNode, &newNode, "A",
                                           &CPdfModificationDetector::CompareOptionalDictionaries, nContext);
    for (const char* key : kInheritedFieldKeys)
        if (status == PDF_OK)
            status = CompareInheritedEntry(&oldNode, &newNode, key, values, nContext);
    if (status == PDF_OK)
        status = CompareStoredEntry(pOld, pNew, "MK", nContext);
    // A field moved under another parent, or whose parent was renamed, is another field.
    if (status == PDF_OK) {
        CPdfStringBuffer partial, full;
        status = ReadFieldNames(m_pNew, pNew, {0, 0}, &partial, &full);
        // Catches what the widget itself does not show: with /T "City" unchanged but the parent
        // renamed, "Address.City" becomes "Home.City".
        if (status == PDF_OK && full.Compare(m_fullName) != 0)
            status = AddResult(PDF_MC_PENDING);
    }
    if (status != PDF_OK)
        return status;
    // For signature fields /AP and /AS are not compared, so the appearance that comes with signing
    // is no difference in itself.
    if (bSignature) {
        status = CompareInheritedEntry(&oldNode, &newNode, "F", &CPdfModificationDetector::CompareFieldFlags, nContext);
        return status == PDF_OK ? CompareSignatureValues(&oldNode, &newNode) : status;
    }
    status = CompareInheritedEntry(&oldNode, &newNode, "F", &CPdfModificationDetector::CompareWidgetFlags, nContext);
    // Gives the differences found so far their code before /V is looked at; otherwise they would
    // be reported as a new field value by the last call below.
    SetPendingCode(PDF_MC_FIELD_CHANGED);
    if (status == PDF_OK)
        status = CompareInheritedEntry(&oldNode, &newNode, "V", values, nContext);
    // With the value unchanged, a new appearance (a box checked through /AS) is a fill-in too;
    // with a new value it belongs to that one change.
    if (status == PDF_OK && !LeavesPending())
        status = CompareKeys(pOld, pNew, kAppearanceKeys, 2, nContext);
    SetPendingCode(PDF_MC_FIELD_VALUE);
    return status;
}

// Whether /V exists on each side decides the case: gone means removed, new means signed, absent on
// both means nothing to report. Only if both have one are the contents compared, in the signature
// context.
int CPdfModificationDetector::CompareSignatureValues(CPdfDictTreeNode* pOld, CPdfDictTreeNode* pNew)
{
    CPdfObject* pOldValue = nullptr;
    CPdfObject* pNewValue = nullptr;
    int status = pOld->Lookup("V", &pOldValue, nullptr);
    if (status == PDF_OK)
        status = pNew->Lookup("V", &pNewValue, nullptr);
    if (status != PDF_OK)
        return status;
    if (pOldValue && !pNewValue)
        return AddResult(PDF_MC_SIGNATURE_REMOVED);
    if (!pOldValue && pNewValue)
        return AddResult(PDF_MC_FIELD_SIGNED);
    if (!pOldValue)
        return PDF_OK;
    status = CompareValues(pOldValue, pNewValue, PDF_CC_SIGNATURE);
    SetPendingCode(PDF_MC_SIGNATURE_CHANGED);
    return status;
}

// Compares as numbers where both sides can be read as such, so a missing /F equals /F 0; otherwise
// it falls back to CompareValues.
int CPdfModificationDetector::CompareWidgetFlags(CPdfObject* pOld, CPdfObject* pNew, int nContext)
{
    int nOld = 0, nNew = 0;
    if (ReadFlags(pOld, &nOld) == PDF_OK && ReadFlags(pNew, &nNew) == PDF_OK)
        return nOld == nNew ? PDF_OK : AddResult(PDF_MC_PENDING);
    return CompareValues(pOld, pNew, nContext);
}

// Stricter than CompareWidgetFlags about unreadable flags, which are an error here, and it names
// its result itself instead of leaving it pending.
int CPdfModificationDetector::CompareFieldFlags(CPdfObject* pOld, CPdfObject* pNew, int)
{
    int nOld = 0, nNew = 0;
    int status = ReadFlags(pOld, &nOld);
    if (status == PDF_OK)
        status = ReadFlags(pNew, &nNew);
    if (status != PDF_OK)
        return status;
    // Signing may lock the field.
    if (nOld == nNew || static_cast<unsigned>(nOld) == (static_cast<unsigned>(nNew) & ~kLockFlags))
        return PDF_OK;
    return AddResult(PDF_MC_FIELD_CHANGED);
}

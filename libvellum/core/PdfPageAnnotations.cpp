/*
 * Keeps a page's annotations in memory between reading /Annots and writing it back. Loading splits
 * the array in two: entries that become annotation objects go to m_annotations, and entries that
 * fail go to m_keptElements with their position, so that a later save can put both back in order.
 * Adding and removing change these lists under the document lock and mark the page modified;
 * Serialize then rebuilds the whole array and writes it to the document's update. The page holds
 * one reference to each entry of both lists.
 */
#include "annotations/PdfAnnotation.h"
#include "annotations/PdfWidgetAnnotation.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "core/PdfPageTree.h"
#include "core/PdfUpdate.h"

void CPdfPage::ReleaseAnnotations()
{
    for (unsigned i = 0; i < m_annotations.Size(); ++i)
        m_annotations[i]->Release();
    m_annotations.Clear();
    for (unsigned i = 0; i < m_keptElements.Size(); ++i)
        m_keptElements[i].pElement->Release();
    m_keptElements.Clear();
    // This pointer holds no reference of its own, so it is reset together with the list; otherwise
    // it could point at an annotation that is gone.
    m_pEditedAnnotation = nullptr;
}

int CPdfPage::LoadAnnotations(CPdfDictionary* pPage)
{
    // Starting from empty lists makes a second load replace the first instead of adding to it.
    ReleaseAnnotations();
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pAnnots = nullptr;
    // An /Annots that is absent or cannot be read as an array counts as a page without
    // annotations.
    if (pPage->GetArray("Annots", &pAnnots, &resolver) != PDF_OK)
        return PDF_OK;
    for (CPdfArray::Node* node = pAnnots->Head(); node; node = node->next) {
        int status = AppendAnnotation(node->value);
        // Running out of memory ends the load at once. Other failures go through Offer, and only
        // if it answers PDF_OK is the element passed over and the load continued.
        if (status == PDF_ERR_NO_MEMORY)
            return status;
        if (status == PDF_OK)
            continue;
        status = Offer(status);
        if (status != PDF_OK)
            return status;
        // Saving the list must not delete what could not be read.
        if (node->value) {
            // nBefore is the number of annotations loaded so far, which is also the index of the
            // next one. For [A, bad, B] the bad element gets 1: it belongs after A and before B.
            // The reference is taken only once Append has succeeded, so a failure leaves nothing
            // to give back.
            status = m_keptElements.Append({node->value, m_annotations.Size()});
            if (status != PDF_OK)
                return status;
            node->value->Retain();
        }
    }
    return PDF_OK;
}

// Some producers write annotation dictionaries straight into /Annots; they load like the
// others, as annotations without an object of their own.
int CPdfPage::AppendAnnotation(CPdfObject* pElement)
{
    CPdfAnnotation* pAnnotation = nullptr;
    // Stays in force for a null element and for one that is neither a dictionary nor a reference.
    int status = PDF_ERR_WRONG_TYPE;
    if (pElement && pElement->GetType() == PDF_TYPE_DICTIONARY) {
        // Object number 0 marks an annotation without an object of its own; FindAnnotation,
        // HasUnsavedDirectAnnotation and AppendListEntry test for it.
        status = CPdfAnnotation::CreateFromDictionary(m_pDocument, static_cast<CPdfDictionary*>(pElement), 0, 0,
                                                      &pAnnotation);
    } else if (pElement && pElement->GetType() == PDF_TYPE_REFERENCE) {
        int nNumber = 0, nGeneration = 0;
        static_cast<CPdfSimpleObject*>(pElement)->GetReference(&nNumber, &nGeneration);
        status = CPdfAnnotation::CreateFromObject(m_pDocument, nNumber, nGeneration, &pAnnotation);
    }
    if (status != PDF_OK)
        return status;
    pAnnotation->SetPage(m_nNumber, m_nGeneration);
    // On success the list takes over the reference from creation; on failure it is given back
    // here.
    status = m_annotations.Append(pAnnotation);
    if (status != PDF_OK)
        pAnnotation->Release();
    return status;
}

// Direct annotations share number 0, so it identifies none of them and never matches.
CPdfAnnotation* CPdfPage::FindAnnotation(int nNumber, int nGeneration) const
{
    for (unsigned i = 0; i < m_annotations.Size(); ++i)
        if (nNumber != 0 && m_annotations[i]->GetObjectNumber() == nNumber &&
            m_annotations[i]->GetGeneration() == nGeneration)
            return m_annotations[i];
    return nullptr;
}

CPdfAnnotation* CPdfPage::GetAnnotationByPt(float x, float y, float fTolerance) const
{
    // Walks from the end, because later entries are drawn over earlier ones and the topmost hit
    // should win. The decrement sits in the condition so that the unsigned index stops after 0:
    // three entries are tested as 2, 1, 0.
    for (unsigned i = m_annotations.Size(); i-- > 0;) {
        CPdfAnnotation* pAnnotation = m_annotations[i];
        if ((pAnnotation->GetFlags() & (PDF_ANNOT_FLAG_HIDDEN | PDF_ANNOT_FLAG_NOVIEW)) ||
            pAnnotation->GetType() == PDF_ANNOT_POPUP)
            continue;
        if (pAnnotation->HitTest({x, y}, fTolerance, m_nRotation))
            return pAnnotation;
    }
    return nullptr;
}

int CPdfPage::AddAnnotation(int nType, const CPdfPoint& a, const CPdfPoint& b, CPdfAnnotation** ppAnnotation)
{
    *ppAnnotation = nullptr;
    if (!IsOpen())
        return PDF_ERR_INVALID;
    CPdfAnnotation* pAnnotation = nullptr;
    int status = CPdfAnnotation::CreateNewInRect(nType, m_pDocument, a, b, &pAnnotation);
    if (status != PDF_OK)
        return status;
    pAnnotation->SetPage(m_nNumber, m_nGeneration);
    status = m_pDocument->Lock();
    if (status == PDF_OK) {
        status = m_annotations.Append(pAnnotation);
        m_pDocument->Unlock();
    }
    if (status != PDF_OK) {
        pAnnotation->Release();
        return status;
    }
    SetModified(true);
    *ppAnnotation = pAnnotation;
    return PDF_OK;
}

// An index past the end gives PDF_ERR_WRONG_TYPE and a locked annotation PDF_ERR_ACCESS_DENIED,
// both with the list unchanged.
int CPdfPage::RemoveAnnotation(unsigned nIndex)
{
    int status = m_pDocument ? m_pDocument->Lock() : PDF_ERR_INVALID;
    if (status != PDF_OK)
        return status;
    if (nIndex >= m_annotations.Size()) {
        status = PDF_ERR_WRONG_TYPE;
    } else if (m_annotations[nIndex]->GetFlags() & PDF_ANNOT_FLAG_LOCKED) {
        status = PDF_ERR_ACCESS_DENIED;
    } else {
        CPdfAnnotation* pAnnotation = m_annotations[nIndex];
        if (pAnnotation == m_pEditedAnnotation)
            m_pEditedAnnotation = nullptr;
        for (unsigned i = nIndex + 1; i < m_annotations.Size(); ++i)
            m_annotations[i - 1] = m_annotations[i];
        m_annotations.SetSize(m_annotations.Size() - 1);
        // Elements kept behind the removed annotation now have one fewer before them. In [A, B,
        // bad] the bad one has nBefore 2; once A is removed it has 1 and still follows B. An
        // nBefore equal to nIndex stays, because that element stands in front of the removed
        // entry.
        for (unsigned i = 0; i < m_keptElements.Size(); ++i)
            if (m_keptElements[i].nBefore > nIndex)
                --m_keptElements[i].nBefore;
        pAnnotation->Release();
        SetModified(true);
    }
    m_pDocument->Unlock();
    return status;
}

void CPdfPage::LockAnnotation(CPdfAnnotation* pAnnotation)
{
    if (!m_pDocument || m_pDocument->Lock() != PDF_OK)
        return;
    m_pEditedAnnotation = pAnnotation;
    pAnnotation->m_bEditing = true;
    m_pDocument->Unlock();
}

void CPdfPage::UnlockAnnotation(CPdfAnnotation* pAnnotation)
{
    if (!m_pDocument || m_pDocument->Lock() != PDF_OK)
        return;
    pAnnotation->m_bEditing = false;
    // Another annotation may have been locked in the meantime, and its entry must survive.
    if (m_pEditedAnnotation == pAnnotation)
        m_pEditedAnnotation = nullptr;
    m_pDocument->Unlock();
}

// An edited annotation written straight into /Annots gets an object of its own when saved,
// which only the list can refer to.
bool CPdfPage::HasUnsavedDirectAnnotation() const
{
    for (unsigned i = 0; i < m_annotations.Size(); ++i)
        if (m_annotations[i]->GetObjectNumber() == 0 && m_annotations[i]->IsModified())
            return true;
    return false;
}

int CPdfPage::Serialize()
{
    if (!IsModified() && !HasUnsavedDirectAnnotation())
        return PDF_OK;
    int status = WriteAnnotationList();
    // Cleared only after a successful write, so that the next call tries a failed save again.
    if (status == PDF_OK)
        SetModified(false);
    return status;
}

int CPdfPage::AppendKeptElements(CPdfArray* pList, unsigned nBefore)
{
    for (unsigned i = 0; i < m_keptElements.Size(); ++i) {
        if (m_keptElements[i].nBefore != nBefore)
            continue;
        int status = pList->AddValue(m_keptElements[i].pElement);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

// An annotation that cannot write itself keeps what is stored for it.
int CPdfPage::AppendListEntry(CPdfArray* pList, CPdfAnnotation* pAnnotation)
{
    // Comes before the object number is read, because saving can give a direct annotation its
    // number.
    int status = pAnnotation->Serialize();
    if (status != PDF_OK && status != PDF_ERR_NOT_IMPLEMENTED)
        return status;
    if (pAnnotation->GetObjectNumber() != 0)
        return pList->AddReference(pAnnotation->GetObjectNumber(), pAnnotation->GetGeneration());
    // Still without a number: the dictionary it was loaded from goes back into the list. If there
    // is none, the entry is left out and the save goes on.
    CPdfDictionary* pStored = pAnnotation->GetLoadedDictionary();
    return pStored ? pList->AddValue(pStored) : PDF_OK;
}

int CPdfPage::WriteAnnotationList()
{
    CPdfUpdate* pUpdate = nullptr;
    CPdfDictionaryHolder page;
    int status = BeginPageEdit(&pUpdate, page.Out());
    if (status != PDF_OK)
        return status;
    CPdfArray* pList = CPdfArray::Create();
    if (!pList)
        return PDF_ERR_NO_MEMORY;
    // Runs one step past the last annotation, so that elements kept behind it are written too. For
    // [A, bad, B, bad2] the steps write A, then bad and B, then bad2.
    for (unsigned i = 0; status == PDF_OK && i <= m_annotations.Size(); ++i) {
        status = AppendKeptElements(pList, i);
        if (status == PDF_OK && i < m_annotations.Size())
            status = AppendListEntry(pList, m_annotations[i]);
    }
    CPdfObject* pAnnots = page.Get()->Find("Annots");
    int nNumber = 0, nGeneration = 0;
    // An /Annots with its own object is overwritten under the same number, and the page dictionary
    // needs no change. Otherwise the list becomes a new object and the page is rewritten to refer
    // to it.
    if (status == PDF_OK && pAnnots && pAnnots->GetType() == PDF_TYPE_REFERENCE) {
        static_cast<CPdfSimpleObject*>(pAnnots)->GetReference(&nNumber, &nGeneration);
        status = pUpdate->WriteObject(static_cast<uint32_t>(nNumber), static_cast<uint32_t>(nGeneration), pList, false);
    } else if (status == PDF_OK) {
        uint32_t n = 0, g = 0;
        status = pUpdate->AddObject(pList, &n, &g, false);
        if (status == PDF_OK)
            status = page.Get()->SetReference("Annots", static_cast<int>(n), static_cast<int>(g));
        if (status == PDF_OK)
            status = pUpdate->WriteObject(static_cast<uint32_t>(m_nNumber), static_cast<uint32_t>(m_nGeneration),
                                          page.Get(), false);
    }
    pList->Release();
    return status;
}

// Brings the widgets in line with their form fields under one lock and stops at the first failure.
// With bSerialize each widget is written right after its own sync.
int CPdfPage::SyncWidgets(bool bSerialize)
{
    int status = m_pDocument ? m_pDocument->Lock() : PDF_ERR_INVALID;
    if (status != PDF_OK)
        return status;
    for (unsigned i = 0; status == PDF_OK && i < m_annotations.Size(); ++i) {
        if (m_annotations[i]->GetType() != PDF_ANNOT_WIDGET)
            continue;
        CPdfWidgetAnnotation* pWidget = static_cast<CPdfWidgetAnnotation*>(m_annotations[i]);
        status = pWidget->SyncWithField();
        if (status == PDF_OK && bSerialize)
            status = pWidget->Serialize();
    }
    m_pDocument->Unlock();
    return status;
}

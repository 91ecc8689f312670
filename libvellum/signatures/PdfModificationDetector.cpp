/*
 * Runs one check of a signed revision against the current document and keeps the list of changes
 * found. Run clears the old state, walks one object or the whole documents, and then has the
 * results judged. During the walk AddResult takes the page indices and field names from members,
 * so they must be set before a change is recorded. Merge combines the results of separate checks,
 * and the pair set remembers which references have been compared.
 */
#include "signatures/PdfModificationDetector.h"

#include "core/PdfCancellationSignal.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "signatures/PdfSignatureReference.h"

#include <new>

namespace {

// Compares rather than subtracts, since a - b can overflow. For 2 and 5 the result is 0 - 1 = -1.
int CompareInts(int a, int b)
{
    return (a > b) - (a < b);
}

}  // namespace

// All four numbers take part, so 0 comes back only for identical pairs; the set needs that to keep
// different pairs apart.
int CPdfComparedPairOrder::Compare(const SPdfComparedPair& a, const SPdfComparedPair& b)
{
    int c = CompareInts(a.nOldNumber, b.nOldNumber);
    if (c == 0)
        c = CompareInts(a.nOldGeneration, b.nOldGeneration);
    if (c == 0)
        c = CompareInts(a.nNewNumber, b.nNewNumber);
    return c != 0 ? c : CompareInts(a.nNewGeneration, b.nNewGeneration);
}

int CPdfObjectIdOrder::Compare(const SPdfObjectId& a, const SPdfObjectId& b)
{
    // The generation decides only between equal numbers: 7/0 comes before 7/1, and both before
    // 8/0.
    int c = CompareInts(a.nNumber, b.nNumber);
    return c != 0 ? c : CompareInts(a.nGeneration, b.nGeneration);
}

CPdfModificationDetector::~CPdfModificationDetector()
{
    Reset();
}

void CPdfModificationDetector::Reset()
{
    m_pOld = nullptr;
    m_pNew = nullptr;
    m_pReference = nullptr;
    m_pCancel = nullptr;
    m_pairs.Clear([](CPdfSet<SPdfComparedPair, CPdfComparedPairOrder>::Node*) {});
    // The vector holds plain pointers and the detector owns the results, so they are deleted
    // before the list is emptied.
    for (unsigned i = 0; i < m_results.Size(); ++i)
        delete m_results[i];
    m_results.Clear();
    m_nStatus = PDF_MD_NOT_CHECKED;
    m_nOldPage = -1;
    m_nNewPage = -1;
    m_fieldName.Empty();
    m_fullName.Empty();
    m_bRecordPages = true;
    m_nDepth = 0;
    for (SPageTree& tree : m_trees) {
        tree.nodes.Clear([](CIdSet::Node*) {});
        tree.leaves.Clear([](CIdSet::Node*) {});
        tree.bLoaded = false;
    }
    m_pagePairs.Clear();
}

int CPdfModificationDetector::Run(CPdfDocument* pSigned, CPdfDocument* pCurrent, CPdfSignatureReference* pReference,
                                  CPdfCancellationSignal* pCancel)
{
    // Comes before the argument check, so a refused call also leaves no results of an earlier run
    // and the status 0.
    Reset();
    if (!pSigned || !pCurrent || !pReference)
        return PDF_ERR_INVALID;
    m_pOld = pSigned;
    m_pNew = pCurrent;
    m_pReference = pReference;
    m_pCancel = pCancel;
    int status = PDF_OK;
    // A data number of 0 selects the whole documents. Otherwise the same object id is wrapped
    // twice, once for each side of the comparison.
    if (pReference->GetDataNumber() != 0) {
        CPdfSimpleObject* pOld =
            CPdfSimpleObject::CreateReference(pReference->GetDataNumber(), pReference->GetDataGeneration());
        CPdfSimpleObject* pNew =
            CPdfSimpleObject::CreateReference(pReference->GetDataNumber(), pReference->GetDataGeneration());
        status = pOld && pNew ? CompareValues(pOld, pNew, PDF_CC_PLAIN) : PDF_ERR_NO_MEMORY;
        // Either creation may have failed alone, so each reference is tested and released
        // separately.
        if (pOld)
            pOld->Release();
        if (pNew)
            pNew->Release();
    } else {
        status = CompareDocuments();
    }
    // The caller's signal is let go after success and failure alike. m_pReference stays, because
    // Evaluate needs it.
    m_pCancel = nullptr;
    if (status != PDF_OK)
        return status;
    SetPendingCode(PDF_MC_OTHER);
    Evaluate();
    return PDF_OK;
}

bool CPdfModificationDetector::LeavesPending() const
{
    // Looking at the last result is enough, as AddResult appends a new one only when the last is
    // already labelled.
    unsigned n = m_results.Size();
    return n > 0 && m_results[n - 1]->GetCode() == PDF_MC_PENDING;
}

int CPdfModificationDetector::AddResult(int nCode)
{
    CPdfMDResult* pResult = nullptr;
    // A pending result is overwritten, not followed by another: code 0 and then code 23 leave one
    // result with code 23 and the current pages and names. This works even when the list is full.
    if (LeavesPending()) {
        pResult = m_results[m_results.Size() - 1];
    } else {
        if (m_results.Size() >= kMaxResults)
            return PDF_ERR_OVERFLOW;
        pResult = new (std::nothrow) CPdfMDResult();
        // A result that could not be appended is not in the list, so it is deleted here; deleting
        // null does nothing.
        if (!pResult || m_results.Append(pResult) != PDF_OK) {
            delete pResult;
            return PDF_ERR_NO_MEMORY;
        }
    }
    return pResult->Record(nCode, m_bRecordPages ? m_nOldPage : -1, m_bRecordPages ? m_nNewPage : -1, m_fieldName,
                           m_fullName);
}

void CPdfModificationDetector::SetPendingCode(int nCode)
{
    unsigned n = m_results.Size();
    if (n == 0)
        return;
    CPdfMDResult* pLast = m_results[n - 1];
    // A code given by an inner step is kept, so an outer step can call this without checking
    // first.
    if ((pLast->GetStatus() == PDF_MD_PERMITTED || pLast->GetStatus() == PDF_MD_NOT_PERMITTED) &&
        pLast->GetCode() == PDF_MC_PENDING)
        pLast->SetCode(nCode);
}

void CPdfModificationDetector::Evaluate()
{
    m_nStatus = PDF_MD_NO_CHANGE;
    for (unsigned i = 0; i < m_results.Size(); ++i) {
        int nVerdict = m_pReference ? m_results[i]->GetVerdict(*m_pReference) : m_results[i]->GetStatus();
        m_results[i]->SetStatus(nVerdict);
        // The first verdict replaces "no change", and later ones count only if they refuse:
        // verdicts 2, 3, 2 take the status through 2, 3, 3. Without results it stays 1.
        if (m_nStatus == PDF_MD_NO_CHANGE || nVerdict == PDF_MD_NOT_PERMITTED)
            m_nStatus = nVerdict;
    }
}

int CPdfModificationDetector::Merge(const CPdfModificationDetector& other)
{
    for (unsigned i = 0; i < other.m_results.Size(); ++i) {
        const CPdfMDResult* pIncoming = other.m_results[i];
        unsigned nInsert = m_results.Size();
        bool bSame = false;
        for (unsigned j = 0; j < m_results.Size(); ++j) {
            if (m_results[j]->IsSame(*pIncoming)) {
                // A change already listed can only get worse: a refusal is taken over, a
                // permission does not lift one.
                if (pIncoming->GetStatus() == PDF_MD_NOT_PERMITTED)
                    m_results[j]->SetStatus(PDF_MD_NOT_PERMITTED);
                bSame = true;
                break;
            }
            // Among equal pages the newcomer goes last: page 3 merged into 5, 3, 1 gets index 2
            // and gives 5, 3, 3, 1. Page -1 finds nothing smaller and goes to the end.
            if (m_results[j]->GetNewPage() < pIncoming->GetNewPage()) {
                nInsert = j;
                break;
            }
        }
        if (bSame)
            continue;
        CPdfMDResult* pCopy = new (std::nothrow) CPdfMDResult();
        if (!pCopy || pCopy->CopyFrom(*pIncoming) != PDF_OK || m_results.Append(pCopy) != PDF_OK) {
            delete pCopy;
            return PDF_ERR_NO_MEMORY;
        }
        // The append only gained a slot. Shifting starts at the end so that no pointer is
        // overwritten before it has been moved, and the copy then takes its place.
        for (unsigned j = m_results.Size() - 1; j > nInsert; --j)
            m_results[j] = m_results[j - 1];
        m_results[nInsert] = pCopy;
    }
    // An unchecked side leaves the total unchecked: the other's 0 is taken over, and an own 0
    // matches no branch below. Otherwise the higher status wins, so 1 with 2 gives 2, and 2 with 3
    // gives 3.
    if (other.m_nStatus == PDF_MD_NOT_CHECKED)
        m_nStatus = PDF_MD_NOT_CHECKED;
    else if (m_nStatus == PDF_MD_NO_CHANGE &&
             (other.m_nStatus == PDF_MD_PERMITTED || other.m_nStatus == PDF_MD_NOT_PERMITTED))
        m_nStatus = other.m_nStatus;
    else if (m_nStatus == PDF_MD_PERMITTED && other.m_nStatus == PDF_MD_NOT_PERMITTED)
        m_nStatus = PDF_MD_NOT_PERMITTED;
    return PDF_OK;
}

bool CPdfModificationDetector::IsPairCompared(CPdfObject* pOld, CPdfObject* pNew) const
{
    // Direct values have no object id to look up, so they count as not yet compared.
    if (!pOld || !pNew || pOld->GetType() != PDF_TYPE_REFERENCE || pNew->GetType() != PDF_TYPE_REFERENCE)
        return false;
    SPdfComparedPair pair = {};
    static_cast<CPdfSimpleObject*>(pOld)->GetReference(&pair.nOldNumber, &pair.nOldGeneration);
    static_cast<CPdfSimpleObject*>(pNew)->GetReference(&pair.nNewNumber, &pair.nNewGeneration);
    return m_pairs.Find(pair) != nullptr;
}

int CPdfModificationDetector::AddComparedPair(CPdfObject* pOld, CPdfObject* pNew)
{
    if (!pOld || !pNew || pOld->GetType() != PDF_TYPE_REFERENCE || pNew->GetType() != PDF_TYPE_REFERENCE)
        return PDF_OK;
    SPdfComparedPair pair = {};
    static_cast<CPdfSimpleObject*>(pOld)->GetReference(&pair.nOldNumber, &pair.nOldGeneration);
    static_cast<CPdfSimpleObject*>(pNew)->GetReference(&pair.nNewNumber, &pair.nNewGeneration);
    // A pair already in the set is a success and is not inserted twice.
    return m_pairs.Find(pair) ? PDF_OK : m_pairs.Insert(pair);
}

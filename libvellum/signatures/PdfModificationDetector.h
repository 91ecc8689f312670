#ifndef VELLUM_SIGNATURES_PDFMODIFICATIONDETECTOR_H
#define VELLUM_SIGNATURES_PDFMODIFICATIONDETECTOR_H

#include "annotations/PdfFormFieldContainer.h"
#include "core/PdfMap.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"
#include "signatures/PdfMDResult.h"

class CPdfArray;
class CPdfCancellationSignal;
class CPdfDictionary;
class CPdfDictTreeNode;
class CPdfDocument;
class CPdfIndirectObject;
class CPdfIndirectObjectStream;
class CPdfObject;
class CPdfSignatureReference;

// How a referenced value is loaded while it is compared.
enum PdfCompareContext : int {
    PDF_CC_PLAIN = 0,
    PDF_CC_SIGNATURE = 1,
    PDF_CC_SIGNATURE_CONTENTS = 2,
    PDF_CC_REFERENCES = 3,
    PDF_CC_REFERENCE = 4,
    PDF_CC_DIGEST_VALUE = 5,
    PDF_CC_PERMS = 6,
};

// Old and new object ids already compared: met again, they count as equal.
struct SPdfComparedPair {
    int nOldNumber;
    int nOldGeneration;
    int nNewNumber;
    int nNewGeneration;
};
struct CPdfComparedPairOrder {
    static int Compare(const SPdfComparedPair& a, const SPdfComparedPair& b);
};
struct CPdfObjectIdOrder {
    static int Compare(const SPdfObjectId& a, const SPdfObjectId& b);
};

// Compares the signed revision of a document (old) with the current document (new), records
// every difference as a result with a change code, and judges the results against one
// signature reference. Differences are recorded pending (code 0) and labelled by the
// innermost context that knows their kind.
class CPdfModificationDetector {
public:
    // Deeper nesting of values, page-tree nodes or /Parent chains is refused or ends the walk.
    static const unsigned kMaxDepth = 256;
    // Results one check may hold.
    static const unsigned kMaxResults = 100;

    CPdfModificationDetector() = default;
    virtual ~CPdfModificationDetector();
    CPdfModificationDetector(const CPdfModificationDetector&) = delete;
    CPdfModificationDetector& operator=(const CPdfModificationDetector&) = delete;

    void Reset();
    // The check of one reference: its /Data object, or the whole documents. On success the
    // results are judged; on failure they stay unjudged and the status stays 0.
    int Run(CPdfDocument* pSigned, CPdfDocument* pCurrent, CPdfSignatureReference* pReference,
            CPdfCancellationSignal* pCancel);
    // A result with the code, reusing a last one that is still pending; -992 beyond 100.
    int AddResult(int nCode);
    // Where the next results are found (page indices of each side, -1 outside a page).
    void SetPageIndices(int nOld, int nNew)
    {
        m_nOldPage = nOld;
        m_nNewPage = nNew;
    }
    // Labels a last result that is still pending.
    void SetPendingCode(int nCode);
    // Judges every result; the overall status follows.
    void Evaluate();
    // Takes the other's results in, ordered by new page index (larger first), one result per
    // change; the overall statuses combine.
    int Merge(const CPdfModificationDetector& other);

    int GetStatus() const { return m_nStatus; }
    unsigned GetResultCount() const { return m_results.Size(); }
    const CPdfMDResult* GetResult(unsigned nIndex) const { return m_results[nIndex]; }

    // The comparison steps, old (signed revision) against new (current document).
    int CompareValues(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int CompareResolvedValues(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int CompareDictionaries(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int CompareArrays(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int CompareStreams(CPdfIndirectObjectStream* pOld, CPdfIndirectObjectStream* pNew, int nContext);
    int CompareOptionalDictionaries(CPdfObject* pOld, CPdfObject* pNew, int nContext);

    // A comparison step: two resolved values (or nulls) and the context.
    typedef int (CPdfModificationDetector::*Step)(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int CompareDictEntry(CPdfDictionary* pOld, CPdfDictionary* pNew, const char* pKey, Step step, int nContext);
    int CompareArrayEntry(CPdfDictionary* pOld, CPdfDictionary* pNew, const char* pKey, Step step, int nContext);
    int CompareInheritedEntry(CPdfDictTreeNode* pOld, CPdfDictTreeNode* pNew, const char* pKey, Step step,
                              int nContext);
    int CompareInheritedDictEntry(CPdfDictTreeNode* pOld, CPdfDictTreeNode* pNew, const char* pKey, Step step,
                                  int nContext);
    int CompareListedEntries(CPdfDictionary* pOld, CPdfDictionary* pNew, const char* pKey, const char* const* keys,
                             unsigned nCount, int nContext);
    int CompareKeys(CPdfDictionary* pOld, CPdfDictionary* pNew, const char* const* keys, unsigned nCount,
                    int nContext);
    int CompareKeySet(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext);
    bool IsPairCompared(CPdfObject* pOld, CPdfObject* pNew) const;
    int AddComparedPair(CPdfObject* pOld, CPdfObject* pNew);
    static int GetKeyContext(int nContext, const char* pKey);

    // The document walk.
    int CompareDocuments();
    int CompareCatalogs(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext);
    int CompareInfo(CPdfDictionary* pOldTrailer, CPdfDictionary* pNewTrailer, int nContext);
    int CompareNames(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int CompareNameTrees(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int ComparePerms(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int CompareAdditionalActions(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int ComparePageTrees(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int ComparePages(CPdfObject* pOld, CPdfObject* pNew, int nContext);

    // Annotations and form fields.
    int CompareAnnotationArrays(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int CompareAnnotations(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext);
    int CompareFields(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext);
    // Widget /F, a missing one as 0; a signature field's may also gain the lock bits.
    int CompareWidgetFlags(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int CompareFieldFlags(CPdfObject* pOld, CPdfObject* pNew, int nContext);

private:
    typedef CPdfVector<SPdfObjectId, 100> CPageList;
    typedef CPdfSet<SPdfObjectId, CPdfObjectIdOrder> CIdSet;
    // The objects of one side's own page tree, known once asked for.
    struct SPageTree {
        CIdSet nodes;
        CIdSet leaves;
        bool bLoaded = false;
    };
    // Two pages compared; their annotations are compared after every page's content.
    struct SPagePair {
        SPdfObjectId oldPage;
        SPdfObjectId newPage;
        int nOldIndex;
        int nNewIndex;
    };
    struct SAnnotationInfo;

    CPdfDocument* Document(bool bNew) const { return bNew ? m_pNew : m_pOld; }
    bool LeavesPending() const;
    int CompareTypedDictionaries(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext, SPdfObjectId oldId,
                                 SPdfObjectId newId);
    int CompareStrings(CPdfObject* pOld, CPdfObject* pNew, int nContext);
    int CompareInherited(CPdfDictTreeNode* pOld, CPdfDictTreeNode* pNew, const char* pKey, Step step, int nContext,
                         bool bAnyType);
    int CompareResolvedEntries(CPdfObject* pOld, CPdfObject* pNew, int nType, Step step, int nContext, bool bAnyType);
    // Keys of both dictionaries, except the listed ones; links are compared by object id.
    int CompareEntriesExcept(CPdfDictionary* pOld, CPdfDictionary* pNew, const char* const* excluded,
                             unsigned nExcluded, int nContext);
    int CompareStoredEntry(CPdfDictionary* pOld, CPdfDictionary* pNew, const char* pKey, int nContext);

    int CompareCatalogEntries(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext);
    int CompareCollectedPages(const CPageList& oldPages, const CPageList& newPages);
    int CollectPages(CPdfDocument* pDocument, CPdfDictionary* pNode, SPdfObjectId nodeId, int* pCount,
                     CPageList* pPages, CIdSet* pNodes, unsigned nDepth);
    int LoadPageTree(bool bNew);
    bool IsPageTreeObject(bool bNew, SPdfObjectId id, bool bLeaf);
    int ComparePageObjects(SPdfObjectId oldPage, SPdfObjectId newPage, int nContext);
    int ComparePageContent(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext);
    int ComparePageAnnotations(CPdfDictionary* pOld, CPdfDictionary* pNew, int nContext);
    int CompareTemplatePage(const char* pName, SPdfObjectId newPage, int nContext);
    int FindTemplate(const char* pName, SPdfObjectId* pTemplate);
    int ReadTemplateName(CPdfDictionary* pPage, CPdfByteVector* pName, bool* pFound);

    int GetAnnotationInfo(bool bNew, CPdfObject* pReference, CPdfIndirectObject* pLoader, SAnnotationInfo* pInfo);
    int SetFieldNames(bool bNew, CPdfDictionary* pWidget, SPdfObjectId id);
    int CompareAddedAnnotation(SPdfObjectId id, const CPdfMap<SPdfObjectId, unsigned, CPdfObjectIdOrder>& listed,
                               const CPdfVector<unsigned char, 10>& removed, int nContext);
    int CompareSignatureValues(CPdfDictTreeNode* pOld, CPdfDictTreeNode* pNew);

    CPdfDocument* m_pOld = nullptr;
    CPdfDocument* m_pNew = nullptr;
    CPdfSignatureReference* m_pReference = nullptr;
    CPdfCancellationSignal* m_pCancel = nullptr;
    CPdfSet<SPdfComparedPair, CPdfComparedPairOrder> m_pairs;
    int m_nStatus = PDF_MD_NOT_CHECKED;
    CPdfVector<CPdfMDResult*, 10> m_results;
    int m_nOldPage = -1;
    int m_nNewPage = -1;
    CPdfStringBuffer m_fieldName;
    CPdfStringBuffer m_fullName;
    bool m_bRecordPages = true;
    unsigned m_nDepth = 0;
    SPageTree m_trees[2];
    CPdfVector<SPagePair, 100> m_pagePairs;
};

#endif

/*
 * Turns an action dictionary into a tree of typed action objects, with the actions named by /Next
 * as children. Create starts a shared build state, CreateIn picks the class from /S and calls its
 * virtual Load, and the base Load hands each /Next entry to AppendNext, which calls CreateIn
 * again. The state limits depth and total count and rejects a reference that leads back to itself.
 * Any failure below fails the whole Create, and each level deletes what it had built.
 */
#include "annotations/PdfAction.h"

#include "annotations/PdfActionTypes.h"
#include "annotations/PdfDestination.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"

#include <new>
#include <string.h>

// A /Next cycle would recurse until the stack overflows and a shared /Next graph grows
// exponentially, so one Create tracks its depth, its count and the references on the chain
// it is reading.
struct CPdfAction::SBuild {
    // The depth goes up and down with the recursion, while the action count only grows during one
    // Create.
    unsigned nDepth = 0;
    unsigned nActions = 0;
    struct SKey {
        int nNumber;
        int nGeneration;
    };
    // Holds only the references between the root and the current action, not all those seen. Two
    // siblings may therefore share a following action, which is then built twice; the action limit
    // bounds that growth.
    CPdfVector<SKey, 8> chain;

    bool OnChain(int nNumber, int nGeneration) const
    {
        for (unsigned i = 0; i < chain.Size(); ++i)
            if (chain[i].nNumber == nNumber && chain[i].nGeneration == nGeneration)
                return true;
        return false;
    }
};

CPdfAction::~CPdfAction()
{
    // Bounded by the nesting limit of Create.
    for (unsigned i = 0; i < m_next.Size(); ++i)
        delete m_next[i];
}

int CPdfAction::Create(CPdfDocument* pDocument, CPdfDictionary* pDictionary, CPdfAction** ppAction)
{
    SBuild build;
    return CreateIn(&build, pDocument, pDictionary, ppAction);
}

namespace {

// Null has two meanings that the status tells apart: PDF_OK means that memory ran out,
// PDF_ERR_NOT_IMPLEMENTED that the type is not supported.
CPdfAction* NewAction(const char* pName, int* pStatus)
{
    *pStatus = PDF_OK;
    if (strcmp(pName, "GoTo") == 0)
        return new (std::nothrow) CPdfActionGoTo;
    if (strcmp(pName, "GoToR") == 0)
        return new (std::nothrow) CPdfActionGoToRemote;
    if (strcmp(pName, "URI") == 0)
        return new (std::nothrow) CPdfActionURI;
    if (strcmp(pName, "Launch") == 0)
        return new (std::nothrow) CPdfActionLaunch;
    if (strcmp(pName, "Named") == 0)
        return new (std::nothrow) CPdfActionNamed;
    if (strcmp(pName, "JavaScript") == 0)
        return new (std::nothrow) CPdfActionJS;
    if (strcmp(pName, "SubmitForm") == 0)
        return new (std::nothrow) CPdfActionSubmitForm;
    if (strcmp(pName, "ResetForm") == 0)
        return new (std::nothrow) CPdfActionResetForm;
    PdfTrace("Warning: Unsupported action type '%s'\n", pName);
    *pStatus = PDF_ERR_NOT_IMPLEMENTED;
    return nullptr;
}

}  // namespace

int CPdfAction::CreateIn(SBuild* pBuild, CPdfDocument* pDocument, CPdfDictionary* pDictionary, CPdfAction** ppAction)
{
    CPdfIndirectObject resolver(pDocument);
    const char* pName = nullptr;
    int status = pDictionary->GetName("S", &pName, &resolver);
    if (status != PDF_OK)
        return status;
    // Tested before the action is built, so 1000 actions pass and the next one fails the whole
    // Create.
    if (pBuild->nActions == kMaxActions)
        return PDF_ERR_INVALID;
    CPdfAction* pAction = NewAction(pName, &status);
    if (!pAction)
        return status == PDF_OK ? PDF_ERR_NO_MEMORY : status;
    ++pBuild->nActions;
    // Load is virtual and takes no build state, so the state travels in the object. It lives on
    // the stack of Create and has to be cleared before the action is handed out.
    pAction->m_pBuild = pBuild;
    status = pAction->Load(pDocument, pDictionary);
    pAction->m_pBuild = nullptr;
    if (status != PDF_OK) {
        // Also deletes the following actions already attached. The caller's pointer is left
        // untouched.
        delete pAction;
        return status;
    }
    *ppAction = pAction;
    return PDF_OK;
}

int CPdfAction::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    CPdfObject* pNext = pDictionary->Find("Next");
    if (!pNext)
        return PDF_OK;
    // Loaded without Create (CreateFromDestination): no chain to follow.
    if (!m_pBuild)
        return PDF_ERR_INVALID;
    CPdfIndirectObject resolver(pDocument);
    CPdfObject* pValue = nullptr;
    int status = PdfFollowReferences(pDocument, pNext, &resolver, &pValue);
    if (status != PDF_OK)
        return status;
    // The unresolved value is passed on, because AppendNext needs the reference itself to check it
    // against the chain.
    if (pValue && pValue->GetType() == PDF_TYPE_DICTIONARY)
        return AppendNext(pDocument, pNext);
    if (!pValue || pValue->GetType() != PDF_TYPE_ARRAY)
        return PDF_ERR_INVALID;
    CPdfArray* pArray = static_cast<CPdfArray*>(pValue);
    for (unsigned i = 0; i < pArray->Size(); ++i) {
        status = AppendNext(pDocument, pArray->GetValue(i));
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

// One following action from a /Next value or array element, as given (a reference is followed
// here, so that it can be checked against the chain).
int CPdfAction::AppendNext(CPdfDocument* pDocument, CPdfObject* pValue)
{
    SBuild* pBuild = m_pBuild;
    // The root's entries are read at depth 0, so up to 32 levels can follow it. This limit also
    // ends cycles that the chain cannot see, such as one through a direct dictionary in a shared
    // array.
    if (pBuild->nDepth == kMaxNesting)
        return PDF_ERR_INVALID;
    int nNumber = 0, nGeneration = 0;
    bool bReference = pValue && pValue->GetType() == PDF_TYPE_REFERENCE;
    if (bReference) {
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
        // The root's own reference is not known here. If object 5 is the root and its /Next is 5 0
        // R, it is built once more as its own child before the repeat is found.
        if (pBuild->OnChain(nNumber, nGeneration))
            return PDF_ERR_INVALID;
    }
    CPdfIndirectObject resolver(pDocument);
    CPdfObject* pResolved = nullptr;
    int status = PdfFollowReferences(pDocument, pValue, &resolver, &pResolved);
    if (status != PDF_OK)
        return status;
    if (!pResolved || pResolved->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_INVALID;
    // Added before the recursion so that all actions further down are checked against it. A
    // failure here returns before the depth has changed.
    if (bReference && (status = pBuild->chain.Append({nNumber, nGeneration})) != PDF_OK)
        return status;
    ++pBuild->nDepth;
    CPdfAction* pAction = nullptr;
    status = CreateIn(pBuild, pDocument, static_cast<CPdfDictionary*>(pResolved), &pAction);
    --pBuild->nDepth;
    // Removed on success and failure alike, so that a later sibling may use the same reference.
    if (bReference)
        pBuild->chain.SetSize(pBuild->chain.Size() - 1);
    if (status != PDF_OK)
        return status;
    // The list owns the action once it is appended; until then it has to be deleted here.
    status = m_next.Append(pAction);
    if (status != PDF_OK)
        delete pAction;
    return status;
}

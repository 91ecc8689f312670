#include "jni/form/FormWalk.h"

namespace {

// The position of the field in the list, or the list's count when it is not there.
unsigned PositionIn(const CPdfFormFieldContainer* pList, const CPdfFormField* pField)
{
    const unsigned nCount = pList->GetChildCount();
    for (unsigned i = 0; i < nCount; ++i)
        if (pList->GetChild(i) == pField)
            return i;
    return nCount;
}

}  // namespace

CPdfFormField* NextFormField(const CPdfFormFieldContainer* pForm, const CPdfFormField* pCurrent)
{
    if (!pForm || !pCurrent)
        return nullptr;
    if (pCurrent->GetChildCount() > 0)
        return pCurrent->GetChild(0);
    // Each step climbs one level, so a parent chain longer than a loaded tree is damaged.
    for (unsigned nSteps = 0; nSteps <= CPdfFormField::kMaxDepth; ++nSteps) {
        const CPdfFormField* pParent = pCurrent->GetParent();
        const CPdfFormFieldContainer* pList = pParent ? static_cast<const CPdfFormFieldContainer*>(pParent) : pForm;
        const unsigned nPosition = PositionIn(pList, pCurrent);
        if (nPosition >= pList->GetChildCount())
            return nullptr;
        if (nPosition + 1 < pList->GetChildCount())
            return pList->GetChild(nPosition + 1);
        if (!pParent)
            return nullptr;
        pCurrent = pParent;
    }
    return nullptr;
}

#ifndef VELLUM_JNI_FORM_FORMWALK_H
#define VELLUM_JNI_FORM_FORMWALK_H

#include "annotations/PdfFormField.h"
#include "core/PdfErrors.h"

// The walks behind the form natives. Both are iterative: a field tree comes from the file, and
// neither a deep nor a damaged one may exhaust the stack or loop.

// The field after the current one in a depth-first pre-order walk of the form's tree: its first
// child, else the next sibling of it or of its nearest ancestor that has one. Null at the end,
// for null, and for a field missing from its parent's list (or, at the top, from the form's).
CPdfFormField* NextFormField(const CPdfFormFieldContainer* pForm, const CPdfFormField* pCurrent);

// Calls visit(field) for each terminal field below the root with a non-empty full name, depth
// first in field order. The first status other than 0 ends the walk and is returned; -999 for a
// tree deeper than a loaded one can be.
template <typename F>
int ForEachNamedTerminal(const CPdfFormFieldContainer* pRoot, F visit)
{
    struct SFrame {
        const CPdfFormFieldContainer* pContainer;
        unsigned nNext;
    };
    SFrame stack[CPdfFormField::kMaxDepth + 1];
    unsigned nDepth = 0;
    stack[0] = {pRoot, 0};
    for (;;) {
        SFrame& top = stack[nDepth];
        if (top.nNext >= top.pContainer->GetChildCount()) {
            if (nDepth == 0)
                return PDF_OK;
            --nDepth;
            continue;
        }
        const CPdfFormField* pField = top.pContainer->GetChild(top.nNext++);
        if (!pField)
            continue;
        if (!pField->IsTerminal()) {
            if (nDepth == CPdfFormField::kMaxDepth)
                return PDF_ERR_INVALID;
            stack[++nDepth] = {pField, 0};
            continue;
        }
        if (pField->GetFullName().Length() == 0)
            continue;
        int status = visit(pField);
        if (status != PDF_OK)
            return status;
    }
}

#endif

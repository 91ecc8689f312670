// Field trees from the grammar of FuzzFormTree.h. The form loads, every name is looked up, every
// field is reset and written, and the form loads again: cycles, shared kids and deep trees must
// end with a status, never loop, grow without bound or run out of stack.
#include "FuzzFeed.h"
#include "FuzzFormTree.h"

#include "annotations/PdfFormField.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

void WalkNames(CPdfForm* pForm, const CPdfFormFieldContainer* pContainer, unsigned nDepth)
{
    Check(nDepth <= CPdfFormField::kMaxDepth);
    for (unsigned i = 0; i < pContainer->GetChildCount(); ++i) {
        CPdfFormField* pField = pContainer->GetChild(i);
        const CPdfFormFieldContainer* pParent = pField->GetParent();
        Check(pParent == (nDepth ? pContainer : nullptr));
        pForm->GetFieldByFullName(pField->GetFullName());
        for (unsigned w = 0; w < pField->GetWidgetCount(); ++w)
            Check(pForm->GetFieldByWidget(pField->GetWidgetId(w).nNumber, pField->GetWidgetId(w).nGeneration) != nullptr);
        pField->Reset();
        WalkNames(pForm, pField, nDepth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSilenceLog();
    CTestResourceManager resources;
    STestDocument d;
    CPdfForm* pForm = fuzzform::OpenForm(data, size, &resources, &d);
    if (!pForm)
        return 0;
    WalkNames(pForm, pForm, 0);
    // Without a cache file the writes are refused; they must still end cleanly.
    pForm->SetSigFlags(1, true);
    pForm->Serialize();
    pForm->Reload();
    WalkNames(pForm, pForm, 0);
    return 0;
}

// The walks behind the form natives over field trees from the grammar of FuzzFormTree.h:
// shared, cyclic and missing kids and parents. firstField/nextField must visit every field of
// the loaded tree exactly once, parents before children, and the name walk must pass each
// terminal field with a name once; neither may loop.
#include "FuzzFeed.h"
#include "FuzzFormTree.h"

#include "annotations/PdfFormField.h"
#include "jni/form/FormWalk.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <set>
#include <vector>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

// The tree's fields in pre-order, by the child lists themselves.
void PreOrder(const CPdfFormFieldContainer* pContainer, std::vector<const CPdfFormField*>* pOut)
{
    for (unsigned i = 0; i < pContainer->GetChildCount(); ++i) {
        pOut->push_back(pContainer->GetChild(i));
        PreOrder(pContainer->GetChild(i), pOut);
    }
}

void CheckWalks(const CPdfForm* pForm)
{
    std::vector<const CPdfFormField*> expected;
    PreOrder(pForm, &expected);
    std::vector<const CPdfFormField*> walked;
    for (const CPdfFormField* p = pForm->GetChild(0); p; p = NextFormField(pForm, p)) {
        walked.push_back(p);
        Check(walked.size() <= expected.size());
    }
    Check(walked == expected);
    Check(std::set<const CPdfFormField*>(walked.begin(), walked.end()).size() == walked.size());

    std::vector<const CPdfFormField*> named;
    for (const CPdfFormField* p : expected)
        if (p->IsTerminal() && p->GetFullName().Length() > 0)
            named.push_back(p);
    std::vector<const CPdfFormField*> passed;
    Check(ForEachNamedTerminal(pForm, [&](const CPdfFormField* p) {
              passed.push_back(p);
              return PDF_OK;
          }) == PDF_OK);
    Check(passed == named);
    // A failing visitor ends the walk at once with its status.
    unsigned nCalls = 0;
    int status = ForEachNamedTerminal(pForm, [&](const CPdfFormField*) {
        ++nCalls;
        return PDF_ERR_NO_MEMORY;
    });
    Check(named.empty() ? status == PDF_OK && nCalls == 0 : status == PDF_ERR_NO_MEMORY && nCalls == 1);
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
    CheckWalks(pForm);
    Check(NextFormField(pForm, nullptr) == nullptr);
    pForm->Reload();
    CheckWalks(pForm);
    return 0;
}

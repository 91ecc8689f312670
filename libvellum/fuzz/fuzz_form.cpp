// Field trees from a small grammar driven by the input: each byte picks the next entry of a
// field object (/Kids, /Parent, /FT, /Ff, /T, /V, /DV, /Opt, /CO, /AA, widgets) among a few
// objects that refer to each other. The form loads, every name is looked up, every field is
// reset and written, and the form loads again: cycles, shared kids and deep trees must end with
// a status, never loop, grow without bound or run out of stack.
#include "FuzzFeed.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "annotations/PdfForm.h"
#include "annotations/PdfFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

const int kObjects = 12;

void Check(bool ok)
{
    if (!ok)
        abort();
}

std::string Ref(uint8_t byte)
{
    return std::to_string(3 + byte % (kObjects + 1)) + " 0 R ";
}

// One entry of a field dictionary from the next bytes.
std::string Entry(const uint8_t* data, size_t size, size_t* pPos)
{
    auto next = [&]() -> uint8_t { return *pPos < size ? data[(*pPos)++] : 0; };
    static const char* const kTypes[] = {"/Btn", "/Tx", "/Ch", "/Sig", "/Bogus", "5", "(Tx)"};
    static const char* const kValues[] = {"/Off", "/Yes", "(a)", "<FEFF00620063>", "[(a) (b)]", "7", "<< >>", "null"};
    switch (next() % 12) {
    case 0:
        return "/Kids [" + Ref(next()) + Ref(next()) + "] ";
    case 1:
        return "/Parent " + Ref(next());
    case 2:
        return std::string("/FT ") + kTypes[next() % 7] + " ";
    case 3:
        return "/Ff " + std::to_string(static_cast<int>(next()) << (next() % 24)) + " ";
    case 4:
        return std::string("/T ") + (next() % 4 ? "(f" + std::to_string(next() % 4) + ") " : "(Text" + std::to_string(next()) + ") ");
    case 5:
        return std::string("/V ") + kValues[next() % 8] + " ";
    case 6:
        return std::string("/DV ") + (next() % 2 ? Ref(next()) : std::string(kValues[next() % 8]) + " ");
    case 7:
        return std::string("/Opt ") + (next() % 2 ? "[(a) [(b) (B)] (c)] " : "[(a) [(b)] 4] ");
    case 8:
        return "/Subtype /Widget ";
    case 9:
        return "/AA << /K << /S /JavaScript /JS (1) >> /V " + Ref(next()) + ">> ";
    case 10:
        return "/MaxLen " + std::to_string(next() % 8) + " ";
    default:
        return "/Kids " + Ref(next());
    }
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
    size_t pos = 0;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
                                        "<< /Type /Pages /Kids [] /Count 0 >>"};
    std::string form = "<< /Fields [";
    for (int i = 0; i < 3 && pos < size; ++i)
        form += Ref(data[pos++]);
    form += "] /CO [" + Ref(pos < size ? data[pos++] : 0) + "null 5] /DA (/Helv 0 Tf) >>";
    objects.push_back(form);
    for (int n = 0; n < kObjects; ++n) {
        std::string field = "<< ";
        unsigned nEntries = pos < size ? data[pos++] % 6 : 0;
        for (unsigned e = 0; e < nEntries; ++e)
            field += Entry(data, size, &pos);
        objects.push_back(field + ">>");
    }
    CTestResourceManager resources;
    STestDocument d = OpenPdfBytes(BuildPdf(objects), &resources);
    if (d.status != PDF_OK)
        return 0;
    d.document->LoadForm();
    CPdfForm* pForm = d.document->GetForm();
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

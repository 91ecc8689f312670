#ifndef VELLUM_FUZZ_FUZZFORMTREE_H
#define VELLUM_FUZZ_FUZZFORMTREE_H

// Field trees from a small grammar driven by the input: each byte picks the next entry of a
// field object (/Kids, /Parent, /FT, /Ff, /T, /V, /DV, /Opt, /CO, /AA, widgets) among a few
// objects that refer to each other, so kids are shared, cyclic or missing at will.

#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include "annotations/PdfForm.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace fuzzform {

const int kObjects = 12;

inline std::string Ref(uint8_t byte)
{
    return std::to_string(3 + byte % (kObjects + 1)) + " 0 R ";
}

// One entry of a field dictionary from the next bytes.
inline std::string Entry(const uint8_t* data, size_t size, size_t* pPos)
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

// The objects of a file: catalog, empty page tree, the /AcroForm (object 3) and the fields.
inline std::vector<std::string> Objects(const uint8_t* data, size_t size)
{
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
    return objects;
}

// The file of the input opened on the resources, with its form loaded; null when either fails.
inline CPdfForm* OpenForm(const uint8_t* data, size_t size, CTestResourceManager* pResources, STestDocument* pDoc)
{
    *pDoc = OpenPdfBytes(BuildPdf(Objects(data, size)), pResources);
    if (pDoc->status != PDF_OK)
        return nullptr;
    pDoc->document->LoadForm();
    return pDoc->document->GetForm();
}

}  // namespace fuzzform

#endif

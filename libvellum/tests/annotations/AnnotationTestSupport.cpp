/*
 * Builds a one-page PDF around an annotation object, opens it in an edit session, and turns what
 * the document then holds into plain text that tests compare. SEdited keeps the session, the last
 * status from Load and the last dictionary read by Stored. Dump, DumpArray and DumpEntries call
 * one another to print nested values, while StreamText and SavedAppearance print stream content.
 * QpdfAnnotationEntries reads the same kind of data from a file through qpdf, as a check
 * independent of the library.
 */
#include "AnnotationTestSupport.h"
#include "TestContent.h"
#include "TestTool.h"

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfBufferedStream.h"

#include <sstream>
#include <stdio.h>

// The result points into text's own buffer, so it is valid only while that string lives and stays
// unchanged; a temporary lasts to the end of the full expression.
const PdfAnnotationChar* Units(const std::u16string& text)
{
    return reinterpret_cast<const PdfAnnotationChar*>(text.c_str());
}

// Keeps just the low byte of a unit, so it suits ASCII text: a unit of 0x0141 would come out as
// 'A' (0x41).
std::string Ascii(const PdfAnnotationChar* p)
{
    std::string s;
    for (; p && *p; ++p)
        s += static_cast<char>(*p);
    return s;
}

SEdited::SEdited(const std::string& annotation, const std::string& name, const std::vector<std::string>& more,
                 const std::string& page)
    : session(OnePagePdf("/MediaBox [0 0 612 792] " + page, Objects(annotation, more)), name)
{
    EXPECT_EQ(session.Open(), PDF_OK);
}

// Static because the constructor calls it while session, the first member, is still being built.
// The annotation goes first, ahead of the extra objects, which gives it number 4 and the extras 5
// onwards.
std::vector<std::string> SEdited::Objects(const std::string& annotation, const std::vector<std::string>& more)
{
    std::vector<std::string> objects = {annotation};
    objects.insert(objects.end(), more.begin(), more.end());
    return objects;
}

AnnotationPtr SEdited::Load(int nNumber)
{
    CPdfAnnotation* p = nullptr;
    // The code is kept in status rather than checked here, so a test can expect a failure.
    status = CPdfAnnotation::CreateFromObject(session.Document(), nNumber, 0, &p);
    return AnnotationPtr(p);
}

// The returned pointer belongs to the stored member: the next call, also one made through
// SavedAppearance, drops the dictionary that an earlier call returned.
CPdfDictionary* SEdited::Stored(int nNumber)
{
    stored.Reset(nullptr);
    EXPECT_EQ(PdfLoadDictionary(session.Document(), nNumber, 0, stored.Out()), PDF_OK);
    return stored.Get();
}

namespace {

std::string DumpArray(CPdfDocument* pDocument, CPdfArray* pArray)
{
    std::string s = "[";
    for (unsigned i = 0; i < pArray->Size(); ++i)
        s += (i ? " " : "") + Dump(pDocument, pArray->GetValue(i));
    return s + "]";
}

}  // namespace

std::string DumpEntries(CPdfDocument* pDocument, CPdfDictionary* pDictionary, const std::vector<std::string>& skipped)
{
    std::string s;
    for (CPdfDictionary::Entry* e = pDictionary->First(); e; e = CPdfDictionary::Next(e)) {
        bool bSkipped = false;
        for (const std::string& key : skipped)
            bSkipped = bSkipped || key == e->key;
        if (!bSkipped)
            s += (s.empty() ? "/" : " /") + std::string(e->key) + " " + Dump(pDocument, e->value);
    }
    return s;
}

// References are printed as "5 0 R" and not followed, so objects that refer to each other cannot
// cause endless recursion.
std::string Dump(CPdfDocument* pDocument, CPdfObject* p)
{
    if (!p)
        return "absent";
    if (p->GetType() == PDF_TYPE_ARRAY)
        return DumpArray(pDocument, static_cast<CPdfArray*>(p));
    if (p->GetType() == PDF_TYPE_DICTIONARY)
        return "<< " + DumpEntries(pDocument, static_cast<CPdfDictionary*>(p)) + " >>";
    char buffer[64];
    // A container that is neither array nor dictionary has no simple value; it leaves this null
    // and ends at "?" below.
    CPdfSimpleObject* pSimple = p->IsContainer() ? nullptr : static_cast<CPdfSimpleObject*>(p);
    switch (p->GetType()) {
    case PDF_TYPE_INTEGER:
    case PDF_TYPE_REAL: {
        // Integers are read as reals too, so 1 and 1.0 both print as "1". With %g six digits
        // remain: 1234567 prints as 1.23457e+06.
        float f = 0;
        pSimple->GetReal(&f);
        snprintf(buffer, sizeof buffer, "%g", static_cast<double>(f));
        return buffer;
    }
    case PDF_TYPE_NAME: {
        const char* pName = nullptr;
        pSimple->GetName(&pName);
        return std::string("/") + pName;
    }
    case PDF_TYPE_REFERENCE: {
        int n = 0, g = 0;
        pSimple->GetReference(&n, &g);
        return std::to_string(n) + " " + std::to_string(g) + " R";
    }
    case PDF_TYPE_STRING: {
        const char* pData = nullptr;
        unsigned n = 0;
        pSimple->GetString(&pData, &n);
        // Built with its length, so embedded NULs survive; parentheses are not escaped.
        return "(" + std::string(pData, n) + ")";
    }
    default:
        return "?";
    }
}

std::vector<std::string> QpdfAnnotationEntries(const std::string& path, int* pExit, const std::string& reference)
{
    const std::string script = WriteTempFile("annots.py", R"PY(
import json, sys
objects = json.load(sys.stdin)["qpdf"][1]
def value(ref):
    v = objects["obj:" + ref] if isinstance(ref, str) and ref.endswith(" R") else {"value": ref}
    return v["stream"]["dict"] if "stream" in v else v["value"]
def entries(a):
    return " ".join("%s=%s" % (k, json.dumps(a[k])) for k in sorted(a))
if len(sys.argv) > 1:
    print(entries(value(sys.argv[1] + " R")))
else:
    for element in value(value("1 0 R")["/Pages"])["/Kids"][:1]:
        for a in value(value(element)["/Annots"]):
            print(a if isinstance(a, str) else "direct", entries(value(a)))
)PY");
    const std::string output =
        RunCommand("qpdf --json --json-key=qpdf " + QuoteArgument(path) + " | /usr/bin/python3 " +
                       QuoteArgument(script) + (reference.empty() ? "" : " " + QuoteArgument(reference)),
                   pExit);
    remove(script.c_str());
    std::istringstream lines(output);
    std::vector<std::string> list;
    for (std::string line; std::getline(lines, line);)
        list.push_back(line);
    return list;
}

std::string StreamText(CPdfDocument* pDocument, int n, int g, std::string* pEntries)
{
    CPdfBufferedStream stream(pDocument);
    EXPECT_EQ(pDocument->LoadObject(n, g, &stream), PDF_OK);
    // /Filter and /Length are left out so that comparisons do not depend on how the data was
    // compressed.
    if (pEntries)
        *pEntries = stream.GetDictionary() ? DumpEntries(pDocument, stream.GetDictionary(), {"Filter", "Length"}) : "";
    return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Length());
}

std::string SavedAppearance(SEdited& edited, int nNumber, std::string* pForm)
{
    CPdfDictionary* pStored = edited.Stored(nNumber);
    CPdfObject* pAP = pStored ? pStored->Find("AP") : nullptr;
    int n = 0, g = 0;
    // The type is checked before the cast. A direct /N, or one that is missing, also fails the
    // test, and *pForm then stays as it was.
    if (!pAP || pAP->GetType() != PDF_TYPE_DICTIONARY ||
        static_cast<CPdfDictionary*>(pAP)->GetReference("N", &n, &g) != PDF_OK) {
        ADD_FAILURE() << "no /AP /N reference in object " << nNumber;
        return "";
    }
    return StreamText(edited.session.Document(), n, g, pForm);
}

/*
 * Turns annotations into ordinary page content. EmbedAnnotations picks them by a list of object
 * ids, and PlaceAppearance finds for each the appearance stream and the matrix that puts it in
 * place. WriteFlattenedContent then registers the streams as XObject resources and adds a content
 * stream that draws them. Each chosen annotation travels through these steps as one SFlattened
 * record, and it leaves the page's list only after the content has been written.
 */
#include "annotations/PdfAnnotation.h"
#include "annotations/PdfFormFieldContainer.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "core/PdfPageTree.h"
#include "core/PdfString.h"
#include "core/PdfUpdate.h"
#include "core/PdfWriter.h"
#include "graphics/PdfBufferedStream.h"

#include <stdio.h>
#include <string.h>

// name is the resource name by which the content draws the form, and nIndex is the annotation's
// place in m_annotations, needed for its removal. The longest name, "annot" with a ten-digit
// number, takes 16 of the 24 bytes.
struct CPdfPage::SFlattened {
    char name[24];
    CPdfMatrix matrix;
    int nNumber;
    int nGeneration;
    unsigned nIndex;
};

namespace {

// An annotation without an object number is never listed, even if the list holds an id with number
// 0.
bool IsListed(const CPdfAnnotation* pAnnotation, const SPdfObjectId* pReferences, unsigned nCount)
{
    for (unsigned i = 0; i < nCount; ++i)
        if (pAnnotation->GetObjectNumber() != 0 && pReferences[i].nNumber == pAnnotation->GetObjectNumber() &&
            pReferences[i].nGeneration == pAnnotation->GetGeneration())
            return true;
    return false;
}

// Appearance streams written without /Subtype /Form draw as forms, but a page's Do needs the
// subtype: such a stream is copied into a form of its own.
int EnsureForm(CPdfDocument* pDocument, int* pNumber, int* pGeneration)
{
    CPdfDictionaryHolder stored;
    int status = PdfLoadDictionary(pDocument, *pNumber, *pGeneration, stored.Out());
    if (status != PDF_OK)
        return status;
    // A stream that is already a form keeps its ids, and nothing is written.
    const char* pSubtype = nullptr;
    if (stored.Get()->GetName("Subtype", &pSubtype) == PDF_OK && strcmp(pSubtype, "Form") == 0)
        return PDF_OK;
    CPdfBufferedStream data(pDocument);
    status = pDocument->LoadObject(*pNumber, *pGeneration, &data);
    if (status != PDF_OK)
        return status;
    CPdfDictionaryHolder form;
    if (!(*form.Out() = CPdfDictionary::Create()))
        return PDF_ERR_NO_MEMORY;
    status = form.Get()->SetName("Type", "XObject");
    if (status == PDF_OK)
        status = form.Get()->SetName("Subtype", "Form");
    // The placement matrix is computed from the original stream, so the entries that shape its
    // drawing have to come along. Other keys are left behind.
    static const char* const kKept[] = {"BBox", "Matrix", "Resources", "Group"};
    for (const char* pKey : kKept) {
        CPdfObject* pValue = stored.Get()->Find(pKey);
        if (status == PDF_OK && pValue)
            status = form.Get()->SetValue(pKey, pValue);
    }
    CPdfUpdate* pUpdate = nullptr;
    if (status == PDF_OK)
        status = pDocument->GetUpdate(&pUpdate);
    uint32_t n = 0, g = 0;
    if (status == PDF_OK)
        status = pUpdate->AddStream(form.Get(), data.Data(), data.Length(), &n, &g, true);
    // The caller's ids change only once the new stream exists; on failure they still name the
    // original.
    if (status == PDF_OK) {
        *pNumber = static_cast<int>(n);
        *pGeneration = static_cast<int>(g);
    }
    return status;
}

// "\nq\n<matrix> cm\n/<name> Do\nQ\n", numbers in the C locale.
int AppendPlacement(CPdfAsciiStringBuffer* pContent, const CPdfMatrix& m, const char* pName)
{
    // q and Q enclose each placement, since cm changes the current matrix and would otherwise move
    // the appearances that follow as well.
    int status = pContent->Append("\nq\n", 3);
    const float values[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    for (float v : values) {
        char number[kPdfFixedSize];
        const unsigned n = PdfFormatFixed(v, 6, number);
        if (status == PDF_OK)
            status = pContent->Append(number, n);
        if (status == PDF_OK)
            status = pContent->Append(" ", 1);
    }
    if (status == PDF_OK)
        status = pContent->Append("cm\n/", 4);
    if (status == PDF_OK)
        status = pContent->Append(pName, static_cast<unsigned>(strlen(pName)));
    return status == PDF_OK ? pContent->Append(" Do\nQ\n", 6) : status;
}

}  // namespace

// 0 with the placement, 1 for an annotation that has no appearance that can be placed.
int CPdfPage::PlaceAppearance(CPdfAnnotation* pAnnotation, SFlattened* pFlattened)
{
    CPdfObject* pEntry = pAnnotation->GetAppearanceEntry(0);
    if (!pEntry)
        return 1;
    int nNumber = 0, nGeneration = 0;
    int status = pAnnotation->ResolveAppearanceStream(pEntry, &nNumber, &nGeneration);
    // Only running out of memory stops the whole run. An appearance that cannot be resolved makes
    // the caller pass over this annotation, which then stays in the list.
    if (status == PDF_ERR_NO_MEMORY)
        return status;
    if (status != PDF_OK || nNumber == 0)
        return 1;
    pFlattened->matrix = {1, 0, 0, 1, 0, 0};
    status = pAnnotation->GetAppearanceMatrix(nNumber, nGeneration, m_nRotation, &pFlattened->matrix);
    // Comes after the matrix and before the ids are recorded, because it can replace them with
    // those of a copy, and the page has to draw the copy.
    if (status == PDF_OK)
        status = EnsureForm(m_pDocument, &nNumber, &nGeneration);
    if (status != PDF_OK)
        return status == PDF_ERR_NO_MEMORY ? status : 1;
    pFlattened->nNumber = nNumber;
    pFlattened->nGeneration = nGeneration;
    return PDF_OK;
}

// Expects names that the page's resources do not use yet. names and forms are filled in step, so
// that entry i of one belongs to entry i of the other; names only points into pFlattened, which
// has to stay in place during the call.
int CPdfPage::WriteFlattenedContent(const SFlattened* pFlattened, unsigned nCount)
{
    CPdfAsciiStringBuffer content;
    CPdfVector<const char*, 8> names;
    CPdfVector<CPdfObject*, 8> forms;
    int status = PDF_OK;
    for (unsigned i = 0; status == PDF_OK && i < nCount; ++i) {
        status = AppendPlacement(&content, pFlattened[i].matrix, pFlattened[i].name);
        CPdfObject* pForm = nullptr;
        if (status == PDF_OK && !(pForm = CPdfSimpleObject::CreateReference(pFlattened[i].nNumber, pFlattened[i].nGeneration)))
            status = PDF_ERR_NO_MEMORY;
        // Until Append succeeds, only pForm holds the reference. Afterwards the release loop below
        // gives it back, on success and on failure alike.
        if (status == PDF_OK && (status = forms.Append(pForm)) != PDF_OK)
            pForm->Release();
        if (status == PDF_OK)
            status = names.Append(pFlattened[i].name);
    }
    // One call for the whole batch, as each call writes a resources object and the page.
    if (status == PDF_OK)
        status = AddResources("XObject", names.Data(), forms.Data(), names.Size());
    for (unsigned i = 0; i < forms.Size(); ++i)
        forms[i]->Release();
    CPdfUpdate* pUpdate = nullptr;
    CPdfDictionaryHolder page;
    // The page dictionary has to be loaded after AddResources, which has just rewritten it.
    // Writing back one loaded earlier would undo the new /Resources.
    if (status == PDF_OK)
        status = BeginPageEdit(&pUpdate, page.Out());
    if (status != PDF_OK)
        return status;
    // The existing content goes inside q ... Q, so that its state cannot leak into the
    // appearances; a page without content gets the new streams alone.
    CPdfObject* pContents = page.Get()->Find("Contents");
    CPdfArray* pArray = nullptr;
    if (pContents)
        status = GetContentsArray(pContents, &pArray);
    else if (!(pArray = CPdfArray::Create()))
        status = PDF_ERR_NO_MEMORY;
    CPdfDictionaryHolder streamDict;
    if (status == PDF_OK && !(*streamDict.Out() = CPdfDictionary::Create()))
        status = PDF_ERR_NO_MEMORY;
    // The order matters: q goes to the front, the other two each to what is then the end. With
    // /Contents 12 0 R and new streams 40, 41 and 42 the array names 40, 12, 41, 42, that is q,
    // the old content, Q and the appearances.
    const struct {
        const char* pData;
        size_t nLength;
        bool bFront;
    } parts[] = {{"q\n", 2, true}, {"\nQ", 2, false}, {content.Data(), content.Length(), false}};
    for (const auto& part : parts) {
        uint32_t n = 0, g = 0;
        if (status == PDF_OK)
            status = pUpdate->AddStream(streamDict.Get(), part.pData, part.nLength, &n, &g, false);
        if (status == PDF_OK)
            status = pArray->InsertReference(part.bFront ? 0 : pArray->Size(), static_cast<int>(n), static_cast<int>(g));
    }
    if (status == PDF_OK)
        status = page.Get()->SetValue("Contents", pArray);
    if (pArray)
        pArray->Release();
    if (status == PDF_OK)
        status = pUpdate->WriteObject(static_cast<uint32_t>(m_nNumber), static_cast<uint32_t>(m_nGeneration),
                                      page.Get(), false);
    return status;
}

// nSelector 1 flattens the listed annotations and 0 those not listed, so 0 with an empty list
// selects all that are not locked. An annotation without an appearance that can be placed stays an
// annotation.
int CPdfPage::EmbedAnnotations(int nSelector, const SPdfObjectId* pReferences, unsigned nCount)
{
    if (!IsOpen())
        return PDF_ERR_INVALID;
    CPdfDictionaryHolder resources;
    int status = GetResources(resources.Out());
    if (status != PDF_OK)
        return status;
    CPdfVector<SFlattened, 8> flattened;
    int nCounter = 0;
    for (unsigned i = 0; i < m_annotations.Size(); ++i) {
        CPdfAnnotation* pAnnotation = m_annotations[i];
        // Locked annotations are passed over because RemoveAnnotation would refuse them after
        // their appearance had already gone into the content.
        if ((IsListed(pAnnotation, pReferences, nCount) ? 1 : 0) != nSelector ||
            (pAnnotation->GetFlags() & PDF_ANNOT_FLAG_LOCKED))
            continue;
        SFlattened f = {};
        status = PlaceAppearance(pAnnotation, &f);
        if (status == 1)
            continue;
        if (status != PDF_OK)
            return status;
        // The first "annot<n>" the resources do not have yet.
        for (;;) {
            // The counter runs on from one annotation to the next, since the names chosen so far
            // are not in the resources yet. If only annot1 exists, the first annotation gets
            // annot2 and the next annot3.
            snprintf(f.name, sizeof f.name, "annot%d", ++nCounter);
            CPdfObject* pExisting = nullptr;
            status = m_pDocument->GetResource(resources.Get(), "XObject", f.name, &pExisting);
            if (pExisting)
                pExisting->Release();
            if (status == PDF_ERR_NOT_FOUND)
                break;
            if (status != PDF_OK)
                return status;
        }
        f.nIndex = i;
        status = flattened.Append(f);
        if (status != PDF_OK)
            return status;
    }
    // With nothing to draw, the page is not rewritten.
    if (flattened.Size() == 0)
        return PDF_OK;
    status = WriteFlattenedContent(flattened.Data(), flattened.Size());
    // Only now, with everything written, do the annotations leave the list.
    for (unsigned k = flattened.Size(); status == PDF_OK && k-- > 0;)
        status = RemoveAnnotation(flattened[k].nIndex);
    return status;
}

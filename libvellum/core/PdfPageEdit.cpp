/*
 * Changes a stored page by adding resources and content streams to it. New objects go into the
 * document's update first, which gives them numbers; the page dictionary then refers to them and
 * is written back under the page's own number. Data that other pages may share, such as inherited
 * resources or a referenced category, is copied before it is changed. Adding a resource and adding
 * the content that names it are two separate edits, each starting from a freshly loaded page
 * dictionary.
 */
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfPage.h"
#include "core/PdfPageTree.h"
#include "core/PdfUpdate.h"

namespace {

// A copy the page may change: resources can come shared from a page-tree node.
int CopyDictionary(const CPdfDictionary* pSource, CPdfDictionary** ppCopy)
{
    // The copy belongs to the caller. The cast relies on Clone giving back an object of the
    // source's type.
    CPdfObject* pCopy = nullptr;
    int status = pSource->Clone(&pCopy);
    *ppCopy = static_cast<CPdfDictionary*>(pCopy);
    return status;
}

// The category dictionary inside the (copied) resources, made or copied in place.
int CategoryOf(CPdfDocument* pDocument, CPdfDictionary* pResources, const char* pCategory, CPdfDictionary** ppCategory)
{
    // A missing category is created, a direct one is used where it stands, and one behind a
    // reference is loaded and copied, so that the referenced object stays as it is for its other
    // users. Any other type is PDF_ERR_INVALID. The pointer handed out is borrowed from the
    // resources and may be used only when PDF_OK is returned.
    CPdfObject* pValue = pResources->Find(pCategory);
    CPdfDictionaryHolder category;
    int status = PDF_OK;
    if (!pValue) {
        *category.Out() = CPdfDictionary::Create();
        status = category.Get() ? PDF_OK : PDF_ERR_NO_MEMORY;
    } else if (pValue->GetType() == PDF_TYPE_DICTIONARY) {
        *ppCategory = static_cast<CPdfDictionary*>(pValue);
        return PDF_OK;
    } else if (pValue->GetType() == PDF_TYPE_REFERENCE) {
        int nNumber = 0, nGeneration = 0;
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
        CPdfDictionaryHolder loaded;
        status = PdfLoadDictionary(pDocument, nNumber, nGeneration, loaded.Out());
        if (status == PDF_OK)
            status = CopyDictionary(loaded.Get(), category.Out());
    } else {
        status = PDF_ERR_INVALID;
    }
    // Replaces a reference with the copy, so the category is from here on a direct part of these
    // resources.
    if (status == PDF_OK)
        status = pResources->SetValue(pCategory, category.Get());
    *ppCategory = category.Get();
    return status;
}

}  // namespace

// Gives the caller an array it owns and may change, whichever form /Contents has. An array, direct
// or referenced, is cloned; a reference to a stream becomes an array of that one reference, so 12
// 0 R turns into [12 0 R]. A missing entry is PDF_ERR_WRONG_TYPE, so callers test for it first.
int CPdfPage::GetContentsArray(CPdfObject* pContents, CPdfArray** ppArray)
{
    *ppArray = nullptr;
    CPdfObject* pCopy = nullptr;
    if (pContents && pContents->GetType() == PDF_TYPE_ARRAY) {
        int status = pContents->Clone(&pCopy);
        *ppArray = static_cast<CPdfArray*>(pCopy);
        return status;
    }
    if (!pContents || pContents->GetType() != PDF_TYPE_REFERENCE)
        return PDF_ERR_WRONG_TYPE;
    int nNumber = 0, nGeneration = 0;
    static_cast<CPdfSimpleObject*>(pContents)->GetReference(&nNumber, &nGeneration);
    // The object has to be loaded, because a reference alone does not tell an array from a stream.
    CPdfIndirectObject object(m_pDocument);
    int status = m_pDocument->LoadObject(nNumber, nGeneration, &object);
    if (status != PDF_OK)
        return status;
    CPdfObject* pValue = object.GetObject();
    if (pValue && pValue->GetType() == PDF_TYPE_ARRAY) {
        status = pValue->Clone(&pCopy);
        *ppArray = static_cast<CPdfArray*>(pCopy);
        return status;
    }
    // A stream: its dictionary is what a plain load ends with.
    if (!pValue || pValue->GetType() != PDF_TYPE_DICTIONARY)
        return PDF_ERR_WRONG_TYPE;
    CPdfArray* pArray = CPdfArray::Create();
    if (!pArray)
        return PDF_ERR_NO_MEMORY;
    status = pArray->InsertReference(0, nNumber, nGeneration);
    if (status != PDF_OK) {
        pArray->Release();
        return status;
    }
    *ppArray = pArray;
    return PDF_OK;
}

int CPdfPage::AddResource(const char* pCategory, const char* pName, CPdfObject* pValue)
{
    return AddResources(pCategory, &pName, &pValue, 1);
}

// Writes a new resources object with the old entries plus nCount values of one category, then
// points the page at it. A page's own /Resources takes precedence over an inherited one, so other
// pages below the same tree node keep theirs. A call writes the resources and the page once,
// whatever nCount is, so several values are better passed together.
int CPdfPage::AddResources(const char* pCategory, const char* const* ppNames, CPdfObject* const* ppValues,
                           unsigned nCount)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = m_pDocument ? m_pDocument->GetUpdate(&pUpdate) : PDF_ERR_INVALID;
    if (status != PDF_OK)
        return status;
    CPdfDictionaryHolder inherited;
    status = GetResources(inherited.Out());
    if (status != PDF_OK)
        return status;
    // A page without resources gets a dictionary of its own.
    CPdfDictionaryHolder resources;
    if (inherited.Get())
        status = CopyDictionary(inherited.Get(), resources.Out());
    else if (!(*resources.Out() = CPdfDictionary::Create()))
        status = PDF_ERR_NO_MEMORY;
    CPdfDictionary* pCategoryDict = nullptr;
    if (status == PDF_OK)
        status = CategoryOf(m_pDocument, resources.Get(), pCategory, &pCategoryDict);
    for (unsigned i = 0; status == PDF_OK && i < nCount; ++i)
        status = pCategoryDict->SetValue(ppNames[i], ppValues[i]);
    uint32_t nNumber = 0, nGeneration = 0;
    // The resources go in before the page is touched, as only AddObject supplies the number that
    // /Resources has to name.
    if (status == PDF_OK)
        status = pUpdate->AddObject(resources.Get(), &nNumber, &nGeneration, false);
    CPdfDictionaryHolder page;
    if (status == PDF_OK)
        status = LoadPageDictionary(page.Out());
    if (status == PDF_OK)
        status = page.Get()->SetReference("Resources", static_cast<int>(nNumber), static_cast<int>(nGeneration));
    if (status == PDF_OK)
        status = pUpdate->WriteObject(static_cast<uint32_t>(m_nNumber), static_cast<uint32_t>(m_nGeneration),
                                      page.Get(), false);
    return status;
}

// The common start of an edit. It writes nothing: the caller changes the dictionary and has to
// write it back itself.
int CPdfPage::BeginPageEdit(CPdfUpdate** ppUpdate, CPdfDictionary** ppPage)
{
    int status = m_pDocument ? m_pDocument->GetUpdate(ppUpdate) : PDF_ERR_INVALID;
    return status == PDF_OK ? LoadPageDictionary(ppPage) : status;
}

// Adds the data as a new stream behind the existing content, so that it is drawn on top. Empty
// data changes nothing.
int CPdfPage::AppendContent(const void* pData, size_t nLength)
{
    if (nLength == 0)
        return PDF_OK;
    CPdfUpdate* pUpdate = nullptr;
    CPdfDictionaryHolder page;
    int status = BeginPageEdit(&pUpdate, page.Out());
    if (status != PDF_OK)
        return status;
    CPdfDictionaryHolder streamDict;
    if (!(*streamDict.Out() = CPdfDictionary::Create()))
        return PDF_ERR_NO_MEMORY;
    uint32_t nNumber = 0, nGeneration = 0;
    status = pUpdate->AddStream(streamDict.Get(), pData, nLength, &nNumber, &nGeneration, false);
    if (status != PDF_OK)
        return status;
    CPdfObject* pContents = page.Get()->Find("Contents");
    if (pContents) {
        // With /Contents 12 0 R and a new stream 40 the page ends up with [12 0 R 40 0 R]. The
        // array is stored in the page dictionary itself, so an array object that /Contents
        // referred to is left unchanged.
        CPdfArray* pArray = nullptr;
        status = GetContentsArray(pContents, &pArray);
        if (status == PDF_OK)
            status = pArray->InsertReference(pArray->Size(), static_cast<int>(nNumber), static_cast<int>(nGeneration));
        if (status == PDF_OK)
            status = page.Get()->SetValue("Contents", pArray);
        // The array may exist even though a later step failed, so its release does not depend on
        // status.
        if (pArray)
            pArray->Release();
    } else {
        status = page.Get()->SetReference("Contents", static_cast<int>(nNumber), static_cast<int>(nGeneration));
    }
    if (status == PDF_OK)
        status = pUpdate->WriteObject(static_cast<uint32_t>(m_nNumber), static_cast<uint32_t>(m_nGeneration),
                                      page.Get(), false);
    return status;
}

/*
 * Models one signature reference: which changes are permitted after signing and which form fields
 * are locked. Create picks the class from /TransformMethod and CreateByType from a type number;
 * both then call Load, which sets defaults before it reads anything from a dictionary.
 * DetectModifications hands the reference itself to the detector along with the signed and the
 * current document, so Load has to come first.
 */
#include "signatures/PdfSignatureReference.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <algorithm>
#include <new>
#include <string.h>

CPdfSignatureReference::CPdfSignatureReference(int nType, const char* supportedVersion)
    : m_nType(nType), m_supportedVersion(supportedVersion)
{
}

// On an error *ppReference is null if no object was made, but holds the object if only its Load
// failed. A caller has to look at the pointer as well as the status, or that object leaks.
int CPdfSignatureReference::Create(CPdfDocument* pDocument, CPdfDictionary* pDictionary,
                                   CPdfSignatureReference** ppReference)
{
    *ppReference = nullptr;
    CPdfSignatureReference* pReference = nullptr;
    // Without a dictionary there is no transform method to read, and a plain reference stands in,
    // which permits every modification and locks no field.
    if (!pDictionary) {
        pReference = new (std::nothrow) CPdfSignatureReference(PDF_REFERENCE_PLAIN, nullptr);
    } else {
        CPdfIndirectObject resolver(pDocument);
        const char* method = nullptr;
        int status = pDictionary->GetName("TransformMethod", &method, &resolver);
        if (status != PDF_OK)
            return status;
        // The method name must match exactly; an unknown one is refused rather than treated as
        // plain, which would lift all limits.
        if (strcmp(method, "DocMDP") == 0)
            pReference = new (std::nothrow) CPdfDocMDPSignatureReference();
        else if (strcmp(method, "FieldMDP") == 0)
            pReference = new (std::nothrow) CPdfFieldMDPSignatureReference();
        else if (strcmp(method, "UR") == 0 || strcmp(method, "UR3") == 0)
            pReference = new (std::nothrow) CPdfURSignatureReference();
        else
            return PDF_ERR_INVALID;
    }
    if (!pReference)
        return PDF_ERR_NO_MEMORY;
    *ppReference = pReference;
    return pReference->Load(pDocument, pDictionary);
}

// Load gets no dictionary here, so the new reference has the defaults of its type: level 2 for
// DocMDP, level 3 and no locked fields for FieldMDP.
int CPdfSignatureReference::CreateByType(CPdfDocument* pDocument, int nType, CPdfSignatureReference** ppReference)
{
    *ppReference = nullptr;
    CPdfSignatureReference* pReference = nullptr;
    switch (nType) {
    case PDF_REFERENCE_PLAIN:
        pReference = new (std::nothrow) CPdfSignatureReference(PDF_REFERENCE_PLAIN, nullptr);
        break;
    case PDF_REFERENCE_DOCMDP:
        pReference = new (std::nothrow) CPdfDocMDPSignatureReference();
        break;
    case PDF_REFERENCE_FIELDMDP:
        pReference = new (std::nothrow) CPdfFieldMDPSignatureReference();
        break;
    case PDF_REFERENCE_UR:
        pReference = new (std::nothrow) CPdfURSignatureReference();
        break;
    default:
        return PDF_ERR_INVALID;
    }
    if (!pReference)
        return PDF_ERR_NO_MEMORY;
    *ppReference = pReference;
    return pReference->Load(pDocument, nullptr);
}

int CPdfSignatureReference::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    m_pDocument = pDocument;
    // Defaults in case the dictionary gives no level. They agree with the levels the subclasses
    // start from: mask 2 with level 2 for DocMDP, mask 3 with level 3 for FieldMDP.
    m_nPermissions = m_nType == PDF_REFERENCE_DOCMDP     ? kPdfDocMDPMask2
                     : m_nType == PDF_REFERENCE_FIELDMDP ? kPdfDocMDPMask3
                                                         : kPdfFullModificationMask;
    m_nDataNumber = 0;
    m_nDataGeneration = 0;
    // The plain reference has no supported version, so there is nothing to compare for it.
    if (!pDictionary || !m_supportedVersion)
        return PDF_OK;
    CPdfIndirectObject resolver(pDocument);
    const char* version = nullptr;
    if (pDictionary->GetName("V", &version, &resolver) == PDF_OK && strcmp(version, m_supportedVersion) > 0)
        return PDF_ERR_NOT_IMPLEMENTED;
    return PDF_OK;
}

// The base class locks nothing; field locks come from the FieldMDP class.
bool CPdfSignatureReference::IsFieldLocked(const CPdfStringT<unsigned short>&) const
{
    return false;
}

int CPdfSignatureReference::DetectModifications(CPdfDocument* pSigned, CPdfDocument* pCurrent,
                                                CPdfCancellationSignal* pCancel)
{
    return m_detector.Run(pSigned, pCurrent, this, pCancel);
}

// Reads /P into the level and the permission mask. If /P cannot be read as an integer, both keep
// their defaults and the result is still PDF_OK.
int CPdfSignatureReference::LoadLevel(CPdfDictionary* pParams, int* pLevel)
{
    int nLevel = 0;
    if (pParams->GetInteger("P", &nLevel) != PDF_OK)
        return PDF_OK;
    // The strictest mask is set before the range check, so a bad level never leaves the wider
    // default in force. With /P 5 the mask stays at level 1, *pLevel is untouched and the result
    // is PDF_ERR_INVALID; with /P 3 the mask becomes that of level 3.
    m_nPermissions = kPdfDocMDPMask1;
    if (nLevel < 1 || nLevel > 3)
        return PDF_ERR_INVALID;
    *pLevel = nLevel;
    m_nPermissions = PdfDocMDPMask(nLevel);
    return PDF_OK;
}

int CPdfDocMDPSignatureReference::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    // The base Load has to run first: it sets the default mask, which LoadLevel may then replace.
    int status = CPdfSignatureReference::Load(pDocument, pDictionary);
    if (status != PDF_OK)
        return status;
    // Level 2 is what PDF prescribes when /P is absent; it also holds when there are no
    // /TransformParams.
    m_nLevel = 2;
    if (!pDictionary)
        return PDF_OK;
    CPdfIndirectObject resolver(pDocument);
    CPdfDictionary* pParams = nullptr;
    if (pDictionary->GetDictionary("TransformParams", &pParams, &resolver) != PDF_OK)
        return PDF_OK;
    return LoadLevel(pParams, &m_nLevel);
}

CPdfFieldMDPSignatureReference::~CPdfFieldMDPSignatureReference()
{
    ClearFields();
}

// The array holds plain pointers to names this object owns, so each must be deleted before the
// array is emptied.
void CPdfFieldMDPSignatureReference::ClearFields()
{
    for (unsigned i = 0; i < m_fields.Size(); ++i)
        delete m_fields[i];
    m_fields.Clear();
}

int CPdfFieldMDPSignatureReference::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    int status = CPdfSignatureReference::Load(pDocument, pDictionary);
    if (status != PDF_OK)
        return status;
    m_nLevel = 3;
    m_nAction = PDF_FIELD_LOCK_NONE;
    // Names from an earlier Load would otherwise mix with the new ones.
    ClearFields();
    if (!pDictionary)
        return PDF_OK;
    // LoadAction reports faults in /Action or /Fields here instead of through its result, so that
    // /Data is still read after them. A bad level, in contrast, ends the loading at once.
    int nPending = PDF_OK;
    CPdfIndirectObject resolver(pDocument);
    CPdfDictionary* pParams = nullptr;
    if (pDictionary->GetDictionary("TransformParams", &pParams, &resolver) == PDF_OK) {
        status = LoadLevel(pParams, &m_nLevel);
        if (status != PDF_OK)
            return status;
        status = LoadAction(pParams, &nPending);
        if (status != PDF_OK)
            return status;
    }
    CPdfObject* pData = pDictionary->Find("Data");
    // Only an indirect reference is taken, and the type test is what makes the cast below valid.
    if (pData && pData->GetType() == PDF_TYPE_REFERENCE) {
        static_cast<CPdfSimpleObject*>(pData)->GetReference(&m_nDataNumber, &m_nDataGeneration);
        return PDF_OK;
    }
    // Reached only when /Data is no reference: a fault noted earlier goes first, otherwise the
    // lack of the reference is itself the error.
    return nPending != PDF_OK ? nPending : PDF_ERR_INVALID;
}

int CPdfFieldMDPSignatureReference::LoadAction(CPdfDictionary* pParams, int* pPending)
{
    CPdfIndirectObject resolver(m_pDocument);
    const char* action = nullptr;
    if (pParams->GetName("Action", &action, &resolver) != PDF_OK) {
        *pPending = PDF_ERR_INVALID;
        return PDF_OK;
    }
    // "All" needs no list, so /Fields is not read.
    if (strcmp(action, "All") == 0) {
        m_nAction = PDF_FIELD_LOCK_ALL;
        return PDF_OK;
    }
    if (strcmp(action, "Include") == 0) {
        m_nAction = PDF_FIELD_LOCK_INCLUDE;
    } else if (strcmp(action, "Exclude") == 0) {
        m_nAction = PDF_FIELD_LOCK_EXCLUDE;
    } else {
        *pPending = PDF_ERR_INVALID;
        return PDF_OK;
    }
    // The action is already set at this point. If /Fields cannot be read the list stays empty, and
    // then Include locks no field while Exclude locks every one.
    CPdfIndirectObject fieldsResolver(m_pDocument);
    CPdfArray* pFields = nullptr;
    if (pParams->GetArray("Fields", &pFields, &fieldsResolver) != PDF_OK) {
        *pPending = PDF_ERR_INVALID;
        return PDF_OK;
    }
    CPdfStringBuffer name;
    for (CPdfArray::Node* node = pFields->Head(); node; node = node->next) {
        CPdfIndirectObject elementResolver(m_pDocument);
        int status = pFields->GetNodeText(node, name, &elementResolver);
        if (status == PDF_OK)
            status = AddField(name);
        // Only the first fault is kept, and the loop goes on: if the second of three names fails,
        // the first and third are still in the list.
        if (status == PDF_ERR_NO_MEMORY && *pPending == PDF_OK)
            *pPending = PDF_ERR_NO_MEMORY;
        else if (status != PDF_OK && *pPending == PDF_OK)
            *pPending = PDF_ERR_INVALID;
    }
    // Ascending order; equal names keep the order they were given in.
    std::stable_sort(m_fields.Data(), m_fields.Data() + m_fields.Size(),
                     [](const CPdfStringBuffer* a, const CPdfStringBuffer* b) { return a->Compare(*b) < 0; });
    return PDF_OK;
}

// Stores a copy, because the caller reuses its buffer for the next name. Once appended, the copy
// belongs to m_fields and ClearFields deletes it.
int CPdfFieldMDPSignatureReference::AddField(const CPdfStringBuffer& name)
{
    CPdfStringBuffer* pCopy = new (std::nothrow) CPdfStringBuffer();
    // The tests run in order and stop at the first failure, so the copy is not in the array when
    // it is deleted; deleting null does nothing.
    if (!pCopy || pCopy->Assign(name.Data(), name.Length()) != PDF_OK || m_fields.Append(pCopy) != PDF_OK) {
        delete pCopy;
        return PDF_ERR_NO_MEMORY;
    }
    return PDF_OK;
}

bool CPdfFieldMDPSignatureReference::IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const
{
    if (m_nAction == PDF_FIELD_LOCK_ALL)
        return true;
    // With no action loaded, nothing is locked and the list is not consulted.
    if (m_nAction != PDF_FIELD_LOCK_INCLUDE && m_nAction != PDF_FIELD_LOCK_EXCLUDE)
        return false;
    bool bListed = false;
    for (unsigned i = 0; i < m_fields.Size() && !bListed; ++i)
        bListed = m_fields[i]->Compare(fullName) == 0;
    // With "a" and "b" listed, Include locks "a" and leaves "c" free; Exclude leaves "a" free and
    // locks "c".
    return m_nAction == PDF_FIELD_LOCK_INCLUDE ? bListed : !bListed;
}

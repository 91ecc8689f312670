/*
 * Attaches a signature and a seed to a signature field when it loads, and lets go of them when it
 * is cleared or destroyed. OnLoad runs the base, then LoadSignature, then LoadSeed, stopping at
 * the first failure. The signature is reference counted and looked up in the document's cache
 * before a new one is created, and it points back to this field; the seed belongs to the field
 * alone.
 */
#include "annotations/PdfSignatureFormField.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureCache.h"
#include "signatures/PdfSignatureIndirectObject.h"
#include "signatures/PdfSignatureSeed.h"

#include <new>

CPdfSignatureFormField::CPdfSignatureFormField(CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent)
    : CPdfFormField(PDF_FIELD_SIGNATURE, pDocument, id, pParent)
{
}

CPdfSignatureFormField::~CPdfSignatureFormField()
{
    ReleaseSignature();
}

void CPdfSignatureFormField::ReleaseSignature()
{
    // Whoever still holds the signature must not reach this field through it.
    if (m_pSignature) {
        m_pSignature->SetField(nullptr);
        m_pSignature->Release();
    }
    m_pSignature = nullptr;
    delete m_pSeed;
    m_pSeed = nullptr;
}

void CPdfSignatureFormField::Clear()
{
    CPdfFormField::Clear();
    ReleaseSignature();
}

uint64_t CPdfSignatureFormField::GetPermissions() const
{
    // An unsigned field restricts nothing, so every permission bit is set.
    return m_pSignature ? m_pSignature->GetPermissions() : ~0ull;
}

bool CPdfSignatureFormField::IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const
{
    return m_pSignature && m_pSignature->IsFieldLocked(fullName);
}

int CPdfSignatureFormField::OnLoad(CPdfDictionary* pDictionary)
{
    int status = CPdfFormField::OnLoad(pDictionary);
    if (status != PDF_OK || !pDictionary)
        return status;
    status = LoadSignature(pDictionary);
    return status == PDF_OK ? LoadSeed(pDictionary) : status;
}

int CPdfSignatureFormField::LoadSignature(CPdfDictionary* pDictionary)
{
    // No /V means an unsigned field, which loads without needing a cache.
    CPdfObject* pValue = pDictionary->Find("V");
    if (!pValue)
        return PDF_OK;
    CPdfDocument* pDocument = GetDocument();
    CPdfSignatureCache* pCache = pDocument->GetSignatureCache();
    if (!pCache)
        return PDF_ERR_INVALID;
    int nNumber = 0, nGeneration = 0;
    // The number stays 0 for a direct value, which has no object number of its own; the lookup
    // then goes by the field's object instead. With /V 12 0 R the lookup uses 12 and 0.
    if (pValue->GetType() == PDF_TYPE_REFERENCE)
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
    const SPdfObjectId id = GetId();
    CPdfSignature* pFound =
        nNumber != 0 ? pCache->FindByDictionary(nNumber, nGeneration) : pCache->FindByObject(id.nNumber, id.nGeneration);
    if (pFound) {
        // The field needs its own reference to a cached signature, because ReleaseSignature gives
        // one up; one from Create is taken over as it comes.
        pFound->Retain();
    } else {
        CPdfSignatureIndirectObject object(pDocument, true, false);
        CPdfObject* pLoaded = pValue;
        if (nNumber != 0) {
            // A /V that does not load makes an invalid signature, as one that is no dictionary.
            int nLoad = pDocument->LoadObject(nNumber, nGeneration, &object);
            // Running out of memory says nothing about the file, so it fails the load instead of
            // marking the signature invalid.
            if (nLoad == PDF_ERR_NO_MEMORY)
                return nLoad;
            pLoaded = nLoad == PDF_OK ? object.GetObject() : nullptr;
        }
        int status = CPdfSignature::Create(pDocument, pCache, pLoaded, nNumber, nGeneration, id.nNumber,
                                           id.nGeneration, &pFound);
        if (status != PDF_OK)
            return status;
    }
    m_pSignature = pFound;
    // Sets the back pointer that ReleaseSignature clears before the field goes away.
    m_pSignature->SetField(this);
    return PDF_OK;
}

int CPdfSignatureFormField::LoadSeed(CPdfDictionary* pDictionary)
{
    CPdfDocument* pDocument = GetDocument();
    CPdfIndirectObject seedResolver(pDocument);
    CPdfIndirectObject lockResolver(pDocument);
    CPdfDictionary* pSeedValue = nullptr;
    CPdfDictionary* pLock = nullptr;
    // Either dictionary may be missing or mistyped without harm to the other; a seed is made if at
    // least one is there.
    if (pDictionary->GetDictionary("SV", &pSeedValue, &seedResolver) != PDF_OK)
        pSeedValue = nullptr;
    if (pDictionary->GetDictionary("Lock", &pLock, &lockResolver) != PDF_OK)
        pLock = nullptr;
    if (!pSeedValue && !pLock)
        return PDF_OK;
    m_pSeed = new (std::nothrow) CPdfSignatureSeed();
    if (!m_pSeed)
        return PDF_ERR_NO_MEMORY;
    // A seed that does not load keeps its status, which signing refuses; the field loads.
    int status = m_pSeed->Load(pDocument, pSeedValue, pLock);
    if (status != PDF_OK)
        PdfTrace("WARNING: signature seed load: %d\n", status);
    // Only a lack of memory fails the field; even then m_pSeed stays set, and ReleaseSignature
    // deletes it.
    return status == PDF_ERR_NO_MEMORY ? status : PDF_OK;
}

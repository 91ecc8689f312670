/*
 * Reads the catalog's /Legal dictionary into plain fields and writes them back after a change.
 * Reload remembers the object number when /Legal is a reference, and Serialize uses that number to
 * choose between a new version of the object and an added one. SetAttestation sets the modified
 * mark, without which Serialize writes nothing.
 */
#include "signatures/PdfLegalAttestation.h"

#include "core/PdfCatalog.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "core/PdfUpdate.h"

// Name i belongs to m_counts[i]: Reload and WriteDictionary walk both arrays with one index, and
// GetCount takes the same index. Moving a name changes what callers get, and fewer names than
// kCountKeys would leave null keys at the end.
const char* const CPdfLegalAttestation::kCountNames[kCountKeys] = {
    "JavaScriptActions", "LaunchActions",       "URIActions",       "MovieActions",     "SoundActions",
    "HideAnnotationActions", "GoToRemoteActions", "AlternateImages", "ExternalStreams", "TrueTypeFonts",
    "ExternalRefXobjects", "ExternalOPIdicts",   "NonEmbeddedFonts", "DevDepGS_OP",      "DevDepGS_HT",
    "DevDepGS_TR",       "DevDepGS_UCR",        "DevDepGS_BG",      "DevDepGS_FL",      "Annotations",
};

CPdfLegalAttestation::CPdfLegalAttestation(CPdfDocument* pDocument) : m_pDocument(pDocument) {}

void CPdfLegalAttestation::Clear()
{
    // Number 0 means that no separate object is known, which makes Serialize add one.
    m_nNumber = m_nGeneration = 0;
    for (int& nCount : m_counts)
        nCount = 0;
    m_bOptionalContent = false;
    m_attestation.Empty();
    SetModified(false);
}

int CPdfLegalAttestation::SetAttestation(const CPdfStringT<unsigned short>& text)
{
    if (m_attestation.Compare(text) == 0)
        return PDF_OK;
    int status = m_attestation.Assign(text.Data(), text.Length());
    if (status != PDF_OK)
        return status;
    // Set after the copy has succeeded, so a failed copy does not by itself cause a write.
    SetModified(true);
    return PDF_OK;
}

int CPdfLegalAttestation::Reload()
{
    // Unsaved text and the modified mark are lost here, even if the reload then fails.
    Clear();
    CPdfCatalog* pCatalog = m_pDocument->GetCatalog();
    CPdfDictionary* pCatalogDictionary = pCatalog ? pCatalog->GetDictionary() : nullptr;
    if (!pCatalogDictionary)
        return PDF_ERR_INVALID;
    // Stays in scope to the end of the method, so an object loaded through it for a referenced
    // /Legal lasts as long as pLegal is read.
    CPdfIndirectObject resolver(m_pDocument);
    CPdfDictionary* pLegal = nullptr;
    int status = pCatalogDictionary->GetDictionary("Legal", &pLegal, &resolver);
    // A catalog without a usable /Legal is a normal case: the object stays cleared and the reload
    // succeeds.
    if (status == PDF_ERR_NOT_FOUND || status == PDF_ERR_WRONG_TYPE)
        return PDF_OK;
    if (status != PDF_OK)
        return status;
    int nNumber = 0, nGeneration = 0;
    // A dictionary stored directly in the catalog has no reference. The number then stays 0, and
    // the next write moves the dictionary into an object of its own.
    if (pCatalogDictionary->GetReference("Legal", &nNumber, &nGeneration) == PDF_OK) {
        m_nNumber = nNumber;
        m_nGeneration = nGeneration;
    }
    for (unsigned i = 0; i < kCountKeys; ++i)
        pLegal->GetInteger(kCountNames[i], &m_counts[i]);
    unsigned char bOptionalContent = 0;
    if (pLegal->GetBoolean("OptionalContent", &bOptionalContent) == PDF_OK)
        m_bOptionalContent = bOptionalContent != 0;
    CPdfStringBuffer text;
    if (pLegal->GetText("Attestation", text) == PDF_OK)
        status = m_attestation.Assign(text.Data(), text.Length());
    // From the key reads onwards, only a failed copy of the attestation text can turn this into an
    // error.
    return status;
}

int CPdfLegalAttestation::WriteDictionary(CPdfDictionary* pDictionary) const
{
    int status = PDF_OK;
    for (unsigned i = 0; status == PDF_OK && i < kCountKeys; ++i)
        if (m_counts[i] > 0)
            status = pDictionary->SetInteger(kCountNames[i], m_counts[i]);
    if (status == PDF_OK && m_bOptionalContent)
        status = pDictionary->SetBoolean("OptionalContent", true);
    if (status == PDF_OK && m_attestation.Length() > 0)
        status = pDictionary->SetText("Attestation", m_attestation);
    return status;
}

int CPdfLegalAttestation::Serialize()
{
    if (!IsModified())
        return PDF_OK;
    CPdfUpdate* pUpdate = nullptr;
    int status = m_pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    CPdfDictionary* pDictionary = CPdfDictionary::Create();
    if (!pDictionary)
        return PDF_ERR_NO_MEMORY;
    status = WriteDictionary(pDictionary);
    if (status == PDF_OK && m_nNumber != 0) {
        status = pUpdate->WriteObject(static_cast<uint32_t>(m_nNumber), static_cast<uint32_t>(m_nGeneration),
                                      pDictionary, false);
    } else if (status == PDF_OK) {
        // The order matters: the dictionary needs a number before the catalog can name it, and the
        // catalog has to name it before being written.
        uint32_t nNumber = 0, nGeneration = 0;
        CPdfCatalog* pCatalog = m_pDocument->GetCatalog();
        status = pCatalog ? pUpdate->AddObject(pDictionary, &nNumber, &nGeneration, false) : PDF_ERR_INVALID;
        if (status == PDF_OK)
            status = pCatalog->SetLegal(static_cast<int>(nNumber), static_cast<int>(nGeneration));
        if (status == PDF_OK)
            status = pCatalog->Serialize();
        // Kept only when all the steps worked. After a failure the number is still 0, and a
        // repeated call adds an object again.
        if (status == PDF_OK) {
            m_nNumber = static_cast<int>(nNumber);
            m_nGeneration = static_cast<int>(nGeneration);
        }
    }
    pDictionary->Release();
    // The mark survives a failure, so Serialize can be called again.
    if (status == PDF_OK)
        SetModified(false);
    return status;
}

/*
 * Signs a signature field by saving the document, with a new signature dictionary, into an empty
 * output and then having the signer write the signature there. Sign runs the checks and opens an
 * update state, in which SignInState adds the objects, saves and signs. That state is popped
 * whether signing worked or failed, so the edits are meant to live in the output alone. The object
 * number from WriteSignatureObjects ties the steps together: /V, the certification record and the
 * final write use it.
 */
#include "annotations/PdfForm.h"
#include "annotations/PdfSignatureFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfFile.h"
#include "core/PdfObject.h"
#include "core/PdfTrace.h"
#include "core/PdfUpdate.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfLegalAttestation.h"
#include "signatures/PdfModificationMask.h"
#include "signatures/PdfPermissionHandlers.h"
#include "signatures/PdfPrivateKey.h"
#include "signatures/PdfSignatureFlags.h"
#include "signatures/PdfSignatureSeed.h"
#include "signatures/PdfSignatureSigner.h"
#include "signatures/PdfSigningInfo.h"

#include <new>

namespace {

// /SigFlags: SignaturesExist and AppendOnly.
const int kSigFlags = 3;

// A single bit shares nothing with itself minus one: 4 & 3 is 0 and passes, 6 & 5 is 4 and fails.
// Zero is refused on its own because it would pass the other two tests.
bool IsOneFlagOf(int nFlag, int nAllowed)
{
    return nFlag != 0 && (nFlag & (nFlag - 1)) == 0 && (nFlag & nAllowed) == nFlag;
}

// The type, Filter, SubFilter and digest must be a combination the engine can create: a
// certification that is a time stamp would make /Perms name a token.
bool IsSupportedCombination(const CPdfSigningInfo& settings)
{
    int nType = settings.GetType();
    // Each lookup rests on the one before: the type picks the filters and SubFilters, the
    // SubFilter picks the digests. The short circuit means digests are looked up only for a
    // SubFilter already found to be one supported flag.
    return IsOneFlagOf(nType, GetSupportedSigTypes()) && IsOneFlagOf(settings.GetFilter(), GetSupportedFilters(nType)) &&
           IsOneFlagOf(settings.GetSubFilter(), GetSupportedSubFilters(nType)) &&
           IsOneFlagOf(settings.GetDigestAlgorithm(), GetSupportedDigestAlgorithms(settings.GetSubFilter()));
}

// The signer's certificate must verify now: the signing time the settings give only fills
// /M, and a backdated one must not let an expired or revoked certificate sign.
int VerifySigner(CPdfPrivateKey* pKey, CPdfCancellationSignal* pCancel)
{
    // A null key and a key without a certificate end the same way, as PDF_ERR_INVALID.
    CPdfCertificate* pCert = pKey ? pKey->GetCertificate() : nullptr;
    if (!pCert)
        return PDF_ERR_INVALID;
    int status = pCert->Verify(PDF_CERT_PURPOSE_SIGNING, nullptr, nullptr, true, nullptr, pCancel);
    if (status != PDF_OK)
        return status;
    // PDF_OK from Verify is not enough: the chain status is a result of its own, and a value other
    // than PDF_CERT_VALID stops the signing.
    if (pCert->GetChainStatus() != PDF_CERT_VALID) {
        PdfTrace("CPdfSignature::Sign: signer certificate chain status %d\n", pCert->GetChainStatus());
        return PDF_ERR_SIGNER;
    }
    return PDF_OK;
}

int RecordCertification(CPdfDocument* pDocument, CPdfSigningInfo* pSettings, uint32_t nNumber, uint32_t nGeneration)
{
    // Needs the number of the signature object, so it runs after WriteSignatureObjects, and it
    // must run before the save for the output to contain the certification.
    CPdfPermissionHandlers* pHandlers = pDocument->GetPermissionHandlers();
    int status = pHandlers->SetDocMDP(static_cast<int>(nNumber), static_cast<int>(nGeneration));
    if (status == PDF_OK)
        status = pHandlers->Serialize();
    if (status != PDF_OK)
        return status;
    CPdfLegalAttestation* pLegal = new (std::nothrow) CPdfLegalAttestation(pDocument);
    if (!pLegal)
        return PDF_ERR_NO_MEMORY;
    status = pLegal->Analyze();
    // With an empty text SetAttestation is skipped and the object is serialized as Analyze left
    // it. The statuses are chained instead of returned early so that Release below is reached on
    // each path.
    if (status == PDF_OK && pSettings->LegalAttestation().Length() > 0)
        status = pLegal->SetAttestation(pSettings->LegalAttestation());
    if (status == PDF_OK)
        status = pLegal->Serialize();
    pLegal->Release();
    return status;
}

}  // namespace

int CPdfSignatureFormField::CheckSignable(CPdfSigningInfo* pSettings, CPdfFile* pOutput) const
{
    CPdfDocument* pDocument = GetDocument();
    // A field that already has m_pSignature set is refused too. Sign and its helpers use the
    // document, form, permission handlers, settings and output without null tests of their own, so
    // they depend on this check.
    if (!pDocument || !pDocument->GetPermissionHandlers() || !pDocument->GetForm() || m_pSignature || !pSettings ||
        !pOutput)
        return PDF_ERR_INVALID;
    if (!(pDocument->GetPermissions() & PDF_MOD_SIGN_FIELDS) || (GetFlags() & PDF_FIELD_READ_ONLY) ||
        (pSettings->GetType() == PDF_SIGTYPE_CERTIFICATION && !pDocument->IsCertifyAllowed()))
        return PDF_ERR_ACCESS_DENIED;
    // Signing a field an earlier signature locks would break that signature.
    if (pDocument->IsFieldLocked(GetFullName()))
        return PDF_ERR_ACCESS_DENIED;
    if (m_pSeed && m_pSeed->GetLoadStatus() != PDF_OK)
        return m_pSeed->GetLoadStatus();
    // The byte ranges are taken from the output's size.
    bool bEmpty = false;
    int status = pOutput->IsEmpty(&bEmpty);
    if (status != PDF_OK)
        return status;
    return bEmpty ? PDF_OK : PDF_ERR_INVALID;
}

int CPdfSignatureFormField::Sign(CPdfPrivateKey* pKey, CPdfSigningInfo* pSettings, CPdfFile* pOutput,
                                 CPdfCancellationSignal* pCancel)
{
    GetFullName().Dump("Sign field");
    if (pSettings)
        pSettings->Dump("Using Signing Info");
    int status = CheckSignable(pSettings, pOutput);
    CPdfUpdate* pUpdate = nullptr;
    if (status == PDF_OK)
        status = GetDocument()->GetUpdate(&pUpdate);
    CPdfSignatureSigner* pSigner = nullptr;
    if (status == PDF_OK)
        status = CreateSignatureSigner(GetDocument(), pKey, pSettings, &pSigner);
    // Dereferencing pSettings is allowed only because CheckSignable has refused null; keep the
    // status test in front.
    if (status == PDF_OK && !IsSupportedCombination(*pSettings))
        status = PDF_ERR_INVALID;
    // An RFC 3161 time stamp is signed by a time-stamping authority, not with the caller's key, so
    // pKey's certificate is not verified for it.
    if (status == PDF_OK && pSettings->GetSubFilter() != PDF_SUBFILTER_RFC3161)
        status = VerifySigner(pKey, pCancel);
    if (status != PDF_OK) {
        // The signer may exist by now, as two checks follow its creation; deleting a null one does
        // nothing.
        delete pSigner;
        return status;
    }
    // The changes are the output's alone: before, a later save wrote the placeholder over the
    // real signature, and a failed signing left them pending.
    Retain();
    // Edits pending before signing become a state of their own, so that rolling the signing
    // back leaves them pending and the document modified.
    if (pUpdate->IsModified())
        status = pUpdate->PushState();
    // This state takes the signing edits and is the one PopState drops. With pending edits two
    // states are pushed and one popped, without them one and one.
    if (status == PDF_OK)
        status = pUpdate->PushState();
    if (status == PDF_OK) {
        status = SignInState(pUpdate, pSigner, pSettings, pOutput, pCancel);
        int nPop = pUpdate->PopState(true);
        if (nPop != PDF_OK)
            PdfTrace("CPdfSignature::Sign: the signing edits could not be rolled back (%d)\n", nPop);
        // A signing error takes precedence; the pop's status is returned only when signing
        // succeeded, and is otherwise just traced.
        if (status == PDF_OK)
            status = nPop;
    }
    delete pSigner;
    // Balances the Retain above and must stay after the last use of the field, which may be
    // destroyed here if no other reference is left.
    Release();
    return status;
}

int CPdfSignatureFormField::SignInState(CPdfUpdate* pUpdate, CPdfSignatureSigner* pSigner, CPdfSigningInfo* pSettings,
                                        CPdfFile* pOutput, CPdfCancellationSignal* pCancel)
{
    uint32_t nNumber = 0, nGeneration = 0;
    int status = WriteSignatureObjects(pUpdate, pSigner, &nNumber, &nGeneration);
    if (status == PDF_OK && pSettings->GetType() == PDF_SIGTYPE_CERTIFICATION)
        status = RecordCertification(GetDocument(), pSettings, nNumber, nGeneration);
    if (status != PDF_OK)
        return status;
    status = pUpdate->Save(pOutput, pCancel, nullptr);
    if (status != PDF_OK) {
        // No half-written file stays.
        pOutput->Truncate(0);
        return status;
    }
    // The signature covers the saved bytes, so this step can only follow a complete Save.
    return pSigner->WriteSignature(pOutput, nNumber, nGeneration, pCancel);
}

int CPdfSignatureFormField::WriteSignatureObjects(CPdfUpdate* pUpdate, CPdfSignatureSigner* pSigner, uint32_t* pNumber,
                                                  uint32_t* pGeneration)
{
    CPdfForm* pForm = GetDocument()->GetForm();
    pForm->SetSigFlags(kSigFlags, true);
    if (pForm->Serialize() != PDF_OK)
        return PDF_ERR_INVALID;
    int status = SerializeFields();
    CPdfDictionary* pField = nullptr;
    if (status == PDF_OK)
        status = LoadObject(&pField);
    // LoadObject can succeed without a dictionary; the field then gets a new one.
    if (status == PDF_OK && !pField)
        status = CreateDictionary(&pField);
    if (status == PDF_OK)
        status = OnSerialize(pField);
    CPdfDictionary* pSignature = nullptr;
    if (status == PDF_OK)
        status = pSigner->CreateDictionary(&pSignature);
    // Fills in the caller's number and generation, so it has to come before the /V reference that
    // uses them.
    if (status == PDF_OK)
        status = pUpdate->AddObject(pSignature, pNumber, pGeneration, true);
    if (status == PDF_OK)
        status = pField->SetReference("V", static_cast<int>(*pNumber), static_cast<int>(*pGeneration));
    const SPdfObjectId id = GetId();
    if (status == PDF_OK)
        status = pUpdate->WriteObject(static_cast<uint32_t>(id.nNumber), static_cast<uint32_t>(id.nGeneration), pField,
                                      false);
    // Later failures skip the remaining steps but still arrive here, so both dictionaries are
    // released on success and error alike.
    if (pSignature)
        pSignature->Release();
    if (pField)
        pField->Release();
    return status;
}

/*
 * Holds one recorded change and decides whether a signature reference allows it. The change's code
 * selects a permission bit to look for in the reference's mask, and some codes must also pass the
 * reference's field locks. GetVerdict only returns the answer; storing it with SetStatus is left
 * to the caller.
 */
#include "signatures/PdfMDResult.h"

#include "core/PdfErrors.h"
#include "signatures/PdfModificationMask.h"
#include "signatures/PdfSignatureReference.h"

namespace {

// The mask bit that permits a code; 0 for codes permitted under every mask.
uint64_t PermittingBit(int nCode)
{
    switch (nCode) {
    case PDF_MC_TEMPLATE_PAGE_ADDED:
        return PDF_MOD_FORM_SPAWN_TEMPLATE;
    case PDF_MC_ANNOT_ADDED:
        return PDF_MOD_ANNOTS_CREATE;
    case PDF_MC_ANNOT_REMOVED:
        return PDF_MOD_ANNOTS_DELETE;
    case PDF_MC_ANNOT_CHANGED:
        return PDF_MOD_ANNOTS_MODIFY;
    case PDF_MC_FIELD_ADDED:
        return PDF_MOD_FORM_ADD;
    case PDF_MC_FIELD_REMOVED:
        return PDF_MOD_FORM_DELETE;
    case PDF_MC_FIELD_VALUE:
        return PDF_MOD_FORM_FILL_IN;
    case PDF_MC_SIGNATURE_FIELD_ADDED:
    case PDF_MC_FIELD_SIGNED:
        return PDF_MOD_SIGN_FIELDS;
    case PDF_MC_SIGNATURE_REMOVED:
        return PDF_MOD_SIGNATURE_MODIFY;
    default:
        // Codes up to 29 without a case above, the pending code 0 included, need PDF_MOD_OTHER:
        // 14, an added page, is one. Code 30 yields 0, so the mask cannot refuse it.
        return nCode > PDF_MC_EMBEDDED_FILES ? 0 : static_cast<uint64_t>(PDF_MOD_OTHER);
    }
}

bool ChecksFieldLock(int nCode)
{
    return nCode == PDF_MC_FIELD_VALUE || nCode == PDF_MC_FIELD_SIGNED || nCode == PDF_MC_SIGNATURE_REMOVED;
}

}  // namespace

int CPdfMDResult::Record(int nCode, int nOldPage, int nNewPage, const CPdfStringT<unsigned short>& fieldName,
                         const CPdfStringT<unsigned short>& fullName)
{
    // Provisional until a verdict is stored. SetPendingCode in the detector relabels only results
    // with status 2 or 3, so a fresh result must not keep its initial status 1.
    m_nStatus = PDF_MD_PERMITTED;
    m_nCode = nCode;
    m_nOldPage = nOldPage;
    m_nNewPage = nNewPage;
    int status = m_fieldName.Assign(fieldName.Data(), fieldName.Length());
    if (status == PDF_OK)
        status = m_fullName.Assign(fullName.Data(), fullName.Length());
    return status;
}

int CPdfMDResult::CopyFrom(const CPdfMDResult& other)
{
    int status = Record(other.m_nCode, other.m_nOldPage, other.m_nNewPage, other.m_fieldName, other.m_fullName);
    // Has to follow Record, which sets the status to 2 whatever the other result had.
    m_nStatus = other.m_nStatus;
    return status;
}

bool CPdfMDResult::IsSame(const CPdfMDResult& other) const
{
    return m_nCode == other.m_nCode && m_nOldPage == other.m_nOldPage && m_nNewPage == other.m_nNewPage &&
           m_fieldName.Compare(other.m_fieldName) == 0;
}

int CPdfMDResult::GetVerdict(const CPdfSignatureReference& reference) const
{
    uint64_t nBit = PermittingBit(m_nCode);
    uint64_t nMask = reference.GetPermissions() & 0xFFFFFFFFu;
    if (nBit && !(nMask & nBit))
        return PDF_MD_NOT_PERMITTED;
    // Passing the mask is not enough here: with the fill-in bit set, a changed value is still
    // refused if a lock covers the field's full name.
    if (ChecksFieldLock(m_nCode) && reference.IsFieldLocked(m_fullName))
        return PDF_MD_NOT_PERMITTED;
    return PDF_MD_PERMITTED;
}

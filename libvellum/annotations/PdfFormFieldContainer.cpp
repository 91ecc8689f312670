/*
 * Keeps reference-counted lists of form fields and walks the tree they make up. A container holds
 * one reference to each child through its list, while the lookups hand back borrowed pointers that
 * a caller must retain to keep. Lookups by id or widget search depth first, and the lookup by full
 * name goes down one level per name part. Permissions, field locks and serialization ask the
 * children through virtual methods, so a field type can put its own answer in.
 */
#include "annotations/PdfFormFieldContainer.h"

#include "annotations/PdfFormField.h"
#include "core/PdfObject.h"

// CPdfFormFieldList

int CPdfFormFieldList::Add(CPdfFormField* pField)
{
    // The reference is taken only once the slot exists, so a failed Add leaves the count of the
    // field as it was.
    int status = m_fields.Append(pField);
    if (status == PDF_OK)
        pField->Retain();
    return status;
}

void CPdfFormFieldList::Clear()
{
    // Emptied first: a released field must not find itself in the list again.
    unsigned nCount = m_fields.Size();
    // The loop below reads the old slots through this pointer after the list already counts as
    // empty, so it relies on the vector's Clear leaving its storage in place.
    CPdfFormField** pFields = m_fields.Data();
    m_fields.Clear();
    for (unsigned i = 0; i < nCount; ++i)
        pFields[i]->Release();
}

int CPdfFormFieldList::CopyFrom(const CPdfFormFieldList& other)
{
    Clear();
    // Room for the whole list is taken first, so a lack of memory shows before a field is
    // retained.
    int status = m_fields.Reserve(other.Count());
    for (unsigned i = 0; i < other.Count() && status == PDF_OK; ++i)
        status = Add(other.Get(i));
    if (status != PDF_OK)
        Clear();
    return status;
}

CPdfFormField* CPdfFormFieldList::FindById(int nNumber, int nGeneration) const
{
    // Searches this list only, not the children of its fields; number and generation must both
    // match.
    for (unsigned i = 0; i < m_fields.Size(); ++i)
        if (m_fields[i]->GetId().nNumber == nNumber && m_fields[i]->GetId().nGeneration == nGeneration)
            return m_fields[i];
    return nullptr;
}

// CPdfFormFieldContainer

uint64_t CPdfFormFieldContainer::GetPermissions() const
{
    // All ones is neutral for the AND: child masks 0xE and 0x7 give 0x6, and no children restrict
    // nothing.
    uint64_t nMask = ~0ull;
    for (unsigned i = 0; i < m_children.Count(); ++i)
        nMask &= m_children.Get(i)->GetPermissions();
    return nMask;
}

bool CPdfFormFieldContainer::IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const
{
    for (unsigned i = 0; i < m_children.Count(); ++i)
        if (m_children.Get(i)->IsFieldLocked(fullName))
            return true;
    return false;
}

CPdfFormField* CPdfFormFieldContainer::GetChildByName(const CPdfStringT<unsigned short>& name) const
{
    for (unsigned i = 0; i < m_children.Count(); ++i)
        if (m_children.Get(i)->GetName().Compare(name) == 0)
            return m_children.Get(i);
    return nullptr;
}

CPdfFormField* CPdfFormFieldContainer::GetFieldByFullName(const CPdfStringT<unsigned short>& fullName) const
{
    // For "a.b" the first round takes characters 0 to 1 and finds child "a"; the second starts at
    // 2, reaches the end and returns child "b" of it. A name ending in "." asks the last field for
    // a child with an empty name.
    const CPdfFormFieldContainer* pHere = this;
    CPdfFormField* pField = nullptr;
    unsigned nStart = 0;
    for (;;) {
        unsigned nEnd = nStart;
        while (nEnd < fullName.Length() && fullName[nEnd] != '.')
            ++nEnd;
        pField = pHere->GetChildByName(CPdfStringT<unsigned short>(fullName.Data() + nStart, nEnd - nStart));
        if (!pField || nEnd == fullName.Length())
            return pField;
        pHere = pField;
        nStart = nEnd + 1;
    }
}

CPdfFormField* CPdfFormFieldContainer::GetFieldById(int nNumber, int nGeneration) const
{
    for (unsigned i = 0; i < m_children.Count(); ++i) {
        CPdfFormField* pChild = m_children.Get(i);
        if (pChild->GetId().nNumber == nNumber && pChild->GetId().nGeneration == nGeneration)
            return pChild;
        CPdfFormField* pFound = pChild->GetFieldById(nNumber, nGeneration);
        if (pFound)
            return pFound;
    }
    return nullptr;
}

CPdfFormField* CPdfFormFieldContainer::GetFieldByWidget(int nNumber, int nGeneration) const
{
    for (unsigned i = 0; i < m_children.Count(); ++i) {
        CPdfFormField* pChild = m_children.Get(i);
        if (pChild->HasWidget(nNumber, nGeneration))
            return pChild;
        // The qualified call skips any override: the child's own widgets were checked just above,
        // and only its subtree is left to search.
        CPdfFormField* pFound = pChild->CPdfFormFieldContainer::GetFieldByWidget(nNumber, nGeneration);
        if (pFound)
            return pFound;
    }
    return nullptr;
}

int CPdfFormFieldContainer::AddChildReferences(CPdfArray* pArray) const
{
    for (unsigned i = 0; i < m_children.Count(); ++i) {
        SPdfObjectId id = m_children.Get(i)->GetId();
        int status = pArray->AddReference(id.nNumber, id.nGeneration);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfFormFieldContainer::SerializeFields()
{
    for (unsigned i = 0; i < m_children.Count(); ++i) {
        int status = m_children.Get(i)->Serialize();
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

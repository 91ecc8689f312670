#ifndef VELLUM_ANNOTATIONS_PDFFORMFIELDCONTAINER_H
#define VELLUM_ANNOTATIONS_PDFFORMFIELDCONTAINER_H

#include "core/PdfString.h"
#include "core/PdfVector.h"

#include <stdint.h>

class CPdfArray;
class CPdfFormField;

// An object number and generation.
struct SPdfObjectId {
    int nNumber;
    int nGeneration;
};

// Owning list of fields: adding retains, clearing releases.
class CPdfFormFieldList {
public:
    CPdfFormFieldList() = default;
    CPdfFormFieldList(const CPdfFormFieldList&) = delete;
    CPdfFormFieldList& operator=(const CPdfFormFieldList&) = delete;
    ~CPdfFormFieldList() { Clear(); }

    // -1000 when the list cannot grow (the field is then not retained).
    int Add(CPdfFormField* pField);
    void Clear();
    // Copies the other list's fields, retaining each; -1000 leaves this list empty.
    int CopyFrom(const CPdfFormFieldList& other);
    unsigned Count() const { return m_fields.Size(); }
    CPdfFormField* Get(unsigned index) const { return index < m_fields.Size() ? m_fields[index] : nullptr; }
    // The field with that object id, or null.
    CPdfFormField* FindById(int nNumber, int nGeneration) const;

private:
    CPdfVector<CPdfFormField*, 10> m_fields;
};

// What the form and every field share: the child fields, the permissions folded over them and
// the field-lock question. Walks are bounded by the depth a loaded tree can have.
class CPdfFormFieldContainer {
public:
    CPdfFormFieldContainer() = default;
    CPdfFormFieldContainer(const CPdfFormFieldContainer&) = delete;
    CPdfFormFieldContainer& operator=(const CPdfFormFieldContainer&) = delete;

    // The AND of the children's masks; all bits without children.
    virtual uint64_t GetPermissions() const;
    // Whether a signature's field lock covers the fully qualified name.
    virtual bool IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const;
    virtual ~CPdfFormFieldContainer() = default;
    virtual void Clear() { m_children.Clear(); }

    // Follows the "."-separated partial names down from here; null as soon as one is missing.
    CPdfFormField* GetFieldByFullName(const CPdfStringT<unsigned short>& fullName) const;
    // Depth first, pre-order.
    CPdfFormField* GetFieldById(int nNumber, int nGeneration) const;
    // The first field, depth first, whose widgets hold the id.
    virtual CPdfFormField* GetFieldByWidget(int nNumber, int nGeneration) const;
    CPdfFormField* GetChildByName(const CPdfStringT<unsigned short>& name) const;
    // Appends a reference to every child in order.
    int AddChildReferences(CPdfArray* pArray) const;
    // Serializes every child in order, stopping at the first failure.
    int SerializeFields();

    unsigned GetChildCount() const { return m_children.Count(); }
    CPdfFormField* GetChild(unsigned index) const { return m_children.Get(index); }

protected:
    CPdfFormFieldList m_children;
};

#endif

/*
 * Implements a node of the form's field tree: picks the class for its type, reads its dictionary,
 * inherits from the parent what is missing there, and writes it back. Loading goes top down, since
 * a child takes its full name, flags and default from a parent already read. A shared SLoad
 * records the ids visited, so that cycles and fields listed twice end with an error. Triggers
 * follow in a second walk over the complete tree. Saving starts with the children, because /Kids
 * needs their object numbers.
 */
#include "annotations/PdfFormField.h"

#include "annotations/PdfAction.h"
#include "annotations/PdfButtonField.h"
#include "annotations/PdfChoiceField.h"
#include "annotations/PdfForm.h"
#include "annotations/PdfSignatureFormField.h"
#include "annotations/PdfTextFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfMap.h"
#include "core/PdfObject.h"
#include "core/PdfPageTree.h"
#include "core/PdfUpdate.h"
#include "signatures/PdfSignatureIndirectObject.h"

#include <new>
#include <string.h>

namespace {

// Loads object n g as a field or kid would be: the /Contents of an inline /V signature stays
// as stored. A missing object is *ppDictionary null with 0.
int LoadFieldObject(CPdfDocument* pDocument, SPdfObjectId id, CPdfDictionary** ppDictionary)
{
    *ppDictionary = nullptr;
    CPdfSignatureIndirectObject object(pDocument, false, false);
    int status = pDocument->LoadObject(id.nNumber, id.nGeneration, &object);
    if (status == PDF_ERR_NOT_FOUND)
        return PDF_OK;
    if (status != PDF_OK)
        return status;
    return PdfTakeDictionary(&object, ppDictionary);
}

// Gives the field's own /FT if it names a known type, else the parent's type. The result is the
// position in kTypes plus one, so "Tx" at index 1 gives 2; the order has to match the PDF_FIELD
// constants and the table in CreateDictionary.
int TypeOf(CPdfDocument* pDocument, CPdfDictionary* pDictionary, CPdfFormField* pParent)
{
    static const char* const kTypes[] = {"Btn", "Tx", "Ch", "Sig"};
    CPdfIndirectObject resolver(pDocument);
    const char* pType = nullptr;
    if (pDictionary && pDictionary->GetName("FT", &pType, &resolver) == PDF_OK)
        for (int i = 0; i < 4; ++i)
            if (strcmp(pType, kTypes[i]) == 0)
                return i + 1;
    return pParent ? pParent->GetType() : PDF_FIELD_NONE;
}

}  // namespace

CPdfFormField::CPdfFormField(int nType, CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent)
    : m_nType(nType), m_pDocument(pDocument), m_id(id), m_pParent(pParent)
{
}

CPdfFormField::~CPdfFormField()
{
    // Not the virtual Clear: the subclass part is gone already.
    CPdfFormField::Clear();
}

// ---- factories ----

int CPdfFormField::Create(CPdfDocument* pDocument, CPdfFormField* pParent, int nType, SPdfObjectId id, SLoad* pLoad,
                          unsigned nDepth, CPdfDictionary* pDictionary, CPdfFormField** ppField)
{
    *ppField = nullptr;
    CPdfFormField* pField;
    switch (nType) {
    case PDF_FIELD_BUTTON:
        pField = new (std::nothrow) CPdfButtonField(pDocument, id, pParent);
        break;
    case PDF_FIELD_TEXT:
        pField = new (std::nothrow) CPdfTextFormField(pDocument, id, pParent);
        break;
    case PDF_FIELD_CHOICE:
        pField = new (std::nothrow) CPdfChoiceField(pDocument, id, pParent);
        break;
    case PDF_FIELD_SIGNATURE:
        pField = new (std::nothrow) CPdfSignatureFormField(pDocument, id, pParent);
        break;
    default:
        // Without a known type, its own or inherited, the field is a plain node that can still
        // group children.
        pField = new (std::nothrow) CPdfFormField(PDF_FIELD_NONE, pDocument, id, pParent);
        break;
    }
    if (!pField)
        return PDF_ERR_NO_MEMORY;
    // On failure the only reference is released and *ppField is still null, so the caller has
    // nothing to clean up.
    int status = pField->Load(pLoad, nDepth, pDictionary);
    if (status != PDF_OK) {
        pField->Release();
        return status;
    }
    *ppField = pField;
    return PDF_OK;
}

int CPdfFormField::CreateFromDictionary(CPdfDocument* pDocument, CPdfFormField* pParent, CPdfDictionary* pDictionary,
                                        SPdfObjectId id, SLoad* pLoad, unsigned nDepth, CPdfFormField** ppField)
{
    return Create(pDocument, pParent, TypeOf(pDocument, pDictionary, pParent), id, pLoad, nDepth, pDictionary, ppField);
}

// Prepares a load that starts inside the tree. The ids of the ancestors go into the visited set,
// so that a /Kids entry pointing back up is refused, and their count becomes the depth: below a
// child of a top-level field it is 2.
int CPdfFormField::StartLoad(CPdfFormField* pParent, SLoad* pLoad, unsigned* pDepth)
{
    // A subtree loaded on its own must not reach back into its ancestors either.
    unsigned nDepth = 0;
    for (CPdfFormField* p = pParent; p; p = p->m_pParent) {
        // A count equal to kMaxDepth still passes here and is refused by Load, which needs a depth
        // below it.
        if (++nDepth > kMaxDepth)
            return PDF_ERR_INVALID;
        // An ancestor with number 0 has no object yet, so no reference can lead back to it and it
        // needs no entry.
        if (p->m_id.nNumber != 0 && !pLoad->visited.Find(IdKey(p->m_id))) {
            int status = pLoad->visited.Insert(IdKey(p->m_id));
            if (status != PDF_OK)
                return status;
        }
    }
    *pDepth = nDepth;
    return PDF_OK;
}

int CPdfFormField::CreateFromObject(CPdfDocument* pDocument, CPdfFormField* pParent, CPdfDictionary* pDictionary,
                                    SPdfObjectId id, CPdfFormField** ppField)
{
    *ppField = nullptr;
    SLoad load;
    unsigned nDepth = 0;
    int status = StartLoad(pParent, &load, &nDepth);
    if (status != PDF_OK)
        return status;
    // The creation runs as an argument, so *ppField is already filled, or null after a failure,
    // when FinishCreate looks at it.
    return FinishCreate(nDepth, CreateFromDictionary(pDocument, pParent, pDictionary, id, &load, nDepth, ppField), ppField);
}

int CPdfFormField::CreateByType(CPdfDocument* pDocument, CPdfFormField* pParent, int nType, SPdfObjectId id,
                                CPdfFormField** ppField)
{
    *ppField = nullptr;
    SLoad load;
    unsigned nDepth = 0;
    int status = StartLoad(pParent, &load, &nDepth);
    if (status != PDF_OK)
        return status;
    // The null dictionary makes Load fetch the object by its id.
    return FinishCreate(nDepth, Create(pDocument, pParent, nType, id, &load, nDepth, nullptr, ppField), ppField);
}

int CPdfFormField::CreateNew(CPdfDocument* pDocument, CPdfFormField* pParent, int nType, CPdfFormField** ppField)
{
    *ppField = nullptr;
    uint32_t nNumber = 0, nGeneration = 0;
    int status = PdfReserveObjectNumber(pDocument, &nNumber, &nGeneration);
    if (status != PDF_OK)
        return status;
    SPdfObjectId id = {static_cast<int>(nNumber), static_cast<int>(nGeneration)};
    // Nothing is stored under the reserved number yet, so LoadFieldObject turns the not-found
    // status into a null dictionary. OnLoad takes that as the sign of a new field and gives it a
    // default name.
    return CreateByType(pDocument, pParent, nType, id, ppField);
}

bool CPdfFormField::IsFieldDictionary(CPdfDictionary* pDictionary)
{
    // Tells a child field from a bare widget in /Kids, which can hold both. One dictionary may be
    // field and widget at once, so LoadKid has to ask this before IsWidgetDictionary.
    return pDictionary->Find("T") || pDictionary->Find("Kids") || pDictionary->Find("Ff");
}

bool CPdfFormField::IsWidgetDictionary(CPdfDictionary* pDictionary)
{
    const char* pSubtype = nullptr;
    return pDictionary->GetName("Subtype", &pSubtype) == PDF_OK && strcmp(pSubtype, "Widget") == 0;
}

// ---- loading ----

int CPdfFormField::Reload()
{
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    SLoad load;
    unsigned nDepth = 0;
    int status = StartLoad(m_pParent, &load, &nDepth);
    if (status == PDF_OK)
        status = Load(&load, nDepth, nullptr);
    if (status == PDF_OK)
        status = LoadTreeTriggers(nDepth);
    // Told even after a failure, since Load may have cleared widgets and children by then, and the
    // form's index could still name them.
    CPdfForm* pForm = m_pDocument->GetForm();
    if (pForm)
        pForm->OnFieldsChanged();
    return status;
}

int CPdfFormField::Load(SLoad* pLoad, unsigned nDepth, CPdfDictionary* pLoaded)
{
    if (nDepth >= kMaxDepth)
        return PDF_ERR_INVALID;
    int status = PDF_OK;
    if (m_id.nNumber != 0) {
        // A second visit to an id means a cycle or a field with two places in the tree. Refusing
        // it before Clear leaves what the first visit loaded intact.
        if (pLoad->visited.Find(IdKey(m_id)))
            return PDF_ERR_INVALID;
        status = pLoad->visited.Insert(IdKey(m_id));
    }
    CPdfFormFieldList previous;
    // Copied before Clear, so that LoadKid can find and reuse the objects of children still
    // listed.
    if (status == PDF_OK)
        status = previous.CopyFrom(m_children);
    if (status != PDF_OK)
        return status;
    Clear();
    CPdfDictionary* pDictionary = pLoaded;
    // The caller keeps its own reference to a dictionary it passes in; this extra one pays for the
    // Release at the end, which the LoadObject path needs too.
    if (pDictionary)
        pDictionary->Retain();
    else
        status = LoadObject(&pDictionary);
    // The field's own entries and its default value come before the kids, which read them from
    // their parent while they load.
    if (status == PDF_OK)
        status = OnLoad(pDictionary);
    if (status == PDF_OK)
        status = LoadDefaultValue(pDictionary);
    if (status == PDF_OK)
        status = LoadKids(pDictionary, previous, pLoad, nDepth);
    // Read once the whole tree is there (LoadTreeTriggers): a form action may name any field.
    m_bHasTriggers = status == PDF_OK && pDictionary && pDictionary->Find("AA");
    if (pDictionary)
        pDictionary->Release();
    return status;
}

int CPdfFormField::LoadTreeTriggers(unsigned nDepth)
{
    // A loaded tree is never deeper; the bound keeps the walk's stack small regardless.
    if (nDepth >= kMaxDepth)
        return PDF_ERR_INVALID;
    int status = PDF_OK;
    if (m_bHasTriggers) {
        // Reset before loading, so that a second walk does not create the same actions again over
        // the pointers in m_actions.
        m_bHasTriggers = false;
        CPdfDictionary* pDictionary = nullptr;
        // Load has released its dictionary by now, so a field with /AA reads it once more.
        status = LoadObject(&pDictionary);
        CPdfIndirectObject resolver(m_pDocument);
        CPdfDictionary* pTriggers = nullptr;
        if (status == PDF_OK && pDictionary && pDictionary->GetDictionary("AA", &pTriggers, &resolver) == PDF_OK)
            status = LoadTriggers(pTriggers);
        if (pDictionary)
            pDictionary->Release();
    }
    // Every field gets its triggers; the first failure is returned.
    for (unsigned i = 0; i < m_children.Count(); ++i) {
        int nChild = m_children.Get(i)->LoadTreeTriggers(nDepth + 1);
        if (status == PDF_OK)
            status = nChild;
    }
    return status;
}

// Second half of CreateFromObject and CreateByType: runs the trigger walk over the new subtree. If
// that or the creation failed, the field is released, so the caller gets a complete field or null.
int CPdfFormField::FinishCreate(unsigned nDepth, int status, CPdfFormField** ppField)
{
    if (status == PDF_OK)
        status = (*ppField)->LoadTreeTriggers(nDepth);
    if (status != PDF_OK && *ppField) {
        (*ppField)->Release();
        *ppField = nullptr;
    }
    return status;
}

int CPdfFormField::LoadObject(CPdfDictionary** ppDictionary) const
{
    *ppDictionary = nullptr;
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    // Null with PDF_OK means that nothing is stored for the field, either because it has no number
    // or because no object exists under it.
    if (m_id.nNumber == 0)
        return PDF_OK;
    return LoadFieldObject(m_pDocument, m_id, ppDictionary);
}

int CPdfFormField::OnLoad(CPdfDictionary* pDictionary)
{
    if (!pDictionary) {
        // A new field: it is written with a name of its own.
        SetModified(true);
        CPdfForm* pForm = m_pDocument->GetForm();
        if (!pForm)
            return PDF_ERR_INVALID;
        CPdfStringBuffer name;
        int status = pForm->GetDefaultFieldName(m_nType, &name);
        if (status == PDF_OK)
            status = SetName(name);
        return status == PDF_OK ? BuildFullName() : status;
    }
    // A merged dictionary is field and widget in one object, so the field lists its own id among
    // its widgets. OnSerialize leaves that id out of /Kids again.
    if (IsWidgetDictionary(pDictionary)) {
        int status = m_widgets.Append(m_id);
        if (status != PDF_OK)
            return status;
    }
    CPdfIndirectObject resolver(m_pDocument);
    if (pDictionary->GetText("T", m_name, &resolver) != PDF_OK)
        m_name.Empty();
    int status = BuildFullName();
    if (status != PDF_OK)
        return status;
    if (pDictionary->GetText("TU", m_alternateName, &resolver) != PDF_OK)
        m_alternateName.Empty();
    // Flags are taken whole, not combined: an /Ff of the field's own replaces the parent's. The
    // cast keeps the bit pattern when the top bit makes the integer negative.
    int nFlags = 0;
    if (pDictionary->GetInteger("Ff", &nFlags) == PDF_OK)
        m_nFlags = static_cast<uint32_t>(nFlags);
    else
        m_nFlags = m_pParent ? m_pParent->m_nFlags : 0;
    return PDF_OK;
}

// Puts the parent's full name and a dot before the partial name: "a.b" and "c" give "a.b.c". A
// top-level field, or one whose parent has an empty full name, starts without the dot. The
// parent's name must be built first.
int CPdfFormField::BuildFullName()
{
    m_fullName.Empty();
    int status = PDF_OK;
    if (m_pParent && m_pParent->m_fullName.Length() > 0) {
        status = m_fullName.Append(m_pParent->m_fullName);
        if (status == PDF_OK)
            status = m_fullName.AppendChar('.');
    }
    return status == PDF_OK ? m_fullName.Append(m_name) : status;
}

// Shares the object instead of copying it: the field's own /DV, or else the parent's, gets one
// more reference, which Clear gives back. The entry is kept as found, so it can be an unresolved
// reference. Load runs Clear beforehand, so no earlier default is overwritten here.
int CPdfFormField::LoadDefaultValue(CPdfDictionary* pDictionary)
{
    CPdfObject* pDefault = pDictionary ? pDictionary->Find("DV") : nullptr;
    if (!pDefault && m_pParent)
        pDefault = m_pParent->m_pDefault;
    if (pDefault)
        pDefault->Retain();
    m_pDefault = pDefault;
    return PDF_OK;
}

int CPdfFormField::LoadKids(CPdfDictionary* pDictionary, const CPdfFormFieldList& previous, SLoad* pLoad,
                            unsigned nDepth)
{
    CPdfIndirectObject resolver(m_pDocument);
    CPdfArray* pKids = nullptr;
    int status = PDF_OK;
    if (pDictionary && pDictionary->GetArray("Kids", &pKids, &resolver) == PDF_OK) {
        // Stops at the first kid that fails; children and widgets added before it stay in the
        // field.
        for (CPdfArray::Node* pNode = pKids->Head(); pNode && status == PDF_OK; pNode = pNode->next) {
            if (!pNode->value)
                continue;  // a PDF null
            SPdfObjectId id = {0, 0};
            status = pKids->GetNodeReference(pNode, &id.nNumber, &id.nGeneration);
            if (status == PDF_OK)
                status = LoadKid(id, previous, pLoad, nDepth);
            else
                status = PDF_ERR_INVALID;
        }
    }
    // Widgets do not go into m_children, so a field whose kids are all widgets is terminal. This
    // is set after a failure too, to agree with the children that did load.
    m_bTerminal = m_children.Count() == 0;
    return status;
}

int CPdfFormField::LoadKid(SPdfObjectId id, const CPdfFormFieldList& previous, SLoad* pLoad, unsigned nDepth)
{
    CPdfDictionary* pKid = nullptr;
    int status = LoadFieldObject(m_pDocument, id, &pKid);
    if (status != PDF_OK || !pKid)
        return status;  // a missing kid is a PDF null
    if (IsFieldDictionary(pKid)) {
        // The list holds only this field's former children, so a match already has this field as
        // its parent and can be loaded again in place.
        CPdfFormField* pChild = previous.FindById(id.nNumber, id.nGeneration);
        if (pChild) {
            pChild->Retain();
            status = pChild->Load(pLoad, nDepth + 1, pKid);
        } else {
            status = CreateFromDictionary(m_pDocument, this, pKid, id, pLoad, nDepth + 1, &pChild);
        }
        if (status == PDF_OK)
            status = m_children.Add(pChild);
        if (pChild)
            pChild->Release();
    } else if (IsWidgetDictionary(pKid)) {
        status = m_widgets.Append(id);
    } else {
        // A kid that is neither field nor widget makes the whole load fail, unlike a null or
        // missing one, which is passed over.
        status = PDF_ERR_INVALID;
    }
    pKid->Release();
    return status;
}

int CPdfFormField::LoadTriggers(CPdfDictionary* pTriggers)
{
    static const struct {
        const char* key;
        int nTrigger;
    } kKeys[] = {{"V", PDF_TRIGGER_VALIDATE}, {"F", PDF_TRIGGER_FORMAT}, {"C", PDF_TRIGGER_CALCULATE},
                 {"K", PDF_TRIGGER_KEYSTROKE}};
    for (const auto& key : kKeys) {
        CPdfIndirectObject resolver(m_pDocument);
        CPdfDictionary* pAction = nullptr;
        // A key that gives no dictionary is passed over and its slot stays null, while an action
        // that cannot be created ends the loop. Actions created before it stay, and Clear deletes
        // them.
        if (pTriggers->GetDictionary(key.key, &pAction, &resolver) != PDF_OK)
            continue;
        int status = CPdfAction::Create(m_pDocument, pAction, &m_actions[key.nTrigger]);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfFormField::LoadInheritedValue(CPdfDictionary* pDictionary)
{
    // A new field has no dictionary and starts without a value; it does not take the parent's
    // either.
    if (!pDictionary)
        return PDF_OK;
    CPdfIndirectObject resolver(m_pDocument);
    CPdfObject* pValue = nullptr;
    if (pDictionary->GetResolvedValue("V", &resolver, &pValue) == PDF_OK && pValue)
        return LoadValue(m_pDocument, pValue);
    if (!m_pParent)
        return PDF_OK;
    // Asks the parent object for the value it holds now, not its dictionary, so the parent's value
    // must have been loaded before.
    int status = m_pParent->GetValueObject(&pValue);
    if (status != PDF_OK || !pValue)
        return status;
    status = LoadValue(m_pDocument, pValue);
    // GetValueObject hands out a reference, which is given back here; the value from
    // GetResolvedValue above is only borrowed.
    pValue->Release();
    return status;
}

// Allocates the buffer on first use, so a null pointer means that no text is set. If the copy
// fails, the buffer is deleted and the pointer becomes null, which loses the former text as well.
int CPdfFormField::SetOptionalText(CPdfStringBuffer** ppText, const CPdfStringT<unsigned short>& text)
{
    if (!*ppText)
        *ppText = new (std::nothrow) CPdfStringBuffer;
    int status = *ppText ? (*ppText)->Assign(text.Data(), text.Length()) : PDF_ERR_NO_MEMORY;
    if (status != PDF_OK) {
        delete *ppText;
        *ppText = nullptr;
    }
    return status;
}

int CPdfFormField::LoadValue(CPdfDocument*, CPdfObject*)
{
    // The base class has no value, so it accepts one and drops it; Reset with a default then only
    // marks the field modified.
    return PDF_OK;
}

int CPdfFormField::GetValueObject(CPdfObject** ppValue) const
{
    *ppValue = nullptr;
    // Null with PDF_OK makes OnSerialize leave /V as the dictionary has it.
    return PDF_OK;
}

// ---- state ----

void CPdfFormField::Clear()
{
    // The id, the type, the parent and the document are kept, because Load runs this first and
    // then reads the field again through them.
    m_name.Empty();
    m_fullName.Empty();
    m_alternateName.Empty();
    m_nFlags = 0;
    m_widgets.Clear();
    m_bTerminal = true;
    if (m_pDefault)
        m_pDefault->Release();
    m_pDefault = nullptr;
    SetModified(false);
    DeleteActions();
    CPdfFormFieldContainer::Clear();
}

void CPdfFormField::DeleteActions()
{
    for (CPdfAction*& pAction : m_actions) {
        delete pAction;
        // Clear can run many times on one object and once more from the destructor, so no slot may
        // keep a deleted pointer.
        pAction = nullptr;
    }
}

void CPdfFormField::Detach()
{
    m_pDocument = nullptr;
    // Goes through the whole subtree, as each field has a document pointer of its own.
    for (unsigned i = 0; i < m_children.Count(); ++i)
        m_children.Get(i)->Detach();
}

uint64_t CPdfFormField::GetPermissions() const
{
    // All bits set is the neutral value when masks are combined with AND, so a terminal field
    // takes no permission away here. A field with children leaves the answer to the container.
    return m_bTerminal ? ~0ull : CPdfFormFieldContainer::GetPermissions();
}

bool CPdfFormField::IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const
{
    return !m_bTerminal && CPdfFormFieldContainer::IsFieldLocked(fullName);
}

bool CPdfFormField::IsLocked() const
{
    // Asks the document by full name instead of the method above, which answers false for a
    // terminal field. A detached field counts as not locked.
    return m_pDocument && m_pDocument->IsFieldLocked(m_fullName);
}

CPdfAction* CPdfFormField::GetAction(int nTrigger) const
{
    // Triggers outside 0 to 3 give null, just like a slot without an action.
    return nTrigger >= 0 && nTrigger < 4 ? m_actions[nTrigger] : nullptr;
}

bool CPdfFormField::HasWidget(int nNumber, int nGeneration) const
{
    for (unsigned i = 0; i < m_widgets.Size(); ++i)
        if (m_widgets[i].nNumber == nNumber && m_widgets[i].nGeneration == nGeneration)
            return true;
    return false;
}

int CPdfFormField::AddWidget(int nNumber, int nGeneration)
{
    int status = m_widgets.Append(SPdfObjectId{nNumber, nGeneration});
    if (status != PDF_OK)
        return status;
    SetModified(true);
    CPdfForm* pForm = m_pDocument ? m_pDocument->GetForm() : nullptr;
    // The form's index may have been built without this widget and has to be made anew.
    if (pForm)
        pForm->OnFieldsChanged();
    return PDF_OK;
}

int CPdfFormField::SetName(const CPdfStringT<unsigned short>& name)
{
    // Sets the partial name only; OnLoad follows this with BuildFullName to bring the full name in
    // line.
    int status = m_name.Assign(name.Data(), name.Length());
    if (status == PDF_OK)
        SetModified(true);
    return status;
}

int CPdfFormField::Reset()
{
    // Without a default there is nothing to go back to: the value stays and the field is not
    // marked modified.
    if (!m_pDefault)
        return PDF_OK;
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    CPdfObject* pValue = m_pDefault;
    CPdfIndirectObject resolver(m_pDocument);
    int nNumber = 0, nGeneration = 0;
    // LoadDefaultValue kept the entry as found, so a reference is followed only now. The resolver
    // owns the loaded object and has to live until LoadValue is done.
    if (pValue->GetType() == PDF_TYPE_REFERENCE &&
        static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration) == PDF_OK) {
        int status = m_pDocument->LoadObject(nNumber, nGeneration, &resolver);
        if (status != PDF_OK)
            return status;
        pValue = resolver.GetObject();
    }
    int status = LoadValue(m_pDocument, pValue);
    if (status == PDF_OK)
        SetModified(true);
    return status;
}

// ---- saving ----

int CPdfFormField::CreateDictionary(CPdfDictionary** ppDictionary) const
{
    // Here the type constant itself is the index, where TypeOf adds one. Slot 0 is a placeholder,
    // and the range check below keeps an untyped field from using it, so that field gets no /FT.
    static const char* const kTypes[] = {nullptr, "Btn", "Tx", "Ch", "Sig"};
    CPdfDictionary* pDictionary = CPdfDictionary::Create();
    if (!pDictionary)
        return PDF_ERR_NO_MEMORY;
    int status = PDF_OK;
    if (m_nType >= PDF_FIELD_BUTTON && m_nType <= PDF_FIELD_SIGNATURE)
        status = pDictionary->SetName("FT", kTypes[m_nType]);
    if (status != PDF_OK) {
        pDictionary->Release();
        return status;
    }
    *ppDictionary = pDictionary;
    return PDF_OK;
}

int CPdfFormField::Serialize()
{
    if (!IsModified())
        return PDF_OK;
    if (!m_pDocument)
        return PDF_ERR_INVALID;
    int status = SerializeFields();
    CPdfDictionary* pDictionary = nullptr;
    // Starts from the stored dictionary, so that entries this class does not handle survive the
    // save. Only a field with nothing stored gets a fresh one.
    if (status == PDF_OK)
        status = LoadObject(&pDictionary);
    if (status == PDF_OK && !pDictionary)
        status = CreateDictionary(&pDictionary);
    // The writer would encrypt an inline signature's /Contents, which readers take as stored.
    CPdfObject* pValue = pDictionary ? pDictionary->Find("V") : nullptr;
    // Refuses only an inline /V dictionary with /Contents in an encrypted document. A /V that is a
    // reference passes, since the signature is then an object of its own.
    if (status == PDF_OK && pValue && pValue->GetType() == PDF_TYPE_DICTIONARY &&
        static_cast<CPdfDictionary*>(pValue)->Find("Contents") && m_pDocument->GetEncryptDictionary())
        status = PDF_ERR_ACCESS_DENIED;
    if (status == PDF_OK)
        status = OnSerialize(pDictionary);
    if (status == PDF_OK)
        status = Write(pDictionary);
    if (status == PDF_OK)
        SetModified(false);
    if (pDictionary)
        pDictionary->Release();
    return status;
}

int CPdfFormField::Write(CPdfDictionary* pDictionary)
{
    CPdfUpdate* pUpdate = nullptr;
    int status = m_pDocument->GetUpdate(&pUpdate);
    if (status != PDF_OK)
        return status;
    // Keeps the number of a stored or reserved object, so references to it from /Fields, /Kids and
    // /Parent stay valid.
    if (m_id.nNumber != 0)
        return pUpdate->WriteObject(static_cast<uint32_t>(m_id.nNumber), static_cast<uint32_t>(m_id.nGeneration),
                                    pDictionary, false);
    uint32_t nNumber = 0, nGeneration = 0;
    status = pUpdate->AddObject(pDictionary, &nNumber, &nGeneration, false);
    // The parent is written after its children, so it finds this number when it lists them.
    if (status == PDF_OK)
        m_id = SPdfObjectId{static_cast<int>(nNumber), static_cast<int>(nGeneration)};
    return status;
}

int CPdfFormField::OnSerialize(CPdfDictionary* pDictionary)
{
    int status = PDF_OK;
    if (m_name.Length() > 0)
        status = pDictionary->SetText("T", m_name);
    CPdfArray* pKids = status == PDF_OK ? CPdfArray::Create() : nullptr;
    if (status == PDF_OK && !pKids)
        status = PDF_ERR_NO_MEMORY;
    if (status == PDF_OK)
        status = AddChildReferences(pKids);
    // The field's own id is left out: a merged field 7 0 with the widgets 7 0 and 9 0 adds only 9
    // 0, as it would otherwise become its own kid.
    for (unsigned i = 0; i < m_widgets.Size() && status == PDF_OK; ++i)
        if (m_widgets[i].nNumber != m_id.nNumber || m_widgets[i].nGeneration != m_id.nGeneration)
            status = pKids->AddReference(m_widgets[i].nNumber, m_widgets[i].nGeneration);
    if (status == PDF_OK && pKids->Size() > 0)
        status = pDictionary->SetValue("Kids", pKids);
    if (pKids)
        pKids->Release();
    // A parent without a number cannot be referenced and is left out. CreateNew reserves numbers
    // up front, so a child written before its new parent can still name it.
    if (status == PDF_OK && m_pParent && m_pParent->m_id.nNumber != 0)
        status = pDictionary->SetReference("Parent", m_pParent->m_id.nNumber, m_pParent->m_id.nGeneration);
    CPdfObject* pValue = nullptr;
    if (status == PDF_OK)
        status = GetValueObject(&pValue);
    if (status == PDF_OK && pValue)
        status = pDictionary->SetValue("V", pValue);
    if (pValue)
        pValue->Release();
    return status;
}

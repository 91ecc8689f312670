#ifndef VELLUM_ANNOTATIONS_PDFFORMFIELD_H
#define VELLUM_ANNOTATIONS_PDFFORMFIELD_H

#include "annotations/PdfFormFieldContainer.h"
#include "core/PdfMap.h"
#include "core/PdfSerializable.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"

#include <stdint.h>

class CPdfAction;
class CPdfDictionary;
class CPdfDocument;
class CPdfObject;

// Field types; the same numbers choose the Java peer class.
enum PdfFieldType : int {
    PDF_FIELD_NONE = 0,
    PDF_FIELD_BUTTON = 1,
    PDF_FIELD_TEXT = 2,
    PDF_FIELD_CHOICE = 3,
    PDF_FIELD_SIGNATURE = 4,
};

// The /Ff bits the engine reads; other bits are kept as they are.
enum : uint32_t {
    PDF_FIELD_READ_ONLY = 0x1,
    PDF_FIELD_MULTILINE = 0x1000,
    PDF_FIELD_PASSWORD = 0x2000,
    PDF_FIELD_NO_TOGGLE_TO_OFF = 0x4000,
    PDF_FIELD_RADIO = 0x8000,
    PDF_FIELD_PUSHBUTTON = 0x10000,
    PDF_FIELD_COMBO = 0x20000,
    PDF_FIELD_EDIT = 0x40000,
    PDF_FIELD_MULTI_SELECT = 0x200000,
    PDF_FIELD_COMB = 0x1000000,
    PDF_FIELD_RADIOS_IN_UNISON = 0x2000000,
    PDF_FIELD_COMMIT_ON_SEL_CHANGE = 0x4000000,
};

// Form triggers of a field's /AA.
enum PdfFieldTrigger : int {
    PDF_TRIGGER_KEYSTROKE = 0,
    PDF_TRIGGER_VALIDATE = 1,
    PDF_TRIGGER_CALCULATE = 2,
    PDF_TRIGGER_FORMAT = 3,
};

// One node of the form's field tree: a non-terminal field groups child fields under a common
// name, a terminal one holds a value and lists its widget annotations. Subclasses add the
// value of their type. A field belongs to its parent's child list (or the form's) and to every
// holder of a reference; it keeps its identity across reloads.
class CPdfFormField : public CPdfFormFieldContainer, public CPdfSerializable {
public:
    // Field trees deeper than this are malformed.
    static const unsigned kMaxDepth = 64;

    // A field of the type /FT names (else the parent's, else 0) for a loaded field dictionary.
    static int CreateFromObject(CPdfDocument* pDocument, CPdfFormField* pParent, CPdfDictionary* pDictionary,
                                SPdfObjectId id, CPdfFormField** ppField);
    // A field of the type, loaded at once; on failure *ppField is null.
    static int CreateByType(CPdfDocument* pDocument, CPdfFormField* pParent, int nType, SPdfObjectId id,
                            CPdfFormField** ppField);
    // A new field with a reserved object number and a default name, marked modified.
    static int CreateNew(CPdfDocument* pDocument, CPdfFormField* pParent, int nType, CPdfFormField** ppField);
    static bool IsFieldDictionary(CPdfDictionary* pDictionary);
    static bool IsWidgetDictionary(CPdfDictionary* pDictionary);

    uint64_t GetPermissions() const override;
    bool IsFieldLocked(const CPdfStringT<unsigned short>& fullName) const override;
    void Clear() override;

    // Rebuilds the field and its subtree from the document, reusing children still listed.
    int Reload() override;
    // Writes the field (children first) into the pending update when it is modified.
    int Serialize() override;
    // Back to the default value; without one nothing changes.
    virtual int Reset();
    virtual int AddWidget(int nNumber, int nGeneration);
    // The partial name; the full name follows at the next Reload.
    virtual int SetName(const CPdfStringT<unsigned short>& name);

    bool IsLocked() const;
    // The trigger's action (kept by the field), or null.
    CPdfAction* GetAction(int nTrigger) const;
    // An empty dictionary with the /FT of the field's type.
    int CreateDictionary(CPdfDictionary** ppDictionary) const;
    // The field dictionary (retained), or null with 0 when the object does not exist yet.
    int LoadObject(CPdfDictionary** ppDictionary) const;
    // Cuts the field off its document, which is closing; operations then give -999.
    void Detach();

    int GetType() const { return m_nType; }
    CPdfDocument* GetDocument() const { return m_pDocument; }
    SPdfObjectId GetId() const { return m_id; }
    bool IsTerminal() const { return m_bTerminal; }
    CPdfFormField* GetParent() const { return m_pParent; }
    const CPdfStringBuffer& GetName() const { return m_name; }
    const CPdfStringBuffer& GetFullName() const { return m_fullName; }
    const CPdfStringBuffer& GetAlternateName() const { return m_alternateName; }
    uint32_t GetFlags() const { return m_nFlags; }
    CPdfObject* GetDefaultValue() const { return m_pDefault; }
    unsigned GetWidgetCount() const { return m_widgets.Size(); }
    SPdfObjectId GetWidgetId(unsigned index) const { return index < m_widgets.Size() ? m_widgets[index] : SPdfObjectId{0, 0}; }
    bool HasWidget(int nNumber, int nGeneration) const;

    // A new object for /V, or none (*ppValue null).
    virtual int GetValueObject(CPdfObject** ppValue) const;

    // Object ids as one ordered key.
    struct SIdOrder {
        static int Compare(int64_t a, int64_t b) { return (a > b) - (a < b); }
    };
    static int64_t IdKey(SPdfObjectId id) { return static_cast<int64_t>(id.nNumber) << 32 | static_cast<uint32_t>(id.nGeneration); }
    // The fields of one load of a tree: each field object appears once in it.
    struct SLoad {
        CPdfSet<int64_t, SIdOrder> visited;
    };

protected:
    CPdfFormField(int nType, CPdfDocument* pDocument, SPdfObjectId id, CPdfFormField* pParent);
    ~CPdfFormField() override;

    virtual int OnLoad(CPdfDictionary* pDictionary);
    // Takes a value object; the field is not marked modified.
    virtual int LoadValue(CPdfDocument* pDocument, CPdfObject* pValue);
    virtual int OnSerialize(CPdfDictionary* pDictionary);
    // /V of the dictionary, else the parent's value.
    int LoadInheritedValue(CPdfDictionary* pDictionary);
    // A text made on first use (a formatted value); without memory it is deleted again (-1000).
    static int SetOptionalText(CPdfStringBuffer** ppText, const CPdfStringT<unsigned short>& text);

private:
    // The form loads its top-level fields within one load of the whole tree.
    friend class CPdfForm;

    // Creates and loads a field (from pDictionary when it is given, else from the document).
    static int Create(CPdfDocument* pDocument, CPdfFormField* pParent, int nType, SPdfObjectId id, SLoad* pLoad,
                      unsigned nDepth, CPdfDictionary* pDictionary, CPdfFormField** ppField);
    // Create with the type the dictionary (or the parent) gives.
    static int CreateFromDictionary(CPdfDocument* pDocument, CPdfFormField* pParent, CPdfDictionary* pDictionary,
                                    SPdfObjectId id, SLoad* pLoad, unsigned nDepth, CPdfFormField** ppField);
    // Marks the ancestors as part of the load; *pDepth gets their count.
    static int StartLoad(CPdfFormField* pParent, SLoad* pLoad, unsigned* pDepth);
    int Load(SLoad* pLoad, unsigned nDepth, CPdfDictionary* pLoaded);
    // The parent's full name, a "." when that is not empty, and the partial name.
    int BuildFullName();
    int LoadDefaultValue(CPdfDictionary* pDictionary);
    int LoadKids(CPdfDictionary* pDictionary, const CPdfFormFieldList& previous, SLoad* pLoad, unsigned nDepth);
    int LoadKid(SPdfObjectId id, const CPdfFormFieldList& previous, SLoad* pLoad, unsigned nDepth);
    int LoadTriggers(CPdfDictionary* pTriggers);
    // The /AA actions of the loaded subtree, after the load of the whole tree.
    int LoadTreeTriggers(unsigned nDepth);
    // The triggers of a field a public creator made; a failure releases it.
    static int FinishCreate(unsigned nDepth, int status, CPdfFormField** ppField);
    void DeleteActions();
    int Write(CPdfDictionary* pDictionary);

    int m_nType;
    CPdfDocument* m_pDocument;
    SPdfObjectId m_id;
    bool m_bTerminal = true;
    CPdfFormField* m_pParent;
    CPdfObject* m_pDefault = nullptr;
    CPdfStringBuffer m_name;
    CPdfStringBuffer m_fullName;
    CPdfStringBuffer m_alternateName;
    uint32_t m_nFlags = 0;
    CPdfVector<SPdfObjectId, 10> m_widgets;
    CPdfAction* m_actions[4] = {};
    // The dictionary has /AA, read by LoadTreeTriggers.
    bool m_bHasTriggers = false;
};

#endif

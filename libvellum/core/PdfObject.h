#ifndef VELLUM_CORE_PDFOBJECT_H
#define VELLUM_CORE_PDFOBJECT_H

#include "core/PdfDateTime.h"
#include "core/PdfList.h"
#include "core/PdfMap.h"
#include "core/PdfString.h"

class CPdfDictionary;
class CPdfIndirectObject;

// Type codes of PDF values. A PDF null is the absence of an object (a null pointer).
enum : int {
    PDF_TYPE_NAME = 0,
    PDF_TYPE_STRING = 1,
    PDF_TYPE_INTEGER = 2,
    PDF_TYPE_REAL = 3,
    PDF_TYPE_BOOLEAN = 4,
    PDF_TYPE_DICTIONARY = 5,
    PDF_TYPE_ARRAY = 6,
    PDF_TYPE_REFERENCE = 7,
};

// A PDF value with its own plain reference count, 1 for its creator.
class CPdfObject {
public:
    CPdfObject(const CPdfObject&) = delete;
    CPdfObject& operator=(const CPdfObject&) = delete;

    int GetType() const { return m_nType; }
    bool IsContainer() const { return m_nType == PDF_TYPE_ARRAY || m_nType == PDF_TYPE_DICTIONARY; }
    int RefCount() const { return m_nRefCount; }
    // Both return the new count; the last Release destroys the value.
    int Retain() { return ++m_nRefCount; }
    int Release();

    // A deep copy with a count of 1 (references are copied, never followed).
    virtual int Clone(CPdfObject** ppCopy) const = 0;
    // The value in PDF-like syntax on the trace log, without a newline.
    virtual void Dump() const = 0;

protected:
    explicit CPdfObject(int nType) : m_nType(nType) {}
    virtual ~CPdfObject() = default;
    // Simple values change type when a setter stores another kind of value.
    void SetType(int nType) { m_nType = nType; }

private:
    // Destroys without recursion: values freed while another is being destroyed wait in a
    // list of the outermost call, so deep nesting does not deepen the stack.
    static void Destroy(CPdfObject* pObject);

    int m_nType;
    int m_nRefCount = 1;
};

class CPdfSimpleObject : public CPdfObject {
public:
    static CPdfSimpleObject* CreateInteger(int nValue);
    // Reals are kept in double precision, so that an integer beyond 32 bits keeps its value.
    static CPdfSimpleObject* CreateReal(double dValue);
    static CPdfSimpleObject* CreateBoolean(bool bValue);
    static CPdfSimpleObject* CreateName(const char* pName);
    static CPdfSimpleObject* CreateString(const void* pData, unsigned nLength);
    static CPdfSimpleObject* CreateText(const CPdfStringT<unsigned short>& text);
    static CPdfSimpleObject* CreateDateTime(const CPdfDateTime& date);
    static CPdfSimpleObject* CreateReference(int nNumber, int nGeneration);

    // Each gives 0, or -996 for another type.
    int GetInteger(int* pValue) const;
    int GetReal(float* pValue) const;
    int GetReal(double* pValue) const;
    int GetBoolean(unsigned char* pValue) const;
    int GetName(const char** ppName) const;
    int GetString(const char** ppData, unsigned* pLength) const;
    int GetText(CPdfStringBuffer& text) const;
    int GetDateTime(CPdfDateTime& date) const;
    int GetReference(int* pNumber, int* pGeneration) const;

    // Each turns the object into the new type (a recycled content operand takes any value).
    void SetInteger(int nValue);
    void SetReal(float fValue);
    void SetBoolean(bool bValue);
    // Each turns the object into the new type; -1000 leaves it unchanged.
    int SetName(const char* pName);
    int SetString(const void* pData, unsigned nLength);
    int SetText(const CPdfStringT<unsigned short>& text);
    int SetDateTime(const CPdfDateTime& date);

    int Clone(CPdfObject** ppCopy) const override;
    void Dump() const override;

private:
    explicit CPdfSimpleObject(int nType) : CPdfObject(nType) {}
    ~CPdfSimpleObject() override;
    bool HoldsBytes() const { return GetType() == PDF_TYPE_NAME || GetType() == PDF_TYPE_STRING; }
    // Frees held bytes and takes the type of a plain value.
    void BecomePlain(int nType);
    // Replaces the value by an owned copy of the bytes (zero-terminated as well).
    int SetBytes(int nType, const void* pData, unsigned nLength, unsigned nSecond);

    union {
        int m_nInteger;
        double m_dReal;
        unsigned char m_bBoolean;
        char* m_pBytes;
        int m_nNumber;
    };
    unsigned m_nSecond = 0;  // string length, generation, or name length + 1
};

class CPdfArray : public CPdfObject {
public:
    typedef CPdfList<CPdfObject*>::Node Node;

    static CPdfArray* Create();

    unsigned Size() const { return m_elements.Count(); }
    Node* Head() const { return m_elements.Head(); }
    CPdfObject* GetValue(unsigned index) const;
    int GetResolvedValue(unsigned index, CPdfIndirectObject* pResolver, CPdfObject** ppValue);

    int GetInteger(unsigned index, int* pValue, CPdfIndirectObject* pResolver = nullptr);
    int GetReal(unsigned index, float* pValue, CPdfIndirectObject* pResolver = nullptr);
    int GetBoolean(unsigned index, unsigned char* pValue, CPdfIndirectObject* pResolver = nullptr);
    int GetName(unsigned index, const char** ppName, CPdfIndirectObject* pResolver = nullptr);
    int GetString(unsigned index, const char** ppData, unsigned* pLength, CPdfIndirectObject* pResolver = nullptr);
    int GetText(unsigned index, CPdfStringBuffer& text, CPdfIndirectObject* pResolver = nullptr);
    int GetDateTime(unsigned index, CPdfDateTime& date, CPdfIndirectObject* pResolver = nullptr);
    int GetReference(unsigned index, int* pNumber, int* pGeneration) const;
    int GetDictionary(unsigned index, CPdfDictionary** ppDict, CPdfIndirectObject* pResolver = nullptr);
    int GetArray(unsigned index, CPdfArray** ppArray, CPdfIndirectObject* pResolver = nullptr);
    // The first nCount elements as numbers (rectangles, matrices, ranges). An element may be a
    // reference to a number, followed once through the resolver; anything else, a reference to a
    // reference included, is -999 (so is a missing element). Values may be partly written then.
    int GetReals(float* pValues, unsigned nCount, CPdfIndirectObject* pResolver);

    // The same over a list node of this array (a null element gives -998).
    int GetNodeResolvedValue(Node* node, CPdfIndirectObject* pResolver, CPdfObject** ppValue);
    int GetNodeInteger(Node* node, int* pValue, CPdfIndirectObject* pResolver = nullptr);
    int GetNodeReal(Node* node, float* pValue, CPdfIndirectObject* pResolver = nullptr);
    int GetNodeBoolean(Node* node, unsigned char* pValue, CPdfIndirectObject* pResolver = nullptr);
    int GetNodeName(Node* node, const char** ppName, CPdfIndirectObject* pResolver = nullptr);
    int GetNodeString(Node* node, const char** ppData, unsigned* pLength, CPdfIndirectObject* pResolver = nullptr);
    int GetNodeText(Node* node, CPdfStringBuffer& text, CPdfIndirectObject* pResolver = nullptr);
    int GetNodeDateTime(Node* node, CPdfDateTime& date, CPdfIndirectObject* pResolver = nullptr);
    int GetNodeReference(Node* node, int* pNumber, int* pGeneration) const;
    int GetNodeArray(Node* node, CPdfArray** ppArray, CPdfIndirectObject* pResolver = nullptr);
    int GetNodeDictionary(Node* node, CPdfDictionary** ppDict) const;

    // Storing retains the object (null stores a PDF null); a failed store changes nothing.
    int AddValue(CPdfObject* pObject);
    int SetValue(unsigned index, CPdfObject* pObject);
    int InsertValue(unsigned index, CPdfObject* pObject);
    int RemoveValue(unsigned index);

    int AddInteger(int nValue);
    int AddReal(float fValue);
    int AddBoolean(bool bValue);
    int AddName(const char* pName);
    int AddString(const void* pData, unsigned nLength);
    int AddText(const CPdfStringT<unsigned short>& text);
    int AddDateTime(const CPdfDateTime& date);
    int AddReference(int nNumber, int nGeneration);
    int SetInteger(unsigned index, int nValue);
    int SetReal(unsigned index, float fValue);
    int SetBoolean(unsigned index, bool bValue);
    int SetName(unsigned index, const char* pName);
    int SetString(unsigned index, const void* pData, unsigned nLength);
    int SetText(unsigned index, const CPdfStringT<unsigned short>& text);
    int SetDateTime(unsigned index, const CPdfDateTime& date);
    int SetReference(unsigned index, int nNumber, int nGeneration);
    int InsertInteger(unsigned index, int nValue);
    int InsertReal(unsigned index, float fValue);
    int InsertBoolean(unsigned index, bool bValue);
    int InsertName(unsigned index, const char* pName);
    int InsertString(unsigned index, const void* pData, unsigned nLength);
    int InsertText(unsigned index, const CPdfStringT<unsigned short>& text);
    int InsertDateTime(unsigned index, const CPdfDateTime& date);
    int InsertReference(unsigned index, int nNumber, int nGeneration);

    int Clone(CPdfObject** ppCopy) const override;
    void Dump() const override;

private:
    CPdfArray() : CPdfObject(PDF_TYPE_ARRAY) {}
    ~CPdfArray() override;

    CPdfList<CPdfObject*> m_elements;
};

class CPdfDictionary : public CPdfObject {
public:
    typedef CPdfMap<const char*, CPdfObject*, CPdfStrOrder> Map;
    typedef Map::Node Entry;

    static CPdfDictionary* Create();
    // In place inside an owner: empty, with a count of 1.
    CPdfDictionary() : CPdfObject(PDF_TYPE_DICTIONARY) {}
    ~CPdfDictionary() override;

    unsigned Size() const { return m_entries.Count(); }
    // Walks the entries in key order.
    Entry* First() const { return m_entries.First(); }
    static Entry* Next(Entry* entry) { return Map::Next(entry); }
    const char* GetKey(unsigned index) const;
    CPdfObject* Find(const char* pKey) const;
    int GetResolvedValue(const char* pKey, CPdfIndirectObject* pResolver, CPdfObject** ppValue);

    int GetInteger(const char* pKey, int* pValue, CPdfIndirectObject* pResolver = nullptr);
    int GetReal(const char* pKey, float* pValue, CPdfIndirectObject* pResolver = nullptr);
    int GetReal(const char* pKey, double* pValue, CPdfIndirectObject* pResolver = nullptr);
    int GetBoolean(const char* pKey, unsigned char* pValue, CPdfIndirectObject* pResolver = nullptr);
    int GetName(const char* pKey, const char** ppName, CPdfIndirectObject* pResolver = nullptr);
    int GetString(const char* pKey, const char** ppData, unsigned* pLength, CPdfIndirectObject* pResolver = nullptr);
    int GetText(const char* pKey, CPdfStringBuffer& text, CPdfIndirectObject* pResolver = nullptr);
    int GetDateTime(const char* pKey, CPdfDateTime& date, CPdfIndirectObject* pResolver = nullptr);
    int GetDictionary(const char* pKey, CPdfDictionary** ppDict, CPdfIndirectObject* pResolver = nullptr);
    int GetArray(const char* pKey, CPdfArray** ppArray, CPdfIndirectObject* pResolver = nullptr);
    int GetReference(const char* pKey, int* pNumber, int* pGeneration) const;

    // Replaces or adds the entry, retaining the object (null stores a PDF null).
    int SetValue(const char* pKey, CPdfObject* pObject);
    int SetInteger(const char* pKey, int nValue);
    int SetReal(const char* pKey, float fValue);
    // An array of the reals (rectangles, matrices).
    int SetReals(const char* pKey, const float* pValues, unsigned nCount);
    int SetBoolean(const char* pKey, bool bValue);
    int SetName(const char* pKey, const char* pName);
    int SetString(const char* pKey, const void* pData, unsigned nLength);
    int SetText(const char* pKey, const CPdfStringT<unsigned short>& text);
    int SetDateTime(const char* pKey, const CPdfDateTime& date);
    int SetReference(const char* pKey, int nNumber, int nGeneration);
    // Drops the entry when there is one; -1000 leaves the dictionary as it was.
    int RemoveValue(const char* pKey);
    void Clear();

    int Clone(CPdfObject** ppCopy) const override;
    void Dump() const override;

private:
    Map m_entries;
};

#endif

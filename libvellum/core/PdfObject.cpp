/*
 * Implements the reference-counted values of a PDF document: simple values, arrays and
 * dictionaries. A typed getter on a container finds the stored value, lets Resolve follow a
 * reference through the caller's resolver, and passes the result to AsSimple or AsType for the
 * type check. A typed setter creates a simple object and hands it to StoreCreated, after which the
 * container holds the remaining reference. Containers retain what they store and release it when
 * it is replaced, removed or destroyed. Destroying, cloning and dumping nested containers work
 * from explicit lists, so nesting depth does not normally consume the call stack.
 */
#include "core/PdfObject.h"

#include "core/PdfIndirectObject.h"
#include "core/PdfObjectSource.h"
#include "core/PdfTrace.h"
#include "fonts/PdfDocEncoding.h"

#include <math.h>
#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

// Non-null exactly while an outermost Destroy is running on this thread; it then points at that
// call's local list of objects still to be deleted.
thread_local CPdfVector<CPdfObject*, 64>* t_pPendingDestroy = nullptr;

// The value stored under an index, key or node, resolved through the caller's resolver when
// it is a reference. The container is kept alive by the resolver until its next use, since
// the resolver may be what holds the container.
int Resolve(CPdfObject* pContainer, CPdfObject* pStored, CPdfIndirectObject* pResolver, CPdfObject** ppValue)
{
    // A missing entry and an entry that stores null look the same here, and both give
    // PDF_ERR_NOT_FOUND.
    if (!pStored)
        return PDF_ERR_NOT_FOUND;
    // Without a resolver a reference is returned as it is, so a typed getter such as GetInteger
    // then ends in PDF_ERR_WRONG_TYPE instead of following it.
    if (!pResolver || pStored->GetType() != PDF_TYPE_REFERENCE) {
        *ppValue = pStored;
        return PDF_OK;
    }
    // The numbers are copied out before the resolver is cleared, and pStored is not touched after
    // that.
    int nNumber = 0, nGeneration = 0;
    static_cast<CPdfSimpleObject*>(pStored)->GetReference(&nNumber, &nGeneration);
    // Must come before Clear: if the resolver holds the last reference to the container, Clear
    // would destroy it while a caller may still be walking its nodes.
    pContainer->Retain();
    pResolver->Clear();
    IPdfObjectSource* pDocument = pResolver->GetDocument();
    // A resolver that has no document cannot load anything, which is reported as
    // PDF_ERR_NOT_IMPLEMENTED.
    int status = pDocument ? pDocument->LoadObject(nNumber, nGeneration, pResolver) : PDF_ERR_NOT_IMPLEMENTED;
    // Runs before the status check, so the reference taken above passes to the resolver on failure
    // as well; nothing here releases it.
    pResolver->KeepAlive(pContainer);
    if (status != PDF_OK)
        return status;
    *ppValue = pResolver->GetObject();
    // A load can succeed and still leave no object in the resolver; callers see that as a missing
    // value, so PDF_OK comes with a non-null value.
    return *ppValue ? PDF_OK : PDF_ERR_NOT_FOUND;
}

// Applies a getter of CPdfSimpleObject to a resolved value.
template <typename F>
int AsSimple(int status, CPdfObject* pValue, F get)
{
    // The status has to be tested first, because pValue is still null when the lookup failed.
    if (status != PDF_OK)
        return status;
    // Arrays and dictionaries are not CPdfSimpleObject, so they must be turned away before the
    // cast below.
    if (pValue->IsContainer())
        return PDF_ERR_WRONG_TYPE;
    return get(static_cast<CPdfSimpleObject*>(pValue));
}

// Narrows a looked-up value to a container class. The cast is unchecked, so T has to be the class
// that belongs to nType; on failure *ppOut keeps its old value.
template <typename T>
int AsType(int status, CPdfObject* pValue, int nType, T** ppOut)
{
    if (status != PDF_OK)
        return status;
    if (pValue->GetType() != nType)
        return PDF_ERR_WRONG_TYPE;
    *ppOut = static_cast<T*>(pValue);
    return PDF_OK;
}

// Hands a freshly created value to a store operation and drops the creator's reference.
template <typename F>
int StoreCreated(CPdfObject* pCreated, F store)
{
    if (!pCreated)
        return PDF_ERR_NO_MEMORY;
    // A successful store adds the container's own reference, so the count goes from 1 to 2 and the
    // Release below brings it back to 1. After a failed store the same Release takes it from 1 to
    // 0 and destroys the object, so both outcomes need no further cleanup.
    int status = store(pCreated);
    pCreated->Release();
    return status;
}

// True when d converts to int without loss. The upper bound is exclusive: 2147483647.0 passes,
// 2147483648.0 does not, and 2.5 fails the floor test. NaN fails because it never equals itself,
// and infinities fail the range. Callers rely on this before casting, since converting an
// out-of-range double to int is undefined.
bool IsIntegral(double d) { return d == floor(d) && d >= -2147483648.0 && d < 2147483648.0; }

// One level of a deep walk over arrays and dictionaries.
struct CWalkFrame {
    // The container being walked; it is not retained, so it must outlive the walk.
    const CPdfObject* pSource;
    // Next array element to visit, null at the end; unused for a dictionary.
    CPdfArray::Node* pElement;
    // Next dictionary entry to visit, null at the end; unused for an array.
    CPdfDictionary::Entry* pEntry;
    // The copy being filled for pSource, owned by its parent copy or by CloneContainer; null when
    // dumping.
    CPdfObject* pCopy;
};

typedef CPdfVector<CWalkFrame, 16> CWalkStack;

// Doubles the stack when full: deep values (built by code, not parsed) stay linear.
int PushFrame(CWalkStack& stack, const CWalkFrame& frame)
{
    // Below 16 frames growth is left to Append. From there a full stack goes 16, 32, 64 and so on,
    // and the size limit keeps the doubled count below 2^31, so the unsigned product cannot wrap.
    if (stack.Size() == stack.Capacity() && stack.Size() >= 16) {
        int status = stack.Size() < 0x40000000u ? stack.Reserve(stack.Size() * 2) : PDF_ERR_NO_MEMORY;
        if (status != PDF_OK)
            return status;
    }
    return stack.Append(frame);
}

// Positions a new frame on the first child. Whatever is not an array is cast to a dictionary, so
// only containers may be passed.
CWalkFrame StartFrame(const CPdfObject* pSource, CPdfObject* pCopy)
{
    if (pSource->GetType() == PDF_TYPE_ARRAY)
        return {pSource, static_cast<const CPdfArray*>(pSource)->Head(), nullptr, pCopy};
    return {pSource, nullptr, static_cast<const CPdfDictionary*>(pSource)->First(), pCopy};
}

// The next child of a frame with its key (null for arrays); false when the frame is done.
bool NextChild(CWalkFrame& frame, CPdfObject** ppChild, const char** ppKey)
{
    if (frame.pSource->GetType() == PDF_TYPE_ARRAY) {
        if (!frame.pElement)
            return false;
        *ppChild = frame.pElement->value;
        *ppKey = nullptr;
        // The frame moves on before the child is handled. The walk can then descend into that
        // child and later resume here at its next sibling.
        frame.pElement = frame.pElement->next;
        return true;
    }
    if (!frame.pEntry)
        return false;
    *ppChild = frame.pEntry->value;
    *ppKey = frame.pEntry->key;
    frame.pEntry = CPdfDictionary::Next(frame.pEntry);
    return true;
}

// Null when memory runs out. As in StartFrame, a source that is not an array is taken to be a
// dictionary.
CPdfObject* CreateEmptyLike(const CPdfObject* pSource)
{
    if (pSource->GetType() == PDF_TYPE_ARRAY)
        return CPdfArray::Create();
    return CPdfDictionary::Create();
}

// The key is ignored for an array, which appends, so children must arrive in source order. For a
// dictionary SetValue makes its own copy of the key, so the source's key can be passed directly.
int StoreChild(CPdfObject* pCopy, const char* pKey, CPdfObject* pChild)
{
    if (pCopy->GetType() == PDF_TYPE_ARRAY)
        return static_cast<CPdfArray*>(pCopy)->AddValue(pChild);
    return static_cast<CPdfDictionary*>(pCopy)->SetValue(pKey, pChild);
}

// Deep copy of an array or dictionary with an explicit stack instead of recursion.
int CloneContainer(const CPdfObject* pSource, CPdfObject** ppCopy)
{
    // For [1 [2] 3] the root copy gets 1, then an empty inner array is stored in it and pushed.
    // The inner frame copies 2 and is popped, and the root frame resumes with 3. Each nested copy
    // is attached to its parent before it is filled, so the root owns the whole partial result at
    // every step.
    CPdfObject* pRoot = CreateEmptyLike(pSource);
    if (!pRoot)
        return PDF_ERR_NO_MEMORY;
    CWalkStack stack;
    int status = PushFrame(stack, StartFrame(pSource, pRoot));
    while (status == PDF_OK && stack.Size() > 0) {
        // This reference points into the stack's storage, and PushFrame may move that storage, so
        // the frame must not be used after a push.
        CWalkFrame& frame = stack[stack.Size() - 1];
        CPdfObject* pChild;
        const char* pKey;
        if (!NextChild(frame, &pChild, &pKey)) {
            stack.SetSize(stack.Size() - 1);
            continue;
        }
        CPdfObject* pParentCopy = frame.pCopy;
        // Null children are stored too; skipping them would shift the later elements of an array
        // and lose keys of a dictionary.
        if (!pChild) {
            status = StoreChild(pParentCopy, pKey, nullptr);
        } else if (!pChild->IsContainer()) {
            // Simple values copy themselves. A reference is copied as a reference and its target
            // is not loaded, so the clone still points to the same indirect objects.
            CPdfObject* pChildCopy = nullptr;
            status = pChild->Clone(&pChildCopy);
            if (status == PDF_OK)
                status = StoreCreated(pChildCopy, [&](CPdfObject* p) { return StoreChild(pParentCopy, pKey, p); });
        } else {
            CPdfObject* pChildCopy = CreateEmptyLike(pChild);
            status = StoreCreated(pChildCopy, [&](CPdfObject* p) { return StoreChild(pParentCopy, pKey, p); });
            // pChildCopy is still valid although StoreCreated dropped the creator's reference,
            // because the parent copy now holds one.
            if (status == PDF_OK)
                status = PushFrame(stack, StartFrame(pChild, pChildCopy));
        }
    }
    // Releasing the root frees everything copied so far, and *ppCopy is left untouched.
    if (status != PDF_OK) {
        pRoot->Release();
        return status;
    }
    *ppCopy = pRoot;
    return PDF_OK;
}

void DumpOpen(const CPdfObject* pContainer)
{
    PdfTrace(pContainer->GetType() == PDF_TYPE_ARRAY ? "[ " : "<< ");
}

void DumpClose(const CPdfObject* pContainer)
{
    PdfTrace(pContainer->GetType() == PDF_TYPE_ARRAY ? "]" : ">>");
}

// Dump of an array or dictionary with an explicit stack instead of recursion.
void DumpContainer(const CPdfObject* pSource)
{
    // Simple values print their own trailing space and the loop adds another, so [1 [2]] comes out
    // as "[ 1  [ 2  ] ]" with two spaces after each number.
    CWalkStack stack;
    DumpOpen(pSource);
    // The opening bracket is already written at this point, so a failed push leaves the output
    // unclosed and ends with the message.
    if (PushFrame(stack, StartFrame(pSource, nullptr)) != PDF_OK) {
        PdfTrace("!!!No Memory!!!");
        return;
    }
    while (stack.Size() > 0) {
        CWalkFrame& frame = stack[stack.Size() - 1];
        CPdfObject* pChild;
        const char* pKey;
        if (!NextChild(frame, &pChild, &pKey)) {
            DumpClose(frame.pSource);
            stack.SetSize(stack.Size() - 1);
            // Separates a finished nested container from what follows; the outermost one ends
            // without a space.
            if (stack.Size() > 0)
                PdfTrace(" ");
            continue;
        }
        // Only dictionary children have a key; for array elements NextChild sets it to null.
        if (pKey)
            PdfTrace("/%s ", pKey);
        if (!pChild) {
            PdfTrace("null ");
        } else if (!pChild->IsContainer()) {
            pChild->Dump();
            PdfTrace(" ");
        } else if (PushFrame(stack, StartFrame(pChild, nullptr)) == PDF_OK) {
            // Written only once the push has succeeded, so a child that cannot be walked leaves no
            // unmatched bracket; the message stands in its place and its siblings are still
            // printed.
            DumpOpen(pChild);
        } else {
            PdfTrace("!!!No Memory!!! ");
        }
    }
}

// The copy includes the terminating zero. It comes from malloc because CPdfDictionary releases its
// keys with free.
char* CopyKey(const char* pKey)
{
    size_t n = strlen(pKey) + 1;
    char* p = static_cast<char*>(malloc(n));
    if (p)
        memcpy(p, pKey, n);
    return p;
}

}  // namespace

// CPdfObject

int CPdfObject::Release()
{
    // The count is kept in a local because the object may be gone after Destroy. The return value
    // is the number of references left, so 0 means the pointer is dead.
    int n = --m_nRefCount;
    if (n == 0)
        Destroy(this);
    return n;
}

// Deletes an object without recursing through its children. Deleting a container releases its
// children, and those that reach zero come back here and are only appended to the list of the
// outermost call. For [[[]]] the outer delete queues the middle array, and deleting that one
// queues the inner array, so at most one destructor level is active at a time while the list can
// grow.
void CPdfObject::Destroy(CPdfObject* pObject)
{
    if (t_pPendingDestroy) {
        // Doubling, so that an array of a million values is not copied a million / 64 times.
        unsigned nCapacity = t_pPendingDestroy->Capacity();
        // The result of Reserve can be ignored: if it failed, Append below tries for itself and
        // reports whether the object got into the list.
        if (t_pPendingDestroy->Size() == nCapacity && nCapacity >= 64 && nCapacity < 0x40000000u)
            t_pPendingDestroy->Reserve(nCapacity * 2);
        // This one object is then deleted recursively, but its children still try the list first.
        if (t_pPendingDestroy->Append(pObject) != PDF_OK)
            delete pObject;  // no memory for the list: destroy in place
        return;
    }
    CPdfVector<CPdfObject*, 64> pending;
    // Has to be set before the delete below, whose destructor is what brings the children back
    // into this function.
    t_pPendingDestroy = &pending;
    delete pObject;
    while (pending.Size() > 0) {
        // The entry is taken off before it is deleted, because the delete may append to this same
        // list and move its storage.
        CPdfObject* pNext = pending[pending.Size() - 1];
        pending.SetSize(pending.Size() - 1);
        delete pNext;
    }
    // Reset before the local list goes out of scope, so that the next Destroy on this thread
    // starts a list of its own.
    t_pPendingDestroy = nullptr;
}

// CPdfSimpleObject

CPdfSimpleObject::~CPdfSimpleObject()
{
    // SetBytes allocates the buffer with malloc, hence free.
    if (HoldsBytes())
        free(m_pBytes);
}

// Like the other Create functions, this returns null when there is no memory; otherwise the caller
// owns one reference and has to release it.
CPdfSimpleObject* CPdfSimpleObject::CreateInteger(int nValue)
{
    CPdfSimpleObject* p = new (std::nothrow) CPdfSimpleObject(PDF_TYPE_INTEGER);
    if (p)
        p->m_nInteger = nValue;
    return p;
}

CPdfSimpleObject* CPdfSimpleObject::CreateReal(double dValue)
{
    CPdfSimpleObject* p = new (std::nothrow) CPdfSimpleObject(PDF_TYPE_REAL);
    if (p)
        p->m_dReal = dValue;
    return p;
}

CPdfSimpleObject* CPdfSimpleObject::CreateBoolean(bool bValue)
{
    CPdfSimpleObject* p = new (std::nothrow) CPdfSimpleObject(PDF_TYPE_BOOLEAN);
    if (p)
        p->m_bBoolean = bValue ? 1 : 0;
    return p;
}

CPdfSimpleObject* CPdfSimpleObject::CreateName(const char* pName)
{
    // The object starts as an integer because SetBytes frees the current buffer of a value that
    // holds bytes, and here there is none yet. If SetName fails the type is still integer, so the
    // destructor does not free an unset pointer either.
    CPdfSimpleObject* p = new (std::nothrow) CPdfSimpleObject(PDF_TYPE_INTEGER);
    if (p && p->SetName(pName) != PDF_OK) {
        p->Release();
        return nullptr;
    }
    return p;
}

CPdfSimpleObject* CPdfSimpleObject::CreateString(const void* pData, unsigned nLength)
{
    // Starts as an integer for the same reason as in CreateName.
    CPdfSimpleObject* p = new (std::nothrow) CPdfSimpleObject(PDF_TYPE_INTEGER);
    if (p && p->SetString(pData, nLength) != PDF_OK) {
        p->Release();
        return nullptr;
    }
    return p;
}

// Null when either the conversion to bytes or the allocation fails. The result is an ordinary
// string object; GetText turns it back into characters.
CPdfSimpleObject* CPdfSimpleObject::CreateText(const CPdfStringT<unsigned short>& text)
{
    CPdfByteVector bytes;
    if (text.ToTextString(bytes) != PDF_OK)
        return nullptr;
    return CreateString(bytes.Data(), bytes.Size());
}

// Dates have no type of their own: they are stored as strings in the form CPdfDateTime writes, and
// GetDateTime parses them again.
CPdfSimpleObject* CPdfSimpleObject::CreateDateTime(const CPdfDateTime& date)
{
    CPdfAsciiStringBuffer text;
    if (date.Format(text) != PDF_OK)
        return nullptr;
    return CreateString(text.Data(), text.Length());
}

CPdfSimpleObject* CPdfSimpleObject::CreateReference(int nNumber, int nGeneration)
{
    CPdfSimpleObject* p = new (std::nothrow) CPdfSimpleObject(PDF_TYPE_REFERENCE);
    if (p) {
        p->m_nNumber = nNumber;
        // m_nSecond is shared by several types: the generation for a reference, the byte count for
        // a string. GetReference casts it back to int.
        p->m_nSecond = static_cast<unsigned>(nGeneration);
    }
    return p;
}

// A real 3.0 is returned as 3, while 3.5 or 3e10 gives PDF_ERR_WRONG_TYPE. The output is not
// written on failure.
int CPdfSimpleObject::GetInteger(int* pValue) const
{
    if (GetType() == PDF_TYPE_INTEGER) {
        *pValue = m_nInteger;
        return PDF_OK;
    }
    // A real counts when it is integral and fits; anything else is not an integer.
    if (GetType() == PDF_TYPE_REAL && IsIntegral(m_dReal)) {
        *pValue = static_cast<int>(m_dReal);
        return PDF_OK;
    }
    return PDF_ERR_WRONG_TYPE;
}

// Goes through the double version, so integers are accepted as well; large ones may be rounded,
// since a float has 24 bits of precision.
int CPdfSimpleObject::GetReal(float* pValue) const
{
    double d = 0;
    int status = GetReal(&d);
    if (status == PDF_OK)
        *pValue = static_cast<float>(d);
    return status;
}

int CPdfSimpleObject::GetReal(double* pValue) const
{
    if (GetType() == PDF_TYPE_REAL)
        *pValue = m_dReal;
    else if (GetType() == PDF_TYPE_INTEGER)
        *pValue = m_nInteger;
    else
        return PDF_ERR_WRONG_TYPE;
    return PDF_OK;
}

int CPdfSimpleObject::GetBoolean(unsigned char* pValue) const
{
    if (GetType() != PDF_TYPE_BOOLEAN)
        return PDF_ERR_WRONG_TYPE;
    *pValue = m_bBoolean;
    return PDF_OK;
}

// The pointer is to the object's own zero-terminated buffer. It becomes invalid when the value is
// changed or the object destroyed.
int CPdfSimpleObject::GetName(const char** ppName) const
{
    if (GetType() != PDF_TYPE_NAME)
        return PDF_ERR_WRONG_TYPE;
    *ppName = m_pBytes;
    return PDF_OK;
}

// The data may contain zero bytes, so use the length and not the terminator. The pointer lives as
// long as the one from GetName.
int CPdfSimpleObject::GetString(const char** ppData, unsigned* pLength) const
{
    if (GetType() != PDF_TYPE_STRING)
        return PDF_ERR_WRONG_TYPE;
    *ppData = m_pBytes;
    *pLength = m_nSecond;
    return PDF_OK;
}

int CPdfSimpleObject::GetText(CPdfStringBuffer& text) const
{
    if (GetType() != PDF_TYPE_STRING)
        return PDF_ERR_WRONG_TYPE;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_pBytes);
    unsigned n = m_nSecond;
    // From here on the caller's text is replaced, even if a later step fails; with a wrong type it
    // is left as it was.
    text.Empty();
    int status = PDF_OK;
    // The bytes FE FF mark big-endian UTF-16. Other strings are taken byte by byte as
    // PDFDocEncoding.
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) {
        status = text.Reserve((n - 2) / 2 + 1);
        // FE FF 20 AC gives the single unit 0x20AC. The test on i + 1 drops an odd byte at the
        // end, and surrogate pairs are passed on as two separate units.
        for (unsigned i = 2; i + 1 < n && status == PDF_OK; i += 2)
            status = text.AppendChar(static_cast<unsigned short>(p[i] << 8 | p[i + 1]));
    } else {
        status = text.Reserve(n + 1);
        for (unsigned i = 0; i < n && status == PDF_OK; ++i)
            status = text.AppendChar(static_cast<unsigned short>(PdfDocEncodingToUnicode(nullptr, p[i])));
    }
    return status;
}

int CPdfSimpleObject::GetDateTime(CPdfDateTime& date) const
{
    if (GetType() != PDF_TYPE_STRING)
        return PDF_ERR_WRONG_TYPE;
    return date.Parse(0, m_pBytes, m_nSecond);
}

int CPdfSimpleObject::GetReference(int* pNumber, int* pGeneration) const
{
    if (GetType() != PDF_TYPE_REFERENCE)
        return PDF_ERR_WRONG_TYPE;
    *pNumber = m_nNumber;
    *pGeneration = static_cast<int>(m_nSecond);
    return PDF_OK;
}

// Replaces the value by a copy of the bytes. The new buffer is complete before the old one is
// freed, so a failed allocation leaves the old value intact and pData may point into the object's
// current bytes. nSecond is kept as given, because names and strings count differently.
int CPdfSimpleObject::SetBytes(int nType, const void* pData, unsigned nLength, unsigned nSecond)
{
    // The cast comes before the + 1, so with a 64-bit size_t the largest unsigned length does not
    // wrap to 0.
    char* p = static_cast<char*>(malloc(static_cast<size_t>(nLength) + 1));
    if (!p)
        return PDF_ERR_NO_MEMORY;
    // Passing null to memcpy is undefined even for zero bytes; with this test an empty value may
    // come with a null pointer.
    if (nLength)
        memcpy(p, pData, nLength);
    // Always terminated, which lets names be used as C strings; for strings the extra byte is
    // outside the stored length.
    p[nLength] = 0;
    if (HoldsBytes())
        free(m_pBytes);
    SetType(nType);
    m_pBytes = p;
    m_nSecond = nSecond;
    return PDF_OK;
}

// Prepares the object for a value without a buffer. The bytes are freed while the old type still
// tells whether there are any, and the caller must store the new value right afterwards.
void CPdfSimpleObject::BecomePlain(int nType)
{
    if (HoldsBytes())
        free(m_pBytes);
    SetType(nType);
    m_nSecond = 0;
}

void CPdfSimpleObject::SetInteger(int nValue)
{
    BecomePlain(PDF_TYPE_INTEGER);
    m_nInteger = nValue;
}

void CPdfSimpleObject::SetReal(float fValue)
{
    BecomePlain(PDF_TYPE_REAL);
    m_dReal = fValue;
}

void CPdfSimpleObject::SetBoolean(bool bValue)
{
    BecomePlain(PDF_TYPE_BOOLEAN);
    m_bBoolean = bValue ? 1 : 0;
}

// The name must be non-null and zero-terminated. The stored count includes the terminator: "Type"
// gives 5, whereas a string of four bytes gives 4.
int CPdfSimpleObject::SetName(const char* pName)
{
    unsigned n = static_cast<unsigned>(strlen(pName));
    return SetBytes(PDF_TYPE_NAME, pName, n, n + 1);
}

int CPdfSimpleObject::SetString(const void* pData, unsigned nLength)
{
    return SetBytes(PDF_TYPE_STRING, pData, nLength, nLength);
}

// If the conversion fails, its status is returned and the old value stays.
int CPdfSimpleObject::SetText(const CPdfStringT<unsigned short>& text)
{
    CPdfByteVector bytes;
    int status = text.ToTextString(bytes);
    return status != PDF_OK ? status : SetString(bytes.Data(), bytes.Size());
}

int CPdfSimpleObject::SetDateTime(const CPdfDateTime& date)
{
    CPdfAsciiStringBuffer text;
    int status = date.Format(text);
    return status != PDF_OK ? status : SetString(text.Data(), text.Length());
}

int CPdfSimpleObject::Clone(CPdfObject** ppCopy) const
{
    CPdfSimpleObject* p;
    // Names and strings need a buffer of their own, since each object frees the one it holds.
    if (GetType() == PDF_TYPE_NAME) {
        p = CreateName(m_pBytes);
    } else if (GetType() == PDF_TYPE_STRING) {
        p = CreateString(m_pBytes, m_nSecond);
    } else {
        // Only types without a buffer get here. A real is copied through its double; the others go
        // through m_nInteger, and m_nSecond carries the generation of a reference.
        p = new (std::nothrow) CPdfSimpleObject(GetType());
        if (p && GetType() == PDF_TYPE_REAL)
            p->m_dReal = m_dReal;
        else if (p)
            p->m_nInteger = m_nInteger;
        if (p)
            p->m_nSecond = m_nSecond;
    }
    if (!p)
        return PDF_ERR_NO_MEMORY;
    *ppCopy = p;
    return PDF_OK;
}

void CPdfSimpleObject::Dump() const
{
    switch (GetType()) {
    case PDF_TYPE_NAME:
        PdfTrace("/%s ", m_pBytes);
        break;
    case PDF_TYPE_STRING:
        PdfTrace("(");
        // Printed one character at a time because a string may contain zero bytes, at which %s
        // would stop.
        for (unsigned i = 0; i < m_nSecond; ++i)
            PdfTrace("%c", m_pBytes[i]);
        PdfTrace(") ");
        break;
    case PDF_TYPE_INTEGER:
        PdfTrace("%d ", m_nInteger);
        break;
    case PDF_TYPE_REAL:
        // A real 2.0 is shown as "2", the same as an integer, and 2.5 as "2.500000".
        if (IsIntegral(m_dReal))
            PdfTrace("%d ", static_cast<int>(m_dReal));
        else
            PdfTrace("%f ", m_dReal);
        break;
    case PDF_TYPE_BOOLEAN:
        PdfTrace(m_bBoolean ? "true " : "false ");
        break;
    // What remains is a reference, printed in PDF notation, such as "12 0 R".
    default:
        PdfTrace("%d %d R ", m_nNumber, static_cast<int>(m_nSecond));
        break;
    }
}

// CPdfArray

CPdfArray* CPdfArray::Create()
{
    return new (std::nothrow) CPdfArray();
}

// Drops the array's reference to each element. While Destroy is running, elements that reach zero
// are queued there, not deleted inside this loop.
CPdfArray::~CPdfArray()
{
    for (Node* node = m_elements.Head(); node; node = node->next)
        if (node->value)
            node->value->Release();
}

// The stored value as it is, with references not followed. Null means either an index past the end
// or a null element, and the result is not retained for the caller.
CPdfObject* CPdfArray::GetValue(unsigned index) const
{
    Node* node = m_elements.NodeAt(index);
    return node ? node->value : nullptr;
}

// If the value came through a reference, it belongs to the resolver and is valid only until the
// resolver's next use.
int CPdfArray::GetResolvedValue(unsigned index, CPdfIndirectObject* pResolver, CPdfObject** ppValue)
{
    return GetNodeResolvedValue(m_elements.NodeAt(index), pResolver, ppValue);
}

int CPdfArray::GetInteger(unsigned index, int* pValue, CPdfIndirectObject* pResolver)
{
    return GetNodeInteger(m_elements.NodeAt(index), pValue, pResolver);
}

int CPdfArray::GetReal(unsigned index, float* pValue, CPdfIndirectObject* pResolver)
{
    return GetNodeReal(m_elements.NodeAt(index), pValue, pResolver);
}

// Reads the first nCount elements in one pass over the list; further elements are ignored. With
// nCount 4 and only three numbers the result is PDF_ERR_INVALID, yet the first three outputs have
// been written. Failures other than lack of memory are merged into PDF_ERR_INVALID. One resolver
// can serve all elements, because each number is copied out before the next is resolved.
int CPdfArray::GetReals(float* pValues, unsigned nCount, CPdfIndirectObject* pResolver)
{
    Node* node = Head();
    for (unsigned i = 0; i < nCount; ++i, node = node->next) {
        if (!node)
            return PDF_ERR_INVALID;
        int status = GetNodeReal(node, &pValues[i], pResolver);
        if (status != PDF_OK)
            return status == PDF_ERR_NO_MEMORY ? status : PDF_ERR_INVALID;
    }
    return PDF_OK;
}

int CPdfArray::GetBoolean(unsigned index, unsigned char* pValue, CPdfIndirectObject* pResolver)
{
    return GetNodeBoolean(m_elements.NodeAt(index), pValue, pResolver);
}

int CPdfArray::GetName(unsigned index, const char** ppName, CPdfIndirectObject* pResolver)
{
    return GetNodeName(m_elements.NodeAt(index), ppName, pResolver);
}

int CPdfArray::GetString(unsigned index, const char** ppData, unsigned* pLength, CPdfIndirectObject* pResolver)
{
    return GetNodeString(m_elements.NodeAt(index), ppData, pLength, pResolver);
}

int CPdfArray::GetText(unsigned index, CPdfStringBuffer& text, CPdfIndirectObject* pResolver)
{
    return GetNodeText(m_elements.NodeAt(index), text, pResolver);
}

int CPdfArray::GetDateTime(unsigned index, CPdfDateTime& date, CPdfIndirectObject* pResolver)
{
    return GetNodeDateTime(m_elements.NodeAt(index), date, pResolver);
}

// Reads the reference itself, so there is no resolver; a direct value gives PDF_ERR_WRONG_TYPE.
int CPdfArray::GetReference(unsigned index, int* pNumber, int* pGeneration) const
{
    return GetNodeReference(m_elements.NodeAt(index), pNumber, pGeneration);
}

int CPdfArray::GetDictionary(unsigned index, CPdfDictionary** ppDict, CPdfIndirectObject* pResolver)
{
    CPdfObject* pValue = nullptr;
    int status = GetResolvedValue(index, pResolver, &pValue);
    return AsType(status, pValue, PDF_TYPE_DICTIONARY, ppDict);
}

int CPdfArray::GetArray(unsigned index, CPdfArray** ppArray, CPdfIndirectObject* pResolver)
{
    return GetNodeArray(m_elements.NodeAt(index), ppArray, pResolver);
}

// The GetNode functions serve callers that walk the list themselves and so avoid a lookup by index
// for each element. A null node is allowed and gives PDF_ERR_NOT_FOUND.
int CPdfArray::GetNodeResolvedValue(Node* node, CPdfIndirectObject* pResolver, CPdfObject** ppValue)
{
    return Resolve(this, node ? node->value : nullptr, pResolver, ppValue);
}

int CPdfArray::GetNodeInteger(Node* node, int* pValue, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetNodeResolvedValue(node, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetInteger(pValue); });
}

int CPdfArray::GetNodeReal(Node* node, float* pValue, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetNodeResolvedValue(node, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetReal(pValue); });
}

int CPdfArray::GetNodeBoolean(Node* node, unsigned char* pValue, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetNodeResolvedValue(node, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetBoolean(pValue); });
}

int CPdfArray::GetNodeName(Node* node, const char** ppName, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetNodeResolvedValue(node, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetName(ppName); });
}

int CPdfArray::GetNodeString(Node* node, const char** ppData, unsigned* pLength, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetNodeResolvedValue(node, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetString(ppData, pLength); });
}

int CPdfArray::GetNodeText(Node* node, CPdfStringBuffer& text, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetNodeResolvedValue(node, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetText(text); });
}

int CPdfArray::GetNodeDateTime(Node* node, CPdfDateTime& date, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetNodeResolvedValue(node, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetDateTime(date); });
}

int CPdfArray::GetNodeReference(Node* node, int* pNumber, int* pGeneration) const
{
    CPdfObject* p = node ? node->value : nullptr;
    int status = p ? PDF_OK : PDF_ERR_NOT_FOUND;
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetReference(pNumber, pGeneration); });
}

int CPdfArray::GetNodeArray(Node* node, CPdfArray** ppArray, CPdfIndirectObject* pResolver)
{
    CPdfObject* pValue = nullptr;
    int status = GetNodeResolvedValue(node, pResolver, &pValue);
    return AsType(status, pValue, PDF_TYPE_ARRAY, ppArray);
}

// Accepts only a dictionary stored directly in the array; a reference to one gives
// PDF_ERR_WRONG_TYPE.
int CPdfArray::GetNodeDictionary(Node* node, CPdfDictionary** ppDict) const
{
    CPdfObject* pValue = node ? node->value : nullptr;
    return AsType(pValue ? PDF_OK : PDF_ERR_NOT_FOUND, pValue, PDF_TYPE_DICTIONARY, ppDict);
}

// The array takes its own reference, and only once the append has succeeded; the caller keeps the
// one it had. Null is a valid element.
int CPdfArray::AddValue(CPdfObject* pObject)
{
    int status = m_elements.Append(pObject);
    if (status == PDF_OK && pObject)
        pObject->Retain();
    return status;
}

int CPdfArray::SetValue(unsigned index, CPdfObject* pObject)
{
    // Setting one past the end appends: with three elements index 3 adds a fourth, while index 4
    // is not found.
    if (index == m_elements.Count())
        return AddValue(pObject);
    Node* node = m_elements.NodeAt(index);
    if (!node)
        return PDF_ERR_NOT_FOUND;
    if (node->value == pObject)
        return PDF_OK;
    // Retained before the old value is released, since the old value may be the only thing that
    // keeps the new one alive, for instance when it is its parent.
    if (pObject)
        pObject->Retain();
    CPdfObject* pOld = node->value;
    node->value = pObject;
    if (pOld)
        pOld->Release();
    return PDF_OK;
}

// An index the list does not accept fails in Insert, and then no reference is taken.
int CPdfArray::InsertValue(unsigned index, CPdfObject* pObject)
{
    int status = m_elements.Insert(index, pObject);
    if (status == PDF_OK && pObject)
        pObject->Retain();
    return status;
}

int CPdfArray::RemoveValue(unsigned index)
{
    Node* node = m_elements.NodeAt(index);
    if (!node)
        return PDF_ERR_NOT_FOUND;
    // The value is read out first because the node is not used again once it is unlinked; the
    // release comes last, when the list is consistent.
    CPdfObject* pOld = node->value;
    m_elements.Unlink(node);
    if (pOld)
        pOld->Release();
    return PDF_OK;
}

// Each typed Add function creates the object and appends it; afterwards the array holds the only
// reference, and if the append fails the object is destroyed.
int CPdfArray::AddInteger(int nValue)
{
    return StoreCreated(CPdfSimpleObject::CreateInteger(nValue), [&](CPdfObject* p) { return AddValue(p); });
}

int CPdfArray::AddReal(float fValue)
{
    return StoreCreated(CPdfSimpleObject::CreateReal(fValue), [&](CPdfObject* p) { return AddValue(p); });
}

int CPdfArray::AddBoolean(bool bValue)
{
    return StoreCreated(CPdfSimpleObject::CreateBoolean(bValue), [&](CPdfObject* p) { return AddValue(p); });
}

int CPdfArray::AddName(const char* pName)
{
    return StoreCreated(CPdfSimpleObject::CreateName(pName), [&](CPdfObject* p) { return AddValue(p); });
}

int CPdfArray::AddString(const void* pData, unsigned nLength)
{
    return StoreCreated(CPdfSimpleObject::CreateString(pData, nLength), [&](CPdfObject* p) { return AddValue(p); });
}

int CPdfArray::AddText(const CPdfStringT<unsigned short>& text)
{
    return StoreCreated(CPdfSimpleObject::CreateText(text), [&](CPdfObject* p) { return AddValue(p); });
}

int CPdfArray::AddDateTime(const CPdfDateTime& date)
{
    return StoreCreated(CPdfSimpleObject::CreateDateTime(date), [&](CPdfObject* p) { return AddValue(p); });
}

// Only the two numbers are stored; whether such an object exists is not checked here.
int CPdfArray::AddReference(int nNumber, int nGeneration)
{
    return StoreCreated(CPdfSimpleObject::CreateReference(nNumber, nGeneration), [&](CPdfObject* p) { return AddValue(p); });
}

// The typed Set functions follow the index rule of SetValue, so an index equal to the element
// count appends. They put a new object in the slot, so others who hold the old one do not see a
// change.
int CPdfArray::SetInteger(unsigned index, int nValue)
{
    return StoreCreated(CPdfSimpleObject::CreateInteger(nValue), [&](CPdfObject* p) { return SetValue(index, p); });
}

int CPdfArray::SetReal(unsigned index, float fValue)
{
    return StoreCreated(CPdfSimpleObject::CreateReal(fValue), [&](CPdfObject* p) { return SetValue(index, p); });
}

int CPdfArray::SetBoolean(unsigned index, bool bValue)
{
    return StoreCreated(CPdfSimpleObject::CreateBoolean(bValue), [&](CPdfObject* p) { return SetValue(index, p); });
}

int CPdfArray::SetName(unsigned index, const char* pName)
{
    return StoreCreated(CPdfSimpleObject::CreateName(pName), [&](CPdfObject* p) { return SetValue(index, p); });
}

int CPdfArray::SetString(unsigned index, const void* pData, unsigned nLength)
{
    return StoreCreated(CPdfSimpleObject::CreateString(pData, nLength), [&](CPdfObject* p) { return SetValue(index, p); });
}

int CPdfArray::SetText(unsigned index, const CPdfStringT<unsigned short>& text)
{
    return StoreCreated(CPdfSimpleObject::CreateText(text), [&](CPdfObject* p) { return SetValue(index, p); });
}

int CPdfArray::SetDateTime(unsigned index, const CPdfDateTime& date)
{
    return StoreCreated(CPdfSimpleObject::CreateDateTime(date), [&](CPdfObject* p) { return SetValue(index, p); });
}

int CPdfArray::SetReference(unsigned index, int nNumber, int nGeneration)
{
    return StoreCreated(CPdfSimpleObject::CreateReference(nNumber, nGeneration), [&](CPdfObject* p) { return SetValue(index, p); });
}

// The typed Insert functions go through InsertValue, which adds an element and leaves the existing
// ones in the list, unlike the Set functions.
int CPdfArray::InsertInteger(unsigned index, int nValue)
{
    return StoreCreated(CPdfSimpleObject::CreateInteger(nValue), [&](CPdfObject* p) { return InsertValue(index, p); });
}

int CPdfArray::InsertReal(unsigned index, float fValue)
{
    return StoreCreated(CPdfSimpleObject::CreateReal(fValue), [&](CPdfObject* p) { return InsertValue(index, p); });
}

int CPdfArray::InsertBoolean(unsigned index, bool bValue)
{
    return StoreCreated(CPdfSimpleObject::CreateBoolean(bValue), [&](CPdfObject* p) { return InsertValue(index, p); });
}

int CPdfArray::InsertName(unsigned index, const char* pName)
{
    return StoreCreated(CPdfSimpleObject::CreateName(pName), [&](CPdfObject* p) { return InsertValue(index, p); });
}

int CPdfArray::InsertString(unsigned index, const void* pData, unsigned nLength)
{
    return StoreCreated(CPdfSimpleObject::CreateString(pData, nLength), [&](CPdfObject* p) { return InsertValue(index, p); });
}

int CPdfArray::InsertText(unsigned index, const CPdfStringT<unsigned short>& text)
{
    return StoreCreated(CPdfSimpleObject::CreateText(text), [&](CPdfObject* p) { return InsertValue(index, p); });
}

int CPdfArray::InsertDateTime(unsigned index, const CPdfDateTime& date)
{
    return StoreCreated(CPdfSimpleObject::CreateDateTime(date), [&](CPdfObject* p) { return InsertValue(index, p); });
}

int CPdfArray::InsertReference(unsigned index, int nNumber, int nGeneration)
{
    return StoreCreated(CPdfSimpleObject::CreateReference(nNumber, nGeneration), [&](CPdfObject* p) { return InsertValue(index, p); });
}

// On success the caller owns one reference to the copy, which shares no objects with this array.
int CPdfArray::Clone(CPdfObject** ppCopy) const
{
    return CloneContainer(this, ppCopy);
}

void CPdfArray::Dump() const
{
    DumpContainer(this);
}

// CPdfDictionary

CPdfDictionary* CPdfDictionary::Create()
{
    return new (std::nothrow) CPdfDictionary();
}

CPdfDictionary::~CPdfDictionary()
{
    Clear();
}

void CPdfDictionary::Clear()
{
    m_entries.Clear([](Entry* entry) {
        // Keys are the malloc copies made by SetValue and belong to the dictionary.
        free(const_cast<char*>(entry->key));
        if (entry->value)
            entry->value->Release();
    });
}

// The tree only grows: the other entries move into a new one, which replaces it.
int CPdfDictionary::RemoveValue(const char* pKey)
{
    Entry* removed = m_entries.Find(pKey);
    // Removing a key that is not there counts as success.
    if (!removed)
        return PDF_OK;
    // The new tree takes over the same key and value pointers, without copies or extra references.
    // Removing B from A, B, C inserts A and C here and then swaps. Every removal therefore costs a
    // full rebuild, and Entry pointers obtained earlier are no longer usable, so a walk must not
    // continue across it.
    Map rest;
    for (Entry* e = m_entries.First(); e; e = Map::Next(e)) {
        if (e != removed && rest.Insert(e->key, e->value) != PDF_OK) {
            // The empty callback keeps the keys and values alive, because m_entries still owns
            // them; the dictionary is unchanged after this failure.
            rest.Clear([](Entry*) {});
            return PDF_ERR_NO_MEMORY;
        }
    }
    m_entries.Swap(rest);
    // After the swap, rest holds the old entries, including the removed one. Its key and value
    // must be freed before rest is cleared, as the entry itself goes with it.
    free(const_cast<char*>(removed->key));
    if (removed->value)
        removed->value->Release();
    // Again without freeing anything the entries point to: the remaining keys and values are now
    // in use by m_entries.
    rest.Clear([](Entry*) {});
    return PDF_OK;
}

// Null when there is no entry at the index. The key belongs to the dictionary and is freed when
// its entry is removed.
const char* CPdfDictionary::GetKey(unsigned index) const
{
    Entry* entry = m_entries.At(index);
    return entry ? entry->key : nullptr;
}

// Null for an absent key and for a key with a null value alike. References are not followed and
// the result is not retained.
CPdfObject* CPdfDictionary::Find(const char* pKey) const
{
    Entry* entry = m_entries.Find(pKey);
    return entry ? entry->value : nullptr;
}

// All typed getters with a resolver go through here, so they share its results: PDF_ERR_NOT_FOUND
// for a missing or null value, a load error passed on unchanged, and otherwise the outcome of the
// type check.
int CPdfDictionary::GetResolvedValue(const char* pKey, CPdfIndirectObject* pResolver, CPdfObject** ppValue)
{
    return Resolve(this, Find(pKey), pResolver, ppValue);
}

int CPdfDictionary::GetInteger(const char* pKey, int* pValue, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetResolvedValue(pKey, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetInteger(pValue); });
}

int CPdfDictionary::GetReal(const char* pKey, float* pValue, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetResolvedValue(pKey, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetReal(pValue); });
}

int CPdfDictionary::GetReal(const char* pKey, double* pValue, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetResolvedValue(pKey, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetReal(pValue); });
}

int CPdfDictionary::GetBoolean(const char* pKey, unsigned char* pValue, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetResolvedValue(pKey, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetBoolean(pValue); });
}

int CPdfDictionary::GetName(const char* pKey, const char** ppName, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetResolvedValue(pKey, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetName(ppName); });
}

// The bytes belong to the string object; if that was reached through a reference, they are valid
// only until the resolver's next use.
int CPdfDictionary::GetString(const char* pKey, const char** ppData, unsigned* pLength,
                              CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetResolvedValue(pKey, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetString(ppData, pLength); });
}

int CPdfDictionary::GetText(const char* pKey, CPdfStringBuffer& text, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetResolvedValue(pKey, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetText(text); });
}

int CPdfDictionary::GetDateTime(const char* pKey, CPdfDateTime& date, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetResolvedValue(pKey, pResolver, &p);
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetDateTime(date); });
}

int CPdfDictionary::GetDictionary(const char* pKey, CPdfDictionary** ppDict, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetResolvedValue(pKey, pResolver, &p);
    return AsType(status, p, PDF_TYPE_DICTIONARY, ppDict);
}

int CPdfDictionary::GetArray(const char* pKey, CPdfArray** ppArray, CPdfIndirectObject* pResolver)
{
    CPdfObject* p = nullptr;
    int status = GetResolvedValue(pKey, pResolver, &p);
    return AsType(status, p, PDF_TYPE_ARRAY, ppArray);
}

// Looks at the stored value without resolving it, so a caller can learn which object a key points
// to without loading it.
int CPdfDictionary::GetReference(const char* pKey, int* pNumber, int* pGeneration) const
{
    CPdfObject* p = Find(pKey);
    int status = p ? PDF_OK : PDF_ERR_NOT_FOUND;
    return AsSimple(status, p, [&](CPdfSimpleObject* s) { return s->GetReference(pNumber, pGeneration); });
}

// Stores the object under the key and takes a reference to it. An existing entry keeps its key and
// only changes its value; a new one gets its own copy of the key. A null object stays in the
// dictionary as a null value, so use RemoveValue to drop the key.
int CPdfDictionary::SetValue(const char* pKey, CPdfObject* pObject)
{
    Entry* entry = m_entries.Find(pKey);
    if (entry) {
        if (entry->value == pObject)
            return PDF_OK;
        // The new value is retained before the old one is released, as in CPdfArray::SetValue.
        if (pObject)
            pObject->Retain();
        CPdfObject* pOld = entry->value;
        entry->value = pObject;
        if (pOld)
            pOld->Release();
        return PDF_OK;
    }
    char* pCopy = CopyKey(pKey);
    if (!pCopy)
        return PDF_ERR_NO_MEMORY;
    int status = m_entries.Insert(pCopy, pObject);
    if (status != PDF_OK) {
        // The map did not take the key, so it is still ours to free; the object has not been
        // retained yet and needs no undoing.
        free(pCopy);
        return status;
    }
    if (pObject)
        pObject->Retain();
    return PDF_OK;
}

int CPdfDictionary::SetInteger(const char* pKey, int nValue)
{
    return StoreCreated(CPdfSimpleObject::CreateInteger(nValue), [&](CPdfObject* p) { return SetValue(pKey, p); });
}

int CPdfDictionary::SetReal(const char* pKey, float fValue)
{
    return StoreCreated(CPdfSimpleObject::CreateReal(fValue), [&](CPdfObject* p) { return SetValue(pKey, p); });
}

// The array is filled completely before it is stored, so a failure on the way leaves the old value
// under the key. A count of 0 stores an empty array.
int CPdfDictionary::SetReals(const char* pKey, const float* pValues, unsigned nCount)
{
    CPdfArray* pArray = CPdfArray::Create();
    if (!pArray)
        return PDF_ERR_NO_MEMORY;
    int status = PDF_OK;
    for (unsigned i = 0; i < nCount && status == PDF_OK; ++i)
        status = pArray->AddReal(pValues[i]);
    if (status == PDF_OK)
        status = SetValue(pKey, pArray);
    // Drops the creator's reference: after a successful SetValue the dictionary keeps the array,
    // otherwise this destroys it with the numbers added so far.
    pArray->Release();
    return status;
}

int CPdfDictionary::SetBoolean(const char* pKey, bool bValue)
{
    return StoreCreated(CPdfSimpleObject::CreateBoolean(bValue), [&](CPdfObject* p) { return SetValue(pKey, p); });
}

int CPdfDictionary::SetName(const char* pKey, const char* pName)
{
    return StoreCreated(CPdfSimpleObject::CreateName(pName), [&](CPdfObject* p) { return SetValue(pKey, p); });
}

int CPdfDictionary::SetString(const char* pKey, const void* pData, unsigned nLength)
{
    return StoreCreated(CPdfSimpleObject::CreateString(pData, nLength), [&](CPdfObject* p) { return SetValue(pKey, p); });
}

int CPdfDictionary::SetText(const char* pKey, const CPdfStringT<unsigned short>& text)
{
    return StoreCreated(CPdfSimpleObject::CreateText(text), [&](CPdfObject* p) { return SetValue(pKey, p); });
}

int CPdfDictionary::SetDateTime(const char* pKey, const CPdfDateTime& date)
{
    return StoreCreated(CPdfSimpleObject::CreateDateTime(date), [&](CPdfObject* p) { return SetValue(pKey, p); });
}

int CPdfDictionary::SetReference(const char* pKey, int nNumber, int nGeneration)
{
    return StoreCreated(CPdfSimpleObject::CreateReference(nNumber, nGeneration), [&](CPdfObject* p) { return SetValue(pKey, p); });
}

// Keys are copied as well, so the clone stays valid after this dictionary is changed or destroyed.
int CPdfDictionary::Clone(CPdfObject** ppCopy) const
{
    return CloneContainer(this, ppCopy);
}

void CPdfDictionary::Dump() const
{
    DumpContainer(this);
}

/*
 * Runs a small PostScript-like language as the handler of its own parser. Literals go on the
 * operand stack, arrays and dictionaries are built by a nested loader first, and a keyword is
 * looked up in the dictionary stack, then among the registered operators, then among the built-in
 * ones. Each non-null stack entry holds one reference. Init must succeed before parsing, as it
 * supplies the bottom dictionary and connects the parser. An error from any step stops the parser
 * with its status.
 */
#include "core/PdfPSInterpreter.h"

#include "core/PdfTrace.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct CPointerOrder {
    static int Compare(const CPdfObject* a, const CPdfObject* b)
    {
        // Compared as integers, because the language gives no dependable order to pointers into
        // unrelated objects with the plain operators.
        uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
        return (x > y) - (x < y);
    }
};

// Whether pTarget is pRoot or lies somewhere inside it. Walks without recursion and visits
// each container once, however often it is shared.
int Reaches(CPdfObject* pRoot, const CPdfObject* pTarget, bool* pFound)
{
    // The pending list holds borrowed pointers, which is enough because nothing changes the
    // containers during the walk. The visited set makes the walk end even when containers are
    // shared.
    CPdfSet<const CPdfObject*, CPointerOrder> visited;
    CPdfVector<CPdfObject*, 16> pending;
    int status = pending.Append(pRoot);
    *pFound = false;
    while (status == PDF_OK && pending.Size() > 0 && !*pFound) {
        CPdfObject* p = pending[pending.Size() - 1];
        pending.SetSize(pending.Size() - 1);
        // Simple values and nulls have no children, so they are dropped here and never enter the
        // visited set.
        if (!p || !p->IsContainer() || visited.Find(p))
            continue;
        if (p == pTarget) {
            *pFound = true;
            break;
        }
        status = visited.Insert(p);
        if (p->GetType() == PDF_TYPE_ARRAY) {
            for (CPdfArray::Node* n = static_cast<CPdfArray*>(p)->Head(); n && status == PDF_OK; n = n->next)
                status = pending.Append(n->value);
        } else {
            CPdfDictionary* d = static_cast<CPdfDictionary*>(p);
            for (CPdfDictionary::Entry* e = d->First(); e && status == PDF_OK; e = CPdfDictionary::Next(e))
                status = pending.Append(e->value);
        }
    }
    return status;
}

// Grows a stack of pointers by nStep entries when it is full, up to nMax.
template <typename T>
int GrowStack(T*** pppEntries, unsigned* pCapacity, unsigned nCount, unsigned nStep, unsigned nMax)
{
    // The limit is tested only when the stack is full, so it takes effect at a step boundary: with
    // a step of 10 the capacity goes 0, 10, 20.
    if (nCount < *pCapacity)
        return PDF_OK;
    if (nCount >= nMax)
        return PDF_ERR_OVERFLOW;
    // Kept in a local until it is known to be good, since after a failed realloc the old block is
    // still valid and still owned by the stack.
    T** p = static_cast<T**>(realloc(*pppEntries, sizeof(T*) * (*pCapacity + nStep)));
    if (!p)
        return PDF_ERR_NO_MEMORY;
    *pppEntries = p;
    *pCapacity += nStep;
    return PDF_OK;
}

int OpBegin(CPdfPSInterpreter* pInterpreter, void*)
{
    CPdfObject* pObject = nullptr;
    int status = pInterpreter->Pop(&pObject);
    if (status != PDF_OK)
        return status;
    // The operand is already off the stack, so its reference belongs to this function and has to
    // be released on the error path too.
    if (!pObject || pObject->GetType() != PDF_TYPE_DICTIONARY) {
        if (pObject)
            pObject->Release();
        return PDF_ERR_WRONG_TYPE;
    }
    status = pInterpreter->PushDictionary(static_cast<CPdfDictionary*>(pObject));
    // The dictionary stack took its own reference if the push succeeded; the one from Pop goes
    // either way.
    pObject->Release();
    return status;
}

int OpCurrentDict(CPdfPSInterpreter* pInterpreter, void*)
{
    CPdfDictionary* pDict = pInterpreter->CurrentDictionary();
    // Pushes the dictionary itself, not a copy, so changes made through the operand show in the
    // dictionary stack.
    return pDict ? pInterpreter->Push(pDict) : PDF_ERR_INVALID;
}

int OpDef(CPdfPSInterpreter* pInterpreter, void*)
{
    // Checked first so that the Pop below cannot fail and an underflow leaves both operands in
    // place.
    if (pInterpreter->OperandCount() < 2)
        return PDF_ERR_UNDERFLOW;
    CPdfObject* pValue = nullptr;
    pInterpreter->Pop(&pValue);
    const char* pKey = nullptr;
    // For "/x 5 def" the 5 is off the stack and the name is now on top. PopName only reads it, so
    // the name object stays alive on the stack while Define uses pKey, and it is popped after
    // that.
    int status = pInterpreter->PopName(&pKey);
    if (status == PDF_OK)
        status = pInterpreter->Define(pKey, pValue);
    if (status == PDF_OK)
        pInterpreter->Pop();
    if (pValue)
        pValue->Release();
    return status;
}

int OpDict(CPdfPSInterpreter* pInterpreter, void*)
{
    // The operand must be an integer, but its value is not used: "10 dict" and "0 dict" give the
    // same empty dictionary.
    int nIgnored = 0;
    int status = pInterpreter->PopInteger(&nIgnored);
    if (status != PDF_OK)
        return status;
    // PopInteger left the operand on the stack, so it is removed here.
    pInterpreter->Pop();
    CPdfDictionary* pDict = CPdfDictionary::Create();
    if (!pDict)
        return PDF_ERR_NO_MEMORY;
    status = pInterpreter->Push(pDict);
    pDict->Release();
    return status;
}

int OpDup(CPdfPSInterpreter* pInterpreter, void*)
{
    CPdfObject* pTop = nullptr;
    int status = pInterpreter->Top(&pTop);
    if (status != PDF_OK)
        return status;
    // Containers are shared between both entries, while simple values are cloned. A null entry is
    // pushed as another null.
    if (!pTop || pTop->IsContainer())
        return pInterpreter->Push(pTop);
    CPdfObject* pCopy = nullptr;
    status = pInterpreter->CopyForPush(pTop, &pCopy);
    if (status != PDF_OK)
        return status;
    status = pInterpreter->Push(pCopy);
    pCopy->Release();
    return status;
}

int OpEnd(CPdfPSInterpreter* pInterpreter, void*)
{
    return pInterpreter->PopDictionary();
}

int OpPop(CPdfPSInterpreter* pInterpreter, void*)
{
    return pInterpreter->Pop();
}

struct CBuiltIn {
    const char* pName;
    PdfPSOperator pFunction;
};

// In byte order, for the binary search.
const CBuiltIn kBuiltIns[] = {
    {"begin", OpBegin}, {"currentdict", OpCurrentDict}, {"def", OpDef}, {"dict", OpDict},
    {"dup", OpDup},     {"end", OpEnd},                 {"pop", OpPop},
};

PdfPSOperator FindBuiltIn(const char* pName)
{
    // Looking for "dup" among the seven entries tries index 3 ("dict"), then 5 ("end"), then finds
    // it at 4. An entry out of byte order could be missed.
    int lo = 0, hi = static_cast<int>(sizeof kBuiltIns / sizeof kBuiltIns[0]) - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = strcmp(pName, kBuiltIns[mid].pName);
        if (c == 0)
            return kBuiltIns[mid].pFunction;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

}  // namespace

CPdfPSInterpreter::~CPdfPSInterpreter()
{
    // Still set only if parsing ended inside an array or dictionary.
    delete m_pNested;
    for (unsigned i = 0; i < m_nOperandCount; ++i)
        if (m_pOperands[i])
            m_pOperands[i]->Release();
    free(m_pOperands);
    for (unsigned i = 0; i < m_nDictCount; ++i)
        m_pDicts[i]->Release();
    free(m_pDicts);
    // The keys are the malloc copies made by RegisterOperator, and the table does not free them by
    // itself.
    m_operators.Clear([](OperatorTable::Node* node) { free(const_cast<char*>(node->key)); });
}

int CPdfPSInterpreter::Init()
{
    // A non-empty dictionary stack means Init has already run.
    if (m_nDictCount)
        return PDF_ERR_INVALID;
    CPdfDictionary* pDict = CPdfDictionary::Create();
    if (!pDict)
        return PDF_ERR_NO_MEMORY;
    int status = PushDictionary(pDict);
    pDict->Release();
    if (status == PDF_OK)
        m_parser.SetDataHandler(this);
    return status;
}

int CPdfPSInterpreter::RegisterOperator(const char* pName, PdfPSOperator pFunction, void* pContext)
{
    // Registering a name again replaces the function and context and keeps the existing key. As
    // registered operators are looked up before built-in ones, a name such as "def" can be
    // overridden.
    if (OperatorTable::Node* node = m_operators.Find(pName)) {
        node->value = {pFunction, pContext};
        return PDF_OK;
    }
    size_t n = strlen(pName) + 1;
    char* pCopy = static_cast<char*>(malloc(n));
    if (!pCopy)
        return PDF_ERR_NO_MEMORY;
    memcpy(pCopy, pName, n);
    int status = m_operators.Insert(pCopy, {pFunction, pContext});
    // The table takes over the copied key only when the insert succeeds.
    if (status != PDF_OK)
        free(pCopy);
    return status;
}

// Adds a reference of the stack's own, so the caller keeps and later releases its own. Null is a
// valid operand.
int CPdfPSInterpreter::Push(CPdfObject* pObject)
{
    int status = GrowStack(&m_pOperands, &m_nOperandCapacity, m_nOperandCount, 256, kMaxOperands);
    if (status != PDF_OK)
        return status;
    if (pObject)
        pObject->Retain();
    m_pOperands[m_nOperandCount++] = pObject;
    return PDF_OK;
}

int CPdfPSInterpreter::Pop(CPdfObject** ppObject)
{
    if (m_nOperandCount == 0)
        return PDF_ERR_UNDERFLOW;
    // With ppObject the stack's reference passes to the caller, who must release it; without it
    // the reference is dropped here.
    CPdfObject* p = m_pOperands[--m_nOperandCount];
    if (ppObject)
        *ppObject = p;
    else if (p)
        p->Release();
    return PDF_OK;
}

int CPdfPSInterpreter::Top(CPdfObject** ppObject) const
{
    if (m_nOperandCount == 0)
        return PDF_ERR_UNDERFLOW;
    *ppObject = m_pOperands[m_nOperandCount - 1];
    return PDF_OK;
}

// Reads the top operand without removing it, in spite of the name. The caller pops it once it has
// finished with the returned pointer, which must not be used after that.
int CPdfPSInterpreter::PopName(const char** ppName) const
{
    CPdfObject* p = nullptr;
    int status = Top(&p);
    if (status != PDF_OK)
        return status;
    if (!p || p->IsContainer())
        return PDF_ERR_WRONG_TYPE;
    return static_cast<CPdfSimpleObject*>(p)->GetName(ppName);
}

// Like PopName, this leaves the operand on the stack, and the data is to be used before it is
// popped.
int CPdfPSInterpreter::PopString(const char** ppData, unsigned* pLength) const
{
    CPdfObject* p = nullptr;
    int status = Top(&p);
    if (status != PDF_OK)
        return status;
    if (!p || p->IsContainer())
        return PDF_ERR_WRONG_TYPE;
    return static_cast<CPdfSimpleObject*>(p)->GetString(ppData, pLength);
}

int CPdfPSInterpreter::PopInteger(int* pValue) const
{
    CPdfObject* p = nullptr;
    int status = Top(&p);
    if (status != PDF_OK)
        return status;
    if (!p || p->IsContainer())
        return PDF_ERR_WRONG_TYPE;
    // A simple value that is no integer is left to GetInteger to judge; the operand stays on the
    // stack either way.
    return static_cast<CPdfSimpleObject*>(p)->GetInteger(pValue);
}

int CPdfPSInterpreter::Define(const char* pKey, CPdfObject* pObject)
{
    CPdfDictionary* pDict = CurrentDictionary();
    if (!pDict)
        return PDF_ERR_INVALID;
    // A dictionary that contained itself would never be freed and could not be walked.
    if (pObject && pObject->IsContainer()) {
        bool bCycle = false;
        // Storing pObject closes a cycle exactly when pDict can already be reached from it. "/a
        // currentdict def" is the shortest case: the walk meets pDict at its first step.
        int status = Reaches(pObject, pDict, &bCycle);
        if (status != PDF_OK)
            return status;
        if (bCycle)
            return PDF_ERR_INVALID;
    }
    return pDict->SetValue(pKey, pObject);
}

// Clones a simple value and charges its string or name length to a total for the interpreter's
// lifetime. Releasing a copy gives nothing back, so a short program cannot copy one long string
// without end. The value must be neither null nor a container, because the cast is not checked.
int CPdfPSInterpreter::CopyForPush(const CPdfObject* pValue, CPdfObject** ppCopy)
{
    const auto* pSimple = static_cast<const CPdfSimpleObject*>(pValue);
    const char* pBytes = nullptr;
    unsigned nLength = 0;
    // Numbers and booleans are neither string nor name and count as zero bytes.
    if (pSimple->GetString(&pBytes, &nLength) != PDF_OK && pSimple->GetName(&pBytes) == PDF_OK)
        nLength = static_cast<unsigned>(strlen(pBytes));
    // The total never exceeds the maximum, so the subtraction cannot wrap.
    if (nLength > kMaxCopiedBytes - m_nCopiedBytes)
        return PDF_ERR_OVERFLOW;
    m_nCopiedBytes += nLength;
    return pValue->Clone(ppCopy);
}

int CPdfPSInterpreter::PushDictionary(CPdfDictionary* pDict)
{
    int status = GrowStack(&m_pDicts, &m_nDictCapacity, m_nDictCount, 10, kMaxDictionaries);
    if (status != PDF_OK)
        return status;
    pDict->Retain();
    m_pDicts[m_nDictCount++] = pDict;
    return PDF_OK;
}

int CPdfPSInterpreter::PopDictionary()
{
    // Keeps the dictionary from Init in place, so after Init CurrentDictionary is not null,
    // however many "end" operators run.
    if (m_nDictCount <= 1)
        return PDF_ERR_INVALID;  // the bottom dictionary stays
    m_pDicts[--m_nDictCount]->Release();
    return PDF_OK;
}

CPdfDictionary* CPdfPSInterpreter::CurrentDictionary() const
{
    return m_nDictCount ? m_pDicts[m_nDictCount - 1] : nullptr;
}

// Takes over the creator's reference and drops it once the stack has its own. Null here means that
// creation failed, which is why a PDF null does not come this way.
void CPdfPSInterpreter::PushCreated(CPdfParser* pParser, CPdfObject* pCreated)
{
    if (!pCreated) {
        pParser->Stop(PDF_ERR_NO_MEMORY);
        return;
    }
    int status = Push(pCreated);
    pCreated->Release();
    if (status != PDF_OK)
        pParser->Stop(status);
}

void CPdfPSInterpreter::OnName(CPdfParser* pParser, const char* pName)
{
    PushCreated(pParser, CPdfSimpleObject::CreateName(pName));
}

void CPdfPSInterpreter::OnInteger(CPdfParser* pParser, int nValue)
{
    PushCreated(pParser, CPdfSimpleObject::CreateInteger(nValue));
}

void CPdfPSInterpreter::OnReal(CPdfParser* pParser, float fValue)
{
    PushCreated(pParser, CPdfSimpleObject::CreateReal(fValue));
}

void CPdfPSInterpreter::OnBoolean(CPdfParser* pParser, int bValue)
{
    PushCreated(pParser, CPdfSimpleObject::CreateBoolean(bValue != 0));
}

void CPdfPSInterpreter::OnNull(CPdfParser* pParser)
{
    // Pushed directly, because PushCreated would take the null for a lack of memory.
    int status = Push(nullptr);
    if (status != PDF_OK)
        pParser->Stop(status);
}

void CPdfPSInterpreter::OnString(CPdfParser* pParser, const char* pData, unsigned nLength)
{
    PushCreated(pParser, CPdfSimpleObject::CreateString(pData, nLength));
}

void CPdfPSInterpreter::OnArrayBegin(CPdfParser* pParser)
{
    // The loader receives the parser's events until it reports back through OnObjectLoaded. It
    // gets no document and decryption turned off, so strings are kept as they are read.
    m_pNested = CPdfObjectLoader::StartNested(true, {nullptr, 0, 0, true}, this, pParser);
}

void CPdfPSInterpreter::OnDictionaryBegin(CPdfParser* pParser)
{
    m_pNested = CPdfObjectLoader::StartNested(false, {nullptr, 0, 0, true}, this, pParser);
}

void CPdfPSInterpreter::OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser)
{
    if (pLoader != m_pNested) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    // The object is taken and the parser pointed back here before the loader is deleted; otherwise
    // the parser would keep a handler that no longer exists.
    CPdfObject* pObject = m_pNested->TakeObject();
    pParser->SetDataHandler(this);
    delete m_pNested;
    m_pNested = nullptr;
    PushCreated(pParser, pObject);
}

void CPdfPSInterpreter::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    Execute(pParser, pKeyword);
}

void CPdfPSInterpreter::Execute(CPdfParser* pParser, const char* pName)
{
    // From the top dictionary down, so the innermost definition wins. Dictionaries come before
    // operators, so a program that defines "pop" as a number gets the number.
    for (unsigned i = m_nDictCount; i-- > 0;) {
        CPdfObject* pValue = m_pDicts[i]->Find(pName);
        if (!pValue)
            continue;
        if (pValue->IsContainer()) {
            pParser->Stop(PDF_ERR_UNSUPPORTED);  // compound values are not executed
            return;
        }
        CPdfObject* pCopy = nullptr;
        // A keyword defined as a simple value pushes a copy of it: after "/x 5 def", x pushes 5.
        // Each use counts towards the copy limit.
        int status = CopyForPush(pValue, &pCopy);
        if (status != PDF_OK)
            pParser->Stop(status);
        else
            PushCreated(pParser, pCopy);
        return;
    }
    PdfPSOperator pFunction = nullptr;
    void* pContext = nullptr;
    if (OperatorTable::Node* node = m_operators.Find(pName)) {
        pFunction = node->value.pFunction;
        pContext = node->value.pContext;
    }
    // Also reached when an operator was registered with a null function, which then falls back to
    // the built-in one of that name.
    if (!pFunction)
        pFunction = FindBuiltIn(pName);
    if (!pFunction) {
        PdfTrace("Warning: [PSInterpreter]  Undefined  operator '%s'", pName);
        pParser->Stop(PDF_ERR_NOT_FOUND);
        return;
    }
    // The operator works directly on the stacks; operands it removed before failing are not put
    // back.
    int status = pFunction(this, pContext);
    if (status != PDF_OK)
        pParser->Stop(status);
}

void CPdfPSInterpreter::OnArrayEnd(CPdfParser* pParser)
{
    // The end of a nested array goes to its loader, so one that arrives here has no matching
    // begin. The same holds for dictionaries below.
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfPSInterpreter::OnDictionaryEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfPSInterpreter::OnData(CPdfParser* pParser, const unsigned char*, unsigned, int)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfPSInterpreter::OnProcedureBegin(CPdfParser* pParser)
{
    // Stops at the opening of a procedure, before its body could be executed as ordinary keywords.
    pParser->Stop(PDF_ERR_UNSUPPORTED);
}

void CPdfPSInterpreter::OnProcedureEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_UNSUPPORTED);
}

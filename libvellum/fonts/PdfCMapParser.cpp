/*
 * Runs a CMap program on a PostScript interpreter whose operators fill a CPdfGenericCMap. Feed
 * registers the operators and passes the bytes on; the operators, findresource apart, reach their
 * CPdfCMapParser through the context pointer. A begin operator stores the entry count and a state
 * there, the block's operands gather on the interpreter's stack, and the matching end operator
 * checks the state, pops the entries from last to first and adds them to the target. Entries go in
 * one at a time, so those added before a failure stay in the target.
 */
#include "fonts/PdfCMapParser.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "fonts/PdfCMap.h"

#include <string.h>

namespace {

// Parse states: where the program is between begincmap and endcmap.
enum {
    // begincmap is accepted only in this state and no operator returns to it, so a second
    // begincmap in the same run fails.
    kFresh = 0,
    kInCMap = 1,
    kAfterUseCMap = 2,
    kInCodespace = 3,
    kAfterCodespace = 4,
    kInBfRange = 5,
    kAfterBfRange = 6,
    kInBfChar = 7,
    kAfterBfChar = 8,
    kInNotdefRange = 9,
    kAfterNotdefRange = 10,
    kInCidRange = 11,
    kAfterCidRange = 12,
    // Has no after-state of its own: endcidchar moves on to kAfterCidRange, which endcmap accepts.
    kInCidChar = 13,
    kAfterEndCMap = 15,
};

// Valid only for operators registered with the parser as context; findresource is registered with
// a null one and must not call this.
CPdfCMapParser* Parser(void* pContext)
{
    return static_cast<CPdfCMapParser*>(pContext);
}

// Reads and pops the top operand, which must be an integer.
int TakeInteger(CPdfPSInterpreter* pInterpreter, int* pValue)
{
    // PopInteger only reads the value; the Pop that removes it runs only if the read succeeded.
    int status = pInterpreter->PopInteger(pValue);
    return status == PDF_OK ? pInterpreter->Pop() : status;
}

// Reads and pops a code operand; its byte count goes to *pBytes when asked.
int TakeCode(CPdfPSInterpreter* pInterpreter, uint32_t* pCode, unsigned* pBytes = nullptr)
{
    CPdfObject* pTop = nullptr;
    int status = pInterpreter->Top(&pTop);
    if (status != PDF_OK)
        return status;
    status = CPdfCMapParser::StringToCode(pTop, pCode);
    if (status != PDF_OK)
        return status;
    // StringToCode has already shown that the top is a string of 1 to 4 bytes, so the status of
    // this second read is not needed.
    if (pBytes) {
        const char* pData = nullptr;
        pInterpreter->PopString(&pData, pBytes);
    }
    return pInterpreter->Pop();
}

// begin<block>: the pending count from the top integer; the state the block is in.
int BeginBlock(CPdfPSInterpreter* pInterpreter, void* pContext, int nState)
{
    int nCount = 0;
    int status = TakeInteger(pInterpreter, &nCount);
    if (status != PDF_OK)
        return status;
    // A negative count would make the end operator's loop run zero times and pass the block as
    // empty. Zero itself is accepted and adds nothing.
    if (nCount < 0)
        return PDF_ERR_INVALID;
    // The end operator pops exactly this many entries: after "2 beginbfchar", endbfchar takes two
    // pairs of operands. The count and state change only once the operand has proved valid.
    Parser(pContext)->SetPendingCount(nCount);
    Parser(pContext)->SetState(nState);
    return PDF_OK;
}

// Accepts just the operands of "/CIDInit /ProcSet findresource"; ProcSet lies on top, so it is
// compared first. The result is an empty dictionary for the program to open, since the CMap
// operators are already registered with the interpreter.
int OpFindResource(CPdfPSInterpreter* pInterpreter, void*)
{
    static const char* const kExpected[2] = {"ProcSet", "CIDInit"};
    for (const char* expected : kExpected) {
        const char* name = nullptr;
        int status = pInterpreter->PopName(&name);
        if (status != PDF_OK)
            return status;
        if (strcmp(name, expected) != 0)
            return PDF_ERR_INVALID;
        pInterpreter->Pop();
    }
    CPdfDictionary* pDict = CPdfDictionary::Create();
    if (!pDict)
        return PDF_ERR_NO_MEMORY;
    int status = pInterpreter->Push(pDict);
    // Gives up the reference from Create whether or not the push succeeded.
    pDict->Release();
    return status;
}

int OpBeginCMap(CPdfPSInterpreter*, void* pContext)
{
    if (Parser(pContext)->GetState() != kFresh)
        return PDF_ERR_INVALID;
    Parser(pContext)->SetState(kInCMap);
    return PDF_OK;
}

// Fills the target with the named CMap through the owner. Without an owner the status is
// PDF_ERR_NOT_IMPLEMENTED.
int OpUseCMap(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    CPdfCMapParser* pParser = Parser(pContext);
    const char* name = nullptr;
    int status = pInterpreter->PopName(&name);
    if (status != PDF_OK)
        return status;
    CPdfGenericCMap* pTarget = pParser->GetTarget();
    if (!pParser->GetOwner()) {
        status = PDF_ERR_NOT_IMPLEMENTED;
    } else {
        status = pTarget->BeginUse(name);
        // EndUse pairs only with a BeginUse that succeeded, and it runs whatever the load
        // returned.
        if (status == PDF_OK) {
            status = pParser->GetOwner()->LoadSystemCMap(name, pTarget);
            pTarget->EndUse();
        }
    }
    // The name is popped only after its last use, as the pointer was read from the operand still
    // on the stack. The pop and the state change happen on a failed load too; the status still
    // reports it.
    pInterpreter->Pop();
    pParser->SetState(kAfterUseCMap);
    return status;
}

// Accepted directly after begincmap or usecmap; in any other state the program fails.
int OpBeginCodespaceRange(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    int nState = Parser(pContext)->GetState();
    if (nState != kInCMap && nState != kAfterUseCMap)
        return PDF_ERR_INVALID;
    return BeginBlock(pInterpreter, pContext, kInCodespace);
}

int OpEndCodespaceRange(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    CPdfCMapParser* pParser = Parser(pContext);
    if (pParser->GetState() != kInCodespace)
        return PDF_ERR_INVALID;
    for (int i = 0; i < pParser->GetPendingCount(); ++i) {
        // The upper end was pushed last, so it comes off first.
        uint32_t first = 0, last = 0;
        unsigned nFirstBytes = 0, nLastBytes = 0;
        int status = TakeCode(pInterpreter, &last, &nLastBytes);
        if (status == PDF_OK)
            status = TakeCode(pInterpreter, &first, &nFirstBytes);
        // Both ends must be written with the same number of bytes, because that length is part of
        // the codespace range: <00> <FF> is a one-byte range, while <00> <FFFF> is refused.
        if (status == PDF_OK && nFirstBytes != nLastBytes)
            status = PDF_ERR_WRONG_TYPE;
        if (status == PDF_OK)
            status = pParser->GetTarget()->AddCodespaceRange(first, last, nLastBytes);
        if (status != PDF_OK)
            return status;
    }
    pParser->SetState(kAfterCodespace);
    return PDF_OK;
}

// Like the other mapping blocks, this sets its state whatever came before, so such blocks may
// repeat and follow each other in any order.
int OpBeginBfRange(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    return BeginBlock(pInterpreter, pContext, kInBfRange);
}

// A destination that cannot be read as UTF-16 costs only its own entry.
int SkipUnreadable(CPdfGenericCMap* pTarget, int status)
{
    // The exception covers only PDF_ERR_INVALID on a ToUnicode target; any other status, or
    // another kind of target, ends the program.
    return status == PDF_ERR_INVALID && pTarget->IsToUnicode() ? PDF_OK : status;
}

// [<dest> <dest> ...] of a bfrange: one destination per code.
int AddBfArray(CPdfGenericCMap* pTarget, CPdfArray* pArray, uint32_t first, uint32_t last)
{
    // The count is taken in 64 bits so that 0 to 0xFFFFFFFF does not wrap to 0. Codes 0x10 to 0x12
    // need exactly 3 elements. The separate order test matters for an empty array: first 5 and
    // last 4 also give a count of 0.
    if (static_cast<uint64_t>(last) - first + 1 != pArray->Size() || last < first)
        return PDF_ERR_WRONG_TYPE;
    uint32_t nCode = first;
    for (CPdfArray::Node* node = pArray->Head(); node; node = node->next, ++nCode) {
        CPdfObject* pElement = node->value;
        if (!pElement || pElement->GetType() != PDF_TYPE_STRING)
            return PDF_ERR_WRONG_TYPE;
        const char* pData = nullptr;
        unsigned nLength = 0;
        static_cast<CPdfSimpleObject*>(pElement)->GetString(&pData, &nLength);
        int status = SkipUnreadable(
            pTarget, pTarget->AddBfChar(nCode, reinterpret_cast<const unsigned char*>(pData), nLength));
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

// Each entry is first code, last code, destination, so the destination is popped first and the
// first code last.
int OpEndBfRange(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    CPdfCMapParser* pParser = Parser(pContext);
    if (pParser->GetState() != kInBfRange)
        return PDF_ERR_INVALID;
    CPdfGenericCMap* pTarget = pParser->GetTarget();
    for (int i = 0; i < pParser->GetPendingCount(); ++i) {
        CPdfObject* pDest = nullptr;
        // This form of Pop hands over the object, which must outlive the two code operands popped
        // before its content is read. From here on the loop must reach the Release below, so
        // errors are carried in status instead of returning at once.
        int status = pInterpreter->Pop(&pDest);
        if (status != PDF_OK)
            return status;
        uint32_t first = 0, last = 0;
        if (!pDest || (pDest->GetType() != PDF_TYPE_STRING && pDest->GetType() != PDF_TYPE_ARRAY))
            status = PDF_ERR_WRONG_TYPE;
        if (status == PDF_OK)
            status = TakeCode(pInterpreter, &last);
        if (status == PDF_OK)
            status = TakeCode(pInterpreter, &first);
        // An array is spread over the codes one by one; a string goes to the target once, together
        // with both ends of the range.
        if (status == PDF_OK && pDest->GetType() == PDF_TYPE_ARRAY) {
            status = AddBfArray(pTarget, static_cast<CPdfArray*>(pDest), first, last);
        } else if (status == PDF_OK) {
            const char* pData = nullptr;
            unsigned nLength = 0;
            static_cast<CPdfSimpleObject*>(pDest)->GetString(&pData, &nLength);
            status = SkipUnreadable(
                pTarget, pTarget->AddBfRange(first, last, reinterpret_cast<const unsigned char*>(pData), nLength));
        }
        if (pDest)
            pDest->Release();
        if (status != PDF_OK)
            return status;
    }
    pParser->SetState(kAfterBfRange);
    return PDF_OK;
}

int OpBeginBfChar(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    return BeginBlock(pInterpreter, pContext, kInBfChar);
}

// Works like OpEndBfRange with one code per entry, and takes only a string as destination: an
// array or a name gives PDF_ERR_WRONG_TYPE.
int OpEndBfChar(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    CPdfCMapParser* pParser = Parser(pContext);
    if (pParser->GetState() != kInBfChar)
        return PDF_ERR_INVALID;
    CPdfGenericCMap* pTarget = pParser->GetTarget();
    for (int i = 0; i < pParser->GetPendingCount(); ++i) {
        CPdfObject* pDest = nullptr;
        int status = pInterpreter->Pop(&pDest);
        if (status != PDF_OK)
            return status;
        uint32_t nCode = 0;
        if (!pDest || pDest->GetType() != PDF_TYPE_STRING)
            status = PDF_ERR_WRONG_TYPE;
        if (status == PDF_OK)
            status = TakeCode(pInterpreter, &nCode);
        if (status == PDF_OK) {
            const char* pData = nullptr;
            unsigned nLength = 0;
            static_cast<CPdfSimpleObject*>(pDest)->GetString(&pData, &nLength);
            status = SkipUnreadable(
                pTarget, pTarget->AddBfChar(nCode, reinterpret_cast<const unsigned char*>(pData), nLength));
        }
        if (pDest)
            pDest->Release();
        if (status != PDF_OK)
            return status;
    }
    pParser->SetState(kAfterBfChar);
    return PDF_OK;
}

// The end of a cid range, cid char or notdef range block: per entry the CID, the last code
// and (for ranges) the first code.
int EndCidBlock(CPdfPSInterpreter* pInterpreter, void* pContext, int nBlockState, int nAfterState)
{
    CPdfCMapParser* pParser = Parser(pContext);
    // Each end operator passes the state its own begin operator set, so a block closed by the
    // wrong word fails before anything is popped.
    if (pParser->GetState() != nBlockState)
        return PDF_ERR_INVALID;
    bool bNotdef = nBlockState == kInNotdefRange, bChar = nBlockState == kInCidChar;
    CPdfGenericCMap* pTarget = pParser->GetTarget();
    for (int i = 0; i < pParser->GetPendingCount(); ++i) {
        int nCid = 0;
        uint32_t first = 0, last = 0;
        int status = TakeInteger(pInterpreter, &nCid);
        if (status == PDF_OK)
            status = TakeCode(pInterpreter, &last);
        if (status == PDF_OK && !bChar)
            status = TakeCode(pInterpreter, &first);
        // A cid char entry has a single code and becomes a range of length one: <20> 5 is added as
        // 0x20 to 0x20 with CID 5.
        if (bChar)
            first = last;
        uint32_t nValue = static_cast<uint32_t>(nCid);
        if (status == PDF_OK)
            status = bNotdef ? pTarget->AddNotdefRange(first, last, nValue) : pTarget->AddCidRange(first, last, nValue);
        if (status != PDF_OK)
            return status;
    }
    pParser->SetState(nAfterState);
    return PDF_OK;
}

int OpBeginNotdefRange(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    return BeginBlock(pInterpreter, pContext, kInNotdefRange);
}

int OpEndNotdefRange(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    return EndCidBlock(pInterpreter, pContext, kInNotdefRange, kAfterNotdefRange);
}

int OpBeginCidRange(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    return BeginBlock(pInterpreter, pContext, kInCidRange);
}

int OpEndCidRange(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    return EndCidBlock(pInterpreter, pContext, kInCidRange, kAfterCidRange);
}

int OpBeginCidChar(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    return BeginBlock(pInterpreter, pContext, kInCidChar);
}

int OpEndCidChar(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    return EndCidBlock(pInterpreter, pContext, kInCidChar, kAfterCidRange);
}

// The program must have ended a mapping block or used another CMap; one that has only a codespace,
// or still has a block open, is refused.
int OpEndCMap(CPdfPSInterpreter*, void* pContext)
{
    switch (Parser(pContext)->GetState()) {
    case kAfterUseCMap:
    case kAfterBfRange:
    case kAfterBfChar:
    case kAfterNotdefRange:
    case kAfterCidRange:
        Parser(pContext)->SetState(kAfterEndCMap);
        return PDF_OK;
    default:
        return PDF_ERR_INVALID;
    }
}

// The writing mode of an encoding; PDF's default 0 when the CMap dictionary has none.
int ReadWMode(CPdfDictionary* pDict, int* pWMode)
{
    CPdfObject* pValue = pDict->Find("WMode");
    *pWMode = 0;
    if (!pValue)
        return PDF_OK;
    int nWMode = -1;
    // Containers are ruled out first because the cast holds only for simple objects. After an
    // error *pWMode stays 0.
    if (pValue->IsContainer() || static_cast<CPdfSimpleObject*>(pValue)->GetInteger(&nWMode) != PDF_OK ||
        (nWMode != 0 && nWMode != 1))
        return PDF_ERR_WRONG_TYPE;
    *pWMode = nWMode;
    return PDF_OK;
}

// Handles "name dictionary /CMap defineresource" from the top down: category, dictionary, name.
// The dictionary is pushed back as the operator's result.
int OpDefineResource(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    const char* category = nullptr;
    int status = pInterpreter->PopName(&category);
    if (status != PDF_OK)
        return status;
    if (strcmp(category, "CMap") != 0)
        return PDF_ERR_WRONG_TYPE;
    pInterpreter->Pop();
    CPdfObject* pDict = nullptr;
    // The reference obtained here keeps the dictionary usable until it is pushed again; it is
    // released at the end on success and failure.
    status = pInterpreter->Pop(&pDict);
    if (status != PDF_OK)
        return status;
    if (!pDict || pDict->GetType() != PDF_TYPE_DICTIONARY)
        status = PDF_ERR_WRONG_TYPE;
    CPdfGenericCMap* pTarget = Parser(pContext)->GetTarget();
    int nWMode = 0;
    // The writing mode is set only for a target that is not a ToUnicode map, where a dictionary
    // without WMode sets 0.
    if (status == PDF_OK && !pTarget->IsToUnicode()) {
        status = ReadWMode(static_cast<CPdfDictionary*>(pDict), &nWMode);
        if (status == PDF_OK)
            pTarget->SetWMode(nWMode);
    }
    const char* name = nullptr;
    // Only checks that the key is a name; its text is not used.
    if (status == PDF_OK)
        status = pInterpreter->PopName(&name);
    if (status == PDF_OK)
        status = pInterpreter->Pop();
    if (status == PDF_OK)
        status = pInterpreter->Push(pDict);
    if (pDict)
        pDict->Release();
    return status;
}

}  // namespace

CPdfCMapParser::CPdfCMapParser(CPdfDocument* pOwner, CPdfGenericCMap* pTarget) : m_pOwner(pOwner), m_pTarget(pTarget)
{
}

int CPdfCMapParser::RegisterOperators()
{
    int status = m_interpreter.Init();
    if (status != PDF_OK)
        return status;
    // Set again here so that begincmap is accepted after registration.
    m_nState = kFresh;
    static const struct {
        const char* name;
        PdfPSOperator function;
    } kOperators[] = {
        {"begincmap", OpBeginCMap},
        {"begincodespacerange", OpBeginCodespaceRange},
        {"endcodespacerange", OpEndCodespaceRange},
        {"beginbfrange", OpBeginBfRange},
        {"endbfrange", OpEndBfRange},
        {"endcmap", OpEndCMap},
        {"defineresource", OpDefineResource},
        {"beginbfchar", OpBeginBfChar},
        {"endbfchar", OpEndBfChar},
        {"beginnotdefrange", OpBeginNotdefRange},
        {"endnotdefrange", OpEndNotdefRange},
        {"begincidrange", OpBeginCidRange},
        {"endcidrange", OpEndCidRange},
        {"begincidchar", OpBeginCidChar},
        {"endcidchar", OpEndCidChar},
        {"usecmap", OpUseCMap},
    };
    for (const auto& op : kOperators) {
        // The interpreter keeps this parser's address as context, so the parser has to stay in
        // place while it runs; its copy operations are deleted.
        status = m_interpreter.RegisterOperator(op.name, op.function, this);
        if (status != PDF_OK)
            return status;
    }
    status = m_interpreter.RegisterOperator("findresource", OpFindResource, nullptr);
    if (status != PDF_OK)
        return status;
    // Programs that execute these words without defining them still run.
    static const char* const kDefaults[][2] = {{"CIDSystemInfo", "CIDSystemInfo"}, {"CMapName", "unknown"}};
    for (const auto& entry : kDefaults) {
        // With no CMapName of its own, a program that ends in "CMapName currentdict /CMap
        // defineresource" still supplies a name, unknown, as the key.
        CPdfSimpleObject* pName = CPdfSimpleObject::CreateName(entry[1]);
        if (!pName)
            return PDF_ERR_NO_MEMORY;
        status = m_interpreter.Define(entry[0], pName);
        pName->Release();
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfCMapParser::Feed(const unsigned char* pData, size_t nLength, bool bLast)
{
    if (!m_bRegistered) {
        // Set before the attempt, so a later chunk does not repeat a registration that failed.
        m_bRegistered = true;
        int status = RegisterOperators();
        if (status != PDF_OK)
            return status;
    }
    CPdfParser* pParser = m_interpreter.GetParser();
    // A return of 0 means the parser has stopped; the reason is in its status, not in the return
    // value.
    if (pParser->Parse(pData, nLength, bLast) == 0)
        return pParser->GetStatus();
    return PDF_OK;
}

int CPdfCMapParser::StringToCode(const CPdfObject* pObject, uint32_t* pCode)
{
    if (!pObject || pObject->GetType() != PDF_TYPE_STRING)
        return PDF_ERR_INVALID;
    const char* pData = nullptr;
    unsigned nLength = 0;
    static_cast<const CPdfSimpleObject*>(pObject)->GetString(&pData, &nLength);
    // Four bytes are the most that fit in 32 bits; an empty string has no code. On failure *pCode
    // is left as it was.
    if (nLength < 1 || nLength > 4)
        return PDF_ERR_INVALID;
    uint32_t v = 0;
    // <8140> gives 0x81, then 0x81 << 8 | 0x40 = 0x8140. The cast stops a signed char of 0x80 or
    // more from setting all the higher bits. Leading zero bytes vanish, <41> and <0041> both
    // giving 65, so TakeCode reports the length separately.
    for (unsigned i = 0; i < nLength; ++i)
        v = v << 8 | static_cast<unsigned char>(pData[i]);
    *pCode = v;
    return PDF_OK;
}

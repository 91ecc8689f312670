/*
 * Builds arrays and dictionaries, nested to any depth, from the events of a running parser. The
 * outermost loader takes the parser's events until a container opens inside it; it then creates a
 * nested loader, makes that the parser's handler and waits as its delegate. When the nested loader
 * completes, the outer one takes its object, deletes it and becomes the handler again. Because "12
 * 0 R" arrives as two integers and a keyword, non-negative integers are held back until the next
 * event shows whether they are numbers or a reference. Errors are reported by stopping the parser,
 * and each loader owns its unfinished container and nested loader until they are handed on.
 */
#include "core/PdfObjectLoader.h"

#include "core/PdfObjectSource.h"
#include "filters/PdfFilter.h"

#include <new>
#include <string.h>

namespace {

// A created value, or a stop with -1000 when creating it failed.
CPdfObject* OrStop(CPdfParser* pParser, CPdfObject* pCreated)
{
    // The null is passed on after the stop, so FlushAndAdd and Store can recognise a failed
    // creation and add nothing.
    if (!pCreated)
        pParser->Stop(PDF_ERR_NO_MEMORY);
    return pCreated;
}

}  // namespace

// CPdfObjectLoader

void CPdfObjectLoader::Complete(CPdfParser* pParser)
{
    // A nested loader is deleted by its owner inside OnObjectLoaded, so callers must touch no
    // member once this returns. Without a delegate the outermost object is finished, and stopping
    // with PDF_OK ends the parse as a success.
    if (m_pDelegate)
        m_pDelegate->OnObjectLoaded(this, pParser);
    else
        pParser->Stop(PDF_OK);
}

// Turns the bytes of a string token into a string object, decrypting them first when the source
// has a document with an encryption dictionary and decryption is not switched off. Returns an
// object owned by the caller, or null after stopping the parser.
CPdfObject* CPdfObjectLoader::MakeString(const CSource& source, CPdfParser* pParser, const char* pData,
                                         unsigned nLength)
{
    IPdfObjectSource* pDocument = source.pDocument;
    if (!pDocument || source.bNoDecryption || !pDocument->GetEncryptDictionary()) {
        CPdfObject* pString = CPdfSimpleObject::CreateString(pData, nLength);
        if (!pString)
            pParser->Stop(PDF_ERR_NO_MEMORY);
        return pString;
    }
    CPdfFilter* pDecryptor = nullptr;
    int status = pDocument->CreateDecryptor(1, source.nNumber, source.nGeneration, &pDecryptor);
    CPdfByteVector plain;
    if (status == PDF_OK)
        status = pDecryptor->PutData(reinterpret_cast<const unsigned char*>(pData), nLength, true);
    // The whole input was passed in one call marked as final, so the output is drained until an
    // empty piece signals the end. The pieces are collected because the string object needs one
    // contiguous block.
    while (status == PDF_OK) {
        const unsigned char* pOut = nullptr;
        size_t nOut = 0;
        status = pDecryptor->GetOutput(&pOut, &nOut);
        if (status != PDF_OK || nOut == 0)
            break;
        // Append takes an unsigned length, so a larger piece must fail here instead of being cut
        // short by the cast.
        status = nOut > 0xFFFFFFFFu ? PDF_ERR_NO_MEMORY : plain.Append(pOut, static_cast<unsigned>(nOut));
    }
    if (pDecryptor)
        pDecryptor->Release();
    CPdfObject* pString = nullptr;
    if (status == PDF_OK) {
        pString = CPdfSimpleObject::CreateString(plain.Data(), plain.Size());
        if (!pString)
            status = PDF_ERR_NO_MEMORY;
    }
    if (status != PDF_OK)
        pParser->Stop(status);
    return pString;
}

// Passes the whole source on, so strings at any depth are decrypted with the object and generation
// number of the outer loader. Returns null when memory runs out, which BeginNested turns into a
// stop.
CPdfObjectLoader* CPdfObjectLoader::CreatePlain(bool bArray, const CSource& source)
{
    if (bArray)
        return new (std::nothrow)
            CPdfArrayLoader(source.pDocument, source.nNumber, source.nGeneration, source.bNoDecryption);
    return new (std::nothrow)
        CPdfDictionaryLoader(source.pDocument, source.nNumber, source.nGeneration, source.bNoDecryption);
}

CPdfObjectLoader* CPdfObjectLoader::StartNested(bool bArray, const CSource& source, IDelegate* pOwner,
                                                CPdfParser* pParser)
{
    return BeginNested(CreatePlain(bArray, source), bArray, pOwner, pParser);
}

// Takes over parsing for a container whose opening token has already reached the owner. The token
// is therefore replayed to the new loader, which treats its first begin event as its own opening.
// The caller owns the returned loader, even when the replay stopped the parser; a null loader
// stops it with PDF_ERR_NO_MEMORY.
CPdfObjectLoader* CPdfObjectLoader::BeginNested(CPdfObjectLoader* pNested, bool bArray, IDelegate* pOwner,
                                                CPdfParser* pParser)
{
    if (!pNested) {
        pParser->Stop(PDF_ERR_NO_MEMORY);
        return nullptr;
    }
    pNested->SetDelegate(pOwner);
    pParser->SetDataHandler(pNested);
    if (bArray)
        pNested->OnArrayBegin(pParser);
    else
        pNested->OnDictionaryBegin(pParser);
    return pNested;
}

// CPdfArrayLoader

void CPdfObjectLoader::OnData(CPdfParser* pParser, const unsigned char*, unsigned, int)
{
    // Raw data and procedures have no place inside an array or dictionary, so these defaults
    // reject them.
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfObjectLoader::OnProcedureBegin(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfObjectLoader::OnProcedureEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

CPdfArrayLoader::CPdfArrayLoader(bool bNoDecryption) : m_source{nullptr, 0, 0, bNoDecryption} {}

CPdfArrayLoader::CPdfArrayLoader(IPdfObjectSource* pDocument, int nNumber, int nGeneration, bool bNoDecryption)
    : m_source{pDocument, nNumber, nGeneration, bNoDecryption}
{
}

CPdfArrayLoader::~CPdfArrayLoader()
{
    // Still set when the parse stopped inside a nested container; deleting it frees the chain of
    // loaders below it as well.
    delete m_pNested;
    if (m_pArray)
        m_pArray->Release();
}

// Hands the loader's reference to the caller, who must release it. The destructor then finds null
// and leaves the object alone.
CPdfObject* CPdfArrayLoader::TakeObject()
{
    CPdfObject* p = m_pArray;
    m_pArray = nullptr;
    return p;
}

// Adds the held integers as plain numbers, in their order of arrival, once it is clear that they
// form no reference. It must run before another element is added, or [1 2 /N] would put the name
// ahead of the numbers. On failure the parser has been stopped and nothing is held any more.
bool CPdfArrayLoader::Flush(CPdfParser* pParser)
{
    int status = PDF_OK;
    if (m_nState >= kOneHeld)
        status = m_pArray->AddInteger(m_nHeld1);
    if (m_nState == kTwoHeld && status == PDF_OK)
        status = m_pArray->AddInteger(m_nHeld2);
    m_nState = kCollecting;
    if (status != PDF_OK)
        pParser->Stop(status);
    return status == PDF_OK;
}

// Consumes the reference to pCreated on each path where it is not null. A null pointer means a
// failed creation unless bNull says that a PDF null is to be stored.
void CPdfArrayLoader::FlushAndAdd(CPdfParser* pParser, CPdfObject* pCreated, bool bNull)
{
    if (!pCreated && !bNull)
        return;  // creation failed and stopped the parse
    int status = PDF_OK;
    // When Flush fails it has already stopped the parser with its own status, so status stays
    // PDF_OK here and no second stop follows.
    if (!Collecting())
        status = PDF_ERR_INVALID;
    else if (Flush(pParser))
        status = m_pArray->AddValue(pCreated);
    if (pCreated)
        pCreated->Release();
    if (status != PDF_OK)
        pParser->Stop(status);
}

// Held integers are flushed before the nested loader starts, since its object is added only after
// it completes and must follow them.
void CPdfArrayLoader::Nest(CPdfParser* pParser, bool bArray)
{
    if (!Collecting()) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    if (!Flush(pParser))
        return;
    m_nState = kNested;
    m_pNested = BeginNested(CreateNested(bArray), bArray, this, pParser);
}

void CPdfArrayLoader::OnArrayBegin(CPdfParser* pParser)
{
    // Only the first begin event opens this array; a later one opens an array inside it.
    if (m_nState != kBefore) {
        Nest(pParser, true);
        return;
    }
    m_pArray = CPdfArray::Create();
    if (!m_pArray) {
        pParser->Stop(PDF_ERR_NO_MEMORY);
        return;
    }
    m_nState = kCollecting;
}

void CPdfArrayLoader::OnDictionaryBegin(CPdfParser* pParser)
{
    Nest(pParser, false);
}

void CPdfArrayLoader::OnInteger(CPdfParser* pParser, int nValue)
{
    if (!Collecting()) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    // A negative number can be neither an object nor a generation number, so it ends a possible
    // reference at once: [5 -1] stores 5, then -1.
    if (nValue < 0) {
        FlushAndAdd(pParser, OrStop(pParser, CPdfSimpleObject::CreateInteger(nValue)));
        return;
    }
    if (m_nState == kTwoHeld) {
        // A third candidate: the first can no longer start a reference.
        int status = m_pArray->AddInteger(m_nHeld1);
        if (status != PDF_OK) {
            pParser->Stop(status);
            return;
        }
        // The pair moves along by one. For [1 2 3 0 R], the 3 stores 1 and leaves 2 and 3 held,
        // the 0 stores 2 and leaves 3 and 0 held, and R turns those into the reference 3 0.
        m_nHeld1 = m_nHeld2;
        m_nHeld2 = nValue;
    } else if (m_nState == kOneHeld) {
        m_nHeld2 = nValue;
        m_nState = kTwoHeld;
    } else {
        m_nHeld1 = nValue;
        m_nState = kOneHeld;
    }
}

void CPdfArrayLoader::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    if (m_nState != kTwoHeld || strcmp(pKeyword, "R") != 0) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    // Marks the held pair as used before FlushAndAdd runs; otherwise Flush would add both numbers
    // as integers ahead of the reference.
    m_nState = kCollecting;
    FlushAndAdd(pParser, OrStop(pParser, CPdfSimpleObject::CreateReference(m_nHeld1, m_nHeld2)));
}

void CPdfArrayLoader::OnName(CPdfParser* pParser, const char* pName)
{
    FlushAndAdd(pParser, OrStop(pParser, CPdfSimpleObject::CreateName(pName)));
}

void CPdfArrayLoader::OnReal(CPdfParser* pParser, float fValue)
{
    // The class name in the call binds it to this implementation, whatever a derived class
    // overrides.
    CPdfArrayLoader::OnWideReal(pParser, fValue);
}

void CPdfArrayLoader::OnWideReal(CPdfParser* pParser, double dValue)
{
    FlushAndAdd(pParser, OrStop(pParser, CPdfSimpleObject::CreateReal(dValue)));
}

void CPdfArrayLoader::OnBoolean(CPdfParser* pParser, int bValue)
{
    FlushAndAdd(pParser, OrStop(pParser, CPdfSimpleObject::CreateBoolean(bValue != 0)));
}

void CPdfArrayLoader::OnNull(CPdfParser* pParser)
{
    FlushAndAdd(pParser, nullptr, true);
}

void CPdfArrayLoader::OnString(CPdfParser* pParser, const char* pData, unsigned nLength)
{
    // Checked before the string is made, so one in the wrong place costs no decryption.
    if (!Collecting()) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    FlushAndAdd(pParser, MakeString(m_source, pParser, pData, nLength));
}

void CPdfArrayLoader::OnArrayEnd(CPdfParser* pParser)
{
    if (!Collecting()) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    // The array may end with held integers, as in [1 2], and these must be stored before the owner
    // takes it.
    if (Flush(pParser))
        Complete(pParser);
}

void CPdfArrayLoader::OnDictionaryEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfArrayLoader::OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser)
{
    if (m_nState != kNested || pLoader != m_pNested) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    // The object is taken first, because deleting the nested loader would release it. That loader
    // is still inside its Complete call at this point.
    CPdfObject* pObject = m_pNested->TakeObject();
    delete m_pNested;
    m_pNested = nullptr;
    pParser->SetDataHandler(this);
    m_nState = kCollecting;
    int status = m_pArray->AddValue(pObject);
    // AddValue retained the object, so the reference from TakeObject is dropped whether or not
    // adding succeeded.
    if (pObject)
        pObject->Release();
    if (status != PDF_OK)
        pParser->Stop(status);
}

// CPdfDictionaryLoader

CPdfDictionaryLoader::CPdfDictionaryLoader(bool bNoDecryption) : m_source{nullptr, 0, 0, bNoDecryption} {}

CPdfDictionaryLoader::CPdfDictionaryLoader(IPdfObjectSource* pDocument, int nNumber, int nGeneration,
                                           bool bNoDecryption)
    : m_source{pDocument, nNumber, nGeneration, bNoDecryption}
{
}

CPdfDictionaryLoader::~CPdfDictionaryLoader()
{
    delete m_pNested;
    if (m_pDict)
        m_pDict->Release();
}

CPdfObject* CPdfDictionaryLoader::TakeObject()
{
    CPdfObject* p = m_pDict;
    m_pDict = nullptr;
    return p;
}

// Copies the name as the key for the next value and moves on to expect that value. The terminating
// zero is copied too, because Store passes the buffer on as a C string.
bool CPdfDictionaryLoader::SetPendingKey(CPdfParser* pParser, const char* pName)
{
    size_t n = strlen(pName);
    if (n > CPdfParser::kMaxTokenLength) {
        pParser->Stop(PDF_ERR_INVALID);
        return false;
    }
    m_key.Clear();
    int status = m_key.Append(pName, static_cast<unsigned>(n + 1));
    if (status != PDF_OK) {
        pParser->Stop(status);
        return false;
    }
    m_nState = kValue;
    return true;
}

// Puts the value under the pending key, consumes the reference to it and expects a key next. A
// repeated key replaces the earlier entry, so the last value stored wins. On failure the state is
// left as it was and the parser has been stopped.
bool CPdfDictionaryLoader::Store(CPdfParser* pParser, CPdfObject* pCreated)
{
    if (!pCreated)
        return false;  // creation failed and stopped the parse
    int status = m_pDict->SetValue(m_key.Data(), pCreated);
    pCreated->Release();
    if (status != PDF_OK) {
        pParser->Stop(status);
        return false;
    }
    m_nState = kKey;
    return true;
}

void CPdfDictionaryLoader::Nest(CPdfParser* pParser, bool bArray)
{
    // A container is accepted only as the value of a pending key, which stays in m_key until
    // OnObjectLoaded stores it.
    if (m_nState != kValue) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    m_nState = kNested;
    m_pNested = BeginNested(CreateNested(bArray), bArray, this, pParser);
}

void CPdfDictionaryLoader::OnDictionaryBegin(CPdfParser* pParser)
{
    if (m_nState != kBefore) {
        Nest(pParser, false);
        return;
    }
    m_pDict = CPdfDictionary::Create();
    if (!m_pDict) {
        pParser->Stop(PDF_ERR_NO_MEMORY);
        return;
    }
    m_nState = kKey;
}

void CPdfDictionaryLoader::OnArrayBegin(CPdfParser* pParser)
{
    Nest(pParser, true);
}

void CPdfDictionaryLoader::OnName(CPdfParser* pParser, const char* pName)
{
    switch (m_nState) {
    case kKey:
        SetPendingKey(pParser, pName);
        break;
    case kValue:
        Store(pParser, OrStop(pParser, CPdfSimpleObject::CreateName(pName)));
        break;
    case kOneHeld:
        // The held integer was the value; the name starts the next entry, and its length is
        // checked as on every other path that makes a key.
        if (Store(pParser, OrStop(pParser, CPdfSimpleObject::CreateInteger(m_nHeld1))))
            SetPendingKey(pParser, pName);
        break;
    default:
        pParser->Stop(PDF_ERR_INVALID);
        break;
    }
}

// Holds a non-negative value back, since /A 7 may be complete or the start of /A 7 0 R. A name or
// the end of the dictionary settles it as the number 7, while a second non-negative integer leaves
// only R as a valid continuation. A third integer, or a negative second one, stops the parse.
void CPdfDictionaryLoader::OnInteger(CPdfParser* pParser, int nValue)
{
    if (m_nState == kValue && nValue < 0) {
        Store(pParser, OrStop(pParser, CPdfSimpleObject::CreateInteger(nValue)));
    } else if (m_nState == kValue) {
        m_nHeld1 = nValue;
        m_nState = kOneHeld;
    } else if (m_nState == kOneHeld && nValue >= 0) {
        m_nHeld2 = nValue;
        m_nState = kTwoHeld;
    } else {
        pParser->Stop(PDF_ERR_INVALID);
    }
}

void CPdfDictionaryLoader::OnReal(CPdfParser* pParser, float fValue)
{
    CPdfDictionaryLoader::OnWideReal(pParser, fValue);
}

void CPdfDictionaryLoader::OnWideReal(CPdfParser* pParser, double dValue)
{
    if (m_nState != kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else
        Store(pParser, OrStop(pParser, CPdfSimpleObject::CreateReal(dValue)));
}

void CPdfDictionaryLoader::OnBoolean(CPdfParser* pParser, int bValue)
{
    if (m_nState != kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else
        Store(pParser, OrStop(pParser, CPdfSimpleObject::CreateBoolean(bValue != 0)));
}

void CPdfDictionaryLoader::OnString(CPdfParser* pParser, const char* pData, unsigned nLength)
{
    if (m_nState != kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else
        Store(pParser, CreateString(pParser, pData, nLength));
}

// The pending key is simply dropped, so an entry stored earlier under the same key stays: /A 1 /A
// null keeps 1.
void CPdfDictionaryLoader::OnNull(CPdfParser* pParser)
{
    // A null value makes no entry.
    if (m_nState != kValue)
        pParser->Stop(PDF_ERR_INVALID);
    else
        m_nState = kKey;
}

void CPdfDictionaryLoader::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    if (m_nState != kTwoHeld || strcmp(pKeyword, "R") != 0)
        pParser->Stop(PDF_ERR_INVALID);
    else
        Store(pParser, OrStop(pParser, CPdfSimpleObject::CreateReference(m_nHeld1, m_nHeld2)));
}

void CPdfDictionaryLoader::OnDictionaryEnd(CPdfParser* pParser)
{
    // In << /A 7 >> no name follows to settle the held integer, so it is stored here. Afterwards a
    // state other than kKey means a key without a value or two integers without R. An empty
    // dictionary is already in kKey and completes.
    if (m_nState == kOneHeld && !Store(pParser, OrStop(pParser, CPdfSimpleObject::CreateInteger(m_nHeld1))))
        return;
    if (m_nState != kKey) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    Complete(pParser);
}

void CPdfDictionaryLoader::OnArrayEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfDictionaryLoader::OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser)
{
    if (m_nState != kNested || pLoader != m_pNested) {
        pParser->Stop(PDF_ERR_INVALID);
        return;
    }
    CPdfObject* pObject = m_pNested->TakeObject();
    delete m_pNested;
    m_pNested = nullptr;
    pParser->SetDataHandler(this);
    m_nState = kValue;
    // Store consumes the reference from TakeObject. A nested loader without an object counts as a
    // null value and makes no entry.
    if (pObject)
        Store(pParser, pObject);
    else
        m_nState = kKey;
}

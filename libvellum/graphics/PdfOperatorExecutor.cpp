#include "graphics/PdfOperatorExecutor.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "graphics/PdfInlineImageLoader.h"
#include "graphics/PdfOperatorHandlers.h"
#include "raster/PdfRasterDevice.h"

#include <limits.h>
#include <string.h>

namespace {

const CPdfMatrix kIdentity = {1, 0, 0, 1, 0, 0};

bool IsLoadedOnce(const char* pCategory)
{
    // Shading entries stay references: a stream shading is loaded with its data, and the
    // shading cache keeps what was built.
    return strcmp(pCategory, "ExtGState") == 0;
}

}  // namespace

const CPdfOperatorExecutor::SOperator CPdfOperatorExecutor::OperatorTable[kOperatorCount] = {
    {"\"", PdfOpNextLineShowSpaced},
    {"'", PdfOpNextLineShow},
    {"B", PdfOpFillStroke},
    {"B*", PdfOpFillStroke},
    {"BDC", PdfOpNothing},
    {"BMC", PdfOpNothing},
    {"BT", PdfOpBeginText},
    {"CS", PdfOpColorSpace},
    {"DP", PdfOpNothing},
    {"Do", PdfOpDo},
    {"EMC", PdfOpNothing},
    {"ET", PdfOpEndText},
    {"F", PdfOpFill},
    {"G", PdfOpGray},
    {"J", PdfOpLineStyle},
    {"K", PdfOpCMYK},
    {"M", PdfOpMiterLimit},
    {"MP", PdfOpNothing},
    {"Q", PdfOpRestore},
    {"RG", PdfOpRGB},
    {"S", PdfOpStroke},
    {"SC", PdfOpColor},
    {"SCN", PdfOpColorN},
    {"T*", PdfOpNextLine},
    {"TD", PdfOpMoveTextSetLeading},
    {"TJ", PdfOpShowArray},
    {"TL", PdfOpTextState},
    {"Tc", PdfOpTextState},
    {"Td", PdfOpMoveText},
    {"Tf", PdfOpFont},
    {"Tj", PdfOpShow},
    {"Tm", PdfOpTextMatrix},
    {"Tr", PdfOpRenderMode},
    {"Ts", PdfOpTextState},
    {"Tw", PdfOpTextState},
    {"Tz", PdfOpTextState},
    {"W", PdfOpClip},
    {"W*", PdfOpClip},
    {"b", PdfOpFillStroke},
    {"b*", PdfOpFillStroke},
    {"c", PdfOpCurveTo},
    {"cm", PdfOpConcat},
    {"cs", PdfOpColorSpace},
    {"d", PdfOpDash},
    {"f", PdfOpFill},
    {"f*", PdfOpFill},
    {"g", PdfOpGray},
    {"gs", PdfOpExtGState},
    {"h", PdfOpClosePath},
    {"i", PdfOpFlatness},
    {"j", PdfOpLineStyle},
    {"k", PdfOpCMYK},
    {"l", PdfOpLineTo},
    {"m", PdfOpMoveTo},
    {"n", PdfOpFill},
    {"q", PdfOpSave},
    {"re", PdfOpRectangle},
    {"rg", PdfOpRGB},
    {"ri", PdfOpNothing},
    {"s", PdfOpStroke},
    {"sc", PdfOpColor},
    {"scn", PdfOpColorN},
    {"sh", PdfOpShading},
    {"v", PdfOpCurveFromCurrent},
    {"w", PdfOpLineWidth},
    {"y", PdfOpCurveToEnd},
};

CPdfOperatorExecutor::CPdfOperatorExecutor(CPdfDocument* pDocument, CPdfRasterDevice* pDevice)
    : m_pDocument(pDocument), m_pDevice(pDevice), m_patternMatrix(kIdentity)
{
    if (pDevice && pDevice->m_pState)
        m_patternMatrix = pDevice->m_pState->m_CTM;
    m_parser.SetDataHandler(this);
    if (!m_scope.StartRun())
        m_bSkipping = true;
}

CPdfOperatorExecutor::~CPdfOperatorExecutor()
{
    ClearOperands();
    for (unsigned i = 0; i < m_pool.Size(); ++i)
        m_pool[i]->Release();
    if (m_pResolved)
        m_pResolved->Release();
    delete m_pNested;
    delete m_pInlineImage;
    m_shadings.Clear();
    m_patterns.Clear();
    m_colorSpaces.Clear();
    m_fonts.Clear();
}

CPdfDictionary* CPdfOperatorExecutor::SetResources(CPdfDictionary* pResources)
{
    m_pResources = pResources;
    m_fonts.Clear();
    m_colorSpaces.Clear();
    m_shadings.Clear();
    m_patterns.Clear();
    if (m_pResolved)
        m_pResolved->Release();
    m_pResolved = CPdfDictionary::Create();
    return m_pResolved;
}

void CPdfOperatorExecutor::MarkIncomplete()
{
    if (m_pDevice)
        m_pDevice->m_nIncomplete = 1;
}

int CPdfOperatorExecutor::ProcessData(const void* pData, size_t nLength, bool bLast)
{
    if (!m_pDevice || !m_pDevice->m_pState)
        return PDF_ERR_BUSY;
    if (!m_bSkipping && !m_scope.SpendContent(nLength))
        m_bSkipping = true;
    if (m_bSkipping) {
        MarkIncomplete();
        return PDF_OK;
    }
    if (m_parser.Parse(pData, nLength, bLast))
        return PDF_OK;
    return m_parser.GetStatus();
}

void CPdfOperatorExecutor::Skip(CPdfParser* pParser)
{
    m_bSkipping = true;
    MarkIncomplete();
    pParser->Stop(PDF_OK);
}

// Operand collection

int CPdfOperatorExecutor::ReserveOperand()
{
    unsigned n = m_operands.Size();
    if (n >= kMaxOperands)
        return PDF_ERR_INVALID;
    if (n < m_operands.Capacity())
        return PDF_OK;
    unsigned nNew = n < 8 ? 16 : 2 * n;
    return m_operands.Reserve(nNew < kMaxOperands ? nNew : kMaxOperands);
}

CPdfSimpleObject* CPdfOperatorExecutor::PushOperand()
{
    if (ReserveOperand() != PDF_OK)
        return nullptr;
    CPdfSimpleObject* pObject;
    if (m_pool.Size()) {
        pObject = m_pool[m_pool.Size() - 1];
        m_pool.SetSize(m_pool.Size() - 1);
    } else {
        pObject = CPdfSimpleObject::CreateInteger(0);
        if (!pObject)
            return nullptr;
    }
    m_operands.Append(pObject);
    return pObject;
}

CPdfSimpleObject* CPdfOperatorExecutor::NewOperand(CPdfParser* pParser)
{
    int status = ReserveOperand();
    CPdfSimpleObject* pObject = status == PDF_OK ? PushOperand() : nullptr;
    if (!pObject)
        pParser->Stop(status != PDF_OK ? status : PDF_ERR_NO_MEMORY);
    return pObject;
}

void CPdfOperatorExecutor::ClearOperands()
{
    for (unsigned i = 0; i < m_operands.Size(); ++i) {
        CPdfObject* pObject = m_operands[i];
        if (!pObject)
            continue;
        if (pObject->IsContainer() || m_pool.Append(static_cast<CPdfSimpleObject*>(pObject)) != PDF_OK)
            pObject->Release();
    }
    m_operands.Clear();
}

void CPdfOperatorExecutor::OnName(CPdfParser* pParser, const char* pName)
{
    CPdfSimpleObject* pObject = NewOperand(pParser);
    if (pObject && pObject->SetName(pName) != PDF_OK)
        pParser->Stop(PDF_ERR_NO_MEMORY);
}

void CPdfOperatorExecutor::OnString(CPdfParser* pParser, const char* pData, unsigned nLength)
{
    CPdfSimpleObject* pObject = NewOperand(pParser);
    if (pObject && pObject->SetString(pData, nLength) != PDF_OK)
        pParser->Stop(PDF_ERR_NO_MEMORY);
}

void CPdfOperatorExecutor::OnInteger(CPdfParser* pParser, int nValue)
{
    CPdfSimpleObject* pObject = NewOperand(pParser);
    if (pObject)
        pObject->SetInteger(nValue);
}

void CPdfOperatorExecutor::OnReal(CPdfParser* pParser, float fValue)
{
    CPdfSimpleObject* pObject = NewOperand(pParser);
    if (pObject)
        pObject->SetReal(fValue);
}

void CPdfOperatorExecutor::OnBoolean(CPdfParser* pParser, int bValue)
{
    CPdfSimpleObject* pObject = NewOperand(pParser);
    if (pObject)
        pObject->SetBoolean(bValue != 0);
}

void CPdfOperatorExecutor::OnNull(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_UNSUPPORTED);
}

void CPdfOperatorExecutor::StartNested(CPdfParser* pParser, bool bArray)
{
    // Reserved before the loader runs, so that its object always finds room.
    int status = ReserveOperand();
    if (status != PDF_OK) {
        pParser->Stop(status);
        return;
    }
    // No document: content strings are never encrypted.
    const CPdfObjectLoader::CSource source = {nullptr, 0, 0, true};
    m_pNested = CPdfObjectLoader::StartNested(bArray, source, this, pParser);
}

void CPdfOperatorExecutor::OnArrayBegin(CPdfParser* pParser)
{
    StartNested(pParser, true);
}

void CPdfOperatorExecutor::OnDictionaryBegin(CPdfParser* pParser)
{
    StartNested(pParser, false);
}

void CPdfOperatorExecutor::OnArrayEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfOperatorExecutor::OnDictionaryEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfOperatorExecutor::OnData(CPdfParser* pParser, const unsigned char*, unsigned, int)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfOperatorExecutor::OnProcedureBegin(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfOperatorExecutor::OnProcedureEnd(CPdfParser* pParser)
{
    pParser->Stop(PDF_ERR_INVALID);
}

void CPdfOperatorExecutor::OnObjectLoaded(CPdfObjectLoader* pLoader, CPdfParser* pParser)
{
    if (m_pInlineImage && pLoader == static_cast<CPdfObjectLoader*>(m_pInlineImage)) {
        EndInlineImage(pParser);
        return;
    }
    pParser->SetDataHandler(this);
    CPdfObject* pObject = pLoader->TakeObject();
    delete pLoader;
    if (pLoader == m_pNested)
        m_pNested = nullptr;
    if (!pObject)
        return;
    if (m_operands.Append(pObject) != PDF_OK) {
        pObject->Release();
        pParser->Stop(PDF_ERR_NO_MEMORY);
    }
}

// Operators

void CPdfOperatorExecutor::OnKeyword(CPdfParser* pParser, const char* pKeyword)
{
    if (!m_scope.SpendOperator()) {
        ClearOperands();
        Skip(pParser);
        return;
    }
    if (strcmp(pKeyword, "BI") == 0) {
        ClearOperands();
        StartInlineImage(pParser);
        return;
    }
    int status = RunOperator(pKeyword);
    if (status != PDF_OK)
        pParser->Stop(status);
    ClearOperands();
}

int CPdfOperatorExecutor::RunOperator(const char* pKeyword)
{
    unsigned lo = 0, hi = kOperatorCount;
    while (lo < hi) {
        unsigned mid = (lo + hi) / 2;
        int c = strcmp(pKeyword, OperatorTable[mid].pName);
        if (c == 0)
            return OperatorTable[mid].pHandler(this, m_pDevice, m_operands, pKeyword);
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    if (strcmp(pKeyword, "BX") == 0) {
        if (m_nCompatibilityDepth < INT_MAX)
            ++m_nCompatibilityDepth;
        return PDF_OK;
    }
    if (m_nCompatibilityDepth == 0)
        return PDF_ERR_INVALID;
    if (strcmp(pKeyword, "EX") == 0)
        --m_nCompatibilityDepth;
    return PDF_OK;
}

int CPdfOperatorExecutor::SaveState()
{
    if (m_nSavedStates >= kMaxSavedStates) {
        if (m_nUncountedSaves < UINT_MAX)
            ++m_nUncountedSaves;
        return PDF_OK;
    }
    int status = m_pDevice->SaveState();
    if (status == PDF_OK)
        ++m_nSavedStates;
    return status;
}

int CPdfOperatorExecutor::RestoreState()
{
    if (m_nUncountedSaves) {
        --m_nUncountedSaves;
        return PDF_OK;
    }
    if (m_nSavedStates)
        --m_nSavedStates;
    return m_pDevice->RestoreState();
}

// Resources

int CPdfOperatorExecutor::ResolveCategory(const char* pCategory, CPdfDictionary** ppCategory)
{
    CPdfObject* pHeld = m_pResolved->Find(pCategory);
    if (!pHeld) {
        CPdfObject* pValue = m_pResources->Find(pCategory);
        if (!pValue)
            return PDF_ERR_NOT_FOUND;
        CPdfIndirectObject resolver(m_pDocument);
        switch (pValue->GetType()) {
        case PDF_TYPE_DICTIONARY: {
            int status = pValue->Clone(&pHeld);
            if (status != PDF_OK)
                return status;
            break;
        }
        case PDF_TYPE_REFERENCE: {
            int nNumber = 0, nGeneration = 0;
            static_cast<CPdfSimpleObject*>(pValue)->GetReference(&nNumber, &nGeneration);
            int status = m_pDocument ? m_pDocument->LoadObject(nNumber, nGeneration, &resolver) : PDF_ERR_NOT_FOUND;
            if (status != PDF_OK)
                return status;
            pHeld = resolver.GetObject();
            if (!pHeld || pHeld->GetType() != PDF_TYPE_DICTIONARY)
                return PDF_ERR_INVALID;
            pHeld->Retain();
            break;
        }
        case PDF_TYPE_ARRAY:
            return PDF_ERR_INVALID;
        default:
            return PDF_ERR_WRONG_TYPE;
        }
        int status = m_pResolved->SetValue(pCategory, pHeld);
        pHeld->Release();
        if (status != PDF_OK)
            return status;
    }
    *ppCategory = static_cast<CPdfDictionary*>(pHeld);
    return PDF_OK;
}

int CPdfOperatorExecutor::GetResource(const char* pCategory, const char* pName, CPdfObject** ppValue)
{
    *ppValue = nullptr;
    if (!m_pResources)
        return PDF_ERR_NOT_FOUND;
    if (!m_pResolved)
        return m_pDocument ? m_pDocument->GetResource(m_pResources, pCategory, pName, ppValue) : PDF_ERR_NOT_FOUND;
    CPdfDictionary* pCategoryDict = nullptr;
    int status = ResolveCategory(pCategory, &pCategoryDict);
    if (status != PDF_OK)
        return status;
    CPdfObject* pEntry = pCategoryDict->Find(pName);
    if (!pEntry)
        return PDF_ERR_NOT_FOUND;
    if (pEntry->GetType() == PDF_TYPE_REFERENCE && IsLoadedOnce(pCategory) && m_pDocument) {
        int nNumber = 0, nGeneration = 0;
        static_cast<CPdfSimpleObject*>(pEntry)->GetReference(&nNumber, &nGeneration);
        CPdfIndirectObject resolver(m_pDocument);
        status = m_pDocument->LoadObject(nNumber, nGeneration, &resolver);
        if (status != PDF_OK)
            return status;
        CPdfObject* pLoaded = resolver.GetObject();
        if (!pLoaded)
            return PDF_ERR_NOT_FOUND;
        status = pCategoryDict->SetValue(pName, pLoaded);
        if (status != PDF_OK)
            return status;
        pEntry = pLoaded;
    }
    pEntry->Retain();
    *ppValue = pEntry;
    return PDF_OK;
}

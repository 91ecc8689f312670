/*
 * Fills each action type from its dictionary. Every Load first runs the base part, which builds
 * the /Next actions, and then reads its own entries, stopping at the first required one that
 * fails. A failed object may be left half filled, since its creator deletes it. The two form
 * actions share the reading of /Fields and /Flags through a common base and differ in how one
 * /Fields element becomes a name.
 */
#include "annotations/PdfActionTypes.h"

#include "annotations/PdfForm.h"
#include "annotations/PdfFormField.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"
#include "fonts/PdfDocEncoding.h"
#include "graphics/PdfBufferedStream.h"

#include <new>
#include <stdlib.h>
#include <string.h>

namespace {

// /D of GoTo and GoToR: required.
int LoadDestination(CPdfDocument* pDocument, CPdfDictionary* pDictionary, CPdfDestination* pDestination)
{
    // A missing entry is reported as a wrong type, not as PDF_ERR_NOT_FOUND, which some callers in
    // this code treat as optional.
    CPdfObject* pValue = pDictionary->Find("D");
    if (!pValue)
        return PDF_ERR_WRONG_TYPE;
    return pDestination->Load(pDocument, pValue);
}

// /F of GoToR and Launch: required.
int LoadFile(CPdfDocument* pDocument, CPdfDictionary* pDictionary, CPdfFileSpecification* pFile)
{
    CPdfObject* pValue = pDictionary->Find("F");
    if (!pValue)
        return PDF_ERR_WRONG_TYPE;
    return pFile->Load(pDocument, pValue);
}

// /NewWindow: false unless it is a true boolean.
bool ReadNewWindow(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(pDocument);
    unsigned char bValue = 0;
    // A failed read counts as false and does not fail the action.
    return pDictionary->GetBoolean("NewWindow", &bValue, &resolver) == PDF_OK && bValue;
}

// The field of the document's form that a /Fields element refers to; null for anything else.
const CPdfFormField* FieldOfForm(CPdfDocument* pDocument, CPdfArray* pFields, CPdfArray::Node* pNode)
{
    int nNumber = 0, nGeneration = 0;
    // Works on the reference and not on the object behind it, so a direct element gives null.
    if (pFields->GetNodeReference(pNode, &nNumber, &nGeneration) != PDF_OK)
        return nullptr;
    // The form is used without a check because LoadBase has already refused documents that have
    // none.
    return pDocument->GetForm()->GetFieldById(nNumber, nGeneration);
}

}  // namespace

// Wraps a bare destination in a GoTo action. There is no action dictionary, so Load is bypassed
// and only the destination is read; the result has no following actions. On failure *ppAction is
// left untouched.
int CPdfActionGoTo::CreateFromDestination(CPdfDocument* pDocument, CPdfObject* pDestination, CPdfAction** ppAction)
{
    CPdfActionGoTo* pAction = new (std::nothrow) CPdfActionGoTo;
    if (!pAction)
        return PDF_ERR_NO_MEMORY;
    int status = pAction->m_destination.Load(pDocument, pDestination);
    if (status != PDF_OK) {
        delete pAction;
        return status;
    }
    *ppAction = pAction;
    return PDF_OK;
}

int CPdfActionGoTo::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    int status = CPdfAction::Load(pDocument, pDictionary);
    return status == PDF_OK ? LoadDestination(pDocument, pDictionary, &m_destination) : status;
}

int CPdfActionGoToRemote::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    int status = CPdfAction::Load(pDocument, pDictionary);
    if (status == PDF_OK)
        status = LoadFile(pDocument, pDictionary, &m_file);
    if (status != PDF_OK)
        return status;
    m_bNewWindow = ReadNewWindow(pDocument, pDictionary);
    return LoadDestination(pDocument, pDictionary, &m_destination);
}

CPdfActionURI::~CPdfActionURI()
{
    // The buffer comes from malloc in Load, so it must be released with free.
    free(m_pURI);
}

int CPdfActionURI::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    int status = CPdfAction::Load(pDocument, pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(pDocument);
    const char* pData = nullptr;
    unsigned nLength = 0;
    status = pDictionary->GetString("URI", &pData, &nLength, &resolver);
    if (status != PDF_OK)
        return status;
    // The length is widened before the addition, so that where size_t is wider than unsigned the
    // largest length does not wrap to 0.
    m_pURI = static_cast<char*>(malloc(static_cast<size_t>(nLength) + 1));
    if (!m_pURI)
        return PDF_ERR_NO_MEMORY;
    memcpy(m_pURI, pData, nLength);
    // The terminator lets the address be used as a C string, while the stored length stays exact
    // even if the data contains zero bytes.
    m_pURI[nLength] = 0;
    m_nURILength = nLength;
    unsigned char bIsMap = 0;
    m_bIsMap = pDictionary->GetBoolean("IsMap", &bIsMap) == PDF_OK && bIsMap;
    return PDF_OK;
}

int CPdfActionLaunch::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    int status = CPdfAction::Load(pDocument, pDictionary);
    if (status == PDF_OK)
        status = LoadFile(pDocument, pDictionary, &m_file);
    if (status == PDF_OK)
        m_bNewWindow = ReadNewWindow(pDocument, pDictionary);
    return status;
}

int CPdfActionNamed::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    int status = CPdfAction::Load(pDocument, pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(pDocument);
    const char* pName = nullptr;
    status = pDictionary->GetName("N", &pName, &resolver);
    if (status != PDF_OK)
        return status;
    // A name that is not in this table leaves m_nNamed as it was and the load still succeeds, so
    // an unknown named action is not an error.
    static const struct {
        const char* pName;
        int nValue;
    } kNames[] = {{"NextPage", PDF_NAMED_NEXTPAGE},
                  {"PrevPage", PDF_NAMED_PREVPAGE},
                  {"FirstPage", PDF_NAMED_FIRSTPAGE},
                  {"LastPage", PDF_NAMED_LASTPAGE}};
    for (const auto& entry : kNames)
        if (strcmp(pName, entry.pName) == 0)
            m_nNamed = entry.nValue;
    return PDF_OK;
}

int CPdfActionJS::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    int status = CPdfAction::Load(pDocument, pDictionary);
    if (status != PDF_OK)
        return status;
    CPdfIndirectObject resolver(pDocument);
    const char* pData = nullptr;
    unsigned nLength = 0;
    // The script may be a string or a stream. If it cannot be read as a string for whatever
    // reason, the stream is tried.
    if (pDictionary->GetString("JS", &pData, &nLength, &resolver) == PDF_OK)
        return Decode(reinterpret_cast<const unsigned char*>(pData), nLength);
    int nNumber = 0, nGeneration = 0;
    // Streams in a PDF are always indirect objects, so without a reference there is nothing left
    // to try.
    if (pDictionary->GetReference("JS", &nNumber, &nGeneration) != PDF_OK)
        return PDF_ERR_WRONG_TYPE;
    CPdfBufferedStream stream(pDocument);
    status = pDocument->LoadObject(nNumber, nGeneration, &stream);
    if (status != PDF_OK)
        return status;
    // Decoding copies the text into m_script while the local stream still holds the data.
    return Decode(stream.Data(), stream.Length());
}

// Converts the script to 16-bit units. Data starting with the bytes FE FF is UTF-16 with the high
// byte first; otherwise each byte is one PDFDocEncoding character. FE FF 20 AC has length 4, hence
// (4 - 2) / 2 = 1 unit, 0x20AC. An odd last byte is dropped, and surrogate pairs are copied as two
// units.
int CPdfActionJS::Decode(const unsigned char* pData, size_t nLength)
{
    bool bUtf16 = nLength > 1 && pData[0] == 0xFE && pData[1] == 0xFF;
    size_t nUnits = bUtf16 ? (nLength - 2) / 2 : nLength;
    // Below this bound neither the cast to unsigned nor the added 1 can wrap.
    if (nUnits >= 0x7FFFFFF0u)
        return PDF_ERR_NO_MEMORY;
    // One allocation up front: the buffer would otherwise grow a few units at a time. An
    // empty script keeps no buffer, so that its text is the terminator alone.
    int status = nUnits ? m_script.Reserve(static_cast<unsigned>(nUnits) + 1) : PDF_OK;
    for (size_t i = 0; i < nUnits && status == PDF_OK; ++i) {
        unsigned short c = bUtf16 ? static_cast<unsigned short>(pData[2 + 2 * i] << 8 | pData[3 + 2 * i])
                                  : static_cast<unsigned short>(PdfDocEncodingToUnicode(nullptr, pData[i]));
        status = m_script.AppendChar(c);
    }
    return status;
}

CPdfActionForm::~CPdfActionForm()
{
    if (!m_pFieldNames)
        return;
    // The list holds bare pointers, so each name is deleted before the list itself. This also
    // cleans up after a LoadFields that stopped halfway.
    for (auto* pNode = m_pFieldNames->Head(); pNode; pNode = pNode->next)
        delete pNode->value;
    delete m_pFieldNames;
}

// The form is checked before the base part runs, so a document without one fails before any /Next
// action is built.
int CPdfActionForm::LoadBase(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    // Field names and references mean nothing without the document's form.
    if (!pDocument->GetForm())
        return PDF_ERR_WRONG_TYPE;
    return CPdfAction::Load(pDocument, pDictionary);
}

// Builds one name per /Fields element, in order, and leaves the conversion to ReadFieldName of the
// concrete class. Without /Fields the list stays null, which differs from the empty list that an
// empty array gives.
int CPdfActionForm::LoadFields(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(pDocument);
    CPdfArray* pFields = nullptr;
    int status = pDictionary->GetArray("Fields", &pFields, &resolver);
    if (status == PDF_ERR_NOT_FOUND)
        return PDF_OK;
    if (status != PDF_OK)
        return status;
    m_pFieldNames = new (std::nothrow) CPdfList<CPdfStringBuffer*>;
    if (!m_pFieldNames)
        return PDF_ERR_NO_MEMORY;
    for (CPdfArray::Node* pNode = pFields->Head(); pNode; pNode = pNode->next) {
        CPdfStringBuffer* pName = new (std::nothrow) CPdfStringBuffer;
        if (!pName)
            return PDF_ERR_NO_MEMORY;
        // Appended while still empty: from here on the destructor owns the name, so a failed read
        // below can simply return.
        status = m_pFieldNames->Append(pName);
        if (status != PDF_OK) {
            delete pName;
            return status;
        }
        status = ReadFieldName(pDocument, pFields, pNode, pName);
        if (status != PDF_OK)
            return status;
    }
    return PDF_OK;
}

int CPdfActionForm::LoadFlags(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    CPdfIndirectObject resolver(pDocument);
    int status = pDictionary->GetInteger("Flags", &m_nFlags, &resolver);
    // Missing flags are not an error and m_nFlags keeps the value it had; any other failure, such
    // as a wrong type, is passed on.
    return status == PDF_ERR_NOT_FOUND ? PDF_OK : status;
}

int CPdfActionSubmitForm::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    int status = LoadBase(pDocument, pDictionary);
    // Only a local, because the action keeps nothing but the address, copied into m_url before the
    // function returns.
    CPdfFileSpecification file;
    if (status == PDF_OK)
        status = LoadFile(pDocument, pDictionary, &file);
    if (status != PDF_OK)
        return status;
    const char* pFileSystem = file.FileSystem();
    // The target must be a file specification whose file system is "URL". One that names no file
    // system is refused as well.
    if (!pFileSystem || strcmp(pFileSystem, "URL") != 0)
        return PDF_ERR_WRONG_TYPE;
    unsigned nLength = 0;
    const unsigned char* pURL = file.GetFileName(&nLength);
    // A specification without a file name gives an empty address and not a failure.
    status = m_url.Assign(reinterpret_cast<const char*>(pURL), pURL ? nLength : 0);
    if (status == PDF_OK)
        status = LoadFields(pDocument, pDictionary);
    return status == PDF_OK ? LoadFlags(pDocument, pDictionary) : status;
}

// A field of the form by reference, else the element as text; a failed read fails the load.
int CPdfActionSubmitForm::ReadFieldName(CPdfDocument* pDocument, CPdfArray* pFields, CPdfArray::Node* pNode,
                                        CPdfStringBuffer* pName)
{
    // The reference is tried first, so an element that points to a field of the form gives that
    // field's full name without being read as text.
    if (const CPdfFormField* pField = FieldOfForm(pDocument, pFields, pNode))
        return pName->Append(pField->GetFullName());
    CPdfIndirectObject resolver(pDocument);
    return pFields->GetNodeText(pNode, *pName, &resolver);
}

int CPdfActionResetForm::Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary)
{
    int status = LoadBase(pDocument, pDictionary);
    if (status == PDF_OK)
        status = LoadFields(pDocument, pDictionary);
    return status == PDF_OK ? LoadFlags(pDocument, pDictionary) : status;
}

// The element as text, else a field of the form by reference; anything else stays an empty
// name, so that a reset skips it.
int CPdfActionResetForm::ReadFieldName(CPdfDocument* pDocument, CPdfArray* pFields, CPdfArray::Node* pNode,
                                       CPdfStringBuffer* pName)
{
    CPdfIndirectObject resolver(pDocument);
    int status = pFields->GetNodeText(pNode, *pName, &resolver);
    // Only success and lack of memory end here; every other error means that the element is not
    // text and may be a field.
    if (status == PDF_OK || status == PDF_ERR_NO_MEMORY)
        return status;
    // The failed read may have left part of a text behind, which would otherwise end up in front
    // of the field's name.
    pName->Empty();
    const CPdfFormField* pField = FieldOfForm(pDocument, pFields, pNode);
    // An element that is neither text nor a field keeps its empty entry, so the list still has one
    // name per element. The submit action fails its load on such an element.
    return pField ? pName->Append(pField->GetFullName()) : PDF_OK;
}

#ifndef VELLUM_ANNOTATIONS_PDFACTIONTYPES_H
#define VELLUM_ANNOTATIONS_PDFACTIONTYPES_H

#include "annotations/PdfAction.h"
#include "annotations/PdfDestination.h"
#include "core/PdfFileSpecification.h"
#include "core/PdfList.h"
#include "core/PdfObject.h"
#include "core/PdfString.h"


class CPdfActionGoTo : public CPdfAction {
public:
    CPdfActionGoTo() : CPdfAction(PDF_ACTION_GOTO) {}
    // A GoTo without following actions from a /Dest value (name, string, array or reference).
    static int CreateFromDestination(CPdfDocument* pDocument, CPdfObject* pDestination, CPdfAction** ppAction);
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary) override;
    const CPdfDestination& GetDestination() const { return m_destination; }

private:
    CPdfDestination m_destination;
};

class CPdfActionGoToRemote : public CPdfAction {
public:
    CPdfActionGoToRemote() : CPdfAction(PDF_ACTION_GOTOR) {}
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary) override;
    const CPdfDestination& GetDestination() const { return m_destination; }
    const CPdfFileSpecification& GetFile() const { return m_file; }
    bool GetNewWindow() const { return m_bNewWindow; }

private:
    CPdfDestination m_destination;
    CPdfFileSpecification m_file;
    bool m_bNewWindow = false;
};

class CPdfActionURI : public CPdfAction {
public:
    CPdfActionURI() : CPdfAction(PDF_ACTION_URI) {}
    ~CPdfActionURI() override;
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary) override;
    // The /URI bytes, NUL-terminated; the length counts the bytes only, so that bytes after
    // an embedded NUL are not lost to a binding that converts them.
    const char* GetURI() const { return m_pURI; }
    unsigned GetURILength() const { return m_nURILength; }
    bool GetIsMap() const { return m_bIsMap; }

private:
    char* m_pURI = nullptr;
    unsigned m_nURILength = 0;
    bool m_bIsMap = false;
};

class CPdfActionLaunch : public CPdfAction {
public:
    CPdfActionLaunch() : CPdfAction(PDF_ACTION_LAUNCH) {}
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary) override;
    const CPdfFileSpecification& GetFile() const { return m_file; }
    bool GetNewWindow() const { return m_bNewWindow; }

private:
    CPdfFileSpecification m_file;
    bool m_bNewWindow = false;
};

class CPdfActionNamed : public CPdfAction {
public:
    CPdfActionNamed() : CPdfAction(PDF_ACTION_NAMED) {}
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary) override;
    int GetNamedAction() const { return m_nNamed; }

private:
    int m_nNamed = PDF_NAMED_OTHER;
};

class CPdfActionJS : public CPdfAction {
public:
    CPdfActionJS() : CPdfAction(PDF_ACTION_JAVASCRIPT) {}
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary) override;
    // UTF-16, NUL-terminated.
    const CPdfStringBuffer& GetScript() const { return m_script; }

private:
    int Decode(const unsigned char* pData, size_t nLength);

    CPdfStringBuffer m_script;
};

// What the two form actions share: /Flags as stored and the names of /Fields.
class CPdfActionForm : public CPdfAction {
public:
    ~CPdfActionForm() override;
    int GetFlags() const { return m_nFlags; }
    // Fully qualified names in /Fields order (an element that names nothing is empty); null
    // when /Fields is absent, which means every field.
    const CPdfList<CPdfStringBuffer*>* GetFieldNames() const { return m_pFieldNames; }

protected:
    explicit CPdfActionForm(int nType) : CPdfAction(nType) {}
    // The base part, after the check that the document has a form.
    int LoadBase(CPdfDocument* pDocument, CPdfDictionary* pDictionary);
    // /Fields, each element turned into a name by the subclass.
    int LoadFields(CPdfDocument* pDocument, CPdfDictionary* pDictionary);
    int LoadFlags(CPdfDocument* pDocument, CPdfDictionary* pDictionary);
    virtual int ReadFieldName(CPdfDocument* pDocument, CPdfArray* pFields, CPdfArray::Node* pNode,
                              CPdfStringBuffer* pName) = 0;

private:
    int m_nFlags = 0;
    CPdfList<CPdfStringBuffer*>* m_pFieldNames = nullptr;
};

class CPdfActionSubmitForm : public CPdfActionForm {
public:
    CPdfActionSubmitForm() : CPdfActionForm(PDF_ACTION_SUBMITFORM) {}
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary) override;
    // The file name of the /F URL specification, NUL-terminated.
    const CPdfAsciiStringBuffer& GetURL() const { return m_url; }

private:
    int ReadFieldName(CPdfDocument* pDocument, CPdfArray* pFields, CPdfArray::Node* pNode,
                      CPdfStringBuffer* pName) override;

    CPdfAsciiStringBuffer m_url;
};

class CPdfActionResetForm : public CPdfActionForm {
public:
    CPdfActionResetForm() : CPdfActionForm(PDF_ACTION_RESETFORM) {}
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary) override;

private:
    int ReadFieldName(CPdfDocument* pDocument, CPdfArray* pFields, CPdfArray::Node* pNode,
                      CPdfStringBuffer* pName) override;
};

#endif

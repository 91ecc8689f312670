#ifndef VELLUM_ANNOTATIONS_PDFACTION_H
#define VELLUM_ANNOTATIONS_PDFACTION_H

#include "core/PdfVector.h"

class CPdfDictionary;
class CPdfDocument;
class CPdfObject;

// Action types by their place in the standard's list; the engine reads these eight.
enum PdfActionType : int {
    PDF_ACTION_GOTO = 0,
    PDF_ACTION_GOTOR = 1,
    PDF_ACTION_LAUNCH = 3,
    PDF_ACTION_URI = 5,
    PDF_ACTION_NAMED = 9,
    PDF_ACTION_SUBMITFORM = 10,
    PDF_ACTION_RESETFORM = 11,
    PDF_ACTION_JAVASCRIPT = 13,
};

// What a Named action asks for; 0 for any name the engine does not know.
enum PdfNamedAction : int {
    PDF_NAMED_OTHER = 0,
    PDF_NAMED_FIRSTPAGE = 1,
    PDF_NAMED_PREVPAGE = 2,
    PDF_NAMED_NEXTPAGE = 3,
    PDF_NAMED_LASTPAGE = 4,
};

// The typed reading of an action dictionary with the actions of its /Next chain. Not reference
// counted: it belongs to whoever created it, and deleting it deletes its following actions.
class CPdfAction {
public:
    // Bounds of one /Next graph: how deep chains nest and how many actions one Create builds.
    static constexpr unsigned kMaxNesting = 32;
    static constexpr unsigned kMaxActions = 1000;

    // Builds the action that /S names and loads it; on success the caller owns *ppAction.
    static int Create(CPdfDocument* pDocument, CPdfDictionary* pDictionary, CPdfAction** ppAction);

    CPdfAction(const CPdfAction&) = delete;
    CPdfAction& operator=(const CPdfAction&) = delete;
    // Reads the members; the base part reads /Next. Called once, by the creators.
    virtual int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary);
    virtual ~CPdfAction();

    int GetType() const { return m_nType; }
    unsigned GetNextCount() const { return m_next.Size(); }
    CPdfAction* GetNext(unsigned index) const { return index < m_next.Size() ? m_next[index] : nullptr; }

    // The state of one Create over a /Next graph.
    struct SBuild;

protected:
    explicit CPdfAction(int nType) : m_nType(nType) {}

private:
    static int CreateIn(SBuild* pBuild, CPdfDocument* pDocument, CPdfDictionary* pDictionary, CPdfAction** ppAction);
    int AppendNext(CPdfDocument* pDocument, CPdfObject* pValue);

    int m_nType;
    CPdfVector<CPdfAction*, 10> m_next;
    SBuild* m_pBuild = nullptr;  // set only while Load runs under Create
};

#endif

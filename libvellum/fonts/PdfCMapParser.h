#ifndef VELLUM_FONTS_PDFCMAPPARSER_H
#define VELLUM_FONTS_PDFCMAPPARSER_H

#include "core/PdfPSInterpreter.h"

#include <stddef.h>
#include <stdint.h>

class CPdfDocument;
class CPdfGenericCMap;
class CPdfObject;

// One run of a CMap program into a generic CMap: the program's operators define codespace,
// bf, cid and notdef ranges; usecmap asks the owner for the named predefined CMap.
class CPdfCMapParser {
public:
    // The owner may be null (usecmap then gives -989); neither is owned.
    CPdfCMapParser(CPdfDocument* pOwner, CPdfGenericCMap* pTarget);
    CPdfCMapParser(const CPdfCMapParser&) = delete;
    CPdfCMapParser& operator=(const CPdfCMapParser&) = delete;

    // Initialises the interpreter and registers the CMap operators; once, before the first bytes.
    int RegisterOperators();
    // Runs a chunk of the program (registering first when that has not been done); the first
    // failing operator's status, the parser's final status on the last chunk, else 0.
    int Feed(const unsigned char* pData, size_t nLength, bool bLast);

    // A code operand: a string of 1 to 4 bytes as a big-endian value; -999 for anything else.
    static int StringToCode(const CPdfObject* pObject, uint32_t* pCode);

    CPdfDocument* GetOwner() const { return m_pOwner; }
    CPdfGenericCMap* GetTarget() const { return m_pTarget; }
    CPdfPSInterpreter* GetInterpreter() { return &m_interpreter; }
    int GetState() const { return m_nState; }
    void SetState(int nState) { m_nState = nState; }
    int GetPendingCount() const { return m_nPending; }
    void SetPendingCount(int nCount) { m_nPending = nCount; }

private:
    CPdfDocument* m_pOwner;
    CPdfGenericCMap* m_pTarget;
    CPdfPSInterpreter m_interpreter;
    bool m_bRegistered = false;
    int m_nPending = 0;
    int m_nState = 0;
};

#endif

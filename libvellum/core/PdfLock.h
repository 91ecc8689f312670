#ifndef VELLUM_CORE_PDFLOCK_H
#define VELLUM_CORE_PDFLOCK_H

#include "core/PdfErrors.h"

// Mutual exclusion between the application's threads, held by the creator of a document. Kind
// 0 is the document lock (object model, pages, annotations, caches), kind 1 the writer lock
// (changed objects and saves); the kinds are independent. The engine never deletes it.
class IPdfLock {
public:
    // Blocks until the calling thread holds the kind.
    virtual int Lock(int nKind) = 0;
    virtual int Unlock(int nKind) = 0;
    // Takes the kind without waiting: 0 when taken, otherwise the status the engine operation
    // gives up with (busy is -994).
    virtual int TryLock(int nKind) = 0;
    // Non-zero while the kind is held.
    virtual int HasLock(int nKind) = 0;

protected:
    ~IPdfLock() = default;
};

// The engine's try-lock: 0 without a lock object. A positive answer would pass for a
// status nobody checks for (statuses are never positive), so it counts as busy.
inline int PdfTryLock(IPdfLock* pLock, int nKind)
{
    if (!pLock)
        return PDF_OK;
    int status = pLock->TryLock(nKind);
    return status > 0 ? PDF_ERR_BUSY : status;
}

#endif

#ifndef VELLUM_CORE_PDFPROGRESSLISTENER_H
#define VELLUM_CORE_PDFPROGRESSLISTENER_H

#include <stdint.h>

// Told how far a long operation has come; the application implements it. The engine sets the
// maximum once at the start and the progress as it goes, ending at the maximum.
class CPdfProgressListener {
public:
    virtual void SetProgressMax(uint32_t nMax) = 0;
    virtual void SetProgress(uint32_t nProgress) = 0;
    virtual uint32_t GetProgressMax() = 0;
    virtual uint32_t GetProgress() = 0;
    virtual ~CPdfProgressListener() = default;
};

#endif

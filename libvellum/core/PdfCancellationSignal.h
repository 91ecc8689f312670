#ifndef VELLUM_CORE_PDFCANCELLATIONSIGNAL_H
#define VELLUM_CORE_PDFCANCELLATIONSIGNAL_H

// Polled by long operations (saves, signature checks); they stop with -984 once it says so.
// The application implements it.
class CPdfCancellationSignal {
public:
    virtual void Cancel() = 0;
    // 1 once cancellation was asked for, else 0.
    virtual int IsCancelled() = 0;
    virtual ~CPdfCancellationSignal() = default;
};

#endif

#ifndef VELLUM_CORE_PDFERRORS_H
#define VELLUM_CORE_PDFERRORS_H

// The engine's one set of status codes. The values are fixed: the Java side receives them
// unchanged and compares against them. 0 is success; no operation returns a positive status.
enum : int {
    PDF_OK = 0,
    PDF_ERR_NO_MEMORY = -1000,
    PDF_ERR_INVALID = -999,
    PDF_ERR_NOT_FOUND = -998,
    PDF_ERR_UNSUPPORTED = -997,
    PDF_ERR_WRONG_TYPE = -996,
    PDF_ERR_FORMAT = -995,
    PDF_ERR_BUSY = -994,
    PDF_ERR_ACCESS_DENIED = -993,
    PDF_ERR_OVERFLOW = -992,
    PDF_ERR_UNDERFLOW = -991,
    PDF_ERR_UNSUPPORTED_SECURITY = -990,
    PDF_ERR_NOT_IMPLEMENTED = -989,
    PDF_ERR_NO_SPACE = -988,
    // -987 is not used.
    PDF_ERR_SIGNER = -986,
    PDF_ERR_TIMESTAMP = -985,
    PDF_ERR_CANCELLED = -984,
    PDF_ERR_NOT_PDF = -983,
    PDF_ERR_WRITE = -982,
};

// The code's name ("PDF_ERR_FORMAT"), "PDF_OK" for 0, or "unknown" for anything else.
const char* PdfStatusName(int status);

#endif

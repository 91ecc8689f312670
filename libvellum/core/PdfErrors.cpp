/*
 * Turns a status code into the spelling of its constant through one switch over string literals,
 * so the result needs no freeing and stays valid as long as the program runs.
 */
#include "core/PdfErrors.h"

const char* PdfStatusName(int status)
{
    // A code added to the enum needs its own case here, or it falls through to the default. The
    // unused value -987 gives "unknown", as does any positive number.
    switch (status) {
    case PDF_OK: return "PDF_OK";
    case PDF_ERR_NO_MEMORY: return "PDF_ERR_NO_MEMORY";
    case PDF_ERR_INVALID: return "PDF_ERR_INVALID";
    case PDF_ERR_NOT_FOUND: return "PDF_ERR_NOT_FOUND";
    case PDF_ERR_UNSUPPORTED: return "PDF_ERR_UNSUPPORTED";
    case PDF_ERR_WRONG_TYPE: return "PDF_ERR_WRONG_TYPE";
    case PDF_ERR_FORMAT: return "PDF_ERR_FORMAT";
    case PDF_ERR_BUSY: return "PDF_ERR_BUSY";
    case PDF_ERR_ACCESS_DENIED: return "PDF_ERR_ACCESS_DENIED";
    case PDF_ERR_OVERFLOW: return "PDF_ERR_OVERFLOW";
    case PDF_ERR_UNDERFLOW: return "PDF_ERR_UNDERFLOW";
    case PDF_ERR_UNSUPPORTED_SECURITY: return "PDF_ERR_UNSUPPORTED_SECURITY";
    case PDF_ERR_NOT_IMPLEMENTED: return "PDF_ERR_NOT_IMPLEMENTED";
    case PDF_ERR_NO_SPACE: return "PDF_ERR_NO_SPACE";
    case PDF_ERR_SIGNER: return "PDF_ERR_SIGNER";
    case PDF_ERR_TIMESTAMP: return "PDF_ERR_TIMESTAMP";
    case PDF_ERR_CANCELLED: return "PDF_ERR_CANCELLED";
    case PDF_ERR_NOT_PDF: return "PDF_ERR_NOT_PDF";
    case PDF_ERR_WRITE: return "PDF_ERR_WRITE";
    default: return "unknown";
    }
}

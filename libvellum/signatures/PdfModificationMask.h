#ifndef VELLUM_SIGNATURES_PDFMODIFICATIONMASK_H
#define VELLUM_SIGNATURES_PDFMODIFICATIONMASK_H

#include <stdint.h>

// Which later modifications of a document are permitted: a set bit permits one. Only the low
// 32 bits carry meaning; a full mask has the upper 32 bits set as well.
typedef uint64_t PdfModificationMask;

enum : uint64_t {
    PDF_MOD_FULL_SAVE = 0x1,
    PDF_MOD_ANNOTS_CREATE = 0x2,
    PDF_MOD_ANNOTS_DELETE = 0x4,
    PDF_MOD_ANNOTS_MODIFY = 0x8,
    PDF_MOD_ANNOTS_COPY = 0x10,
    PDF_MOD_ANNOTS_IMPORT = 0x20,
    PDF_MOD_ANNOTS_EXPORT = 0x40,
    PDF_MOD_ANNOTS_ONLINE = 0x80,
    PDF_MOD_ANNOTS_SUMMARY_VIEW = 0x100,
    PDF_MOD_FORM_ADD = 0x200,
    PDF_MOD_FORM_DELETE = 0x400,
    PDF_MOD_FORM_FILL_IN = 0x800,
    PDF_MOD_FORM_IMPORT = 0x1000,
    PDF_MOD_FORM_EXPORT = 0x2000,
    PDF_MOD_FORM_SUBMIT_STANDALONE = 0x4000,
    PDF_MOD_FORM_SPAWN_TEMPLATE = 0x8000,
    PDF_MOD_FORM_BARCODE_PLAINTEXT = 0x10000,
    PDF_MOD_FORM_ONLINE = 0x20000,
    PDF_MOD_SIGNATURE_MODIFY = 0x40000,
    PDF_MOD_EF_CREATE = 0x80000,
    PDF_MOD_EF_DELETE = 0x100000,
    PDF_MOD_EF_MODIFY = 0x200000,
    PDF_MOD_EF_IMPORT = 0x400000,
    PDF_MOD_PRINT = 0x800000,
    PDF_MOD_PRINT_HIGH = 0x1000000,
    PDF_MOD_COPY = 0x2000000,
    PDF_MOD_ACCESSIBILITY = 0x4000000,
    PDF_MOD_ASSEMBLE = 0x8000000,
    PDF_MOD_SIGN_FIELDS = 0x10000000,
    PDF_MOD_OTHER = 0x20000000,
};

const PdfModificationMask kPdfFullModificationMask = ~0ull;
// The masks of the DocMDP permission levels 1 to 3.
const PdfModificationMask kPdfDocMDPMask1 = 0x07802140;
const PdfModificationMask kPdfDocMDPMask2 = 0x1780A941;
const PdfModificationMask kPdfDocMDPMask3 = 0x1780A94F;

// The mask of level 1, 2 or 3; 0 for any other.
inline PdfModificationMask PdfDocMDPMask(int nLevel)
{
    return nLevel == 1 ? kPdfDocMDPMask1 : nLevel == 2 ? kPdfDocMDPMask2 : nLevel == 3 ? kPdfDocMDPMask3 : 0;
}

#endif

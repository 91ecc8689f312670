#ifndef VELLUM_SIGNATURES_PDFMDRESULT_H
#define VELLUM_SIGNATURES_PDFMDRESULT_H

#include "core/PdfString.h"

class CPdfSignatureReference;

enum PdfMDStatus : int {
    PDF_MD_NOT_CHECKED = 0,
    PDF_MD_NO_CHANGE = 1,
    PDF_MD_PERMITTED = 2,
    PDF_MD_NOT_PERMITTED = 3,
};

// The kind of a change found between the signed revision and the current document.
enum PdfModificationCode : int {
    PDF_MC_PENDING = 0,
    PDF_MC_OTHER = 1,
    PDF_MC_CATALOG = 2,
    PDF_MC_INFO = 3,
    PDF_MC_ACTIONS = 4,
    PDF_MC_LEGAL = 5,
    PDF_MC_PERMS = 6,
    PDF_MC_PAGE_TREE = 7,
    PDF_MC_NAMES = 8,
    PDF_MC_INFO_TEXT = 9,
    PDF_MC_UNUSED = 10,
    PDF_MC_TEMPLATE_PAGE_ADDED = 11,
    PDF_MC_PAGE_CHANGED = 12,
    PDF_MC_PAGE_REMOVED = 13,
    PDF_MC_PAGE_ADDED = 14,
    PDF_MC_TEMPLATE_MISSING = 15,
    PDF_MC_ANNOTS_CHANGED = 16,
    PDF_MC_ANNOT_ADDED = 17,
    PDF_MC_ANNOT_REMOVED = 18,
    PDF_MC_ANNOT_CHANGED = 19,
    PDF_MC_WIDGET_SWITCHED = 20,
    PDF_MC_FIELD_ADDED = 21,
    PDF_MC_FIELD_REMOVED = 22,
    PDF_MC_FIELD_VALUE = 23,
    PDF_MC_FIELD_CHANGED = 24,
    PDF_MC_SIGNATURE_FIELD_ADDED = 25,
    PDF_MC_FIELD_SIGNED = 26,
    PDF_MC_SIGNATURE_REMOVED = 27,
    PDF_MC_SIGNATURE_CHANGED = 28,
    PDF_MC_EMBEDDED_FILES = 29,
    PDF_MC_TEMPLATES = 30,
};

// One change: its code, where it was found and the form field it concerns.
class CPdfMDResult {
public:
    CPdfMDResult() = default;
    virtual ~CPdfMDResult() = default;
    CPdfMDResult(const CPdfMDResult&) = delete;
    CPdfMDResult& operator=(const CPdfMDResult&) = delete;

    // A copy of the other's values; -1000 when the names cannot be copied.
    int CopyFrom(const CPdfMDResult& other);
    // The same change: code, page indices and partial field name.
    bool IsSame(const CPdfMDResult& other) const;
    // 2 when the reference permits the change, else 3.
    int GetVerdict(const CPdfSignatureReference& reference) const;

    int GetStatus() const { return m_nStatus; }
    int GetCode() const { return m_nCode; }
    int GetOldPage() const { return m_nOldPage; }
    int GetNewPage() const { return m_nNewPage; }
    // The partial name of the field concerned; empty for other changes.
    const CPdfStringBuffer& GetFieldName() const { return m_fieldName; }
    // The fully qualified name, which field locks name.
    const CPdfStringBuffer& GetFullName() const { return m_fullName; }

    void SetStatus(int nStatus) { m_nStatus = nStatus; }
    void SetCode(int nCode) { m_nCode = nCode; }
    // Status 2 with the code, the pages and copies of the names; -1000 when they cannot be had.
    int Record(int nCode, int nOldPage, int nNewPage, const CPdfStringT<unsigned short>& fieldName,
               const CPdfStringT<unsigned short>& fullName);

private:
    int m_nStatus = PDF_MD_NO_CHANGE;
    int m_nCode = PDF_MC_PENDING;
    int m_nOldPage = -1;
    int m_nNewPage = -1;
    CPdfStringBuffer m_fieldName;
    CPdfStringBuffer m_fullName;
};

#endif

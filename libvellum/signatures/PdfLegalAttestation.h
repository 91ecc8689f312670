#ifndef VELLUM_SIGNATURES_PDFLEGALATTESTATION_H
#define VELLUM_SIGNATURES_PDFLEGALATTESTATION_H

#include "core/PdfSerializable.h"
#include "core/PdfString.h"

class CPdfDictionary;
class CPdfDocument;

// The catalog's /Legal dictionary of a certified document: counts of the content features that
// could make it look different elsewhere and the author's attestation text about them.
class CPdfLegalAttestation : public CPdfSerializable {
public:
    // The keys of the counts, in field order.
    enum { kCountKeys = 20 };
    static const char* const kCountNames[kCountKeys];

    explicit CPdfLegalAttestation(CPdfDocument* pDocument);

    // The counting step before a certification is written; the counts are not computed.
    int Analyze() { return 0; }
    // The same text changes nothing; another one is copied and marks the object modified.
    int SetAttestation(const CPdfStringT<unsigned short>& text);

    // Reads /Legal of the catalog; keys missing or of another type stay cleared.
    int Reload() override;
    // A modified object writes a new dictionary of the counts above 0, /OptionalContent when set
    // and /Attestation when not empty: as the new version of the object it was read from, or as
    // a new object that the catalog's /Legal then names.
    int Serialize() override;

    int GetCount(unsigned nIndex) const { return nIndex < kCountKeys ? m_counts[nIndex] : 0; }
    bool HasOptionalContent() const { return m_bOptionalContent; }
    const CPdfStringBuffer& GetAttestation() const { return m_attestation; }
    int GetObjectNumber() const { return m_nNumber; }
    int GetGeneration() const { return m_nGeneration; }

protected:
    ~CPdfLegalAttestation() override = default;

private:
    void Clear();
    int WriteDictionary(CPdfDictionary* pDictionary) const;

    CPdfDocument* m_pDocument;
    int m_nNumber = 0;
    int m_nGeneration = 0;
    int m_counts[kCountKeys] = {};
    bool m_bOptionalContent = false;
    CPdfStringBuffer m_attestation;
};

#endif

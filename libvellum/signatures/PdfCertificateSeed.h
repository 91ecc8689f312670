#ifndef VELLUM_SIGNATURES_PDFCERTIFICATESEED_H
#define VELLUM_SIGNATURES_PDFCERTIFICATESEED_H

class CPdfDictionary;
class CPdfDocument;

// The /Cert entry of a signature seed value. Its constraints (subject, issuer, OIDs, key usage,
// URL) are not interpreted: the object only records that the seed value has one.
class CPdfCertificateSeed {
public:
    CPdfCertificateSeed() = default;
    CPdfCertificateSeed(const CPdfCertificateSeed&) = delete;
    CPdfCertificateSeed& operator=(const CPdfCertificateSeed&) = delete;
    virtual ~CPdfCertificateSeed() = default;

    // Stores the document; the dictionary's entries are not read.
    int Load(CPdfDocument* pDocument, CPdfDictionary* pCert);
    CPdfDocument* GetDocument() const { return m_pDocument; }

private:
    CPdfDocument* m_pDocument = nullptr;
};

#endif

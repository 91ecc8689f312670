#ifndef VELLUM_SIGNATURES_PDFDOCUMENTSECURITYSTORE_H
#define VELLUM_SIGNATURES_PDFDOCUMENTSECURITYSTORE_H

#include "core/PdfSerializable.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"

class CPdfCertificate;
class CPdfDictionary;
class CPdfDocument;
class CPdfHash;

// One certificate, CRL or OCSP response of the document security store: DER bytes, kept in
// memory when new or changed, else read from its stream object when asked for.
class CPdfDSSStream : public CPdfSerializable {
public:
    // nNumber 0: a stream not written yet.
    CPdfDSSStream(CPdfDocument* pDocument, int nNumber, int nGeneration);

    // A modified or new stream is written compressed, under its number or as a new object.
    int Serialize() override;
    // Back to the object it was loaded from; the bytes in memory are dropped.
    int Reload() override;

    // The DER bytes replace the vector's contents: those in memory, else the stream's decoded
    // data (within the document's stream output limit). -999 for a new stream without bytes,
    // the loader's status, -1000.
    int GetData(CPdfByteVector& out) const;
    // Copies the bytes and marks the stream modified; -1000.
    int SetData(const unsigned char* pData, unsigned nLength);

    int GetObjectNumber() const { return m_nNumber; }
    int GetGeneration() const { return m_nGeneration; }

protected:
    ~CPdfDSSStream() override = default;

private:
    CPdfDocument* m_pDocument;
    int m_nNumber;
    int m_nGeneration;
    int m_nLoadedNumber;
    int m_nLoadedGeneration;
    CPdfByteVector m_data;
};

// A new stream holding a copy of the bytes, modified, with one reference; null when memory is
// short.
CPdfDSSStream* CreateDSSStream(CPdfDocument* pDocument, const unsigned char* pData, unsigned nLength);

// Streams of one DSS or VRI array; each entry holds a reference. The array's own object is
// remembered so that it is rewritten in place.
class CPdfDSSStreamList {
public:
    CPdfDSSStreamList() = default;
    CPdfDSSStreamList(const CPdfDSSStreamList&) = delete;
    CPdfDSSStreamList& operator=(const CPdfDSSStreamList&) = delete;
    ~CPdfDSSStreamList() { Clear(); }

    unsigned Size() const { return m_streams.Size(); }
    CPdfDSSStream* operator[](unsigned i) const { return m_streams[i]; }
    // Retains the stream; -1000.
    int Add(CPdfDSSStream* pStream);
    // The first stream whose bytes equal these, or null (0); a stream that cannot be read ends
    // the search with its status.
    int Find(const unsigned char* pData, unsigned nLength, CPdfDSSStream** ppStream) const;
    // Releases the streams and forgets the array object.
    void Clear();

    // Reads the array under the key (absent or no array: empty, 0); every element must be a
    // reference to a stream.
    int Load(CPdfDocument* pDocument, CPdfDictionary* pDictionary, const char* pKey);
    // Writes the streams and the array and sets the key to it; nothing for an empty list.
    int Write(CPdfDocument* pDocument, CPdfDictionary* pDictionary, const char* pKey);

    int GetArrayNumber() const { return m_nArrayNumber; }

private:
    CPdfVector<CPdfDSSStream*, 10> m_streams;
    int m_nArrayNumber = 0;
    int m_nArrayGeneration = 0;
};

// One entry of /VRI: the streams that belong to one signature.
class CPdfVRI : public CPdfSerializable {
public:
    // From the object nNumber (0: none) or, failing that, the direct dictionary (retained; may
    // be null).
    CPdfVRI(CPdfDocument* pDocument, int nNumber, int nGeneration, CPdfDictionary* pDirect);

    int Serialize() override;
    int Reload() override;

    const CPdfAsciiStringBuffer& GetKey() const { return m_key; }
    int SetKey(const char* pKey, unsigned nLength) { return m_key.Assign(pKey, nLength); }
    int GetObjectNumber() const { return m_nNumber; }
    int GetGeneration() const { return m_nGeneration; }

    // Each retains the stream and marks the VRI modified; -1000.
    int AddCert(CPdfDSSStream* pStream);
    int AddCRL(CPdfDSSStream* pStream);

    const CPdfDSSStreamList& GetCerts() const { return m_certs; }
    const CPdfDSSStreamList& GetCRLs() const { return m_crls; }
    const CPdfDSSStreamList& GetOCSPs() const { return m_ocsps; }

protected:
    ~CPdfVRI() override;

private:
    void Clear();

    CPdfDocument* m_pDocument;
    int m_nNumber;
    int m_nGeneration;
    CPdfDictionary* m_pDirect;
    CPdfAsciiStringBuffer m_key;
    CPdfDSSStreamList m_certs;
    CPdfDSSStreamList m_crls;
    CPdfDSSStreamList m_ocsps;
};

// The catalog's /DSS: the certificates, CRLs and OCSP responses a verifier of the document's
// signatures needs, and per signature a VRI entry naming its own.
class CPdfDocumentSecurityStore : public CPdfSerializable {
public:
    explicit CPdfDocumentSecurityStore(CPdfDocument* pDocument);

    // Reads /DSS of the catalog; without one the store is empty. The first failure is returned
    // and what was read before it stays.
    int Reload() override;
    // A modified store writes its VRIs, streams, arrays, /VRI and the DSS dictionary; a new DSS
    // goes into the catalog with the ADBE developer extension level 8.
    int Serialize() override;

    // A new VRI keyed by the hash in upper-case hex with the certificate's chain (found by its
    // last verification) and the CRLs that verification used; streams with the same bytes
    // already in the store are shared.
    int AddVRI(const CPdfHash& hash, CPdfCertificate* pCertificate);
    // Each retains the stream and marks the store modified; -1000.
    int AddCert(CPdfDSSStream* pStream);
    int AddCRL(CPdfDSSStream* pStream);
    int FindCert(const unsigned char* pData, unsigned nLength, CPdfDSSStream** ppStream) const
    {
        return m_certs.Find(pData, nLength, ppStream);
    }
    int FindCRL(const unsigned char* pData, unsigned nLength, CPdfDSSStream** ppStream) const
    {
        return m_crls.Find(pData, nLength, ppStream);
    }

    const CPdfDSSStreamList& GetCerts() const { return m_certs; }
    const CPdfDSSStreamList& GetCRLs() const { return m_crls; }
    const CPdfDSSStreamList& GetOCSPs() const { return m_ocsps; }
    unsigned GetVRICount() const { return m_vris.Size(); }
    CPdfVRI* GetVRI(unsigned nIndex) const { return nIndex < m_vris.Size() ? m_vris[nIndex] : nullptr; }
    int GetObjectNumber() const { return m_nNumber; }

protected:
    ~CPdfDocumentSecurityStore() override;

private:
    void Clear();
    int LoadVRIs(CPdfDictionary* pDss);
    int AddVRIEntry(int nNumber, int nGeneration, CPdfDictionary* pDirect, const char* pKey);
    // The stream of the list with these bytes, or a new one added to the store; then added to
    // the VRI's certificates (bCert) or CRLs.
    int ShareStream(CPdfDSSStreamList& list, const CPdfByteVector& bytes, CPdfVRI* pVri, bool bCert);
    int FillDictionary(CPdfDictionary* pDss);

    CPdfDocument* m_pDocument;
    int m_nNumber = 0;
    int m_nGeneration = 0;
    int m_nVriNumber = 0;
    int m_nVriGeneration = 0;
    CPdfDSSStreamList m_certs;
    CPdfDSSStreamList m_crls;
    CPdfDSSStreamList m_ocsps;
    CPdfVector<CPdfVRI*, 10> m_vris;
};

#endif

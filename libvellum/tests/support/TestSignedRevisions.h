#ifndef VELLUM_TESTS_SUPPORT_TESTSIGNEDREVISIONS_H
#define VELLUM_TESTS_SUPPORT_TESTSIGNEDREVISIONS_H

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A signed document written revision by revision, as signers and editors append to a file:
// a one-page base with a text field "Text1", then sections that add a signature field signed
// over the whole file as it then stands, or that write objects again.
class CTestSignedFile {
public:
    // The base's objects.
    enum : uint32_t { kCatalog = 1, kPages = 2, kPage = 3, kAcroForm = 4, kTextField = 5, kBaseCount = 5 };

    // The DER value over the signed bytes; empty when signing failed.
    typedef std::function<std::string(const std::string&)> Signer;
    // The /ByteRange integers for the /Contents string at [lt, after) of a file of the size.
    typedef std::function<std::vector<long long>(long long lt, long long after, long long size)> Ranges;

    struct SSignature {
        std::string name = "Sig1";
        std::string subFilter = "adbe.pkcs7.detached";
        // More entries of the signature dictionary ("/Reference [...]").
        std::string extra;
        // /Perms /DocMDP names the new signature dictionary.
        bool bCertify = false;
        unsigned nPlaceholder = 8192;
        // How many /ByteRange integers there are room for, and what they are (default
        // [0 lt after size-after]); the signer gets the bytes they cover inside the file.
        unsigned nRangeSlots = 4;
        Ranges ranges;
    };

    CTestSignedFile();

    // Appends a revision with the new signature field; false when the value did not fit or
    // signing failed. The ranges and the number of the signature dictionary are kept.
    bool Sign(const SSignature& signature, const Signer& sign);
    // Appends a revision writing the objects (number, value text) again or anew.
    void Revise(const std::vector<std::pair<uint32_t, std::string>>& objects);
    // A number no object has yet.
    uint32_t NewNumber() { return m_nNext++; }

    const std::string& Bytes() const { return m_bytes; }
    const std::vector<long long>& LastRanges() const { return m_ranges; }
    uint32_t LastSignature() const { return m_nLastSignature; }
    // The page dictionary as the last revision wrote it, with more entries.
    std::string PageText(const std::string& extra = "") const;

private:
    void WriteRevision(const std::vector<std::pair<uint32_t, std::string>>& objects);
    std::string CatalogText() const;
    std::string AcroFormText() const;

    std::string m_bytes;
    uint32_t m_nNext = kBaseCount + 1;
    long long m_nLastXref = -1;
    std::vector<uint32_t> m_widgets;
    std::vector<uint32_t> m_fields;
    std::string m_permsEntry;
    std::vector<long long> m_ranges;
    uint32_t m_nLastSignature = 0;
};

#endif

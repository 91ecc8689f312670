#ifndef VELLUM_TESTS_SUPPORT_TESTSIGNEDPDF_H
#define VELLUM_TESTS_SUPPORT_TESTSIGNEDPDF_H

#include <functional>
#include <string>

// A one-page PDF with one signature field whose value signs the file's byte ranges, the way a
// signer writes it: the bytes around a zero-filled /Contents placeholder are handed to the
// signing function and its DER value goes into the placeholder as hex.
struct STestSignedPdf {
    std::string bytes;   // the whole file; empty when the value did not fit or signing failed
    int ranges[4];       // the /ByteRange
    std::string value;   // the DER the signing function gave
    std::string contents;  // /Contents as a loader reads it: the value, then the zero padding
};

// subFilter: "adbe.pkcs7.detached", "ETSI.RFC3161" (a /DocTimeStamp), ...; the placeholder holds
// nPlaceholder bytes.
STestSignedPdf BuildSignedPdf(const std::string& subFilter, const std::function<std::string(const std::string&)>& sign,
                              unsigned nPlaceholder = 8192);

#endif

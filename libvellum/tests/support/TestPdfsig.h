#ifndef VELLUM_TESTS_SUPPORT_TESTPDFSIG_H
#define VELLUM_TESTS_SUPPORT_TESTPDFSIG_H

#include <string>

class CTestPki;

// pdfsig (and certutil/pk12util for its NSS database) as a peer of signature verification.
bool PdfsigAvailable();
// An NSS database in the PKI's folder that trusts the root and holds the key and chain of
// "signer-dp" under the nickname "signer" (for -add-signature); empty when a step failed (its
// output is printed).
std::string PdfsigNssDir(const CTestPki& pki);
// pdfsig's output (both streams) for the file with the options, run against that database.
std::string RunPdfsig(const CTestPki& pki, const std::string& path, const std::string& options = std::string());
// The text after "Signature Validation: " of the n-th signature (from 1), or empty.
std::string PdfsigField(const std::string& output, const std::string& label, int nSignature = 1);

#endif

// Bytes as the /Contents of a PKCS#7 signature and of a document time stamp over a fixed 4 KB
// file: loaded, verified over its byte ranges, and the PKCS#7 signer's archived CRLs read.
#include "TestBufferFile.h"
#include "TestFixedRoot.h"

#include "core/PdfErrors.h"
#include "signatures/PdfCertificate.h"
#include "signatures/PdfSignatureValue.h"
#include "signatures/PdfTimeStamp.h"

#include <openssl/err.h>

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

namespace {

void Check(bool ok)
{
    if (!ok)
        abort();
}

const std::string& FixedFile()
{
    static const std::string s_file = [] {
        std::string bytes(4096, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>((i * 131 + 7) & 0xFF);
        return bytes;
    }();
    return s_file;
}

void CheckValue(CPdfSignatureValue* pValue)
{
    Check(pValue->GetHash().Size() == 20);
    Check(pValue->GetStatus() == PDF_SIGVALUE_NOT_VERIFIED);
    // A gap in the middle, and ranges that run past the end of the file.
    static const int kRanges[][4] = {{0, 1000, 3000, 1096}, {0, 1000, 3000, 5000}};
    CTestBufferFile* pFile = CTestBufferFile::Create(FixedFile());
    for (const auto& ranges : kRanges) {
        int status = pValue->Verify(pFile, ranges, 4, nullptr, nullptr);
        Check(status == PDF_OK || status == PDF_ERR_NO_MEMORY || status == PDF_ERR_INVALID);
        Check(pValue->GetStatus() >= PDF_SIGVALUE_VALID && pValue->GetStatus() <= PDF_SIGVALUE_SIGNER_MISMATCH);
        // Bytes past the end of the file are never signed bytes.
        if (ranges[3] == 5000)
            Check(pValue->GetStatus() != PDF_SIGVALUE_VALID);
    }
    pFile->Release();
    pValue->ResetStatus();
    Check(pValue->GetStatus() == PDF_SIGVALUE_NOT_VERIFIED);
}

void AsValue(int nSubFilter, const uint8_t* data, size_t size)
{
    CPdfSignatureValue* pValue = nullptr;
    int status = CreateSignatureValue(nSubFilter, data, static_cast<long>(size), &pValue);
    Check((status == PDF_OK) == (pValue != nullptr));
    if (!pValue)
        return;
    CheckValue(pValue);
    if (nSubFilter == PDF_SUBFILTER_PKCS7_DETACHED) {
        PKCS7* pPkcs7 = static_cast<CPdfSignatureValuePKCS7*>(pValue)->GetPKCS7();
        STACK_OF(X509_CRL)* pList = sk_X509_CRL_new_null();
        status = GetArchivedCRLs(sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(pPkcs7), 0), pList);
        Check(status == PDF_OK || status == PDF_ERR_NOT_FOUND || status == PDF_ERR_INVALID ||
              status == PDF_ERR_FORMAT || status == PDF_ERR_NO_MEMORY);
        Check((status == PDF_OK) == (sk_X509_CRL_num(pList) > 0));
        sk_X509_CRL_pop_free(pList, X509_CRL_free);
    }
    pValue->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    CTestFixedRootScope root;
    AsValue(PDF_SUBFILTER_PKCS7_DETACHED, data, size);
    AsValue(PDF_SUBFILTER_RFC3161, data, size);
    Check(ERR_peek_error() == 0);
    return 0;
}

// Bytes as a time-stamp token (loaded, its information read and checked now and at a fixed time
// with an accuracy, under a fixed root the test store trusts), and as the server's response to a
// fixed request.
#include "TestFixedRoot.h"

#include "core/PdfErrors.h"
#include "signatures/PdfTimeStamp.h"

#include <openssl/err.h>

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

namespace {

// Tries the input first as a bare token and then as a whole server response, each on a new
// time-stamp object. Both paths set the same data, accept only a known set of statuses and end by
// requiring an empty OpenSSL error queue, so that one input leaves nothing behind for the next.
// The request that responses are matched against is built once and kept for the whole process.
void Check(bool ok)
{
    if (!ok)
        abort();
}

const unsigned char kData[] = "the fuzzed token's data";

// Relies on the status constants being ordered between these two ends.
bool StatusInRange(const CPdfTimeStamp* pStamp)
{
    return pStamp->GetStatus() >= PDF_TS_NOT_VERIFIED && pStamp->GetStatus() <= PDF_TS_TSA_NAME;
}

void AsToken(const uint8_t* data, size_t size)
{
    CPdfTimeStampImpl* pStamp = CreateTimeStamp();
    if (!pStamp)
        return;
    long nConsumed = -1;
    int status = pStamp->LoadToken(data, static_cast<long>(size), &nConsumed);
    Check(status == PDF_OK || status == PDF_ERR_FORMAT || status == PDF_ERR_INVALID || status == PDF_ERR_NO_MEMORY);
    if (status == PDF_OK) {
        // The token may be followed by other bytes, so the length used can be less than the size,
        // but not zero.
        Check(nConsumed > 0 && static_cast<size_t>(nConsumed) <= size);
        Check(pStamp->GetSigningTimeAccuracy() >= 0);
        // sizeof counts the closing zero byte, so it is part of the data here and in AsResponse.
        Check(pStamp->SetData(kData, sizeof(kData)) == PDF_OK);
        CPdfDateTime at;
        at.SetTime(1893456000);
        const SPdfTimeStampAccuracy accuracy = {1, 500, 0};
        // The first pass gives neither time nor accuracy; the second gives both.
        const CPdfDateTime* const kTimes[] = {nullptr, &at};
        for (const CPdfDateTime* pAt : kTimes) {
            status = pStamp->VerifyTokenAt(pAt, pAt ? &accuracy : nullptr, nullptr, nullptr);
            Check(status == PDF_OK || status == PDF_ERR_NO_MEMORY || status == PDF_ERR_INVALID);
            Check(StatusInRange(pStamp));
        }
        CPdfByteVector encoded;
        Check(pStamp->GetEncoded(encoded) == PDF_OK && encoded.Size() > 0);
    }
    Check(ERR_peek_error() == 0);
    pStamp->Release();
}

void AsResponse(const uint8_t* data, size_t size)
{
    static CPdfTimeStampImpl* s_pRequester = nullptr;
    static TS_REQ* s_pRequest = nullptr;
    // The requester is kept along with its request. A failure while making them aborts, as no
    // response could be tested without them.
    if (!s_pRequest) {
        s_pRequester = CreateTimeStamp();
        Check(s_pRequester && s_pRequester->SetData(kData, sizeof(kData)) == PDF_OK &&
              s_pRequester->CreateRequest(&s_pRequest) == PDF_OK);
    }
    const unsigned char* p = data;
    TS_RESP* pResponse = d2i_TS_RESP(nullptr, &p, static_cast<long>(size));
    // Parsing is called directly here and may leave errors for malformed input. Clearing them
    // means the last check sees only what ProcessResponse leaves.
    ERR_clear_error();
    if (!pResponse)
        return;
    CPdfTimeStampImpl* pStamp = CreateTimeStamp();
    if (pStamp && pStamp->SetData(kData, sizeof(kData)) == PDF_OK) {
        int status = pStamp->ProcessResponse(s_pRequest, pResponse, nullptr);
        Check(status == PDF_OK || status == PDF_ERR_TIMESTAMP || status == PDF_ERR_NO_MEMORY ||
              status == PDF_ERR_INVALID);
        Check(StatusInRange(pStamp));
        // Success may come with other verification results, but not with the invalid status.
        Check(status != PDF_OK || pStamp->GetStatus() != PDF_TS_INVALID);
    }
    if (pStamp)
        pStamp->Release();
    TS_RESP_free(pResponse);
    Check(ERR_peek_error() == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    // Must stay alive through both calls, since each may verify against the root.
    CTestFixedRootScope root;
    AsToken(data, size);
    AsResponse(data, size);
    return 0;
}

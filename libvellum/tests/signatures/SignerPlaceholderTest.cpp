/*
 * Checks two steps of writing a PDF signature: how many zero bytes are reserved for /Contents, and
 * how the final /ByteRange numbers are written over their placeholder. The reserve is measured by
 * running the signer's Prepare with a real test key behind a wrapper that reports another size, so
 * one key pair stands for sizes from 1024 to 8192 bits. The byte range test needs no PKI: it
 * writes a small dictionary to a file in memory, has it patched and compares the whole text.
 */
#include "TestPki.h"
#include "TestPkiFixture.h"
#include "TestPrivateKey.h"

#include <gtest/gtest.h>

#include "core/PdfErrors.h"
#include "core/PdfFileMem.h"
#include "signatures/PdfAlgorithms.h"
#include "signatures/PdfSignatureFlags.h"
#include "signatures/PdfSignatureSigner.h"
#include "signatures/PdfSigningInfo.h"

#include <string.h>

#include <memory>
#include <string>

namespace {

// The test key, reporting another size: the reserve for the signature value follows the size
// the key reports.
class CReportedSizeKey : public CPdfPrivateKey {
public:
    // Borrows pInner and does not release it, so the wrapped key must outlive the wrapper.
    CReportedSizeKey(CPdfPrivateKey* pInner, int nBits) : m_pInner(pInner), m_nBits(nBits) {}

    int SignDigest(const CPdfHash& digest, CPdfHash* pSignature, CPdfCancellationSignal* pCancel) override
    {
        return m_pInner->SignDigest(digest, pSignature, pCancel);
    }
    int Sign(const unsigned char* pData, unsigned nLength, int nDigest, CPdfHash* pSignature,
             CPdfCancellationSignal* pCancel) override
    {
        return m_pInner->Sign(pData, nLength, nDigest, pSignature, pCancel);
    }
    CPdfCertificate* GetCertificate() override { return m_pInner->GetCertificate(); }
    int GetKeyAlgorithm() override { return m_pInner->GetKeyAlgorithm(); }
    // The one answer that is not forwarded. It is in bits, while the reserve is counted in bytes.
    int GetKeySize() override { return m_nBits; }

private:
    CPdfPrivateKey* m_pInner;
    int m_nBits;
};

class SignerPlaceholderTest : public CTestPkiFixture {
protected:
    // The /Contents placeholder's size in bytes for the key and the time-stamp request.
    size_t PlaceholderSize(CPdfPrivateKey* pKey, bool bTimeStamp)
    {
        CPdfSigningInfo settings;
        settings.SetType(PDF_SIGTYPE_APPROVAL);
        settings.SetFilter(PDF_FILTER_PPKLITE);
        settings.SetSubFilter(PDF_SUBFILTER_PKCS7_DETACHED);
        settings.SetDigestAlgorithm(PDF_DIGEST_SHA256);
        settings.SetCreateTimeStamp(bTimeStamp);
        CPdfSignatureSignerImplPKCS7 signer(nullptr, pKey, &settings);
        CPdfByteVector placeholder;
        EXPECT_EQ(signer.Prepare(&placeholder), PDF_OK);
        // A nonzero byte turns the result into 0, which fails the size comparisons of the caller,
        // so one return value checks content and length.
        for (unsigned i = 0; i < placeholder.Size(); ++i)
            if (placeholder[i] != 0)
                return 0;
        return placeholder.Size();
    }
};

TEST_F(SignerPlaceholderTest, ReserveFollowsTheKeySizeAndTheTimeStamp)
{
    CTestPrivateKey key;
    ASSERT_TRUE(key.LoadPem(m_pPki->Path("signer-dp.key"), m_pPki->Path("signer-dp.pem")));
    ASSERT_EQ(key.GetKeySize(), 2048);
    CReportedSizeKey base(&key, 2048);
    // 2048 bits need 256 bytes, below the floor of 512, so this size already contains the floor
    // and the cases below can be given as differences from it.
    const size_t nBase = PlaceholderSize(&base, false);
    // The PKCS#7 built so far holds the certificate; 512 + 320 bytes come on top.
    size_t nCertificate = m_pPki->Bytes("signer-dp.der").size();
    ASSERT_GT(nBase, nCertificate + 512 + 320);
    EXPECT_LT(nBase, nCertificate + 512 + 320 + 200) << "only the certificate and a few attributes precede";
    struct SCase {
        const char* label;
        int nBits;
        bool bTimeStamp;
        // Follows from max(512, nBits / 8) - 512, plus 16384 with a time stamp: 4104 bits give 513
        // - 512 = 1, while 1024 bits give 128, which is raised to 512 and adds 0.
        size_t nExtra;  // over the 2048-bit key's size
    };
    const SCase cases[] = {
        {"1024 bits: never less than 512", 1024, false, 0},
        {"4096 bits: 512 exactly", 4096, false, 0},
        {"4104 bits: 513", 4104, false, 1},
        {"8192 bits: 1024", 8192, false, 512},
        {"2048 bits with a time stamp", 2048, true, 16384},
        {"8192 bits with a time stamp", 8192, true, 512 + 16384},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        CReportedSizeKey sized(&key, c.nBits);
        EXPECT_EQ(PlaceholderSize(&sized, c.bTimeStamp), nBase + c.nExtra);
    }
}

TEST(SignerByteRangeTest, RangesAreWrittenOverThePlaceholder)
{
    // 36 bytes long. The written form has one more space before the closing bracket, so three
    // ten-digit numbers take 37 bytes and are refused.
    const std::string placeholder = "[0 2147483647 2147483647 2147483647]";
    struct SCase {
        const char* label;
        std::string space;  // the placeholder's bytes
        int ranges[4];
        int status;
        std::string written;  // before the padding spaces
    };
    const SCase cases[] = {
        {"the 50000-byte file", placeholder, {0, 40000, 49980, 20}, PDF_OK, "[0 40000 49980 20 ]"},
        {"the widest numbers", placeholder, {0, 2147483647, 2147483647, 2147483647}, PDF_ERR_INVALID, ""},
        {"a wider placeholder", "[0  2147483647  2147483647  2147483647]", {0, 9, 99, 999}, PDF_OK,
         "[0 9 99 999 ]"},
        {"a negative number", placeholder, {0, -1, 5, 5}, PDF_ERR_INVALID, ""},
        {"too narrow", "[0 1]", {0, 10, 20, 30}, PDF_ERR_INVALID, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string before = "<< /ByteRange " + c.space + " >>";
        std::unique_ptr<CPdfFileMem, void (*)(CPdfFileMem*)> file(CPdfFileMem::Create(),
                                                                   [](CPdfFileMem* p) { p->Release(); });
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(file->Write(before.data(), before.size()), PDF_OK);
        // "<< /ByteRange " is 14 bytes, so nStart is the opening bracket and nEnd lies one past
        // the closing one.
        const int64_t nStart = 14, nEnd = nStart + static_cast<int64_t>(c.space.size());
        EXPECT_EQ(WriteByteRange(file.get(), nStart, nEnd, c.ranges, 4), c.status);
        std::string after(before.size(), '\0');
        size_t nRead = 0;
        ASSERT_EQ(file->Seek(0), PDF_OK);
        ASSERT_EQ(file->Read(&after[0], after.size(), &nRead), PDF_OK);
        // The rest of the placeholder is blanked: "[0 40000 49980 20 ]" takes 19 of the 36 bytes
        // and 17 spaces follow, so no offset behind it moves.
        std::string padded = c.written + std::string(c.space.size() - c.written.size(), ' ');
        // A refused range must leave the file as it was, so the numbers and the width have to be
        // checked before the first byte is written.
        std::string expected = c.status == PDF_OK ? "<< /ByteRange " + padded + " >>" : before;
        EXPECT_EQ(after, expected);
    }
}

}  // namespace

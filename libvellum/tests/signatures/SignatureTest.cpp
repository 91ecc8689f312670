/*
 * Loads signature dictionaries written as PDF syntax, without a document, and checks the type,
 * references, covered size, status and permissions that come out, then how a cache orders, finds
 * and folds such signatures. Loaded makes a signature on its own, while the cache fixture's Add
 * goes through CPdfSignature::Create, which also enters it in the cache. Tests go on using a
 * pointer after releasing their own reference, so the cache has to outlive that use. Verification
 * is called here only where it has nothing to verify or cannot run, to show that the status stays
 * as it was.
 */
#include "ObjectHelpers.h"

#include <gtest/gtest.h>

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "signatures/PdfModificationMask.h"
#include "signatures/PdfSignature.h"
#include "signatures/PdfSignatureCache.h"
#include "signatures/PdfSignatureReference.h"
#include "signatures/PdfSignatureValue.h"

#include "TestProgress.h"

#include <memory>
#include <string>
#include <vector>

namespace {

struct SReleaser {
    void operator()(CPdfRefHandler* p) const
    {
        if (p)
            p->Release();
    }
};
struct SObjectReleaser {
    void operator()(CPdfObject* p) const
    {
        if (p)
            p->Release();
    }
};
typedef std::unique_ptr<CPdfSignature, SReleaser> SignaturePtr;
typedef std::unique_ptr<CPdfSignatureCache, SReleaser> CachePtr;
typedef std::unique_ptr<CPdfObject, SObjectReleaser> ObjectPtr;

// A signature loaded from PDF syntax (null text: no dictionary), without a document.
SignaturePtr Loaded(const char* text, int* pStatus)
{
    // The holder gives its reference back on return, so whatever a test reads later must be kept
    // by the signature itself. Text that fails to parse would also give null, hence the check that
    // tells it from a deliberate null.
    ObjectPtr dictionary(text ? LoadValue(text) : nullptr);
    EXPECT_TRUE(!text || dictionary) << text;
    SignaturePtr signature(new CPdfSignature(nullptr, 0, 0, 0, 0));
    *pStatus = signature->Load(static_cast<CPdfDictionary*>(dictionary.get()));
    return signature;
}

// A plain-valued approval covering nSize bytes.
std::string Sized(unsigned nSize)
{
    // The signed size is the greatest range end, so [0 n 0 0] gives exactly n. This sub-filter
    // loads with a one-byte /Contents, whereas adbe.pkcs7.detached needs a value that decodes: the
    // table below expects a format error for <0102>.
    return "<< /SubFilter /adbe.x509.rsa_sha1 /Contents <00> /ByteRange [0 " + std::to_string(nSize) + " 0 0] >>";
}

TEST(SignatureLoadTest, DictionariesGiveTypeReferencesSizeAndStatus)
{
    const uint64_t kAll = kPdfFullModificationMask;
    // The size is the greatest range end in whatever order the pairs come: [0 100 200 50] gives
    // 250 and [300 10 0 100] gives 310. An unpaired fifth number fails the load but leaves the 5
    // found from the pairs before it. An approval without /Reference still gets one FieldMDP
    // reference, and a time stamp gets that even when it names /DocMDP. Entries that are no
    // dictionary or have an unknown method are skipped. The masks of several references are ANDed;
    // DocMDP without /P gives mask 2, and usage rights restrict nothing.
    const struct {
        const char* dictionary;
        int nLoad;
        // 0, with no references and the full mask, when the version or the sub-filter is refused.
        int nType;
        std::vector<int> referenceTypes;
        uint32_t nSignedSize;
        // 0 for a dictionary that loads, since loading alone decides nothing; a failed load is
        // invalid at once.
        int nStatus;
        uint64_t nPermissions;
    } kCases[] = {
        {nullptr, 0, 0, {}, 0, PDF_SIGSTATUS_UNSIGNED, kAll},
        {"<< /SubFilter /ETSI.RFC3161 /Contents <3000> /ByteRange [0 10 20 30] /Reference [<< /TransformMethod "
         "/DocMDP >>] >>",
         PDF_ERR_FORMAT, PDF_SIGTYPE_TIMESTAMP, {PDF_REFERENCE_FIELDMDP}, 0, PDF_SIGSTATUS_INVALID, kPdfDocMDPMask3},
        {"<< /SubFilter /adbe.x509.rsa_sha1 /Contents <00> /ByteRange [0 100 200 50] /Reference [<< /TransformMethod "
         "/FieldMDP /TransformParams << /Action /All >> /Data 1 0 R >> << /TransformMethod /DocMDP >>] >>",
         0, PDF_SIGTYPE_CERTIFICATION, {PDF_REFERENCE_FIELDMDP, PDF_REFERENCE_DOCMDP}, 250, 0,
         kPdfDocMDPMask3 & kPdfDocMDPMask2},
        {"<< /SubFilter /adbe.x509.rsa_sha1 /Contents <00> /ByteRange [300 10 0 100] >>", 0, PDF_SIGTYPE_APPROVAL,
         {PDF_REFERENCE_FIELDMDP}, 310, 0, kPdfDocMDPMask3},
        {"<< /SubFilter /adbe.x509.rsa_sha1 /Contents <00> /ByteRange [0 1 2 3 4] >>", PDF_ERR_NOT_FOUND,
         PDF_SIGTYPE_APPROVAL, {PDF_REFERENCE_FIELDMDP}, 5, PDF_SIGSTATUS_INVALID, kPdfDocMDPMask3},
        {"<< /SubFilter /adbe.x509.rsa_sha1 /Contents <00> /ByteRange [0 -1 2 3] >>", PDF_ERR_INVALID,
         PDF_SIGTYPE_APPROVAL, {PDF_REFERENCE_FIELDMDP}, 0, PDF_SIGSTATUS_INVALID, kPdfDocMDPMask3},
        {"<< /SubFilter /adbe.x509.rsa_sha1 /Contents <00> /ByteRange [0 (1) 2 3] >>", PDF_ERR_WRONG_TYPE,
         PDF_SIGTYPE_APPROVAL, {PDF_REFERENCE_FIELDMDP}, 0, PDF_SIGSTATUS_INVALID, kPdfDocMDPMask3},
        {"<< /SubFilter /adbe.x509.rsa_sha1 /Contents <00> >>", PDF_ERR_NOT_FOUND, PDF_SIGTYPE_APPROVAL,
         {PDF_REFERENCE_FIELDMDP}, 0, PDF_SIGSTATUS_INVALID, kPdfDocMDPMask3},
        {"<< /SubFilter /adbe.x509.rsa_sha1 /ByteRange [0 1 2 3] >>", PDF_ERR_NOT_FOUND, PDF_SIGTYPE_APPROVAL,
         {PDF_REFERENCE_FIELDMDP}, 0, PDF_SIGSTATUS_INVALID, kPdfDocMDPMask3},
        {"<< /SubFilter /adbe.pkcs7.detached /Contents <0102> /ByteRange [0 1 2 3] >>", PDF_ERR_FORMAT,
         PDF_SIGTYPE_APPROVAL, {PDF_REFERENCE_FIELDMDP}, 0, PDF_SIGSTATUS_INVALID, kPdfDocMDPMask3},
        {"<< /V 2 /SubFilter /adbe.x509.rsa_sha1 /Contents <00> /ByteRange [0 1 2 3] >>", PDF_ERR_NOT_IMPLEMENTED, 0,
         {}, 0, PDF_SIGSTATUS_INVALID, kAll},
        {"<< /Contents <00> /ByteRange [0 1 2 3] >>", PDF_ERR_UNSUPPORTED, 0, {}, 0, PDF_SIGSTATUS_INVALID, kAll},
        {"<< /SubFilter (adbe.x509.rsa_sha1) /Contents <00> /ByteRange [0 1 2 3] >>", PDF_ERR_UNSUPPORTED, 0, {}, 0,
         PDF_SIGSTATUS_INVALID, kAll},
        // A certification whose /P is malformed keeps the strictest mask, not a looser approval's.
        {"<< /SubFilter /adbe.x509.rsa_sha1 /Contents <00> /ByteRange [0 1 2 3] /Reference [<< /TransformMethod "
         "/DocMDP /TransformParams << /P 7 >> >>] >>",
         0, PDF_SIGTYPE_CERTIFICATION, {PDF_REFERENCE_DOCMDP}, 5, 0, kPdfDocMDPMask1},
        {"<< /SubFilter /adbe.x509.rsa_sha1 /Contents <00> /ByteRange [0 1 2 3] /Reference [<< /TransformMethod "
         "/DocMDP /V /9.9 >> 12 << /TransformMethod /Odd >>] >>",
         0, PDF_SIGTYPE_CERTIFICATION, {PDF_REFERENCE_DOCMDP}, 5, 0, kPdfDocMDPMask2},
        {"<< /SubFilter /adbe.x509.rsa_sha1 /Contents <00> /ByteRange [0 1 2 3] /Reference [<< /TransformMethod /UR3 "
         ">>] >>",
         0, PDF_SIGTYPE_USAGE_RIGHTS, {PDF_REFERENCE_UR}, 5, 0, kAll},
        {"<< /SubFilter /ETSI.CAdES.detached /Contents <00> /ByteRange [0 1 2 3] >>", 0, PDF_SIGTYPE_APPROVAL,
         {PDF_REFERENCE_FIELDMDP}, 5, 0, kPdfDocMDPMask3},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dictionary ? c.dictionary : "no dictionary");
        int status = 1;
        SignaturePtr signature = Loaded(c.dictionary, &status);
        EXPECT_EQ(status, c.nLoad);
        EXPECT_EQ(signature->GetLoadError(), c.nLoad);
        EXPECT_EQ(signature->GetType(), c.nType);
        std::vector<int> types;
        for (unsigned i = 0; i < signature->GetReferenceCount(); ++i)
            types.push_back(signature->GetReference(i)->GetType());
        EXPECT_EQ(types, c.referenceTypes);
        EXPECT_EQ(signature->GetSignedSize(), c.nSignedSize);
        EXPECT_EQ(signature->GetStatus(), c.nStatus);
        EXPECT_EQ(signature->GetPermissions(), c.nPermissions);
        // Nothing to verify keeps the status: unsigned stays unsigned, unloadable invalid; a
        // loadable one without its document cannot run.
        signature->ResetVerification();
        EXPECT_EQ(signature->Verify(nullptr, true, nullptr), c.nStatus == 0 ? PDF_ERR_INVALID : PDF_OK);
        EXPECT_EQ(signature->GetStatus(), c.nStatus);
    }
}

TEST(SignatureLoadTest, TextsAndSigningTimeOfApprovals)
{
    int status = 1;
    // <FEFF00E9> is a byte order mark and one UTF-16 unit, so the reason has length 1.
    SignaturePtr signature = Loaded("<< /SubFilter /adbe.x509.rsa_sha1 /Contents <00> /ByteRange [0 1 2 3] /Name "
                                    "(A. Signer) /Reason <FEFF00E9> /Location (Here) /ContactInfo (a@b) /M "
                                    "(D:20240102030405Z) >>",
                                    &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(signature->GetSignerName().Length(), 9u);
    ASSERT_EQ(signature->GetReason().Length(), 1u);
    EXPECT_EQ(signature->GetReason().Data()[0], 0xE9);
    EXPECT_EQ(signature->GetLocation().Length(), 4u);
    EXPECT_EQ(signature->GetContactInfo().Length(), 3u);
    EXPECT_EQ(signature->GetSigningTime().m_nYear, 2024);
    // Document time stamps carry no texts.
    signature = Loaded("<< /SubFilter /ETSI.RFC3161 /Name (x) /Contents <00> /ByteRange [0 1 2 3] >>", &status);
    EXPECT_EQ(signature->GetSignerName().Length(), 0u);
}

TEST(SignatureLoadTest, CombineSignatureStatusPairs)
{
    // Each row is two statuses and their result. 0 wins over 2 and 3, 3 wins over 2, and 1 gives
    // way to 2 and 3, so folding 1, 2 and 3 in turn gives 3. Mixed pairs of 1, 2 and 3 appear in
    // both orders because the result must not depend on which comes first.
    const int kPairs[][3] = {{1, 2, 2}, {2, 3, 3}, {3, 2, 3}, {2, 0, 0}, {0, 2, 0}, {2, 1, 2},
                             {1, 1, 1}, {2, 2, 2}, {1, 3, 3}, {3, 1, 3}, {3, 3, 3}, {0, 3, 0}};
    for (const auto& p : kPairs)
        EXPECT_EQ(CombineSignatureStatus(p[0], p[1]), p[2]) << p[0] << " " << p[1];
}

class SignatureCacheTest : public ::testing::Test {
protected:
    // The cache holds a reference of its own, so the pointer stays good after the release for as
    // long as m_cache keeps the signature. The two numbers are what FindByDictionary and
    // FindByObject look up, each together with a 0.
    CPdfSignature* Add(unsigned nSize, int nDictionary = 0, int nField = 0)
    {
        ObjectPtr dictionary(LoadValue(Sized(nSize)));
        CPdfSignature* pSignature = nullptr;
        EXPECT_EQ(CPdfSignature::Create(nullptr, m_cache.get(), dictionary.get(), nDictionary, 0, nField, 0, &pSignature),
                  PDF_OK);
        if (pSignature)
            pSignature->Release();
        return pSignature;
    }

    std::vector<uint32_t> Walk(CPdfSignature* (CPdfSignatureCache::*step)(CPdfSignature*) const) const
    {
        std::vector<uint32_t> sizes;
        // A null argument starts the walk and a null result ends it. The limit of 100 turns a step
        // that goes in circles into a failed comparison instead of an endless loop.
        for (CPdfSignature* p = (m_cache.get()->*step)(nullptr); p && sizes.size() < 100; p = (m_cache.get()->*step)(p))
            sizes.push_back(p->GetSignedSize());
        return sizes;
    }

    CachePtr m_cache{new CPdfSignatureCache(nullptr)};
};

TEST_F(SignatureCacheTest, EmptyCacheFindsNothingAndIsUnsigned)
{
    EXPECT_EQ(m_cache->FindNext(nullptr), nullptr);
    EXPECT_EQ(m_cache->FindPrev(nullptr), nullptr);
    EXPECT_EQ(m_cache->FindNextTimeStamped(nullptr), nullptr);
    EXPECT_EQ(m_cache->GetOverallStatus(), PDF_SIGSTATUS_UNSIGNED);
    CTestProgress progress;
    // Having no signatures is a success, and progress is still told its maximum, 0, exactly once.
    EXPECT_EQ(m_cache->VerifyAll(false, nullptr, &progress), PDF_OK);
    EXPECT_EQ(progress.Maximums(), std::vector<uint32_t>{0});
}

TEST_F(SignatureCacheTest, LargerSignedSizesComeFirst)
{
    // The order of adding does not matter: index 0 is the largest signed size. FindPrev walks up
    // the indexes, from 5000 to 1000, and FindNext walks down them, from the smallest to the
    // largest.
    CPdfSignature* p1000 = Add(1000, 7, 17);
    CPdfSignature* p5000 = Add(5000, 8, 18);
    CPdfSignature* p3000 = Add(3000, 9, 19);
    ASSERT_EQ(m_cache->GetCount(), 3u);
    EXPECT_EQ(m_cache->GetAt(0), p5000);
    EXPECT_EQ(m_cache->GetAt(1), p3000);
    EXPECT_EQ(m_cache->GetAt(2), p1000);
    EXPECT_EQ(Walk(&CPdfSignatureCache::FindNext), (std::vector<uint32_t>{1000, 3000, 5000}));
    EXPECT_EQ(Walk(&CPdfSignatureCache::FindPrev), (std::vector<uint32_t>{5000, 3000, 1000}));
    EXPECT_EQ(m_cache->FindByDictionary(9, 0), p3000);
    EXPECT_EQ(m_cache->FindByDictionary(9, 1), nullptr);
    EXPECT_EQ(m_cache->FindByObject(17, 0), p1000);
    EXPECT_EQ(m_cache->FindByObject(0, 0), nullptr);
    EXPECT_EQ(m_cache->FindByType(PDF_SIGTYPE_APPROVAL), p5000);
    EXPECT_EQ(m_cache->FindByType(PDF_SIGTYPE_CERTIFICATION), nullptr);
    // One that is not in the cache, with a size none has: nothing; with a size one has: nothing either.
    SignaturePtr stranger(new CPdfSignature(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(m_cache->FindNext(stranger.get()), nullptr);
    ObjectPtr same(LoadValue(Sized(3000)));
    // Now its size equals that of an entry, and the walk must still find nothing: the position
    // depends on the object itself, not on a matching size.
    ASSERT_EQ(stranger->Load(static_cast<CPdfDictionary*>(same.get())), PDF_OK);
    EXPECT_EQ(m_cache->FindNext(stranger.get()), nullptr);
    EXPECT_EQ(m_cache->FindPrev(stranger.get()), nullptr);
}

TEST_F(SignatureCacheTest, EqualSizesAreWalkedOnceEachInTheOrderAdded)
{
    // A new entry goes behind those of equal size: after A and B, the 9000 goes in front, C lands
    // behind B and the 10 at the end, giving Big, A, B, C, Small. Stepping by size alone would
    // skip or repeat the three entries of 2000.
    CPdfSignature* pA = Add(2000);
    CPdfSignature* pB = Add(2000);
    CPdfSignature* pBig = Add(9000);
    CPdfSignature* pC = Add(2000);
    CPdfSignature* pSmall = Add(10);
    std::vector<CPdfSignature*> forward;
    for (CPdfSignature* p = m_cache->FindPrev(nullptr); p && forward.size() < 10; p = m_cache->FindPrev(p))
        forward.push_back(p);
    EXPECT_EQ(forward, (std::vector<CPdfSignature*>{pBig, pA, pB, pC, pSmall}));
    std::vector<CPdfSignature*> backward;
    for (CPdfSignature* p = m_cache->FindNext(nullptr); p && backward.size() < 10; p = m_cache->FindNext(p))
        backward.push_back(p);
    EXPECT_EQ(backward, (std::vector<CPdfSignature*>{pSmall, pC, pB, pA, pBig}));
    EXPECT_EQ(m_cache->FindNextTimeStamped(pB), nullptr);
}

TEST_F(SignatureCacheTest, OverallStatusFoldsEverySignature)
{
    // Without /SubFilter the load fails, yet Create is expected to return PDF_OK and keep the
    // signature, so the failure shows in its status and in the overall one.
    ObjectPtr broken(LoadValue("<< /Contents <00> >>"));
    CPdfSignature* pBroken = nullptr;
    Add(100);
    EXPECT_EQ(m_cache->GetOverallStatus(), PDF_SIGSTATUS_NOT_VERIFIED);
    // A second cache, so the loadable signature in m_cache does not mix into this overall status.
    CachePtr other(new CPdfSignatureCache(nullptr));
    ASSERT_EQ(CPdfSignature::Create(nullptr, other.get(), broken.get(), 0, 0, 0, 0, &pBroken), PDF_OK);
    pBroken->Release();
    EXPECT_EQ(pBroken->GetStatus(), PDF_SIGSTATUS_INVALID);
    EXPECT_EQ(other->GetOverallStatus(), PDF_SIGSTATUS_INVALID);
    // A value that is no dictionary is an invalid signature, kept.
    ObjectPtr number(CPdfSimpleObject::CreateInteger(5));
    CPdfSignature* pNumber = nullptr;
    ASSERT_EQ(CPdfSignature::Create(nullptr, other.get(), number.get(), 0, 0, 0, 0, &pNumber), PDF_OK);
    pNumber->Release();
    EXPECT_EQ(pNumber->GetLoadError(), PDF_ERR_INVALID);
    EXPECT_EQ(other->GetCount(), 2u);
    // Verifying them all changes neither, and runs no value.
    CTestProgress progress;
    EXPECT_EQ(other->VerifyAll(true, nullptr, &progress), PDF_OK);
    EXPECT_EQ(other->GetOverallStatus(), PDF_SIGSTATUS_INVALID);
    // Progress counts each signature, 1 then 2, even though neither has a value to run.
    EXPECT_EQ(progress.Values(), (std::vector<uint32_t>{1, 2}));
}

}  // namespace

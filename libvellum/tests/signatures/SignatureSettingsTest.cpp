/*
 * Tests the signature settings classes with no document behind them: flag and mask lookups, seed
 * values and field locks read from PDF syntax, the signing info with its log dump, and the build
 * properties. Several tests send a table of inputs and expected results through one loop. PDF text
 * goes through LoadValue into a reference-holding pointer, and AsDictionary lends it to the class
 * under test. Serialized output is compared with an expected dictionary parsed the same way, while
 * dumps are caught by a LogCapture that has to exist before Dump runs.
 */
#include "ObjectHelpers.h"
#include "TestUtf16.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "signatures/PdfCertificateSeed.h"
#include "signatures/PdfSignatureBuildProp.h"
#include "signatures/PdfSignatureFlags.h"
#include "signatures/PdfSignatureSeed.h"
#include "signatures/PdfSigningInfo.h"
#include "signatures/PdfTimeStamp.h"

#include <string>
#include <vector>

namespace {

// Gives back one reference through Release where unique_ptr would otherwise call delete, so an
// object that something else still holds survives the end of the test's pointer.
struct SObjectDeleter {
    void operator()(CPdfObject* p) const
    {
        if (p)
            p->Release();
    }
};
typedef std::unique_ptr<CPdfObject, SObjectDeleter> ObjectPtr;

// Lends the pointer without passing ownership, so the holder must outlive its use. An empty holder
// or another type gives null, which is how a row without /SV or /Lock reaches Load. The type is
// tested first because the static_cast checks nothing.
CPdfDictionary* AsDictionary(const ObjectPtr& p)
{
    return p && p->GetType() == PDF_TYPE_DICTIONARY ? static_cast<CPdfDictionary*>(p.get()) : nullptr;
}

TEST(SignatureFlagsTest, NamesAndFlagsMatchExactly)
{
    EXPECT_EQ(GetFilterFlag("Adobe.PPKLite"), 1);
    EXPECT_EQ(GetFilterFlag("adobe.ppklite"), 0);
    EXPECT_EQ(GetFilterFlag(nullptr), 0);
    // The position in the array sets the expected bit, so the order counts: "ETSI.RFC3161" at
    // index 4 must give 1 << 4 = 16, and 16 must give that name back.
    const char* kSubFilters[] = {"adbe.x509.rsa_sha1", "adbe.pkcs7.detached", "adbe.pkcs7.sha1", "ETSI.CAdES.detached",
                                 "ETSI.RFC3161"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(GetSubFilterFlag(kSubFilters[i]), 1 << i) << kSubFilters[i];
        EXPECT_STREQ(GetSubFilterName(1 << i), kSubFilters[i]);
    }
    EXPECT_EQ(GetSubFilterFlag("ADBE.PKCS7.DETACHED"), 0);
    // 3 is the first two flags combined (1 | 2); names belong to single flags, so it has none.
    EXPECT_EQ(GetSubFilterName(3), nullptr);
    EXPECT_EQ(GetSubFilterName(0), nullptr);
    EXPECT_STREQ(GetFilterName(1), "Adobe.PPKLite");
    EXPECT_EQ(GetFilterName(2), nullptr);
    const char* kDigests[] = {"SHA1", "SHA256", "SHA384", "SHA512", "RIPEMD160"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(GetDigestAlgorithmFlag(kDigests[i]), 1 << i) << kDigests[i];
    EXPECT_EQ(GetDigestAlgorithmFlag("MD5"), 0);
    EXPECT_EQ(GetDigestAlgorithmFlag("sha256"), 0);
}

// A query answers for one listed argument and does not merge the answers of combined ones:
// sub-filters 1, 2 and 8 each give a mask, yet 11 = 1 | 2 | 8 gives 0.
TEST(SignatureFlagsTest, SupportedMasksAnswerOnlyExactRows)
{
    const struct {
        int (*query)(int);
        int nArgument;
        int nMask;
    } kCases[] = {
        {GetSupportedFilters, 1, 1},           {GetSupportedFilters, 2, 1},           {GetSupportedFilters, 4, 0},
        {GetSupportedFilters, 3, 0},           {GetSupportedFilters, 8, 1},           {GetSupportedSubFilters, 1, 2},
        {GetSupportedSubFilters, 2, 2},        {GetSupportedSubFilters, 8, 16},       {GetSupportedSubFilters, 4, 0},
        {GetSupportedSubFilters, 11, 0},       {GetSupportedDigestAlgorithms, 1, 1},  {GetSupportedDigestAlgorithms, 2, 31},
        {GetSupportedDigestAlgorithms, 4, 1},  {GetSupportedDigestAlgorithms, 16, 31}, {GetSupportedDigestAlgorithms, 3, 0},
        {GetSupportedEncryptAlgorithms, 1, 1}, {GetSupportedEncryptAlgorithms, 4, 3}, {GetSupportedEncryptAlgorithms, 8, 3},
        {GetSupportedEncryptAlgorithms, 32, 0},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.query(c.nArgument), c.nMask) << c.nArgument;
    EXPECT_EQ(GetSupportedSigTypes(), 11);
}

// One load of a seed with what it should report afterwards. Most getters are checked after failed
// loads too, so a failing row also fixes what was read before the error.
struct SSeedCase {
    const char* sv;    // null: no /SV
    const char* lock;  // null: no /Lock
    int nStatus;
    // Compared only when the load succeeds or a lock is given; other failing rows do not look at
    // them.
    int nFilters, nSubFilters, nDigests;
    float fV;
    // One /P number gives both: 0 is type 2 with level 0, while 1 and 2 are type 1 with the number
    // as the level.
    int nMDPType, nMDPLevel;
    const char16_t* url;
    bool bTimeStampRequired;
    int nLockAction;
    std::vector<std::u16string> lockFields;
    std::vector<std::u16string> reasons;
};

// What a mask getter reports when the seed value leaves the entry out and so restricts nothing. It
// is kept apart from 0, which an unknown filter name gives and which the masks hold when only a
// lock is loaded.
const int kAny = CPdfSignatureSeed::kAny;

TEST(SignatureSeedTest, SeedValuesAndLocksLoadAsTheySay)
{
    // Version 3 is refused only when /Ff has bit 4; version 3 without the bit, or version 2 with
    // it, loads. Known names in an array are OR-ed and unknown ones add nothing, so /SHA256
    // /SHA512 /MD5 gives 2 | 8 = 10. An array element of the wrong type fails with -996, and a
    // reason read before it stays. <FEFF004100> drops its odd last byte and gives "A"; <8D> is
    // read as PDFDocEncoding and gives U+201C. /Exclude without /Fields fails with -999 yet still
    // reports action 3.
    const SSeedCase kCases[] = {
        {"<< >>", nullptr, 0, kAny, kAny, kAny, 0, 0, 0, u"", false, 0, {}, {}},
        {"<< /Ff 4 /V 3 >>", nullptr, -989, kAny * 0, 0, 0, 0, 0, 0, u"", false, 0, {}, {}},
        {"<< /V 3 >>", nullptr, 0, kAny, kAny, kAny, 3.0f, 0, 0, u"", false, 0, {}, {}},
        {"<< /Ff 4 /V 2 >>", nullptr, 0, kAny, kAny, kAny, 2.0f, 0, 0, u"", false, 0, {}, {}},
        {"<< /SubFilter [/adbe.pkcs7.detached /ETSI.RFC3161] /Filter /Adobe.PPKLite >>", nullptr, 0, 1, 18, kAny, 0,
         0, 0, u"", false, 0, {}, {}},
        {"<< /Filter /Other /DigestAlgorithm [/SHA256 /SHA512 /MD5] >>", nullptr, 0, 0, kAny, 10, 0, 0, 0, u"", false,
         0, {}, {}},
        {"<< /SubFilter [/adbe.pkcs7.detached 5] >>", nullptr, -996, kAny, 0, 0, 0, 0, 0, u"", false, 0, {}, {}},
        {"<< /MDP << /P 0 >> >>", nullptr, 0, kAny, kAny, kAny, 0, 2, 0, u"", false, 0, {}, {}},
        {"<< /MDP << /P 2 >> >>", nullptr, 0, kAny, kAny, kAny, 0, 1, 2, u"", false, 0, {}, {}},
        {"<< /MDP << /P 4 >> >>", nullptr, -999, kAny, kAny, kAny, 0, 0, 0, u"", false, 0, {}, {}},
        {"<< /MDP << >> >>", nullptr, 0, kAny, kAny, kAny, 0, 0, 0, u"", false, 0, {}, {}},
        {"<< /TimeStamp << /URL <FEFF00410042> /Ff 1 >> >>", nullptr, 0, kAny, kAny, kAny, 0, 0, 0, u"AB", true, 0,
         {}, {}},
        {"<< /TimeStamp << /URL (AB) >> >>", nullptr, 0, kAny, kAny, kAny, 0, 0, 0, u"AB", false, 0, {}, {}},
        {"<< /TimeStamp << /URL <FEFF004100> /Ff 0 >> >>", nullptr, 0, kAny, kAny, kAny, 0, 0, 0, u"A", false, 0,
         {}, {}},
        {"<< /TimeStamp << /URL <8D> >> >>", nullptr, 0, kAny, kAny, kAny, 0, 0, 0, u"\u201C", false, 0, {}, {}},
        {"<< /Reasons [(one) <FEFF00E9>] >>", nullptr, 0, kAny, kAny, kAny, 0, 0, 0, u"", false, 0, {}, {u"one", u"\u00e9"}},
        {"<< /Reasons [(one) 2] >>", nullptr, -996, 0, 0, 0, 0, 0, 0, u"", false, 0, {}, {u"one"}},
        {nullptr, "<< /Action /All >>", 0, 0, 0, 0, 0, 0, 0, u"", false, 1, {}, {}},
        {nullptr, "<< /Action /Include /Fields [(a) (b.c) (a)] >>", 0, 0, 0, 0, 0, 0, 0, u"", false, 2,
         {u"a", u"b.c", u"a"}, {}},
        {nullptr, "<< /Action /Exclude >>", -999, 0, 0, 0, 0, 0, 0, u"", false, 3, {}, {}},
        {nullptr, "<< /Action /Other >>", 0, 0, 0, 0, 0, 0, 0, u"", false, 0, {}, {}},
        {nullptr, "<< /Fields [(a)] >>", -999, 0, 0, 0, 0, 0, 0, u"", false, 0, {}, {}},
        {"<< /MDP << /P 1 >> >>", "<< /Action /Exclude /Fields [(x)] >>", 0, kAny, kAny, kAny, 0, 1, 1, u"", false, 3,
         {u"x"}, {}},
    };
    for (const SSeedCase& c : kCases) {
        SCOPED_TRACE(std::string(c.sv ? c.sv : "-") + " " + (c.lock ? c.lock : "-"));
        ObjectPtr sv(c.sv ? LoadValue(c.sv) : nullptr);
        ObjectPtr lock(c.lock ? LoadValue(c.lock) : nullptr);
        CPdfSignatureSeed seed;
        EXPECT_EQ(seed.Load(nullptr, AsDictionary(sv), AsDictionary(lock)), c.nStatus);
        EXPECT_EQ(seed.GetLoadStatus(), c.nStatus);
        if (c.nStatus == 0 || c.lock) {
            EXPECT_EQ(seed.GetFilters(), c.nFilters);
            EXPECT_EQ(seed.GetSubFilters(), c.nSubFilters);
            EXPECT_EQ(seed.GetDigests(), c.nDigests);
        }
        EXPECT_FLOAT_EQ(seed.GetV(), c.fV);
        EXPECT_EQ(seed.GetMDPType(), c.nMDPType);
        EXPECT_EQ(seed.GetMDPLevel(), c.nMDPLevel);
        EXPECT_EQ(Utf16Text(seed.GetTimeStampUrl()), c.url);
        EXPECT_EQ(seed.IsTimeStampRequired(), c.bTimeStampRequired);
        EXPECT_EQ(seed.GetLockAction(), c.nLockAction);
        std::vector<std::u16string> fields, reasons;
        for (unsigned i = 0; i < seed.GetLockFieldCount(); ++i)
            fields.push_back(Utf16Text(seed.GetLockField(i)));
        for (unsigned i = 0; i < seed.GetReasonCount(); ++i)
            reasons.push_back(Utf16Text(seed.GetReason(i)));
        EXPECT_EQ(fields, c.lockFields);
        EXPECT_EQ(reasons, c.reasons);
    }
}

// A second Load into the same seed must forget the first: what the new dictionary does not mention
// goes back to unset.
TEST(SignatureSeedTest, RequiredFlagsCertificateAndReloadStartOver)
{
    ObjectPtr sv(LoadValue("<< /Ff 127 /Cert << /Subject [] >> /AddRevInfo true /LegalAttestation [(x)] >>"));
    CPdfSignatureSeed seed;
    ASSERT_EQ(seed.Load(nullptr, AsDictionary(sv), nullptr), 0);
    for (int i = 0; i < CPdfSignatureSeed::kRequiredCount; ++i)
        EXPECT_TRUE(seed.IsRequired(i)) << i;
    EXPECT_NE(seed.GetCertificateSeed(), nullptr);
    EXPECT_TRUE(seed.GetAddRevInfo());
    EXPECT_EQ(seed.GetLegalAttestationCount(), 1u);
    // 10 is 2 | 8, so only indexes 1 and 3 are required afterwards. The missing /Cert, /AddRevInfo
    // and /LegalAttestation must clear what the first load stored.
    ObjectPtr sv2(LoadValue("<< /Ff 10 >>"));
    ASSERT_EQ(seed.Load(nullptr, AsDictionary(sv2), nullptr), 0);
    // Seven entries, read up to kRequiredCount: raising that constant needs a longer array here,
    // or the loop reads past its end.
    const bool kExpected[] = {false, true, false, true, false, false, false};
    for (int i = 0; i < CPdfSignatureSeed::kRequiredCount; ++i)
        EXPECT_EQ(seed.IsRequired(i), kExpected[i]) << i;
    EXPECT_EQ(seed.GetCertificateSeed(), nullptr);
    EXPECT_FALSE(seed.GetAddRevInfo());
    EXPECT_EQ(seed.GetLegalAttestationCount(), 0u);
}

TEST(SigningInfoTest, DefaultsSettersAndLockFields)
{
    CPdfSigningInfo info;
    EXPECT_EQ(info.GetType(), 0);
    EXPECT_EQ(info.GetFilter(), 0);
    EXPECT_EQ(info.GetSubFilter(), 0);
    EXPECT_EQ(info.GetDigestAlgorithm(), 0);
    EXPECT_EQ(info.GetEncryptAlgorithm(), 0);
    EXPECT_EQ(info.GetMdpPermissions(), 0);
    EXPECT_EQ(info.GetFieldLockAction(), 0);
    EXPECT_FALSE(info.GetCreateTimeStamp());
    EXPECT_FALSE(info.GetAddRevInfo());
    EXPECT_EQ(info.GetTimeStamp(), nullptr);
    EXPECT_TRUE(info.SigningTime().IsEmpty());
    EXPECT_EQ(info.GetLockFieldCount(), 0u);
    EXPECT_EQ(info.BuildProperties().GetFilter(), nullptr);
    // No range checks: the signer refuses what it cannot use.
    EXPECT_EQ(info.SetType(77), 0);
    EXPECT_EQ(info.SetMdpPermissions(-5), 0);
    EXPECT_EQ(info.GetType(), 77);
    EXPECT_EQ(info.GetMdpPermissions(), -5);
    std::u16string name = u"a.b";
    // Adding the same name twice gives two entries, since duplicates are not folded; index 1 is
    // the second copy.
    EXPECT_EQ(info.AddLockField(Utf16View(name)), 0);
    EXPECT_EQ(info.AddLockField(Utf16View(name)), 0);
    ASSERT_EQ(info.GetLockFieldCount(), 2u);
    EXPECT_EQ(Utf16Text(info.GetLockField(1)), u"a.b");
}

TEST(SigningInfoTest, HeldTimeStampIsRetainedAndReplaced)
{
    // Each starts with one reference that belongs to this test, so a count of 2 means that info
    // holds one as well.
    CPdfTimeStamp* pFirst = CreateTimeStamp();
    CPdfTimeStamp* pSecond = CreateTimeStamp();
    ASSERT_TRUE(pFirst && pSecond);
    {
        CPdfSigningInfo info;
        info.SetTimeStamp(pFirst);
        EXPECT_EQ(pFirst->RefCount(), 2);
        info.SetTimeStamp(pSecond);
        EXPECT_EQ(pFirst->RefCount(), 1);
        EXPECT_EQ(pSecond->RefCount(), 2);
        // Setting the stamp already held must leave the count at 2: an extra retain would leak it,
        // and an extra release would free it too early.
        info.SetTimeStamp(pSecond);
        EXPECT_EQ(pSecond->RefCount(), 2);
    }
    EXPECT_EQ(pSecond->RefCount(), 1);
    pFirst->Release();
    pSecond->Release();
}

TEST(SigningInfoTest, DumpWritesEveryLineInOrder)
{
    CPdfSigningInfo info;
    info.SetType(1);
    info.SetFilter(1);
    info.SetSubFilter(2);
    info.SetDigestAlgorithm(2);
    info.SetEncryptAlgorithm(1);
    info.SetMdpPermissions(2);
    info.SetFieldLockAction(3);
    info.SetCreateTimeStamp(true);
    std::u16string reason = u"Approved", url = u"http://tsa", field = u"f1";
    info.Reason().Append(Utf16View(reason));
    info.TimeStampServerUrl().Append(Utf16View(url));
    // 17 is the length of the text, and its Z means a zero offset, hence "off=0 min" in the
    // expected time line.
    ASSERT_EQ(info.SigningTime().Parse(0, "D:20240102030405Z", 17), 0);
    info.AddLockField(Utf16View(field));
    CPdfSignatureBuildData* pFilter = new CPdfSignatureBuildData();
    pFilter->Name().Append("Vellum", 6);
    pFilter->SetRevision(3);
    pFilter->AddOS(Utf16View(u"Linux"));
    info.BuildProperties().SetFilter(pFilter);
    // The App entry is set as well, but the expected dump has build data lines for the filter
    // alone.
    info.BuildProperties().SetApp(new CPdfSignatureBuildData());
    // Has to be listening before Dump writes. The captured lines are compared as a whole, which
    // fixes their number as well as their order.
    android_host::LogCapture capture;
    info.Dump("Settings");
    const std::vector<std::string> kLines = {
        "Settings:\n",
        "SigType: 0x0001\n",
        "Filter: 0x0001\n",
        "SubFilter: 0x0002\n",
        "Digest Algorithm: 0x0002\n",
        "Encrypt Algorithm: 0x0001\n",
        "Reason: Approved\n",
        "Legal Attestation:\n",
        "Time: 2024-01-02 03:04:05 off=0 min\n",
        "Name:\n",
        "Location:\n",
        "Contact Info:\n",
        "Create Timestamp Flag: 1\n",
        "TSS URL: http://tsa\n",
        "Add Rev Info Flag: 0\n",
        "MDP Permissions: 2\n",
        "Field Lock Action: 3\n",
        "  Field: f1\n",
        "Build Properties:\n",
        "Build Data Filter:\n",
        "Name: Vellum\n",
        "Date:\n",
        "Revision: 3\n",
        "PreRelease: 0\n",
        "  OS: Linux\n",
        "NonEFontNoWarn: 0\n",
        "TrustedMode: 0\n",
        "Revision Text:\n",
    };
    EXPECT_EQ(capture.Texts("PdfTrace"), kLines);
}

TEST(SignatureBuildPropTest, SerializeWritesOnlyWhatIsSet)
{
    const struct {
        void (*fill)(CPdfSignatureBuildData*);
        const char* expected;
    } kCases[] = {
        {[](CPdfSignatureBuildData*) {}, "<< >>"},
        {[](CPdfSignatureBuildData* p) {
             p->Name().Append("Vellum.Sig", 10);
             p->RevisionText().Append(Utf16View(u"1.2.3"));
         },
         "<< /Name /Vellum.Sig /REx (1.2.3) >>"},
        {[](CPdfSignatureBuildData* p) {
             p->Date().Append(Utf16View(u"Jan 1"));
             p->SetRevision(5);
             p->SetPreRelease(true);
             p->AddOS(Utf16View(u"Android"));
             p->AddOS(Utf16View(u"Linux"));
             p->SetNonEFontNoWarn(true);
             p->SetTrustedMode(true);
         },
         "<< /Date (Jan 1) /R 5 /PreRelease true /OS [(Android) (Linux)] /NonEFontNoWarn true /TrustedMode true >>"},
        {[](CPdfSignatureBuildData* p) {
             // A negative revision and an explicit false are left out just like values never set,
             // so the dictionary stays empty.
             p->SetRevision(-2);
             p->SetPreRelease(false);
         },
         "<< >>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.expected);
        CPdfSignatureBuildData data;
        c.fill(&data);
        ObjectPtr out(CPdfDictionary::Create());
        ASSERT_EQ(data.Serialize(AsDictionary(out)), 0);
        ObjectPtr expected(LoadValue(c.expected));
        EXPECT_TRUE(SameValue(out.get(), expected.get())) << DumpText(out.get());
    }
}

TEST(SignatureBuildPropTest, EntriesAreOwnedAndWrittenUnderTheirKeys)
{
    CPdfSignatureBuildProp prop;
    CPdfSignatureBuildData* pFilter = new CPdfSignatureBuildData();
    pFilter->SetRevision(2);
    EXPECT_EQ(prop.SetFilter(pFilter), 0);
    // Not to be touched after the second SetApp, which deletes it.
    CPdfSignatureBuildData* pReplaced = new CPdfSignatureBuildData();
    EXPECT_EQ(prop.SetApp(pReplaced), 0);
    CPdfSignatureBuildData* pApp = new CPdfSignatureBuildData();
    pApp->Name().Append("App", 3);
    // The replaced entry is deleted (ASan would see a leak otherwise).
    EXPECT_EQ(prop.SetApp(pApp), 0);
    ObjectPtr out(CPdfDictionary::Create());
    ASSERT_EQ(prop.Serialize(AsDictionary(out)), 0);
    ObjectPtr expected(LoadValue("<< /Filter << /R 2 >> /App << /Name /App >> >>"));
    EXPECT_TRUE(SameValue(out.get(), expected.get())) << DumpText(out.get());
    // Null is accepted both for an entry never set and for one that is set; the second case
    // removes it, as GetFilter then shows.
    EXPECT_EQ(prop.SetPubSec(nullptr), 0);
    EXPECT_EQ(prop.SetFilter(nullptr), 0);
    EXPECT_EQ(prop.GetFilter(), nullptr);
    android_host::LogCapture capture;
    // With the filter gone only the heading is written, though the App entry is still there.
    prop.Dump("Props");
    EXPECT_EQ(capture.Texts("PdfTrace"), std::vector<std::string>{"Props:\n"});
}

}  // namespace

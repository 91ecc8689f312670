/*
 * Checks what a document takes from its trailer or its resource manager: the two identifiers, the
 * permissions and the CMYK transform. The identifier and permission tests open small built files
 * with and without a manager. The CMYK tests build a synthetic profile with Little CMS, hand it
 * out through a device that counts requests, and look at the colours the transform gives. Managers
 * and locks must outlive the documents that use them, which the order of declaration or an
 * explicit reset ensures.
 */
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include "TestLock.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <thread>
#include <vector>

namespace {

std::string Bytes(const CPdfByteVector& v)
{
    // The length comes from Size, so zero bytes inside an identifier are kept.
    return std::string(reinterpret_cast<const char*>(v.Data()), v.Size());
}

const char kCatalog[] = "<< /Type /Catalog >>";

struct SIdCase {
    const char* name;
    std::string trailer;
    bool bResources;
    // The status expected from LoadDocumentIds; Open itself must succeed in all the cases.
    int status;
    std::string first;
    std::string second;
};

TEST(DocumentIdsTest, TrailerIdsOrGeneratedOnes)
{
    // The test device numbers its identifiers: the first one it makes.
    const std::string generated = std::string("vellum-t") + std::string(7, '\0') + "\x01";
    // In the encrypted case no identifier is generated although a device is present. /O and /U are
    // 64 hex digits, that is 32 bytes each.
    const std::vector<SIdCase> cases = {
        {"both from /ID", "/ID [<0102> (ab)]", false, PDF_OK, "\x01\x02", "ab"},
        {"an element that is no string stays empty", "/ID [5 (ab)]", false, PDF_OK, "", "ab"},
        {"no /ID: generated, twice", "", true, PDF_OK, generated, generated},
        {"no /ID and nothing to make one", "", false, PDF_ERR_NOT_IMPLEMENTED, "", ""},
        {"encrypted without /ID: none",
         "/Encrypt << /Filter /Standard /V 1 /R 2 /P -4 /O <" + std::string(64, '1') + "> /U <" +
             std::string(64, '2') + "> >>",
         true, PDF_OK, "", ""},
    };
    for (const SIdCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestResourceManager resources;
        STestDocument d = OpenPdfBytes(BuildPdf({kCatalog}, c.trailer), c.bResources ? &resources : nullptr);
        // Opening reads them; a document without a device to make one still opens.
        ASSERT_EQ(d.status, PDF_OK);
        // Read before the explicit LoadDocumentIds call, so these show what Open left behind.
        EXPECT_EQ(Bytes(d.document->GetFirstId()), c.first);
        EXPECT_EQ(Bytes(d.document->GetSecondId()), c.second);
        EXPECT_EQ(d.document->LoadDocumentIds(), c.status);
    }
}

TEST(DocumentPermissionsTest, ReadOnlyDocumentsAllowOnlyTheReadOnlyOperations)
{
    for (IPdfResourceManager* resources : {static_cast<IPdfResourceManager*>(nullptr),
                                           static_cast<IPdfResourceManager*>(new CTestResourceManager())}) {
        STestDocument d = OpenPdfBytes(BuildPdf({kCatalog}), resources);
        ASSERT_EQ(d.status, PDF_OK);
        EXPECT_EQ(d.document->GetPermissions() & ~0x7802140ull, 0u);
        EXPECT_EQ(d.document->GetFullAccessPermissions() & ~0x7802140ull, 0u);
        // Zero would pass both mask checks above, so it is ruled out separately.
        EXPECT_NE(d.document->GetPermissions(), 0u);
        // The document goes first because it was given the manager's pointer. In the round without
        // a manager the delete has no effect.
        d.document.reset();
        delete static_cast<CTestResourceManager*>(resources);
    }
}

// ---- the CMYK transform ----

// A CMYK profile of our own: C, M, Y darken R, G, B and K darkens all, through a 2-point grid
// from CMYK to Lab.
cmsHPROFILE MakeCmykProfile()
{
    cmsHPROFILE hProfile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(hProfile, 4.3);
    cmsSetDeviceClass(hProfile, cmsSigOutputClass);
    cmsSetColorSpace(hProfile, cmsSigCmykData);
    cmsSetPCS(hProfile, cmsSigLabData);
    cmsHPROFILE hLab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE hSRGB = cmsCreate_sRGBProfile();
    cmsHTRANSFORM toLab = cmsCreateTransform(hSRGB, TYPE_RGB_DBL, hLab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
    // Two grid points for each of four inks make 16 nodes; Little CMS interpolates between them.
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        clut,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            // Inputs run from 0 to 65535. Full cyan with no other ink gives k = 1 and rgb = (0, 1,
            // 1); full black gives k = 0 and so (0, 0, 0).
            double k = 1 - in[3] / 65535.0;
            double rgb[3] = {(1 - in[0] / 65535.0) * k, (1 - in[1] / 65535.0) * k, (1 - in[2] / 65535.0) * k};
            cmsCIELab lab;
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, &lab, 1);
            // This encodes Lab in the version 4 form, which fits the profile version set above.
            cmsFloat2LabEncoded(out, &lab);
            return 1;
        },
        toLab, 0);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    // The pipeline takes over the stage, and cmsWriteTag stores a copy of the pipeline, so freeing
    // the pipeline releases both. toLab has to live until the sampling is done.
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, clut);
    cmsWriteTag(hProfile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(hSRGB);
    cmsCloseProfile(hLab);
    return hProfile;
}

class CCmykDevice : public CTestResourceManager {
public:
    explicit CCmykDevice(bool bProfile) : m_bProfile(bProfile) {}
    int LoadSystemCMYKProfile(void** ppProfile) override
    {
        // Counts failed requests too, which lets the tests tell a remembered result from a
        // repeated question.
        ++m_nRequests;
        *ppProfile = m_bProfile ? MakeCmykProfile() : nullptr;
        return m_bProfile ? PDF_OK : PDF_ERR_NOT_FOUND;
    }
    int m_nRequests = 0;

private:
    bool m_bProfile;
};

TEST(DocumentCmykTest, OneSharedTransformFromTheDeviceProfile)
{
    CCmykDevice device(true);
    CTestLock lock;
    std::unique_ptr<CPdfDocument> document(new CPdfDocument(&device, &lock, 0));
    void* results[4] = {};
    std::vector<std::thread> threads;
    // The loop variable is a reference to an array element, so each thread writes a slot of its
    // own that outlives the loop.
    for (void*& result : results)
        threads.emplace_back([&document, &result] { result = document->GetCMYKTransform(); });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(results[0], nullptr);
    for (void* result : results)
        EXPECT_EQ(result, results[0]);
    // Four callers at once must lead to one request, with the lock passed to the document.
    EXPECT_EQ(device.m_nRequests, 1);

    // 0 is no ink and 255 is full ink. The limits below leave room for rounding and interpolation.
    const unsigned char cmyk[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 255}, {255, 0, 0, 0}, {0, 0, 255, 0}};
    unsigned char rgb[4][3];
    cmsDoTransform(results[0], cmyk, rgb, 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(rgb[0][i], 245) << "white";
        EXPECT_LT(rgb[1][i], 10) << "black";
    }
    EXPECT_LT(rgb[2][0], 60);  // cyan: little red
    EXPECT_GT(rgb[2][2], 200);
    EXPECT_LT(rgb[3][2], 60);  // yellow: little blue
    EXPECT_GT(rgb[3][0], 200);
}

TEST(DocumentCmykTest, NoProfileIsAskedForOnceAndNoDeviceNever)
{
    CCmykDevice device(false);
    CPdfDocument document(&device, nullptr, 0);
    EXPECT_EQ(document.GetCMYKTransform(), nullptr);
    // The failure is remembered: the second call returns null without asking the device again.
    EXPECT_EQ(document.GetCMYKTransform(), nullptr);
    EXPECT_EQ(device.m_nRequests, 1);
    CPdfDocument alone(nullptr, nullptr, 0);
    EXPECT_EQ(alone.GetCMYKTransform(), nullptr);
}

}  // namespace

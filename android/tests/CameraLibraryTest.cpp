/*
 * Loads camera test libraries built in several variants and drives them through the two functions
 * they export, looked up by name with dlsym. Each test installs a variant into a temporary device
 * root and opens it from there. The framebuffer description and the camera script are plain files
 * under that root, and the library's journal there tells the test when a frame has been drawn.
 * Pixels are then read back from the framebuffer file and compared by position.
 */
#include <android_host/hwsim_install.h>
#include <android_host/temp_device_root.h>

#include "hwsim_test_util.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdint.h>
#include <string.h>

#include <string>

using android_host::TempDeviceRoot;
using hwsim_test::JournalLines;

namespace {

typedef int (*CameraInit)(int);
typedef void (*CameraDeinit)(void);

const int kWidth = 32;
const int kHeight = 16;
const int kKeep = 4;
// In bytes: 32 * 4 + 8 = 136. The 8 spare bytes make a painter that steps by width instead of
// line_length land on wrong pixels.
const int kLine = kWidth * 4 + 8;  // lines padded past their pixels

// Whatever the variant, the file is installed under one fixed name, so the dlopen path never
// changes. A failed install or a failed load both come back as nullptr, which callers must check
// before dlsym.
void* LoadCamera(const TempDeviceRoot& root, const char* variant)
{
    if (hwsim_install(root.Root().c_str(), variant, "camera.simboard.so") != 0)
        return nullptr;
    return dlopen(root.Path("/system/lib/hw/camera.simboard.so").c_str(), RTLD_NOW);
}

// Page 1 starts kHeight lines in, at byte 16 * 136 = 2176. The value is copied out with memcpy, so
// the byte offset needs no alignment, and on a little-endian host the top 8 bits hold the fourth
// byte, alpha.
uint32_t Pixel(const std::string& fb, int page, int x, int y)
{
    uint32_t v;
    memcpy(&v, fb.data() + (page * kHeight + y) * kLine + x * 4, 4);
    return v;
}

}  // namespace

TEST(CameraLibraryTest, VariantsExportWhatTheyClaim)
{
    struct {
        const char* variant;
        bool has_init;
        bool has_deinit;
        int init_result;
    } const table[] = {
        {"camera", true, true, 0},
        {"camera_noinit", false, true, 0},
        {"camera_nodeinit", true, false, 0},
        {"camera_initfail", true, true, -1},
    };
    for (const auto& row : table) {
        TempDeviceRoot root;
        void* lib = LoadCamera(root, row.variant);
        ASSERT_NE(lib, nullptr) << row.variant;
        auto init = (CameraInit)dlsym(lib, "eng_tst_camera_init");
        auto deinit = (CameraDeinit)dlsym(lib, "eng_tst_camera_deinit");
        EXPECT_EQ(init != nullptr, row.has_init) << row.variant;
        EXPECT_EQ(deinit != nullptr, row.has_deinit) << row.variant;
        // A symbol missing from a variant gives a null pointer here, so each call is made only if
        // its own lookup succeeded.
        if (init) {
            EXPECT_EQ(init(0), row.init_result) << row.variant;
        }
        if (deinit)
            deinit();
    }
}

// The preview paints both framebuffer pages, rear and front differently, and leaves the
// bottom band to the caller.
TEST(CameraLibraryTest, PreviewPaintsTheFramebufferAboveTheButtonBand)
{
    TempDeviceRoot root;
    void* lib = LoadCamera(root, "camera");
    ASSERT_NE(lib, nullptr);
    auto init = (CameraInit)dlsym(lib, "eng_tst_camera_init");
    auto deinit = (CameraDeinit)dlsym(lib, "eng_tst_camera_deinit");
    root.Write("/.sim/dev/graphics/fb0/desc", "kind fb\nxres " + std::to_string(kWidth) + "\nyres " +
                                                  std::to_string(kHeight) + "\nbpp 32\nline_length " +
                                                  std::to_string(kLine) + "\n");
    root.Write("/.sim/hw/camera.script", "keep_rows " + std::to_string(kKeep) + "\n");
    for (int camera : {0, 1}) {
        // Two zeroed pages, 2 * 136 * 16 = 4352 bytes, written anew for each camera so that pixels
        // left by the rear camera cannot satisfy the checks for the front one.
        root.Write("/dev/graphics/fb0", std::string(2 * kLine * kHeight, '\0'));
        ASSERT_EQ(init(camera), 0);
        // The journal carries on across both passes. On the second pass its last line was
        // "deinit", so an old "frame" cannot end this wait early.
        ASSERT_TRUE(hwsim_test::WaitFor([&] { return JournalLines(root, "camera").back() == "frame"; }));
        deinit();
        std::string fb = root.Read("/dev/graphics/fb0");
        for (int page = 0; page < 2; ++page) {
            EXPECT_EQ(Pixel(fb, page, 0, 0) >> 24, 0xFFu) << camera;  // bytes R, G, B, A
            EXPECT_EQ(fb[(page * kHeight) * kLine + kWidth * 4], '\0');  // padding untouched
            // With 16 rows and 4 kept, row 11 is the last painted one and row 12 the first that
            // must still be zero.
            EXPECT_EQ(Pixel(fb, page, kWidth - 1, kHeight - kKeep - 1) >> 24, 0xFFu) << camera;
            EXPECT_EQ(Pixel(fb, page, 0, kHeight - kKeep), 0u) << camera;
            EXPECT_EQ(Pixel(fb, page, kWidth - 1, kHeight - 1), 0u) << camera;
        }
        // Rear bars run across, front bars down.
        bool across = Pixel(fb, 0, 0, 0) != Pixel(fb, 0, kWidth - 1, 0);
        // Compares the top row with row 11, the last one above the band; a lower row would be zero
        // and differ for both cameras.
        bool down = Pixel(fb, 0, 0, 0) != Pixel(fb, 0, 0, kHeight - kKeep - 1);
        EXPECT_EQ(across, camera == 0);
        EXPECT_EQ(down, camera == 1);
    }
    auto journal = JournalLines(root, "camera");
    EXPECT_EQ(journal.front(), "init 0");
    EXPECT_EQ(journal.back(), "deinit");
    EXPECT_TRUE(hwsim_test::Contains(journal, "init 1"));
}

TEST(CameraLibraryTest, StartFailsAsScriptedOrForAnUnknownCamera)
{
    TempDeviceRoot root;
    void* lib = LoadCamera(root, "camera");
    ASSERT_NE(lib, nullptr);
    auto init = (CameraInit)dlsym(lib, "eng_tst_camera_init");
    EXPECT_EQ(init(2), -1);
    // Written after the library was loaded and used once, so this also shows that init takes
    // notice of a script changed later.
    root.Write("/.sim/hw/camera.script", "fail init\n");
    EXPECT_EQ(init(0), -1);
    EXPECT_EQ(JournalLines(root, "camera").back(), "init 0 failed");
}

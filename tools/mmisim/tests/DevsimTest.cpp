/*
 * Checks that the device seam turns a text description and a backing file into a simulated
 * framebuffer, and that it falls back to the plain file when the text makes no sense. Describe()
 * writes both files into the test's own root, and the dev_ calls then open the device by its phone
 * path. The description must be in place before dev_open. One test feeds malformed texts, the
 * other pins down sizes, the pan limit and what becomes of a descriptor number that is reused.
 */
#include "support/SimRoot.h"

#include <android_host/devsim.h>

#include <errno.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/fb.h>

namespace {

class DevsimTest : public ::testing::Test {
protected:
    void Describe(const std::string& text)
    {
        // The description lives under /.sim plus the device path, while the device path itself
        // holds the 4096 bytes that stand for the memory. A second call replaces both.
        std::filesystem::path desc = m_sim.Path("/.sim/dev/graphics/fb0/desc");
        std::filesystem::create_directories(desc.parent_path());
        std::filesystem::create_directories(m_sim.Path("/dev/graphics"));
        std::ofstream(desc) << text;
        std::ofstream(m_sim.Path("/dev/graphics/fb0")) << std::string(4096, '\0');
    }
    SimRoot m_sim;
};

TEST_F(DevsimTest, MalformedDescriptionsSimulateNothing)
{
    struct {
        const char* what;
        std::string text;
    } const table[] = {
        {"no kind", "xres 8\nyres 8\nbpp 32\n"},
        {"unknown kind", "kind toaster\n"},
        {"bits per pixel", "kind fb\nxres 8\nyres 8\nbpp 12\n"},
        {"no size", "kind fb\nbpp 32\n"},
        {"size beyond reason", "kind fb\nxres 99999999\nyres 8\nbpp 32\n"},
        {"not a number", "kind fb\nxres eight\nyres 8\nbpp 32\n"},
        {"line shorter than a row", "kind fb\nxres 8\nyres 8\nbpp 32\nline_length 16\n"},
        {"axis beyond the event codes", "kind input\nabs 4096 0 1\n"},
        {"line too long", "kind fb\nxres 8\nyres 8\nbpp 32\nname " + std::string(600, 'n') + "\n"},
        {"protocol", "kind input\nprotocol c\n"},
    };
    for (const auto& row : table) {
        Describe(row.text);
        int fd = dev_open("/dev/graphics/fb0", O_RDWR, 0);
        ASSERT_GE(fd, 0) << row.what;
        struct fb_var_screeninfo var;
        // Cleared first, so that an ENOTTY left by the previous row cannot satisfy the check
        // below.
        errno = 0;
        EXPECT_EQ(dev_ioctl(fd, FBIOGET_VSCREENINFO, &var), -1) << row.what;
        EXPECT_EQ(errno, ENOTTY) << row.what << ": the system answers for a plain file";
        dev_close(fd);
    }
}

TEST_F(DevsimTest, FramebufferAnswersAndPanLimits)
{
    // A row needs 8 * 4 = 32 bytes but takes 64, so 4096 / 64 = 64 lines fit.
    Describe("# a small one\nkind fb\nxres 8\nyres 4\nbpp 32\nline_length 64\n");
    int fd = dev_open("/dev/graphics/fb0", O_RDWR, 0);
    ASSERT_GE(fd, 0);
    struct fb_fix_screeninfo fix;
    struct fb_var_screeninfo var;
    ASSERT_EQ(dev_ioctl(fd, FBIOGET_FSCREENINFO, &fix), 0);
    ASSERT_EQ(dev_ioctl(fd, FBIOGET_VSCREENINFO, &var), 0);
    EXPECT_EQ(fix.smem_len, 4096u);
    EXPECT_EQ(fix.line_length, 64u);
    EXPECT_EQ(var.xres, 8u);
    EXPECT_EQ(var.yres, 4u);
    EXPECT_EQ(var.yres_virtual, 64u);
    EXPECT_EQ(var.bits_per_pixel, 32u);
    var.yoffset = 60;
    EXPECT_EQ(dev_ioctl(fd, FBIOPAN_DISPLAY, &var), 0);
    // With 4 visible lines the last valid offset is 64 - 4 = 60. The refused pan must leave 60 on
    // display.
    var.yoffset = 61;
    EXPECT_EQ(dev_ioctl(fd, FBIOPAN_DISPLAY, &var), -1) << "past the memory";
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(sim_shown_offset(m_sim.Root()), 60);
    EXPECT_EQ(dev_ioctl(fd, FBIOBLANK, nullptr), -1);
    EXPECT_EQ(errno, ENOTTY);
    close(fd);  // not through the seam

    // The number, taken over by a plain file, is no longer simulated.
    std::ofstream(m_sim.Path("/plain")) << "x";
    int plain = dev_open("/plain", O_RDONLY, 0);
    // The system hands out the lowest free number, so the new file gets the one just closed.
    ASSERT_EQ(plain, fd);
    EXPECT_EQ(dev_ioctl(plain, FBIOGET_VSCREENINFO, &var), -1);
    dev_close(plain);
}

}  // namespace

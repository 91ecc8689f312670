/*
 * Checks the pictures that the image command of vellum-tool writes, first against fixed samples
 * and exit codes, then against pdfimages as an independent decoder. Both sides are read back
 * through ReadPnm into the same structure, so the comparisons are plain loops over samples. The
 * corpus test picks its images from the listing of pdfimages and leaves out kinds where the two
 * programs differ by design. The JPEG test builds its own pictures and PDFs. Output files share
 * fixed temporary names, so each one is removed before the next run could read it by mistake.
 */
#include "TestContent.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestPnm.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The picture vellum-tool image wrote for object n of the file (PPM), or an empty one.
SPnmImage ToolImage(const std::string& path, int nNumber, SToolRun* pRun)
{
    // The file is unlinked straight after reading. If a later run fails and writes nothing, the
    // read finds no file and gives an empty picture instead of the previous one.
    const std::string out = TempPath("tool-image.ppm");
    *pRun = RunVellumTool("image " + QuoteArgument(path) + " " + std::to_string(nNumber) + " " + QuoteArgument(out));
    SPnmImage image = ReadPnm(ReadWholeFile(out));
    unlink(out.c_str());
    return image;
}

}  // namespace

TEST(VellumToolImageTest, ImageFollowsTheContract)
{
    // The length is passed explicitly because the samples contain zero bytes, at which a plain C
    // string would end. The two pixels are red, then blue.
    const std::string rgb("\xFF\x00\x00\x00\x00\xFF", 6);
    const std::string entries = "/Type /XObject /Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 ";
    // 4: an RGB image, 5: the same through a soft mask (6) that hides its right sample, 7: a
    // form, 8: a number, 9: a colour-keyed image.
    const std::string path = WriteTempFile(
        "tool-image.pdf",
        OnePagePdf("/MediaBox [0 0 10 10]",
                   {StreamObject(rgb, entries + "/ColorSpace /DeviceRGB"),
                    StreamObject(rgb, entries + "/ColorSpace /DeviceRGB /SMask 6 0 R"),
                    StreamObject(std::string("\xFF\x00", 2), entries + "/ColorSpace /DeviceGray"),
                    StreamObject("0 0 1 1 re f", "/Type /XObject /Subtype /Form"), "42",
                    StreamObject(rgb, entries + "/ColorSpace /DeviceRGB /Mask [0 0 0 0 255 255]")}));
    // The expected pixels show what is composed onto white paper: object 5 has mask samples 255
    // and 0, so red stays and blue turns into 255 255 255. The gray image, object 6, comes out
    // with its one component repeated three times, as the output is RGB.
    struct SCase {
        std::string args;  // after "image FILE"
        int exitCode;
        std::string err;                 // the start of standard error
        std::vector<int> pixels;         // R G B of each pixel, when it succeeds
    };
    const std::vector<SCase> cases = {
        {"4 %OUT", 0, "", {255, 0, 0, 0, 0, 255}},
        {"4 %OUT 0", 0, "", {255, 0, 0, 0, 0, 255}},
        {"5 %OUT", 0, "", {255, 0, 0, 255, 255, 255}},
        {"6 %OUT", 0, "", {255, 255, 255, 0, 0, 0}},
        {"7 %OUT", 1, "vellum-tool: image: PDF_ERR_WRONG_TYPE", {}},
        {"8 %OUT", 1, "vellum-tool: image: PDF_ERR_WRONG_TYPE", {}},
        {"99 %OUT", 1, "vellum-tool: image: ", {}},
        // The keyed blue sample shows the white page.
        {"9 %OUT", 0, "", {255, 0, 0, 255, 255, 255}},
        {"4 %OUT x", 2, "usage", {}},
        {"4", 2, "usage", {}},
        {"x %OUT", 2, "usage", {}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string out = TempPath("tool-image.ppm");
        std::string args = c.args;
        // Rows without the placeholder are run as they stand, which is how the missing output
        // argument is tested.
        const size_t at = args.find("%OUT");
        if (at != std::string::npos)
            args.replace(at, 4, QuoteArgument(out));
        SToolRun run = RunVellumTool("image " + QuoteArgument(path) + " " + args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // An empty expected text is found at position 0 of any string, so the successful rows do
        // not check standard error here.
        EXPECT_EQ(run.err.find(c.err), 0u) << run.err;
        SPnmImage image = ReadPnm(ReadWholeFile(out));
        unlink(out.c_str());
        if (c.exitCode == 0) {
            ASSERT_EQ(image.width, 2);
            ASSERT_EQ(image.height, 1);
            EXPECT_EQ(image.samples, c.pixels);
        } else {
            // A failed run must leave no picture behind, and reading the absent file gives width
            // 0.
            EXPECT_EQ(image.width, 0);
        }
    }
    unlink(path.c_str());
}

// Every unmasked Gray, RGB or palette (over RGB or Gray) image of 1 or 8 bits in the corpus
// equals what pdfimages writes for it.
TEST(VellumToolImageTest, CorpusImagesMatchPdfimages)
{
    SKIP_WITHOUT_CORPUS();
    SKIP_WITHOUT_TOOLS("pdfimages");
    // Counts the images really compared, so that the test cannot pass when the filters drop
    // everything.
    int nCompared = 0;
    for (const std::string& path : CorpusPdfPaths()) {
        int exitCode = -1;
        const std::string list = RunCommand("pdfimages -list " + QuoteArgument(path) + " 2>/dev/null", &exitCode);
        // Files that pdfimages cannot list offer nothing to compare with and are passed over.
        if (exitCode != 0)
            continue;
        struct SRow {
            int num, object;
            std::string type, color;
            int bpc;
        };
        std::vector<SRow> rows;
        std::istringstream lines(list);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            SRow row;
            int page = 0, width = 0, height = 0, comp = 0;
            std::string enc, interp, object;
            // The heading and the dashed rule of the listing fail at the first integer and are
            // dropped here. Inline images show a bracketed word in place of an object number, so
            // they are dropped too, which also keeps std::stoi to numeric text.
            if (fields >> page >> row.num >> row.type >> width >> height >> row.color >> comp >> row.bpc >> enc >>
                interp >> object && !object.empty() && object[0] != '[')
                rows.push_back({row.num, std::stoi(object), row.type, row.color, row.bpc});
        }
        const std::string root = TempPath("corpus-images");
        bool bExtracted = false;
        for (size_t i = 0; i < rows.size(); ++i) {
            const SRow& row = rows[i];
            // pdfimages lists a mask in the row after the image it belongs to. An image followed
            // by a row of another type is therefore taken as masked and skipped, since vellum-tool
            // would compose it onto white while pdfimages writes the bare samples.
            const bool bMasked = i + 1 < rows.size() && rows[i + 1].type != "image";
            if (row.type != "image" || bMasked || (row.color != "gray" && row.color != "rgb" && row.color != "index") ||
                (row.bpc != 1 && row.bpc != 8))
                continue;
            // pdfimages converts palettes of other bases without calibration.
            const std::string dictionary = RunVellumTool("object " + QuoteArgument(path) + " " +
                                                         std::to_string(row.object)).out;
            if (row.color == "index" && dictionary.find("/DeviceRGB") == std::string::npos &&
                dictionary.find("/DeviceGray") == std::string::npos)
                continue;
            // Extraction writes every image of the file at once, so it waits for the first row
            // that passes the filters and then runs once per file.
            if (!bExtracted) {
                RunCommand("pdfimages " + QuoteArgument(path) + " " + QuoteArgument(root) + " 2>&1", &exitCode);
                ASSERT_EQ(exitCode, 0) << path;
                bExtracted = true;
            }
            SCOPED_TRACE(path + " object " + std::to_string(row.object));
            char suffix[24];
            // The row number of the listing is also the number in the extracted file name, so row
            // 7 is read from the name ending in -007.
            snprintf(suffix, sizeof suffix, "-%03d", row.num);
            SPnmImage peer;
            // The extension follows the kind of picture written, so all three are tried and the
            // one present is read.
            for (const char* extension : {".ppm", ".pgm", ".pbm"}) {
                const std::string file = root + suffix + extension;
                if (access(file.c_str(), R_OK) == 0)
                    peer = ReadPnm(ReadWholeFile(file));
            }
            SToolRun run;
            SPnmImage ours = ToolImage(path, row.object, &run);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            ASSERT_GT(peer.width, 0);
            // Equal sizes are asserted before the loops, because they index both pictures with the
            // bounds of the peer.
            ASSERT_EQ(ours.width, peer.width);
            ASSERT_EQ(ours.height, peer.height);
            // Differing samples are counted and reported once, instead of one failure for each
            // sample.
            int nOff = 0;
            for (int y = 0; y < peer.height; ++y)
                for (int x = 0; x < peer.width; ++x)
                    for (int k = 0; k < 3; ++k) {
                        // Bitmaps are 1 for black; grey maps are one component.
                        const int expected = peer.maxval == 1 ? (peer.At(x, y, 0) ? 0 : 255)
                                                              : peer.At(x, y, peer.components == 1 ? 0 : k);
                        nOff += ours.At(x, y, k) != expected;
                    }
            EXPECT_EQ(nOff, 0);
            ++nCompared;
        }
        if (bExtracted)
            RunCommand("rm -f " + QuoteArgument(root) + "-*");
    }
    EXPECT_GT(nCompared, 0);
}

// JPEG images, RGB and grey, that their page draws at an eighth of their size: vellum-tool gives
// every sample of the full-size image, as pdfimages does.
TEST(VellumToolImageTest, JpegImagesMatchPdfimagesAtFullSize)
{
    SKIP_WITHOUT_TOOLS("cjpeg", "pdfimages");
    // On a page of 25 x 15 points these sizes give about 8 samples to a point. Neither is a
    // multiple of 8, so the last JPEG blocks in both directions are only partly filled.
    const int w = 203, h = 125;
    for (const bool bGray : {false, true}) {
        SCOPED_TRACE(bGray ? "gray" : "RGB");
        std::string pnm = std::string(bGray ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        // A gradient that wraps at 256 with a checkerboard of 9 x 7 cells on top, each channel
        // with its own slope. At x = 9, y = 0 the cell adds 90, so the first channel is 9 + 90 =
        // 99 and the third 27 + 90 = 117.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < (bGray ? 1 : 3); ++k)
                    pnm += static_cast<char>((x * (k + 1) + y * 2 + ((x / 9 + y / 7) % 2) * 90) & 255);
        const std::string input = WriteTempFile("tool-image-jpeg.pnm", pnm), jpeg = TempPath("tool-image-jpeg.jpg");
        int exitCode = -1;
        RunCommand("cjpeg -quality 80 -outfile " + QuoteArgument(jpeg) + " " + QuoteArgument(input), &exitCode);
        const std::string dct = ReadWholeFile(jpeg);
        // Both files go before the exit code is asserted, since a failing assertion leaves the
        // test at once.
        unlink(input.c_str());
        unlink(jpeg.c_str());
        ASSERT_EQ(exitCode, 0);
        const std::string path = WriteTempFile(
            "tool-image-jpeg.pdf",
            OnePagePdf("/MediaBox [0 0 25 15] /Contents 4 0 R /Resources << /XObject << /Im 5 0 R >> >>",
                       {StreamObject("q 25 0 0 15 0 0 cm /Im Do Q"),
                        StreamObject(dct, "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " +
                                              std::to_string(h) + " /BitsPerComponent 8 /ColorSpace " +
                                              (bGray ? "/DeviceGray" : "/DeviceRGB") + " /Filter /DCTDecode")}));
        const std::string root = TempPath("tool-image-jpeg");
        RunCommand("pdfimages " + QuoteArgument(path) + " " + QuoteArgument(root), &exitCode);
        ASSERT_EQ(exitCode, 0);
        SPnmImage peer;
        for (const char* extension : {".ppm", ".pgm"}) {
            // The PDF holds a single image, so pdfimages numbers it 000.
            const std::string file = root + "-000" + extension;
            if (access(file.c_str(), R_OK) == 0)
                peer = ReadPnm(ReadWholeFile(file));
            unlink(file.c_str());
        }
        SToolRun run;
        const SPnmImage ours = ToolImage(path, 5, &run);
        unlink(path.c_str());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        ASSERT_EQ(peer.width, w);
        ASSERT_EQ(peer.height, h);
        ASSERT_EQ(ours.width, w);
        ASSERT_EQ(ours.height, h);
        int nOff = 0;
        // A gray peer has one component, which is compared with all three of ours.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    nOff += ours.At(x, y, k) != peer.At(x, y, peer.components == 1 ? 0 : k);
        EXPECT_EQ(nOff, 0);
    }
}

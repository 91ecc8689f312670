/*
 * Runs the color and function commands of vellum-tool on one generated PDF and checks the exit
 * code and text of each run against a table. A single file serves every row, so it is written
 * before the loop and removed after it. Exit code 0 is compared with the whole of standard output,
 * while 1 and 2 need only match the start of standard error.
 */
#include "TestResourceDocument.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>

namespace {

struct SToolCase {
    const char* args;  // after the file
    int nExit;
    const char* out;   // standard output, or the start of standard error on failure
};

TEST(VellumToolGraphicsTest, ColorAndFunctionFollowTheContract)
{
    std::string path = WriteTempFile(
        "graphics.pdf",
        CTestResourceDocument::Bytes("<< /ColorSpace << /CS0 [/Indexed /DeviceRGB 1 <FF000000FF00>] /CS1 /CS1 >> >>",
                                     {"<< /FunctionType 2 /Domain [0 1] /N 2 /C0 [0 1] /C1 [1 0] >>", "42"}));
    // Input outside the range is clamped: gray 1.5 counts as 1 and index -4 as entry 0. The type 2
    // function computes C0 + x^2 * (C1 - C0), so 0.5 gives 0.25 and 1 - 0.25 = 0.75, while 3 is
    // cut to the domain end 1. CS1 names itself and so never resolves.
    const SToolCase cases[] = {
        {"color %s 1 DeviceRGB 1 0 0.5", 0, "#FFFF0080\n"},
        {"color %s 1 DeviceGray 1.5", 0, "#FFFFFFFF\n"},
        {"color %s 1 DeviceCMYK 0 0 0 1", 0, "#FF282526\n"},
        {"color %s 1 CS0 1", 0, "#FF00FF00\n"},
        {"color %s 1 CS0 -4", 0, "#FFFF0000\n"},
        {"color %s 1 DeviceRGB 1 0 0 0", 1, "error -996 PDF_ERR_WRONG_TYPE"},
        {"color %s 1 CS2 1", 1, "error -998 PDF_ERR_NOT_FOUND"},
        {"color %s 1 CS1 1", 1, "error -999 PDF_ERR_INVALID"},
        {"color %s 2 DeviceGray 1", 1, "error -998 PDF_ERR_NOT_FOUND"},
        {"color %s 1 DeviceGray", 2, "usage"},
        {"color %s 1 DeviceGray x", 2, "usage"},
        {"function %s 5 0 0.5", 0, "0.25\n0.75\n"},
        {"function %s 5 0 3", 0, "1\n0\n"},
        {"function %s 5 0 0.5 0.5", 1, "error -996 PDF_ERR_WRONG_TYPE"},
        {"function %s 6 0 0.5", 1, "error -999 PDF_ERR_INVALID"},
        {"function %s 9 0 0.5", 1, "error -998 PDF_ERR_NOT_FOUND"},
        {"function %s 5 0", 2, "usage"},
    };
    for (const SToolCase& c : cases) {
        char args[256];
        snprintf(args, sizeof args, c.args, QuoteArgument(path).c_str());
        SCOPED_TRACE(args);
        SToolRun run = RunVellumTool(args);
        EXPECT_EQ(c.nExit, run.exitCode);
        if (c.nExit == 0)
            EXPECT_EQ(c.out, run.out);
        else
            EXPECT_EQ(0u, run.err.find(c.out)) << run.err;
    }
    remove(path.c_str());
}

}  // namespace

/*
 * Compares the tool's digest command with openssl over the same bytes, then checks how it refuses
 * bad arguments. Both halves share one temporary file: the tool reads selected ranges of it, while
 * openssl reads a second file holding just those ranges joined. Without an openssl command the
 * whole test is skipped, failure cases included.
 */
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

TEST(VellumToolDigestTest, DigestsMatchOpenssl)
{
    int nExit = -1;
    RunCommand("openssl version >/dev/null 2>&1", &nExit);
    if (nExit != 0)
        GTEST_SKIP() << "no openssl command";
    std::string bytes;
    // The shift term adds 8 per 256 bytes, so consecutive 256-byte blocks differ and a wrong
    // offset changes the digest.
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>(i * 7 + (i >> 5));
    const std::string path = WriteTempFile("digest.bin", bytes);
    // The arguments are offset and length pairs: 10 990 covers bytes 10 to 999, and 2000 1000 ends
    // exactly at byte 3000.
    const std::string cut = WriteTempFile("digest-cut.bin", bytes.substr(10, 990) + bytes.substr(2000, 1000));
    for (const char* alg : {"sha1", "sha256", "sha384", "sha512", "ripemd160", "md5"}) {
        SToolRun run = RunVellumTool(std::string("digest ") + QuoteArgument(path) + " " + alg + " 10 990 2000 1000");
        EXPECT_EQ(run.exitCode, 0) << alg << run.err;
        std::string peer = RunCommand(std::string("openssl dgst -") + alg + " -r " + QuoteArgument(cut));
        // With -r openssl prints the digest first, so the text before the first space is compared.
        EXPECT_EQ(run.out, peer.substr(0, peer.find(' ')) + "\n") << alg;
    }
    unlink(cut.c_str());

    // Exit 1 is a range outside the file, such as 2000 1001, one byte too long; exit 2 is a
    // malformed command, where a null err means expecting the usage text.
    const struct {
        const char* args;
        int nExit;
        const char* err;
    } kFailures[] = {
        {" sha256 2000 1001", 1, "vellum-tool: digest: PDF_ERR_NOT_FOUND\n"},
        {" sha256 -1 10", 1, "vellum-tool: digest: PDF_ERR_NOT_FOUND\n"},
        {" sha256 0 10 20", 2, nullptr},
        {" md4 0 10", 2, nullptr},
        {" sha256", 2, nullptr},
        {" sha256 0 x", 2, nullptr},
    };
    for (const auto& f : kFailures) {
        SToolRun run = RunVellumTool("digest " + QuoteArgument(path) + f.args);
        EXPECT_EQ(run.exitCode, f.nExit) << f.args;
        EXPECT_EQ(run.out, "") << f.args;
        if (f.err)
            EXPECT_EQ(run.err, f.err) << f.args;
        else
            EXPECT_NE(run.err.find("usage: "), std::string::npos) << f.args;
    }
    unlink(path.c_str());
}

}  // namespace

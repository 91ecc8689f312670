/*
 * Runs the tool's reading commands and checks their exit status, standard output and error text.
 * The inputs are small PDFs written to temporary files, plus one encrypted sample read from the
 * corpus. SampleFile assembles a sound file byte by byte, so the expected counts and lengths can
 * be worked out from its text; BuildPdf supplies files with objects that are broken or of the
 * wrong kind. The tests share no state and can run in any order.
 */
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

// A file with one Flate stream (made by python's zlib) and a plain stream.
std::string SampleFile()
{
    std::string data = "hello hello hello hello";
    std::string path = TempPath("deflated");
    std::string cmd = "python3 -c \"import sys,zlib; sys.stdout.buffer.write(zlib.compress(b'" + data + "'))\" > '" +
                      path + "'";
    // An empty string tells the caller that python3 could not produce the compressed data.
    if (system(cmd.c_str()) != 0)
        return std::string();
    std::string deflated = ReadWholeFile(path);
    unlink(path.c_str());
    std::string out = "%PDF-1.6\n";
    // The keys of object 2 are deliberately unsorted for the check of the printed order, and its
    // name string holds an escaped parenthesis. Object 3 gives the compressed size as its length,
    // without the line break before endstream.
    std::string objects[] = {
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
        "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 /Name (a\\(b) >>\nendobj\n",
        "3 0 obj\n<< /Length " + std::to_string(deflated.size()) + " /Filter /FlateDecode >>\nstream\n" + deflated +
            "\nendstream\nendobj\n",
        "4 0 obj\n<< /Length 5 >>\nstream\nplain\nendstream\nendobj\n",
    };
    std::string table = "xref\n0 5\n0000000000 65535 f \n";
    for (const std::string& o : objects) {
        char line[32];
        // out.size() is read before the object is appended, so it is the object's offset: 9 for
        // the first, right after the header line. An entry has to be exactly 20 bytes, which the
        // space before the line break completes: 10 + 1 + 5 + 1 + 1 + 1 + 1.
        snprintf(line, sizeof(line), "%010zu 00000 n \n", out.size());
        table += line;
        out += o;
    }
    // Taken before the table is appended, so startxref points at the word xref.
    size_t xref = out.size();
    out += table + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

TEST(VellumToolTest, CommandsFollowTheContract)
{
    std::string sample = SampleFile();
    ASSERT_FALSE(sample.empty());
    std::string path = WriteTempFile("sample.pdf", sample);

    SToolRun info = RunVellumTool("info '" + path + "'");
    EXPECT_EQ(info.exitCode, 0);
    // The table has five entries, but the free entry 0 is not counted as an object.
    EXPECT_EQ(info.out, "version: 1.6\nobjects: 4\nloaded: 4\nencrypted: no\nrepaired: no\npages: 0\n");

    SToolRun object = RunVellumTool("object '" + path + "' 2");
    EXPECT_EQ(object.exitCode, 0);
    // Keys are printed in alphabetical order, not in the order of the file.
    EXPECT_EQ(object.out, "<< /Count 0 /Kids [ ] /Name (a\\(b) /Type /Pages >>\n");
    SToolRun stream = RunVellumTool("object '" + path + "' 3 0");
    // The first "stream\n" is that of object 3. Its 7 characters are subtracted so that only the
    // compressed bytes are counted. Decoded, four times hello and three spaces make 23.
    EXPECT_EQ(stream.out, "<< /Filter /FlateDecode /Length " + std::to_string(sample.find("\nendstream") - sample.find("stream\n") - 7) +
                              " >>\ndecoded length: 23\n");

    EXPECT_EQ(RunVellumTool("stream '" + path + "' 3").out, "hello hello hello hello");
    EXPECT_EQ(RunVellumTool("stream '" + path + "' 4 --raw").out, "plain");
    SToolRun loadAll = RunVellumTool("load-all '" + path + "'");
    EXPECT_EQ(loadAll.exitCode, 0);
    // The bytes are counted after decoding: 23 of object 3 and 5 of object 4.
    EXPECT_EQ(loadAll.out, "objects: 4\nstreams: 2\nbytes: 28\n");
    unlink(path.c_str());
}

TEST(VellumToolTest, FailuresExitWithTheStatusAndItsName)
{
    std::string junk = WriteTempFile("junk.pdf", "this is no pdf");
    struct Case {
        std::string args;
        std::string err;
    };
    std::string sample = WriteTempFile("sample2.pdf", SampleFile());
    // Object 2 exists but is a plain dictionary, so asking for its stream is a wrong type and not
    // a missing object. A path that does not exist is reported as access denied; not found is what
    // a missing object gives.
    const Case cases[] = {
        {"info '" + junk + "'", "-983 PDF_ERR_NOT_PDF"},
        {"object '" + sample + "' 77", "-998 PDF_ERR_NOT_FOUND"},
        {"stream '" + sample + "' 2", "-996 PDF_ERR_WRONG_TYPE"},
        {"info /nonexistent/file.pdf", "-993 PDF_ERR_ACCESS_DENIED"},
    };
    for (const Case& c : cases) {
        SToolRun run = RunVellumTool(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args << ": " << run.err;
    }
    unlink(junk.c_str());
    unlink(sample.c_str());
}

// load-all goes on past an object that does not load and names the first that failed.
TEST(VellumToolTest, LoadAllNamesTheFirstObjectThatFailed)
{
    // Object 3 has a key without a value and object 4 an array that is not closed. Objects 1, 2
    // and 5 load, hence the count of 3, and only 3 0 is named although 4 fails too.
    std::string path = WriteTempFile("broken.pdf", BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                             "<< /Type /Pages /Kids [] /Count 0 >>", "<< /A >>", "[1 2",
                                                             "(fine)"}));
    SToolRun run = RunVellumTool("load-all '" + path + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "objects: 3\nstreams: 0\nbytes: 0\n");
    EXPECT_EQ(run.err, "vellum-tool: load-all: 3 0: PDF_ERR_INVALID\n");
    unlink(path.c_str());
}

// A page tree that cannot be read is a failure of info like any other, its status in place of
// the count.
TEST(VellumToolTest, InfoFailsWhenThePageTreeCannotBeRead)
{
    // Object 2 is a number where the page tree should be. It loads like any object, so loaded is
    // still 2 and only the pages line shows the failure.
    std::string path = WriteTempFile("no-tree.pdf", BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "42"}));
    SToolRun run = RunVellumTool("info '" + path + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "version: 1.4\nobjects: 2\nloaded: 2\nencrypted: no\nrepaired: no\npages: PDF_ERR_INVALID\n");
    EXPECT_NE(run.err.find("-999 PDF_ERR_INVALID"), std::string::npos) << run.err;
    unlink(path.c_str());
}

// The encrypted corpus sample opens with either of its passwords and says which one did.
TEST(VellumToolTest, EncryptedFilesReportTheirSecurity)
{
    SKIP_WITHOUT_CORPUS();
    std::string path = CorpusPath("005-libreoffice-writer-password/libreoffice-writer-password.pdf");
    // These lines do not depend on which password was given; only the security lines after them
    // differ.
    const std::string head = "version: 1.5\nobjects: 14\nloaded: 14\nencrypted: yes\nrepaired: no\npages: 1\n";
    SToolRun user = RunVellumTool("info '" + path + "' --password openpassword");
    EXPECT_EQ(user.exitCode, 0);
    EXPECT_EQ(user.out, head + "security: standard R3 V2\nauthenticated: user\npermissions: 0x7800000\n");
    SToolRun owner = RunVellumTool("info '" + path + "' --password permissionpassword");
    // The owner's permissions are the user's with the bits 0x2140 added.
    EXPECT_EQ(owner.out, head + "security: standard R3 V2\nauthenticated: owner\npermissions: 0x7802140\n");
    SToolRun none = RunVellumTool("info '" + path + "'");
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("-993 PDF_ERR_ACCESS_DENIED"), std::string::npos) << none.err;
}

}  // namespace

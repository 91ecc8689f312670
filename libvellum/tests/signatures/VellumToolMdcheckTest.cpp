/*
 * Runs the tool's revisions and mdcheck commands on a file whose second revision fills a text
 * field. The end offset of the first revision, taken from the builder and confirmed by the
 * revisions output, is then passed to mdcheck as the point after which changes are judged. The
 * verdict is checked under several permission options, followed by the boundary and error cases.
 */
#include "TestPdfBuilder.h"
#include "TestRevisions.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include "core/PdfUpdate.h"

#include <string>

namespace {

TEST(VellumToolMdcheckTest, RevisionsAndTheirCheckUnderEachReference)
{
    SRevisionFile file = AppendRevision(BuildRevisionBase(), "tool-mdcheck", [](CPdfDocument*, CPdfUpdate* u) {
        return WriteObjectText(u, SRevisionBaseObjects::kTextField,
                               "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Filled) "
                               "/Rect [10 10 100 30] /P 3 0 R >>");
    });
    ASSERT_EQ(file.status, 0);
    std::string path = QuoteArgument(file.path);
    // The second revision ends where the file ends, so the byte count of the whole file is its
    // expected end.
    std::string size = std::to_string(RunCommand("cat " + path).size());
    SToolRun revisions = RunVellumTool("revisions " + path);
    EXPECT_EQ(revisions.exitCode, 0) << revisions.err;
    EXPECT_EQ(revisions.out,
              "revision 1 end " + std::to_string(file.nSignedEnd) + "\nrevision 2 end " + size + "\n");

    std::string end = std::to_string(file.nSignedEnd);
    // The same fill of field name gets a different verdict by option: include:other,name locks the
    // field, while exclude:name locks the others and leaves it free. A refused change still exits
    // 0, since the check itself succeeded.
    const struct {
        const char* options;
        const char* out;
    } kCases[] = {
        {"", "md permitted\n23 permitted 0 0 name\n"},
        {"--docmdp 1", "md not-permitted\n23 not-permitted 0 0 name\n"},
        {"--fieldmdp include:other,name", "md not-permitted\n23 not-permitted 0 0 name\n"},
        {"--fieldmdp exclude:name", "md permitted\n23 permitted 0 0 name\n"},
        {"--ur", "md permitted\n23 permitted 0 0 name\n"},
    };
    for (const auto& c : kCases) {
        SToolRun run = RunVellumTool("mdcheck " + path + " " + end + " " + c.options);
        EXPECT_EQ(run.exitCode, 0) << c.options << run.err;
        EXPECT_EQ(run.out, c.out) << c.options;
    }
    // With the end of the file as reference nothing follows it, so there is no change to report.
    SToolRun same = RunVellumTool("mdcheck " + path + " " + size);
    EXPECT_EQ(same.out, "md none\n");

    SToolRun beyond = RunVellumTool("mdcheck " + path + " 99999999");
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_EQ(beyond.err, "vellum-tool: mdcheck: PDF_ERR_NOT_FOUND\n");
    for (const char* bad : {"--docmdp 4", "--fieldmdp some", "--other"}) {
        SToolRun run = RunVellumTool("mdcheck " + path + " " + end + " " + bad);
        EXPECT_EQ(run.exitCode, 2) << bad;
    }
}

}  // namespace

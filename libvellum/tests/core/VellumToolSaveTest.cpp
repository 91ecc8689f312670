// Black-box runs of vellum-tool's editing commands, checked with qpdf, poppler and the tool's
// own reading commands.

#include "SaveTestSupport.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestTool.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Looks a sample up by a piece of its path, so callers need not know the corpus folders; the first
// match wins, and the piece has to be distinctive. With no match the test is marked as failed but
// goes on, with an empty path.
std::string CorpusFile(const std::string& part)
{
    for (const std::string& path : CorpusPdfPaths())
        if (path.find(part) != std::string::npos)
            return path;
    ADD_FAILURE() << "no corpus file " << part;
    return std::string();
}

const char kFourPages[] = "pdflatex-4-pages";
// Not a password, despite the name: like kFourPages it is part of a corpus path, and it picks the
// encrypted sample. The two constants after it open that sample, as its user and as its owner.
const char kPassword[] = "libreoffice-writer-password";
const char kUserPassword[] = "openpassword";
const char kOwnerPassword[] = "permissionpassword";

// Names in a folder other than "." and "..".
std::vector<std::string> FolderEntries(const std::string& path)
{
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    // A folder that cannot be opened gives an empty list: the loop never starts and closedir is
    // not called. Names with a leading dot are kept, so a hidden leftover counts as an entry too.
    for (dirent* entry = dir ? readdir(dir) : nullptr; entry; entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    if (dir)
        closedir(dir);
    return names;
}

// Each test runs the tool with a temporary folder of its own as TMPDIR (where the cache file
// goes) and writes its outputs into another one.
class VellumToolSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_TOOLS("qpdf", "pdftotext");
        m_tmp = TempPath("tool-tmp");
        m_out = TempPath("tool-out");
        // Both folders have to exist before the first command: the shell redirects stderr into
        // m_out and lists m_tmp after each run.
        mkdir(m_tmp.c_str(), 0700);
        mkdir(m_out.c_str(), 0700);
    }
    void TearDown() override
    {
        RunCommand("rm -rf " + QuoteArgument(m_tmp) + " " + QuoteArgument(m_out));
    }

    // The tool with TMPDIR set; exit 99 tells that it left a file there.
    SToolRun Edit(const std::string& command, const std::string& file, const std::string& out,
                  const std::string& rest = std::string())
    {
        // The order is always command, FILE, OUT, then the rest. The two paths are quoted here,
        // but rest goes to the shell as it is, so it can carry several arguments and its caller
        // quotes what needs quoting.
        return RunVellumToolIn(command + " " + QuoteArgument(file) + " " + QuoteArgument(out) + " " + rest);
    }
    SToolRun RunVellumToolIn(const std::string& args)
    {
        SToolRun run;
        // Stderr is caught in the output folder, since in m_tmp it would count as a file the tool
        // left behind. It is deleted before returning, or ExpectOnlyOutputs would list it.
        std::string err = m_out + "/.stderr";
        // The tool's status is saved in s, then replaced by 99 if ls -A prints anything, dot files
        // included. A run that succeeds but leaves a file thus gives 99 instead of 0, so each
        // check of an exit status below also checks for leftovers. m_tmp is emptied only in
        // TearDown, so after one leftover the later runs of the same test give 99 as well.
        std::string command = "TMPDIR=" + QuoteArgument(m_tmp) + " ANDROID_LOG_FILE=/dev/null " +
                              QuoteArgument(VellumToolPath()) + " " + args + " 2>" + QuoteArgument(err) +
                              "; s=$?; [ -z \"$(ls -A " + QuoteArgument(m_tmp) + ")\" ] || s=99; exit $s";
        run.out = RunCommand(command, &run.exitCode);
        run.err = ReadWholeFile(err);
        unlink(err.c_str());
        return run;
    }
    std::string Out(const std::string& name) const { return m_out + "/" + name; }
    // The output folder holds nothing but the named files.
    void ExpectOnlyOutputs(const std::vector<std::string>& names)
    {
        std::vector<std::string> entries = FolderEntries(m_out);
        // readdir returns names in no set order, so both lists are sorted and callers may name
        // their files in any order.
        std::sort(entries.begin(), entries.end());
        std::vector<std::string> expected = names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries, expected);
    }

    std::string m_tmp;
    std::string m_out;
};

// Every corpus file saved unchanged is a byte copy (a repaired one is rewritten and still
// checks), and one with a new object shows it to qpdf and to the tool; FILE never changes.
TEST_F(VellumToolSaveTest, CorpusFilesSaveAndTakeANewObject)
{
    SKIP_WITHOUT_CORPUS();
    std::vector<std::string> corpus = CorpusPdfPaths();
    for (const std::string& path : corpus) {
        // The commands in this loop pass no password, so the encrypted sample cannot take part;
        // EncryptedSourcesStayEncrypted covers it.
        if (path.find(kPassword) != std::string::npos)
            continue;
        SCOPED_TRACE(path);
        std::string original = ReadWholeFile(path);
        // The result for the untouched file is the limit for its outputs. A corpus file that qpdf
        // already complains about may still draw complaints after saving, but not a higher number.
        int nOriginalCheck = QpdfCheck(path);
        bool bRepaired = RunVellumToolIn("info " + QuoteArgument(path)).out.find("repaired: yes") != std::string::npos;

        // Each file of the corpus writes to the same two names. From the second one on, the tool
        // therefore replaces an existing OUT, and the folder check at the end of the loop holds on
        // every turn.
        SToolRun save = Edit("save", path, Out("same.pdf"));
        ASSERT_EQ(save.exitCode, 0) << save.err;
        if (!bRepaired) {
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole PDFs into the
            // log.
            EXPECT_TRUE(ReadWholeFile(Out("same.pdf")) == original);
        }
        EXPECT_LE(QpdfCheck(Out("same.pdf")), nOriginalCheck);

        // The doubled backslash reaches the tool as the PDF escape \000, a zero byte, so the
        // string is the bytes 61 00 62 and is shown in hexadecimal below. The single quotes keep
        // the shell away from the parentheses and the backslash.
        SToolRun set = Edit("set", path, Out("set.pdf"), "9000 0 '<< /Added (a\\000b) /N [1 2.5] >>'");
        ASSERT_EQ(set.exitCode, 0) << set.err;
        std::string check;
        EXPECT_LE(QpdfCheck(Out("set.pdf"), "", &check), nOriginalCheck) << check;
        // A repaired file is rewritten with what the catalog reaches, which the new object is not.
        if (!bRepaired) {
            // The tool and qpdf print the same real differently, 2.5 and 2.500000, so each
            // expected text holds for one reader only.
            EXPECT_EQ(RunVellumToolIn("object " + QuoteArgument(Out("set.pdf")) + " 9000").out,
                      "<< /Added <610062> /N [ 1 2.5 ] >>\n");
            EXPECT_EQ(RunCommand("qpdf --show-object=9000 " + QuoteArgument(Out("set.pdf"))),
                      "<< /Added <610062> /N [ 1 2.500000 ] >>\n");
        }
        EXPECT_TRUE(ReadWholeFile(path) == original);
        ExpectOnlyOutputs({"same.pdf", "set.pdf"});
    }
}

// Classic tables, cross-reference streams and object streams, incremental and rewritten: the
// replaced content stream is what pdftotext reads on the first page.
TEST_F(VellumToolSaveTest, ReplacedContentIsReadInEveryVariant)
{
    SKIP_WITHOUT_CORPUS();
    std::string path = CorpusFile(kFourPages);
    const std::string content = "BT /F29 24 Tf 72 700 Td (Hello) Tj ET";
    // The length counts the 37 bytes of content and not the line break before endstream. Only this
    // stream is replaced, so the font name F29 has to come from the resources the page already
    // has.
    const std::string object =
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    const char* const variants[] = {"--object-streams=disable", "--object-streams=generate",
                                    "--object-streams=preserve --compress-streams=n"};
    for (const char* options : variants) {
        for (const char* full : {"", "--full"}) {
            SCOPED_TRACE(std::string(options) + " " + full);
            std::string source = QpdfVariant(path, options);
            ASSERT_FALSE(source.empty());
            std::string before = ReadWholeFile(source);
            // qpdf numbers the objects of a variant anew.
            std::string pages = RunCommand("qpdf --show-pages " + QuoteArgument(source));
            // The first match belongs to the first page. "content:\n" is 9 characters long, so at
            // + 9 is the start of the next line, where atoi skips the indentation and reads the
            // object number up to the space. The generation passed to set is 0, as qpdf writes its
            // objects.
            size_t at = pages.find("content:\n");
            ASSERT_NE(at, std::string::npos) << pages;
            std::string number = std::to_string(atoi(pages.c_str() + at + 9));
            SToolRun run =
                Edit("set", source, Out("edited.pdf"), number + " 0 " + QuoteArgument(object) + " " + full);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            std::string check;
            EXPECT_EQ(QpdfCheck(Out("edited.pdf"), "", &check), 0) << check;
            // "Hello\n" is 6 characters. The text of the other three pages follows it, so only the
            // beginning is compared.
            EXPECT_EQ(PdfText(Out("edited.pdf")).substr(0, 6), "Hello\n");
            EXPECT_EQ(PdfInfoPageCount(Out("edited.pdf")), 4);
            if (!*full) {
                // An incremental save appends: the output has to begin with all the bytes of the
                // source. An output shorter than the source fails here as well. With --full the
                // file is written anew, so this is not asked of it.
                EXPECT_EQ(ReadWholeFile(Out("edited.pdf")).compare(0, before.size(), before), 0);
            }
            EXPECT_TRUE(ReadWholeFile(source) == before);
            // Every turn makes a variant of its own, and TearDown deletes only the two folders of
            // the fixture.
            unlink(source.c_str());
        }
    }
}

TEST_F(VellumToolSaveTest, PageEditsChangeThePageCount)
{
    SKIP_WITHOUT_CORPUS();
    std::string path = CorpusFile(kFourPages);
    std::string original = ReadWholeFile(path);
    // The arguments are a position and a count; leaving off the count is a usage error, as
    // FailuresLeaveOutAlone checks. Two of the four pages go, so two stay.
    SToolRun removed = Edit("pages-remove", path, Out("removed.pdf"), "1 2");
    ASSERT_EQ(removed.exitCode, 0) << removed.err;
    EXPECT_EQ(PdfInfoPageCount(Out("removed.pdf")), 2);
    EXPECT_EQ(QpdfCheck(Out("removed.pdf")), 0);

    // The input is again the untouched file and not removed.pdf, so one page more makes five.
    // Position 0 puts the new page in front of the others.
    SToolRun inserted = Edit("pages-insert", path, Out("inserted.pdf"), "0");
    ASSERT_EQ(inserted.exitCode, 0) << inserted.err;
    // OUT is made like any file of the user's, not as private as its temporary file was.
    mode_t mask = umask(0);
    umask(mask);
    struct stat info;
    ASSERT_EQ(stat(Out("inserted.pdf").c_str(), &info), 0);
    // With a mask of 022 this expects 0644. The 0777 strips the file type bits, which st_mode also
    // holds.
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    EXPECT_EQ(PdfInfoPageCount(Out("inserted.pdf")), 5);
    EXPECT_EQ(QpdfCheck(Out("inserted.pdf")), 0);
    std::string pages = RunVellumToolIn("pages " + QuoteArgument(Out("inserted.pdf"))).out;
    // Takes the first line with its line break. If the output has no line break, npos + 1 wraps to
    // 0 and the empty string fails the comparison.
    EXPECT_EQ(pages.substr(0, pages.find('\n') + 1), "1 mediabox 0 0 612 792 cropbox 0 0 612 792 rotate 0\n");

    // The source has four pages, so position 5 lies past the end even for appending. The list of
    // outputs at the end of the test shows that beyond.pdf was not created.
    SToolRun beyond = Edit("pages-insert", path, Out("beyond.pdf"), "5");
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_EQ(beyond.err, "vellum-tool: pages-insert: PDF_ERR_WRONG_TYPE\n");
    EXPECT_TRUE(ReadWholeFile(path) == original);
    ExpectOnlyOutputs({"removed.pdf", "inserted.pdf"});
}

TEST_F(VellumToolSaveTest, EncryptWritesAFileThatOpensWithItsPasswords)
{
    SKIP_WITHOUT_CORPUS();
    std::string path = CorpusFile(kFourPages);
    std::string original = ReadWholeFile(path);
    // The --method argument, and the revision and version of the security handler that info has to
    // report for it.
    const std::pair<const char*, const char*> methods[] = {{"aes128", "R4 V4"}, {"aes256", "R6 V5"}};
    for (const auto& method : methods) {
        SCOPED_TRACE(method.first);
        std::string out = Out(std::string(method.first) + ".pdf");
        SToolRun run = Edit("encrypt", path, out, std::string("--user u1 --owner o1 --method ") + method.first);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::string check;
        EXPECT_EQ(QpdfCheck(out, "u1", &check), 0) << check;
        EXPECT_NE(QpdfCheck(out, "wrong"), 0);
        // Equal text shows that the page contents decrypt properly, which the structure check
        // alone would not tell.
        EXPECT_EQ(PdfText(out, "u1"), PdfText(path));
        std::string info = RunVellumToolIn("info " + QuoteArgument(out) + " --password o1").out;
        EXPECT_NE(info.find(std::string("security: standard ") + method.second + "\nauthenticated: owner\n"),
                  std::string::npos)
            << info;
        // The user password is not empty, so opening without one has to fail.
        EXPECT_EQ(RunVellumToolIn("info " + QuoteArgument(out)).exitCode, 1);
    }
    EXPECT_TRUE(ReadWholeFile(path) == original);
}

// An encrypted source: edits are encrypted with its own key incrementally, and --full keeps
// its encryption, which needs the owner password.
TEST_F(VellumToolSaveTest, EncryptedSourcesStayEncrypted)
{
    SKIP_WITHOUT_CORPUS();
    std::string path = CorpusFile(kPassword);
    const std::string added = "9000 0 '<< /Secret (plain words) >>'";
    SToolRun incremental = Edit("set", path, Out("set.pdf"), added + " --password " + kUserPassword);
    ASSERT_EQ(incremental.exitCode, 0) << incremental.err;
    EXPECT_EQ(QpdfCheck(Out("set.pdf"), kUserPassword), 0);
    // Had the appended object been written unencrypted, its string would stand readable in the
    // file. The next check reads the same words back with the password, so they are hidden and not
    // lost.
    EXPECT_EQ(ReadWholeFile(Out("set.pdf")).find("plain words"), std::string::npos);
    EXPECT_EQ(RunVellumToolIn("object " + QuoteArgument(Out("set.pdf")) + " 9000 --password " + kUserPassword).out,
              "<< /Secret (plain words) >>\n");

    SToolRun userFull = Edit("save", path, Out("user-full.pdf"), std::string("--full --password ") + kUserPassword);
    EXPECT_EQ(userFull.exitCode, 1);
    EXPECT_EQ(userFull.err, "vellum-tool: full rewrite: PDF_ERR_ACCESS_DENIED\n");

    SToolRun ownerFull = Edit("save", path, Out("full.pdf"), std::string("--full --password ") + kOwnerPassword);
    ASSERT_EQ(ownerFull.exitCode, 0) << ownerFull.err;
    // The rewrite was made with the owner password, yet the user password still opens the result:
    // both are carried over. Opening it without a password fails below, so the encryption was not
    // dropped.
    EXPECT_EQ(QpdfCheck(Out("full.pdf"), kUserPassword), 0);
    EXPECT_EQ(PdfText(Out("full.pdf"), kUserPassword), PdfText(path, kUserPassword));
    EXPECT_NE(QpdfCheck(Out("full.pdf")), 0);

    // Setting new passwords needs the owner's authority too, just as the full rewrite does.
    SToolRun userEncrypt = Edit("encrypt", path, Out("user-aes.pdf"),
                                std::string("--user a --owner b --method aes256 --password ") + kUserPassword);
    EXPECT_EQ(userEncrypt.exitCode, 1);
    EXPECT_EQ(userEncrypt.err, "vellum-tool: encrypt: PDF_ERR_ACCESS_DENIED\n");
    SToolRun ownerEncrypt = Edit("encrypt", path, Out("aes.pdf"),
                                 std::string("--user a --owner b --method aes256 --password ") + kOwnerPassword);
    ASSERT_EQ(ownerEncrypt.exitCode, 0) << ownerEncrypt.err;
    EXPECT_EQ(QpdfCheck(Out("aes.pdf"), "a"), 0);
    // The new file opens with its new password and the source with its old one; the text has to be
    // the same.
    EXPECT_EQ(PdfText(Out("aes.pdf"), "a"), PdfText(path, kUserPassword));
    // The two refused runs named user-full.pdf and user-aes.pdf, and neither may exist.
    ExpectOnlyOutputs({"set.pdf", "full.pdf", "aes.pdf"});
}

struct SFailureCase {
    const char* name;
    std::string args;
    // 1 when the command was understood but failed, 2 when the command line itself was refused.
    int nExit;
    std::string err;  // the whole of stderr; empty: only the exit status is checked
};

// A failed edit leaves an existing OUT as it was and no temporary file anywhere.
TEST_F(VellumToolSaveTest, FailuresLeaveOutAlone)
{
    SKIP_WITHOUT_CORPUS();
    std::string path = CorpusFile(kFourPages);
    std::string locked = CorpusFile(kPassword);
    std::string out = Out("kept.pdf");
    // This text marks OUT as untouched, and as it is no PDF, the same file also serves as the
    // input of two cases below.
    WriteWholeFile(out, "what was here before");
    const std::string file = QuoteArgument(path) + " " + QuoteArgument(out);
    // Object 0 heads the list of free objects, and 65535 is the highest generation the format has,
    // so neither 0 nor 70000 can be set. In "OUT is FILE" the input is no PDF either, but the
    // expected message is about the paths, so that check has to come before the file is opened.
    const SFailureCase cases[] = {
        {"unparsable object", "set " + file + " 9000 0 '<< /A'", 1, "vellum-tool: object text: PDF_ERR_INVALID\n"},
        {"object 0", "set " + file + " 0 0 '1'", 1, "vellum-tool: object number: PDF_ERR_INVALID\n"},
        {"generation too large", "set " + file + " 5 70000 '1'", 1, "vellum-tool: object number: PDF_ERR_INVALID\n"},
        {"number too large", "set " + file + " 9000000 0 '1'", 1, "vellum-tool: object number: PDF_ERR_INVALID\n"},
        {"no password", "save " + QuoteArgument(locked) + " " + QuoteArgument(out), 1,
         "vellum-tool: open: PDF_ERR_ACCESS_DENIED\n"},
        {"not a pdf", "save " + QuoteArgument(out) + " " + QuoteArgument(Out("x.pdf")), 1,
         "vellum-tool: open: PDF_ERR_NOT_PDF\n"},
        {"OUT is FILE", "save " + QuoteArgument(out) + " " + QuoteArgument(out), 1,
         "vellum-tool: OUT is FILE: PDF_ERR_INVALID\n"},
        {"unknown method", "encrypt " + file + " --user u --owner o --method rc4", 2, ""},
        {"missing count", "pages-remove " + file + " 1", 2, ""},
        {"--full on encrypt", "encrypt " + file + " --user u --owner o --method aes128 --full", 2, ""},
    };
    for (const SFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        SToolRun run = RunVellumToolIn(c.args);
        EXPECT_EQ(run.exitCode, c.nExit) << run.err;
        if (!c.err.empty()) {
            EXPECT_EQ(run.err, c.err);
        }
        EXPECT_EQ(ReadWholeFile(out), "what was here before");
        // Checked after every case, so a stray file is reported under the case that made it. In
        // "not a pdf" OUT is x.pdf, which must not appear.
        ExpectOnlyOutputs({"kept.pdf"});
    }
}

}  // namespace

// Integers beyond 32 bits are read as reals of their value: a full rewrite writes the value the
// file held, never a wrapped one.
TEST_F(VellumToolSaveTest, FullRewriteKeepsIntegersBeyondThirtyTwoBits)
{
    // 2147483648 and -2147483649 are the first values outside a signed 32-bit integer on either
    // side. 10000000000 does not fit an unsigned one either and would wrap to 1410065408. The
    // count does not match the single page on purpose of the check: it has to come out as it was
    // held.
    const std::string source = WriteTempFile(
        "wide.pdf", BuildPdf({"<< /Type /Catalog /Pages 2 0 R /Wide [2147483648 -2147483649 10000000000] >>",
                              "<< /Type /Pages /Kids [3 0 R] /Count 9999999999 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"}));
    const std::string out = Out("wide.pdf");
    SToolRun run = Edit("save", source, out, "--full");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // A plain byte copy would pass the checks below without any number having been written, so the
    // output has to differ first.
    EXPECT_NE(ReadWholeFile(out), ReadWholeFile(source)) << "not rewritten";
    int exitCode = -1;
    std::string pages = RunCommand("qpdf --show-object=2 " + QuoteArgument(out), &exitCode);
    // The space after the digits is part of the match, so a longer number or one with a decimal
    // point does not pass. Objects 1 and 2 are expected to keep their numbers in the rewrite.
    EXPECT_NE(pages.find("/Count 9999999999 "), std::string::npos) << pages;
    std::string catalog = RunCommand("qpdf --show-object=1 " + QuoteArgument(out), &exitCode);
    EXPECT_NE(catalog.find("/Wide [ 2147483648 -2147483649 10000000000 ]"), std::string::npos) << catalog;
    unlink(source.c_str());
}

// A signed document saves as a byte copy, but a full rewrite would break its signatures: the
// tool says so, and OUT is not written.
TEST_F(VellumToolSaveTest, FullRewriteOfASignedDocumentSaysWhyItIsRefused)
{
    // The signature is a field of type Sig whose value is object 5. That dictionary has no signed
    // byte range or contents, so the refusal has to follow from the field and its value alone.
    const std::string source = WriteTempFile(
        "signed.pdf", BuildPdf({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                                "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
                                "<< /FT /Sig /T (Signature1) /V 5 0 R >>", "<< /Type /Sig /Filter /Adobe.PPKLite >>"}));
    SToolRun copy = Edit("save", source, Out("copy.pdf"));
    EXPECT_EQ(copy.exitCode, 0) << copy.err;
    EXPECT_EQ(ReadWholeFile(Out("copy.pdf")), ReadWholeFile(source));
    SToolRun full = Edit("save", source, Out("full.pdf"), "--full");
    EXPECT_EQ(full.exitCode, 1);
    // The whole of stderr is compared: the reason stands between the command and the status name.
    EXPECT_EQ(full.err,
              "vellum-tool: save: signed document: a full rewrite would break its signatures: PDF_ERR_ACCESS_DENIED\n");
    ExpectOnlyOutputs({"copy.pdf"});
    unlink(source.c_str());
}

/*
 * Runs CMap programs and checks the status they end with and the values that codes map to
 * afterwards. Programs reach the parser in three ways: as strings given to RunCMapProgram, as
 * files in a temporary folder loaded through the resource manager, and as PDF streams read by the
 * command-line tool or from the corpus. The helpers ToUnicodeProgram, EncodingProgram and
 * UsingProgram put the usual frame around the blocks under test, so that a case shows just what is
 * special about it.
 */
#include "CMapTestSupport.h"

#include "fonts/PdfCMap.h"
#include "fonts/PdfCMapParser.h"
#include "fonts/PdfCMapStream.h"

#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestResourceManager.h"
#include "TestTool.h"

#include "core/PdfDocument.h"
#include "core/PdfErrors.h"
#include "core/PdfIndirectObject.h"
#include "core/PdfObject.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The number of hex digits matters, since it sets how many bytes the code has: 0041 is a two-byte
// code. In these tests an unmapped code reads as 0, and 0xFFFFFF stands for a mapping to more than
// one character.
long long Value(const CPdfGenericCMap& cmap, const char* hex)
{
    return ReadOne(cmap, HexBytes(hex)).value;
}

TEST(CMapProgramTest, UsualToUnicodeProgramRunsToTheEnd)
{
    CPdfGenericCMap cmap(true);
    std::string program = ToUnicodeProgram("2 beginbfchar\n<0003> <0020>\n<0011> <002E>\nendbfchar\n"
                                           "1 beginbfrange\n<0024> <0026> <0041>\nendbfrange\n");
    ASSERT_EQ(RunCMapProgram(program, &cmap), 0);
    EXPECT_EQ(Value(cmap, "0003"), 0x20);
    EXPECT_EQ(Value(cmap, "0011"), 0x2E);
    // The range maps 0024 to 0041, so 0025 is one step on at 0x42. Code 0027 lies just past its
    // end and stays unmapped.
    EXPECT_EQ(Value(cmap, "0025"), 0x42);
    EXPECT_EQ(Value(cmap, "0027"), 0);
    // Split at every byte, partial tokens carry over.
    CPdfGenericCMap chunked(true);
    // The last argument is the chunk size, here one byte.
    ASSERT_EQ(RunCMapProgram(program, &chunked, nullptr, 1), 0);
    EXPECT_EQ(Value(chunked, "0026"), 0x43);
}

// One program with its expected end. The flag selects the kind of map, which decides whether bf
// blocks or cid blocks are allowed in it.
struct SProgramCase {
    const char* title;
    bool bToUnicode;
    std::string program;
    int status;
    std::vector<std::pair<const char*, long long>> values;  // code hex -> value (-1: null)
};

class CMapProgramCases : public ::testing::TestWithParam<SProgramCase> {};

// Values are checked after a failure as well, because mappings made before the failing operator
// stay. With two entries announced and one given, code 0001 still maps to 5 although the run ends
// in an underflow. Nothing after the failure runs: the block behind the unknown operator leaves
// 0002 unmapped.
TEST_P(CMapProgramCases, RunsWithItsStatusAndMappings)
{
    const SProgramCase& c = GetParam();
    CPdfGenericCMap cmap(c.bToUnicode);
    EXPECT_EQ(RunCMapProgram(c.program, &cmap), c.status) << c.title;
    for (const auto& v : c.values)
        EXPECT_EQ(Value(cmap, v.first), v.second) << c.title << " code " << v.first;
}

// A later block overrides an earlier one, but inside a block the first entry wins. With 0041-0046
// to 0071 listed first, 0045 gives 0x71 + 4 = 0x75; in the opposite order only 0046 is left for
// that range, giving 0x76. A cid range counts up, so 0011 in a range from 0010 to 100 gives 101,
// while a notdef range gives one value for all its codes. The range 00000000-FFFFFFFF has 2^32
// codes, which would wrap to 0 in 32 bits and wrongly match the empty array.
INSTANTIATE_TEST_SUITE_P(
    EdgeCases, CMapProgramCases,
    ::testing::Values(
        SProgramCase{"later block wins", true,
                     ToUnicodeProgram("1 beginbfrange\n<0041> <0045> <0061>\nendbfrange\n"
                                      "1 beginbfchar\n<0043> <0058>\nendbfchar\n"),
                     0,
                     {{"0042", 0x62}, {"0043", 0x58}, {"0044", 0x64}}},
        SProgramCase{"first entry of a block wins over a range it swallows", true,
                     ToUnicodeProgram("2 beginbfrange\n<0041> <0046> <0071>\n<0041> <0045> <0061>\nendbfrange\n"), 0,
                     {{"0041", 0x71}, {"0045", 0x75}, {"0046", 0x76}}},
        SProgramCase{"first entry of a block wins, opposite order", true,
                     ToUnicodeProgram("2 beginbfrange\n<0041> <0045> <0061>\n<0041> <0046> <0071>\nendbfrange\n"), 0,
                     {{"0041", 0x61}, {"0045", 0x65}, {"0046", 0x76}}},
        SProgramCase{"array destination of the wrong length", true,
                     ToUnicodeProgram("1 beginbfrange\n<0041> <0043> [<0061> <0062>]\nendbfrange\n"),
                     PDF_ERR_WRONG_TYPE,
                     {}},
        SProgramCase{"array destination", true,
                     ToUnicodeProgram("1 beginbfrange\n<0041> <0043> [<0061> <0062> <00660069>]\nendbfrange\n"), 0,
                     {{"0041", 0x61}, {"0042", 0x62}, {"0043", 0xFFFFFF}}},
        SProgramCase{"array length does not wrap", true,
                     ToUnicodeProgram("1 beginbfrange\n<00000000> <FFFFFFFF> []\nendbfrange\n", "<00000000> <FFFFFFFF>"),
                     PDF_ERR_WRONG_TYPE,
                     {}},
        SProgramCase{"unreadable destinations are skipped", true,
                     ToUnicodeProgram("4 beginbfchar\n<0001> <00>\n<0002> <DC00>\n<0003> <0041>\n<0004> <D800>\n"
                                      "endbfchar\n1 beginbfrange\n<0010> <0012> <004142>\nendbfrange\n"
                                      "1 beginbfchar\n<0005> <0042>\nendbfchar\n"),
                     0,
                     {{"0001", 0}, {"0002", 0}, {"0003", 0x41}, {"0004", 0}, {"0005", 0x42}, {"0011", 0}}},
        SProgramCase{"ligature of a bfrange steps its last unit", true,
                     ToUnicodeProgram("1 beginbfrange\n<000B> <000C> <00660066>\nendbfrange\n"), 0,
                     {{"000B", 0xFFFFFF}, {"000C", 0xFFFFFF}}},
        SProgramCase{"reversed bf range holds nothing", true,
                     ToUnicodeProgram("1 beginbfrange\n<0045> <0041> <0061>\nendbfrange\n"), 0,
                     {{"0041", 0}, {"0043", 0}}},
        SProgramCase{"encoding without /WMode is horizontal", false,
                     EncodingProgram("1 begincidrange\n<0000> <00FF> 10\nendcidrange\n", ""), 0,
                     {{"0001", 11}}},
        SProgramCase{"encoding with /WMode 2", false,
                     EncodingProgram("1 begincidrange\n<0000> <00FF> 10\nendcidrange\n", "2"), PDF_ERR_WRONG_TYPE,
                     {{"0001", 11}}},
        SProgramCase{"codespace before begincmap", false,
                     "1 begincodespacerange <00> <FF> endcodespacerange begincmap", PDF_ERR_INVALID,
                     {}},
        SProgramCase{"cid range in a ToUnicode program", true,
                     ToUnicodeProgram("1 begincidrange\n<0000> <00FF> 10\nendcidrange\n"), PDF_ERR_INVALID,
                     {}},
        SProgramCase{"bf range in an encoding program", false,
                     EncodingProgram("1 beginbfchar\n<0001> <0041>\nendbfchar\n"), PDF_ERR_INVALID,
                     {}},
        SProgramCase{"unknown operator", true,
                     ToUnicodeProgram("1 beginbfchar\n<0001> <0041>\nendbfchar\n0 usefont\n"
                                      "1 beginbfchar\n<0002> <0042>\nendbfchar\n"),
                     PDF_ERR_NOT_FOUND,
                     {{"0001", 0x41}, {"0002", 0}}},
        SProgramCase{"codespace only fails at endcmap, the ranges stay", false, EncodingProgram(""), PDF_ERR_INVALID,
                     {{"0041", 0}, {"0100", 0}}},
        SProgramCase{"cid and notdef blocks", false,
                     EncodingProgram("2 begincidchar\n<0001> 5\n<0002> 6\nendcidchar\n"
                                     "1 beginnotdefrange\n<0000> <00FF> 1\nendnotdefrange\n"
                                     "1 begincidrange\n<0010> <0012> 100\nendcidrange\n"),
                     0,
                     {{"0001", 5}, {"0002", 6}, {"0003", 1}, {"0011", 101}, {"0100", 0}}},
        SProgramCase{"too few operands", false,
                     EncodingProgram("2 begincidchar\n<0001> 5\nendcidchar\n"), PDF_ERR_UNDERFLOW,
                     {{"0001", 5}}},
        SProgramCase{"codespace strings of different lengths", false,
                     "/CIDInit /ProcSet findresource begin begincmap 1 begincodespacerange <00> <FFFF> "
                     "endcodespacerange",
                     PDF_ERR_WRONG_TYPE,
                     {}},
        SProgramCase{"code strings of five bytes", false,
                     EncodingProgram("1 begincidchar\n<0000000001> 5\nendcidchar\n"), PDF_ERR_INVALID,
                     {}},
        SProgramCase{"findresource of another category", false, "/CIDInit /Font findresource", PDF_ERR_INVALID, {}},
        SProgramCase{"usecmap without an owner", false, "begincmap /Other usecmap", PDF_ERR_NOT_IMPLEMENTED, {}}));

TEST(CMapProgramTest, WritingModeComesFromTheCMapDictionary)
{
    CPdfGenericCMap cmap(false);
    // The last argument becomes the /WMode entry, where 1 means vertical writing.
    ASSERT_EQ(RunCMapProgram(EncodingProgram("1 begincidrange\n<0000> <00FF> 10\nendcidrange\n", "1"), &cmap), 0);
    EXPECT_EQ(cmap.GetWMode(), 1);
}

// Bytes are taken with the highest first, so 01 02 03 04 becomes 0x01020304. One to four bytes fit
// a 32-bit code; an empty string, a fifth byte, a name and a null pointer are all refused with the
// same error.
TEST(CMapProgramTest, StringToCode)
{
    uint32_t code = 0;
    CPdfSimpleObject* four = CPdfSimpleObject::CreateString("\x01\x02\x03\x04", 4);
    CPdfSimpleObject* five = CPdfSimpleObject::CreateString("\x01\x02\x03\x04\x05", 5);
    CPdfSimpleObject* none = CPdfSimpleObject::CreateString("", 0);
    CPdfSimpleObject* name = CPdfSimpleObject::CreateName("ab");
    EXPECT_EQ(CPdfCMapParser::StringToCode(four, &code), 0);
    EXPECT_EQ(code, 0x01020304u);
    EXPECT_EQ(CPdfCMapParser::StringToCode(five, &code), PDF_ERR_INVALID);
    EXPECT_EQ(CPdfCMapParser::StringToCode(none, &code), PDF_ERR_INVALID);
    EXPECT_EQ(CPdfCMapParser::StringToCode(name, &code), PDF_ERR_INVALID);
    EXPECT_EQ(CPdfCMapParser::StringToCode(nullptr, &code), PDF_ERR_INVALID);
    for (CPdfSimpleObject* p : {four, five, none, name})
        p->Release();
}

// A CMap folder of our own: collection folders with the programs by name.
class HostCMapTest : public ::testing::Test {
protected:
    // Each test gets a new folder, and TearDown deletes all of it, so programs written by one test
    // cannot be found by the next.
    void SetUp() override
    {
        folder = TempPath("cmaps");
        fs::create_directories(folder + "/Test-Coll");
        resources.SetCMapFolder(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    void Write(const std::string& name, const std::string& program)
    {
        // A failed assertion leaves just this helper, not the test that called it. The test runs
        // on and then fails at its load.
        ASSERT_TRUE(WriteWholeFile(folder + "/Test-Coll/" + name, program));
    }
    int Load(const char* name, CPdfGenericCMap* pCMap)
    {
        // The document has no data of its own. It is needed because a usecmap operator looks up
        // the other program through the document and its resource manager.
        CPdfDocument document(&resources, nullptr, 0);
        return resources.LoadSystemCMap(&document, name, pCMap);
    }
    std::string folder;
    CTestResourceManager resources;
};

// The usecmap operator comes before the blocks, so the blocks are applied on top of what the used
// program has mapped.
std::string UsingProgram(const std::string& used, const std::string& blocks)
{
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /" + used + " usecmap\n" + blocks +
           "\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

TEST_F(HostCMapTest, UseCMapComesBackThroughTheDocument)
{
    Write("Base-H", EncodingProgram("1 begincidrange\n<0000> <00FF> 10\nendcidrange\n"));
    Write("Base-V", UsingProgram("Base-H", "/WMode 1 def 1 begincidchar <0005> 99 endcidchar"));
    CPdfGenericCMap cmap(false);
    ASSERT_EQ(Load("Base-V", &cmap), 0);
    EXPECT_EQ(cmap.GetWMode(), 1);
    // Code 0004 is inherited from the base as 10 + 4 = 14. Code 0005 would be 15 there, but the
    // outer program's own entry replaces it with 99.
    EXPECT_EQ(Value(cmap, "0004"), 14);
    EXPECT_EQ(Value(cmap, "0005"), 99);
}

// A program that reaches itself, directly or through another, is reported as invalid. A chain that
// is merely too long gives an overflow instead, so the two cases can be told apart.
TEST_F(HostCMapTest, CyclesAndDeepChainsStop)
{
    Write("Self", UsingProgram("Self", "1 begincidchar <0005> 99 endcidchar"));
    Write("Ping", UsingProgram("Pong", ""));
    Write("Pong", UsingProgram("Ping", ""));
    // Deep0 to Deep9 each use the next one, and Deep10 ends the chain with a real mapping.
    // Starting at Deep0 there are ten levels below the first, which is too many; starting at Deep2
    // there are eight, and the mapping comes through to the top.
    for (int i = 0; i < 10; ++i)
        Write("Deep" + std::to_string(i), UsingProgram("Deep" + std::to_string(i + 1), ""));
    Write("Deep10", EncodingProgram("1 begincidchar <0005> 99 endcidchar"));
    CPdfGenericCMap self(false), ping(false), deep(false), shallow(false);
    EXPECT_EQ(Load("Self", &self), PDF_ERR_INVALID);
    EXPECT_EQ(Load("Ping", &ping), PDF_ERR_INVALID);
    EXPECT_EQ(Load("Deep0", &deep), PDF_ERR_OVERFLOW);
    // Eight levels below the first are allowed.
    EXPECT_EQ(Load("Deep2", &shallow), 0);
    EXPECT_EQ(Value(shallow, "0005"), 99);
}

TEST_F(HostCMapTest, NamesAndFailures)
{
    Write("Broken", "1 begincodespacerange <00> <FF> endcodespacerange begincmap");
    // A folder with the requested name is not a program, so it is expected to count as not found.
    fs::create_directories(folder + "/Test-Coll/Dir");
    CPdfGenericCMap cmap(false);
    EXPECT_EQ(Load(nullptr, &cmap), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(Load("Missing", &cmap), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(Load("Dir", &cmap), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(Load("Broken", &cmap), PDF_ERR_INVALID);
    // A name is meant to be a single file name inside a collection folder. Separators of either
    // kind, the parent folder and the empty name are expected to be invalid, unlike a plain name
    // that does not exist.
    for (const char* name : {"../Test-Coll/Broken", "Test-Coll/Broken", "..", "a\\b", ""})
        EXPECT_EQ(Load(name, &cmap), PDF_ERR_INVALID) << name;
    // An empty program has no operator that could fail, so it loads with success.
    Write("Empty", "");
    EXPECT_EQ(Load("Empty", &cmap), 0);
}

// A 1000-byte chunk boundary inside a token, and a file that is a whole number of chunks.
TEST_F(HostCMapTest, ChunkBoundariesDoNotMatter)
{
    std::string blocks = "1 begincidrange\n<0000> <00FF> 10\nendcidrange\n";
    std::string program = EncodingProgram(blocks);
    std::string padded = program.substr(0, program.size() - 1);
    // The last byte is taken off first and a newline put back at the end, so the spaces bring the
    // text to 1999 bytes and the newline to 2000, exactly two chunks. The program itself has to be
    // shorter than that, or the unsigned count of spaces would wrap.
    padded.insert(padded.find("1 begincidrange"), std::string(2000 - padded.size() - 1, ' '));
    padded += "\n";
    ASSERT_EQ(padded.size(), 2000u);
    Write("Exact", padded);
    CPdfGenericCMap cmap(false);
    ASSERT_EQ(Load("Exact", &cmap), 0);
    // The last code of the range shows that the block was read whole: 10 + 255 = 265.
    EXPECT_EQ(Value(cmap, "00FF"), 265);
}

std::string StreamObject(const std::string& data)
{
    // /Length counts the data alone. The line break before endstream is not part of it.
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

TEST(CMapToolTest, PrintsAStreamAsEitherKind)
{
    std::string unicode = ToUnicodeProgram("1 beginbfchar\n<000B> <00660066>\nendbfchar\n"
                                           "1 beginbfrange\n<0041> <0043> <0061>\nendbfrange\n");
    std::string encoding = EncodingProgram("1 begincidrange\n<20> <7E> 1\nendcidrange\n"
                                           "1 beginnotdefrange\n<00> <1F> 9\nendnotdefrange\n",
                                           "1", "<00> <FF>");
    std::string broken = EncodingProgram("1 begincidrange\n<20> <7E> 1\nendcidrange\n0 usefont\n", "0", "<00> <FF>");
    // Objects are numbered in list order from 1, so the three programs are objects 2, 3 and 4 in
    // the commands below.
    std::string path = WriteTempFile("cmaps.pdf", BuildPdf({"<< /Type /Catalog >>", StreamObject(unicode),
                                                            StreamObject(encoding), StreamObject(broken)}));
    SToolRun run = RunVellumTool("cmap " + QuoteArgument(path) + " 2 --unicode");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The number after "codespace" is the code length in bytes, 2 here and 1 for the encoding. A
    // range is printed with the value of its first code, and a ligature with its characters joined
    // by a plus sign.
    EXPECT_EQ(run.out, "wmode 0\ncodespace 2 0000 FFFF\nunicode 000B 000B U+0066+U+0066\n"
                       "unicode 0041 0043 U+0061\n");
    run = RunVellumTool("cmap " + QuoteArgument(path) + " 3 0");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "wmode 1\ncodespace 1 00 FF\ncid 20 7E 1\nnotdef 00 1F 9\n");
    run = RunVellumTool("cmap " + QuoteArgument(path) + " 4");
    EXPECT_EQ(run.exitCode, 1);
    // The tool still prints what was mapped before the unknown operator, and then reports the
    // error on the other stream with exit code 1.
    EXPECT_EQ(run.out, "wmode 0\ncodespace 1 00 FF\ncid 20 7E 1\n");
    EXPECT_EQ(run.err, "vellum-tool: cmap: PDF_ERR_NOT_FOUND\n");
    // A ToUnicode program run as an encoding fails at its first bf block.
    run = RunVellumTool("cmap " + QuoteArgument(path) + " 2");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "vellum-tool: cmap: PDF_ERR_INVALID\n");
    run = RunVellumTool("cmap " + QuoteArgument(path));
    // Leaving out the object number is a usage error, which has an exit code of its own.
    EXPECT_EQ(run.exitCode, 2);
}

// Every ToUnicode stream of the corpus runs, and pdfTeX's ligature keeps both characters.
TEST(CorpusToUnicodeTest, EveryStreamRunsAndLigaturesStay)
{
    SKIP_WITHOUT_CORPUS();
    std::vector<std::string> paths = CorpusPdfPaths();
    unsigned nStreams = 0;
    bool bLigature = false;
    CTestResourceManager resources;
    for (const std::string& path : paths) {
        STestDocument doc = OpenPdfPath(path, &resources);
        // Files that do not open or need a password are passed over; they are no failure of this
        // test.
        if (doc.status != 0 || doc.document->RequiresPassword())
            continue;
        CPdfDocument& document = *doc.document;
        const CPdfXRefTable& table = document.GetXRefTable();
        for (const CPdfXRefTable::Node* node = table.First(); node; node = CPdfXRefTable::Next(node)) {
            CPdfIndirectObject object(&document);
            if (document.LoadObject(static_cast<int>(CPdfXRefTable::Number(node)),
                                    static_cast<int>(CPdfXRefTable::Generation(node)), &object) != 0)
                continue;
            CPdfObject* value = object.GetObject();
            if (!value || value->GetType() != PDF_TYPE_DICTIONARY)
                continue;
            int nNumber = 0, nGeneration = 0;
            // This matches indirect references only. Dictionaries without the entry, or with a
            // name in its place, are skipped.
            if (static_cast<CPdfDictionary*>(value)->GetReference("ToUnicode", &nNumber, &nGeneration) != 0)
                continue;
            CPdfGenericCMap cmap(true);
            // The stream object is itself the target of the load, so loading the object runs its
            // data as a program into cmap. The load's status therefore also tells whether the
            // program succeeded.
            CPdfCMapStream stream(&document, &cmap);
            EXPECT_EQ(document.LoadObject(nNumber, nGeneration, &stream), 0) << path << " " << nNumber;
            ++nStreams;
            if (path.find("pdflatex-4-pages") != std::string::npos) {
                // Code 0B is the ff ligature in the usual TeX font encoding. It must come back as
                // the sequence 66 66 and not as a single character.
                SReadResult r = ReadOne(cmap, std::string("\x0B", 1));
                if (r.value == 0xFFFFFF) {
                    EXPECT_EQ(r.sequence, (std::vector<unsigned>{0x66, 0x66}));
                    bLigature = true;
                }
            }
        }
    }
    // Without a lower bound the test would also pass if the loops above found no streams at all.
    EXPECT_GT(nStreams, 20u);
    EXPECT_TRUE(bLigature);
}

}  // namespace

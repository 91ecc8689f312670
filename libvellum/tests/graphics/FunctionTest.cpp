/*
 * Builds PDF functions from their text and checks the statuses and outputs they give. Most cases
 * pass through RunFunction, which opens a small document, creates the function from object 5, sets
 * the inputs, evaluates and reads the outputs, stopping at the first failure. Tables hold the
 * exponential, stitching and sampled types and the refused calculator programs. Valid calculator
 * programs have no expected values of their own: Ghostscript runs them, and its final stacks are
 * the expectation. Separate tests cover creation without a document, the memory of a failed
 * evaluation, and limits on fan-out, nesting, program length and stack.
 */
#include "core/PdfErrors.h"
#include "core/PdfObject.h"
#include "graphics/PdfExpressionFactory.h"
#include "graphics/PdfFunction.h"

#include "ObjectHelpers.h"
#include "TestCorpus.h"
#include "TestPdfBuilder.h"
#include "TestResourceDocument.h"

#include <gtest/gtest.h>

#include <math.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A stream object's text with its /Length.
std::string Stream(const std::string& dict, const std::string& data)
{
    // The length is that of the string object, so data may contain zero bytes as long as the
    // caller builds it with an explicit size.
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

struct SFunctionRun {
    // Also the result when the document itself does not open, so a broken fixture looks like
    // PDF_ERR_INVALID.
    int nStatus = PDF_ERR_INVALID;  // the first failure: creation, an input or the evaluation
    std::vector<float> outputs;
};

// Object 5 of a document (further objects from 6 on) as a function, evaluated at the inputs.
SFunctionRun RunFunction(const std::vector<std::string>& objects, const std::vector<float>& inputs)
{
    SFunctionRun run;
    // Declared before the function and therefore destroyed after it.
    CTestResourceDocument d("<< >>", objects);
    if (d.Status() != PDF_OK)
        return run;
    CPdfFunction* p = nullptr;
    run.nStatus = CPdfFunction::CreateFromReference(d.Document(), 5, 0, &p);
    std::unique_ptr<CPdfFunction> function(p);
    // The status is tested first in each condition: after a failed creation there may be no
    // function to call, and later steps must not hide the first failure.
    for (size_t i = 0; run.nStatus == PDF_OK && i < inputs.size(); ++i)
        run.nStatus = function->SetInput(static_cast<int>(i), inputs[i]);
    if (run.nStatus == PDF_OK)
        run.nStatus = function->Evaluate();
    // Outputs are gathered after a successful evaluation alone; otherwise the list stays empty.
    for (int i = 0; run.nStatus == PDF_OK && i < function->GetOutputCount(); ++i)
        run.outputs.push_back(function->GetOutput(i));
    return run;
}

std::string Text(const std::vector<float>& values)
{
    std::ostringstream out;
    for (float v : values)
        out << v << " ";
    return out.str();
}

void ExpectOutputs(const std::vector<float>& expected, const std::vector<float>& actual, float fTolerance = 1e-5f)
{
    ASSERT_EQ(expected.size(), actual.size()) << Text(actual);
    // The tolerance grows with the value: at the default 1e-5 an expected 0 allows 0.00001 and an
    // expected 4095 about 0.04.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], fTolerance * (1 + fabsf(expected[i]))) << "output " << i;
}

// With the default /C0 of 0 and /C1 of 1 this returns its input, so as a subfunction it shows
// directly which value it was given.
const char* kLinear = "<< /FunctionType 2 /Domain [0 1] /N 1 >>";

// The first object is the function, number 5; the next ones are 6, 7 and so on. Cases that fail at
// creation leave inputs empty because these are never set.
struct SFunctionCase {
    const char* name;
    std::vector<std::string> objects;
    std::vector<float> inputs;
    int nStatus;
    std::vector<float> outputs;
};

// The exponential cases compute C0 + x^N * (C1 - C0) with x clamped to the domain first and the
// result to the range last: 0.5 squared is 0.25, cut to 0.2 by /Range [0 0.2]. A range with fewer
// pairs than outputs clamps the outputs it covers, so 2.5 and 2.5 become 1 and 2.5. /C0 and /C1
// need the same length, and a missing /C1 counts as one value, which is why a /C0 of two alone is
// refused.
std::vector<SFunctionCase> FunctionCases()
{
    // The size is given because the literal starts with a zero byte, which would otherwise end it.
    // Sampled functions take the nearest sample and do not interpolate: with two samples, 0.49
    // picks index 0 and 0.5 picks index 1. The first input varies fastest, so inputs 0 and 1 on a
    // 2 x 2 grid pick index 0 + 1 * 2 = 2, the value 128. Samples are packed without gaps: three
    // bytes AB CD EF hold the 12-bit values ABC and DEF. Too little data is refused when
    // unfiltered, but reads as 0 behind a filter.
    const std::string bytes = std::string("\x00\xFF", 2);
    // In a stitching function a bound belongs to the interval above it: 0.5 goes to the second
    // function, encoded as 0, and gives 10. 0.25 lies halfway through [0 0.5], so the first
    // function gets 0.5. An interval without width maps to the start of its encode pair, which
    // avoids a division by zero. The first subfunction fixes the number of outputs; another one's
    // surplus outputs are dropped, and those it lacks are 0.
    return {
        // Exponential.
        {"linear", {kLinear}, {0.25f}, 0, {0.25f}},
        {"three outputs", {"<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [1 0 0] /C1 [0 0 1] >>"}, {0.5f}, 0,
         {0.5f, 0, 0.5f}},
        {"squared, clamped to the range", {"<< /FunctionType 2 /Domain [0 1] /N 2 /Range [0 0.2] >>"}, {0.5f}, 0,
         {0.2f}},
        {"range shorter than the outputs", {"<< /FunctionType 2 /Domain [0 1] /N 1 /C1 [5 5] /C0 [0 0] /Range [0 1] >>"},
         {0.5f}, 0, {1, 2.5f}},
        {"input clamped to the domain", {"<< /FunctionType 2 /Domain [0 0.5] /N 1 >>"}, {3}, 0, {0.5f}},
        {"NaN input is the domain minimum", {"<< /FunctionType 2 /Domain [0.25 1] /N 1 >>"}, {NAN}, 0, {0.25f}},
        {"C0 of two without C1", {"<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0] >>"}, {}, PDF_ERR_INVALID, {}},
        {"C1 of another length", {"<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [0 0] /C1 [1] >>"}, {}, PDF_ERR_INVALID,
         {}},
        {"no N", {"<< /FunctionType 2 /Domain [0 1] >>"}, {}, PDF_ERR_NOT_FOUND, {}},
        {"no inputs", {"<< /FunctionType 2 /Domain [] /N 1 >>"}, {}, PDF_ERR_INVALID, {}},
        {"input beyond the domain count", {kLinear}, {0, 0}, PDF_ERR_WRONG_TYPE, {}},
        // Stitching.
        {"stitched at the bound",
         {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [6 0 R 7 0 R] >>", kLinear,
          "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [10] /C1 [20] >>"},
         {0.5f}, 0, {10}},
        {"stitched below the bound",
         {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [6 0 R 7 0 R] >>", kLinear,
          "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [10] /C1 [20] >>"},
         {0.25f}, 0, {0.5f}},
        {"direct subfunctions, reversed encode",
         {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [1 0] /Functions [<< /FunctionType 2 /Domain [0 1] /N "
          "1 >>] >>"},
         {0.25f}, 0, {0.75f}},
        {"zero-width last interval maps to its start",
         {"<< /FunctionType 3 /Domain [0 1] /Bounds [1] /Encode [0 1 0.3 1] /Functions [6 0 R 6 0 R] >>", kLinear},
         {1}, 0, {0.3f}},
        {"subfunction with more outputs gives what fits",
         {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [6 0 R 7 0 R] >>", kLinear,
          "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [7 8 9] /C1 [7 8 9] >>"},
         {0.75f}, 0, {7}},
        {"subfunction with fewer outputs leaves 0",
         {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1 0 1] /Functions [7 0 R 6 0 R] >>", kLinear,
          "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 [7 8 9] /C1 [7 8 9] >>"},
         {0.75f}, 0, {0.5f, 0, 0}},
        {"no functions", {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [] /Functions [] >>"}, {},
         PDF_ERR_INVALID, {}},
        {"bounds of the wrong count",
         {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1 0 1] /Functions [6 0 R 6 0 R] >>", kLinear}, {},
         PDF_ERR_INVALID, {}},
        {"encode of the wrong count",
         {"<< /FunctionType 3 /Domain [0 1] /Bounds [0.5] /Encode [0 1] /Functions [6 0 R 6 0 R] >>", kLinear}, {},
         PDF_ERR_INVALID, {}},
        {"a number as subfunction", {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [1] >>"},
         {}, PDF_ERR_INVALID, {}},
        {"two inputs", {"<< /FunctionType 3 /Domain [0 1 0 1] /Bounds [] /Encode [0 1] /Functions [6 0 R] >>", kLinear},
         {}, PDF_ERR_INVALID, {}},
        {"a missing subfunction",
         {"<< /FunctionType 3 /Domain [0 1] /Bounds [] /Encode [0 1] /Functions [9 0 R] >>"}, {}, PDF_ERR_NOT_FOUND,
         {}},
        // Sampled.
        {"nearest sample below half",
         {Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", bytes)}, {0.49f}, 0, {0}},
        {"nearest sample from half up",
         {Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", bytes)}, {0.5f}, 0, {1}},
        {"12-bit samples",
         {Stream("/FunctionType 0 /Domain [0 1] /Range [0 4095] /Size [2] /BitsPerSample 12", "\xAB\xCD\xEF")},
         {1}, 0, {static_cast<float>(0xDEF)}},
        {"12-bit first sample",
         {Stream("/FunctionType 0 /Domain [0 1] /Range [0 4095] /Size [2] /BitsPerSample 12", "\xAB\xCD\xEF")},
         {0}, 0, {static_cast<float>(0xABC)}},
        {"encode reversed and decode",
         {Stream("/FunctionType 0 /Domain [0 1] /Range [0 2] /Size [4] /BitsPerSample 8 /Encode [3 0] /Decode [0 2]",
                 std::string("\x00\x40\x80\xFF", 4))},
         {0}, 0, {2}},
        {"two inputs, the first fastest",
         {Stream("/FunctionType 0 /Domain [0 1 0 1] /Range [0 255] /Size [2 2] /BitsPerSample 8",
                 std::string("\x00\x40\x80\xFF", 4))},
         {0, 1}, 0, {128}},
        {"two outputs of 4 bits",
         {Stream("/FunctionType 0 /Domain [0 1] /Range [0 15 0 15] /Size [2] /BitsPerSample 4", "\x12\x34")}, {1}, 0,
         {3, 4}},
        {"zero-width domain maps to the encode start",
         {Stream("/FunctionType 0 /Domain [0.5 0.5] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [1 0]", bytes)},
         {0.5f}, 0, {1}},
        {"32-bit samples",
         {Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [1] /BitsPerSample 32", "\xFF\xFF\xFF\xFF")}, {0},
         0, {1}},
        {"short data after a filter read 0",
         {Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Filter /ASCIIHexDecode",
                 "FF>")},
         {1}, 0, {0}},
        {"short unfiltered data",
         {Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [8] /BitsPerSample 8", std::string("\x00\xFF\x00", 3))},
         {}, PDF_ERR_INVALID, {}},
        {"a sampled dictionary without data", {"<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>"},
         {1}, 0, {0}},
        {"size count other than the inputs",
         {Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8", bytes + bytes)}, {},
         PDF_ERR_INVALID, {}},
        {"size 0", {Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8", "")}, {},
         PDF_ERR_INVALID, {}},
        {"3 bits per sample", {Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3", "\x00")},
         {}, PDF_ERR_INVALID, {}},
        {"no range", {Stream("/FunctionType 0 /Domain [0 1] /Size [2] /BitsPerSample 8", bytes)}, {}, PDF_ERR_INVALID,
         {}},
        {"a huge grid",
         {Stream("/FunctionType 0 /Domain [0 1 0 1 0 1] /Range [0 1] /Size [65535 65535 65535] /BitsPerSample 8", "")},
         {}, PDF_ERR_INVALID, {}},
        {"short encode", {Stream("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Encode [0]", bytes)},
         {}, PDF_ERR_NOT_FOUND, {}},
        // Common entries.
        {"type 1", {"<< /FunctionType 1 /Domain [0 1] >>"}, {}, PDF_ERR_INVALID, {}},
        {"no domain", {"<< /FunctionType 2 /N 1 >>"}, {}, PDF_ERR_NOT_FOUND, {}},
        {"a calculator without range", {Stream("/FunctionType 4 /Domain [0 1]", "{}")}, {}, PDF_ERR_INVALID, {}},
        {"not a dictionary", {"42"}, {}, PDF_ERR_INVALID, {}},
        {"a name", {"/Identity"}, {}, PDF_ERR_INVALID, {}},
        {"missing object", {}, {}, PDF_ERR_NOT_FOUND, {}},
    };
}

TEST(FunctionTest, TableOfFunctions)
{
    for (const SFunctionCase& c : FunctionCases()) {
        SCOPED_TRACE(c.name);
        SFunctionRun run = RunFunction(c.objects, c.inputs);
        EXPECT_EQ(c.nStatus, run.nStatus);
        // For a failing case the outputs are not compared, as RunFunction leaves them empty.
        if (c.nStatus == PDF_OK)
            ExpectOutputs(c.outputs, run.outputs);
    }
}

TEST(FunctionTest, DirectDictionaryAndUnchangedInputs)
{
    CPdfObject* pValue = LoadValue("<< /FunctionType 2 /Domain [0 1] /N 2 /C0 [0] /C1 [4] >>");
    ASSERT_NE(nullptr, pValue);
    CPdfFunction* p = nullptr;
    // No document is needed while the value contains no reference; the null document makes a
    // reference fail further down.
    ASSERT_EQ(0, CPdfFunction::CreateFromValue(nullptr, pValue, &p));
    // Takes over the function, so p can serve again as the out parameter of the failing calls
    // below.
    std::unique_ptr<CPdfFunction> function(p);
    EXPECT_EQ(1, function->GetInputCount());
    EXPECT_EQ(1, function->GetOutputCount());
    ASSERT_EQ(0, function->SetInput(0, 0.5f));
    ASSERT_EQ(0, function->Evaluate());
    // 0 + 0.5^2 * 4 = 1.
    EXPECT_FLOAT_EQ(1.0f, function->GetOutput(0));
    // An index out of range gives 0 when reading an output but an error when setting an input.
    EXPECT_EQ(0.0f, function->GetOutput(1));
    EXPECT_EQ(0.0f, function->GetOutput(-1));
    EXPECT_EQ(PDF_ERR_WRONG_TYPE, function->SetInput(1, 0));
    EXPECT_EQ(PDF_ERR_WRONG_TYPE, function->SetInput(-1, 0));
    EXPECT_EQ(PDF_ERR_INVALID, CPdfFunction::CreateFromValue(nullptr, nullptr, &p));
    CPdfSimpleObject* pNumber = CPdfSimpleObject::CreateInteger(3);
    EXPECT_EQ(PDF_ERR_INVALID, CPdfFunction::CreateFromValue(nullptr, pNumber, &p));
    pNumber->Release();
    // A reference without a document cannot be followed.
    CPdfSimpleObject* pRef = CPdfSimpleObject::CreateReference(5, 0);
    EXPECT_EQ(PDF_ERR_INVALID, CPdfFunction::CreateFromValue(nullptr, pRef, &p));
    pRef->Release();
    // The function is still alive here and is destroyed at the end of the test, so it must not
    // depend on the caller's reference to the value.
    pValue->Release();
}

TEST(FunctionTest, AFailedEvaluationIsNotRepeatedUntilAnInputChanges)
{
    CTestResourceDocument d("<< >>", {Stream("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{0.5 gt {pop} if}")});
    ASSERT_EQ(0, d.Status());
    CPdfFunction* p = nullptr;
    ASSERT_EQ(0, CPdfFunction::CreateFromReference(d.Document(), 5, 0, &p));
    std::unique_ptr<CPdfFunction> function(p);
    // 0.75 > 0.5 pops the only value: an underflow, then nothing until the input changes.
    ASSERT_EQ(0, function->SetInput(0, 0.75f));
    // gt uses up the input and leaves a boolean, if uses up the boolean, and pop then finds an
    // empty stack.
    EXPECT_EQ(PDF_ERR_UNDERFLOW, function->Evaluate());
    // The 0 says that there was nothing to do, not that the outputs are good. The failure is
    // reported once, so a caller has to act on the first status.
    EXPECT_EQ(0, function->Evaluate());
    // Setting an input to the value it already has does not count as a change, and the failed
    // program is not run again.
    ASSERT_EQ(0, function->SetInput(0, 0.75f));
    EXPECT_EQ(0, function->Evaluate());
    // A new value makes the next Evaluate run the program. 0.25 is not above 0.5, so pop is
    // skipped and the stack ends empty; one output is due, hence PDF_ERR_INVALID instead of an
    // underflow.
    ASSERT_EQ(0, function->SetInput(0, 0.25f));
    EXPECT_EQ(PDF_ERR_INVALID, function->Evaluate());
}

TEST(FunctionTest, StitchingFanOutEndsWithAStatus)
{
    // Each level names the next one 1,000 times: a million functions if nothing stopped it.
    std::string level1 = "<< /FunctionType 3 /Domain [0 1] /Encode [", level2 = level1, bounds, functions1, functions2;
    for (int i = 0; i < 1000; ++i) {
        level1 += "0 1 ";
        functions1 += "6 0 R ";
        functions2 += "7 0 R ";
        // A stitching function with 1000 parts needs 999 bounds, so the first round adds none. The
        // values rise from 0.001 to 0.999, inside the domain. With a wrong count the function
        // would be refused for that and not for its size.
        if (i)
            bounds += std::to_string(i / 1000.0) + " ";
    }
    std::string tail1 = "] /Bounds [" + bounds + "] /Functions [";
    // Object 5 refers to object 6 a thousand times, object 6 to object 7 a thousand times, and
    // object 7 is linear: 1000 * 1000 functions if each reference made its own. No inputs are
    // given, as creation has to fail.
    SFunctionRun run = RunFunction({level1 + tail1 + functions1 + "] >>", level1 + tail1 + functions2 + "] >>", kLinear}, {});
    EXPECT_EQ(PDF_ERR_INVALID, run.nStatus);
    // A fan-out within the bound still works.
    run = RunFunction({level1 + tail1 + functions2 + "] >>", "", kLinear}, {0.5f});
    // Here object 5 refers straight to object 7, a thousand functions in all. The empty text in
    // between keeps the number 7 in place.
    EXPECT_EQ(0, run.nStatus);
}

// ---- calculator programs ----

// The stack that Ghostscript leaves after running each program on its inputs, values as
// numbers (true and false as 1 and 0); empty when gs cannot be run.
std::vector<std::vector<float>> GhostscriptStacks(const std::vector<std::pair<std::string, std::string>>& programs)
{
    // The bracket gathers everything a program leaves into an array, which forall prints one value
    // a line from the bottom up. A line of two dashes ends each program, so an empty stack can be
    // told from a missing one.
    std::string ps;
    for (const auto& p : programs)
        ps += "[ " + p.first + " " + p.second + " exec ] {=} forall (--) =\n";
    std::string path = TempPath("calc.ps");
    if (!WriteWholeFile(path, ps + "quit\n"))
        return {};
    int nExit = -1;
    std::string out = RunCommand("gs -q -dNODISPLAY -dBATCH -dNOPAUSE " + path + " 2>&1", &nExit);
    remove(path.c_str());
    // Errors go into the same stream as the values, so the output is used only after a clean exit.
    // An empty result is what makes the caller skip its test.
    if (nExit != 0)
        return {};
    // One stack is open from the start and each separator opens the next, so a last empty one is
    // left over and is removed after the loop.
    std::vector<std::vector<float>> stacks(1);
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "--")
            stacks.emplace_back();
        else
            stacks.back().push_back(line == "true" ? 1.0f : line == "false" ? 0.0f : strtof(line.c_str(), nullptr));
    }
    stacks.pop_back();
    return stacks;
}

struct SProgram {
    std::vector<float> inputs;
    const char* program;
};

// The programs have to run without an error in Ghostscript too, because they share one file and
// one exit status; failing ones belong in Refusals. Rolls wrap around the count: for 1 2 3 4 5,
// both "4 7 roll" and "4 -9 roll" leave 1 3 4 5 2, since 7 and -9 are each 3 modulo 4.
const SProgram kPrograms[] = {
    {{0.25f}, "{dup mul 1 exch sub}"},
    {{0.3f, 0.7f}, "{exch 2 mul sub}"},
    {{0.75f}, "{dup 0.5 gt {1 sub} {2 mul} ifelse}"},
    {{0.25f}, "{dup 0.5 gt {1 sub} {2 mul} ifelse}"},
    {{0.2f, 0.4f, 0.6f}, "{2 index 1 exch sub mul add}"},
    {{}, "{-5 2 idiv}"},
    {{}, "{-5 3 mod}"},
    {{}, "{5 2 mod}"},
    {{}, "{7 -2 idiv}"},
    {{}, "{3 2 div}"},
    {{}, "{4 2 div}"},
    {{}, "{1 0 atan}"},
    {{}, "{-100 0 atan}"},
    {{}, "{0 -1 atan}"},
    {{}, "{90 cos}"},
    {{}, "{30 sin}"},
    {{}, "{9 .5 exp}"},
    {{}, "{-9 -1 exp}"},
    {{}, "{6.5 round}"},
    {{}, "{2.4 round}"},
    {{}, "{-4.8 truncate}"},
    {{}, "{-4.8 floor}"},
    {{}, "{-4.8 ceiling}"},
    {{}, "{4.0 4 eq}"},
    {{}, "{4 4.2 le}"},
    {{}, "{4.2 4 ne}"},
    {{}, "{1 2 gt}"},
    {{}, "{2 1 ge}"},
    {{}, "{1 2 lt}"},
    {{}, "{1 2 3 2 copy}"},
    {{}, "{1 2 3 0 copy}"},
    {{}, "{1 2 3 4 3 index}"},
    {{}, "{1 2 3 4 0 index}"},
    {{}, "{1 2 3 4 4 -1 roll}"},
    {{}, "{1 2 3 4 4 1 roll}"},
    {{}, "{1 2 3 4 5 4 7 roll}"},
    {{}, "{1 2 3 4 5 4 -9 roll}"},
    {{}, "{1 2 3 4 0 3 roll}"},
    {{}, "{1 2 3 4 3 pop}"},
    {{}, "{true{2}if}"},
    {{}, "{false{2}if}"},
    {{}, "{true {1} {2} ifelse}"},
    {{}, "{false {1} {2} ifelse}"},
    {{}, "{true {2 0 gt {3} if} if}"},
    {{}, "{0.3 dup 0.5 gt {pop 1} {0.2 gt {2} {3} ifelse} ifelse}"},
    {{}, "{false {1} {true {2} if 4} ifelse 5 mul}"},
    {{0.6f}, "{dup 0.5 ge {0.5 sub 2 mul 1 exch sub} if 10 div 3 add}"},
    {{}, "{7 3 bitshift}"},
    {{}, "{256 -4 bitshift}"},
    {{}, "{12 10 and}"},
    {{}, "{12 10 or}"},
    {{}, "{12 10 xor}"},
    {{}, "{true false and}"},
    {{}, "{true false or}"},
    {{}, "{1 2 eq not}"},
    {{}, "{5 not}"},
    {{}, "{2.7 cvi}"},
    {{}, "{-2.7 cvi}"},
    {{}, "{3 cvr}"},
    {{}, "{2 sqrt}"},
    {{}, "{100 log}"},
    {{}, "{2.718281828 ln}"},
    {{}, "{-3 abs}"},
    {{}, "{3 neg}"},
    {{}, "{1 2 exch}"},
    {{}, "{1 2 sub}"},
    {{}, "{2 3 mul}"},
    {{}, "{1 2 add}"},
    {{}, "{5 dup}"},
    {{}, "{}"},
};

// Pairs for /Domain and /Range, wide enough not to clamp the values of the programs compared with
// Ghostscript. For 0 pairs the string is empty, and the array around it too.
std::string Ranges(size_t nPairs)
{
    std::string s;
    for (size_t i = 0; i < nPairs; ++i)
        s += "-1000000 1000000 ";
    return s;
}

TEST(FunctionTest, CalculatorProgramsAgreeWithGhostscript)
{
    std::vector<std::pair<std::string, std::string>> programs;
    for (const SProgram& p : kPrograms) {
        std::string inputs;
        for (float v : p.inputs)
            inputs += std::to_string(v) + " ";
        programs.push_back({inputs, p.program});
    }
    std::vector<std::vector<float>> stacks = GhostscriptStacks(programs);
    if (stacks.empty())
        GTEST_SKIP() << "Ghostscript cannot be run";
    // Stacks and programs are matched by position, so a lost or extra separator has to stop the
    // test before the loop.
    ASSERT_EQ(programs.size(), stacks.size());
    for (size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(kPrograms[i].program);
        // A calculator must leave exactly as many values as /Range has pairs. The count is taken
        // from the stack Ghostscript left, so a different depth shows as a failed status.
        std::string dict = "/FunctionType 4 /Domain [" + Ranges(kPrograms[i].inputs.size()) + "] /Range [" +
                           Ranges(stacks[i].size()) + "]";
        SFunctionRun run = RunFunction({Stream(dict, kPrograms[i].program)}, kPrograms[i].inputs);
        ASSERT_EQ(0, run.nStatus);
        // The looser tolerance leaves room for the decimal digits that Ghostscript prints.
        ExpectOutputs(stacks[i], run.outputs, 1e-4f);
    }
}

// nOutputs is the number of /Range pairs, set apart from outputs because a refused program has no
// outputs to count.
struct SRefusal {
    std::string program;
    int nOutputs;
    int nStatus;  // of creation or evaluation
    std::vector<float> outputs;
};

std::vector<SRefusal> Refusals()
{
    // 101 values, one more than a hundred, which overflows the stack. The 101 outputs make the
    // count fit, so the overflow is the one thing wrong.
    std::string pushes = "{";
    for (int i = 0; i < 101; ++i)
        pushes += "0 ";
    pushes += "}";
    std::string nested, closing;
    // The braces are balanced, so it is the depth of 1000 that is refused and not a missing end.
    for (int i = 0; i < 1000; ++i) {
        nested += "{";
        closing += "} if ";
    }
    // A million tokens that never have more than one value on the stack: the length alone is at
    // fault.
    std::string longProgram = "{";
    for (int i = 0; i < 500000; ++i)
        longProgram += "1 pop ";
    longProgram += "}";
    // PostScript rounds a half up, -6.5 to -6, so the first case cannot be compared with
    // Ghostscript. The large integers are compared inside the program, because as outputs they
    // would be clamped to the range of 1000000. Both operands of "3000000000.0 4000000000.0 idiv"
    // are bounded to 2147483647, which gives 1. In "1 0.5 mod" the divisor becomes the integer 0
    // and is refused. "{1 2}" leaves one value too many for its single output.
    return {
        // Halves round away from zero.
        {"{-6.5 round}", 1, 0, {-7}},
        {"{pop}", 0, PDF_ERR_UNDERFLOW, {}},
        {"{cvi}", 0, PDF_ERR_UNDERFLOW, {}},
        {"{1 add}", 1, PDF_ERR_UNDERFLOW, {}},
        {pushes, 101, PDF_ERR_OVERFLOW, {}},
        {"{1 0 div}", 1, PDF_ERR_WRONG_TYPE, {}},
        {"{1 0 idiv}", 1, PDF_ERR_WRONG_TYPE, {}},
        {"{1 0.5 mod}", 1, PDF_ERR_WRONG_TYPE, {}},
        {"{0 0 atan}", 1, PDF_ERR_WRONG_TYPE, {}},
        {"{1 -1 copy}", 1, PDF_ERR_WRONG_TYPE, {}},
        {"{1 3 copy}", 1, PDF_ERR_UNDERFLOW, {}},
        {"{1 -1 index}", 1, PDF_ERR_WRONG_TYPE, {}},
        {"{1 1 index}", 1, PDF_ERR_UNDERFLOW, {}},
        {"{1 2 -1 1 roll}", 2, PDF_ERR_UNDERFLOW, {}},
        {"{1 2 3 1 roll}", 2, PDF_ERR_UNDERFLOW, {}},
        {"{1 3000000000.0 1 roll}", 1, PDF_ERR_UNDERFLOW, {}},
        // Huge and NaN operands are bounded before they become integers.
        {"{3000000000.0 cvi 2147483647 eq}", 1, 0, {1}},
        {"{-1 sqrt cvi -2147483648 eq}", 1, 0, {1}},
        {"{3000000000.0 4000000000.0 idiv}", 1, 0, {1}},
        {"{-3000000000.0 -1 mod}", 1, 0, {0}},
        {"{1 2}", 1, PDF_ERR_INVALID, {}},
        {"{foo}", 0, PDF_ERR_INVALID, {}},
        {"{/a}", 0, PDF_ERR_INVALID, {}},
        {"{(s)}", 0, PDF_ERR_INVALID, {}},
        {"{[1]}", 0, PDF_ERR_INVALID, {}},
        {"{null}", 0, PDF_ERR_INVALID, {}},
        {"1 {2}", 1, PDF_ERR_INVALID, {}},
        {"{1 {2} 3}", 1, PDF_ERR_INVALID, {}},
        {"{{1} {2} {3}}", 1, PDF_ERR_INVALID, {}},
        {"{true {1} {2} if}", 1, PDF_ERR_INVALID, {}},
        {"{if}", 1, PDF_ERR_INVALID, {}},
        {"{true {1} ifelse}", 1, PDF_ERR_INVALID, {}},
        {"{{1} {2} 3 add}", 1, PDF_ERR_INVALID, {}},
        // What follows the program is ignored; a pending procedure at the end is dropped.
        {"{1} 2 3 foo {4}", 1, 0, {1}},
        {"{1 {2}}", 1, 0, {1}},
        {"", 0, PDF_ERR_INVALID, {}},
        {"{1 2", 2, PDF_ERR_INVALID, {}},
        {"{1 " + nested + "2" + closing + "}", 2, PDF_ERR_INVALID, {}},
        {longProgram, 0, PDF_ERR_INVALID, {}},
    };
}

TEST(FunctionTest, CalculatorRefusalsAndBounds)
{
    for (const SRefusal& r : Refusals()) {
        // Two of the programs are thousands of characters or more; the start is enough to find the
        // case.
        SCOPED_TRACE(r.program.substr(0, 60));
        // An empty /Domain is accepted for a calculator, whose program can push its own values,
        // while an exponential function without inputs is refused.
        SFunctionRun run =
            RunFunction({Stream("/FunctionType 4 /Domain [] /Range [" + Ranges(static_cast<size_t>(r.nOutputs)) + "]",
                        r.program)},
                {});
        EXPECT_EQ(r.nStatus, run.nStatus);
        if (r.nStatus == PDF_OK)
            ExpectOutputs(r.outputs, run.outputs);
    }
}

TEST(FunctionTest, CalculatorWithMoreThanAStackOfInputs)
{
    std::string dict = "/FunctionType 4 /Domain [" + Ranges(101) + "] /Range [0 1]";
    // The inputs are not set, but they are still the program's starting stack, and 101 of them do
    // not fit even though the program does nothing.
    SFunctionRun run = RunFunction({Stream(dict, "{}")}, {});
    EXPECT_EQ(PDF_ERR_OVERFLOW, run.nStatus);
    // A direct calculator dictionary has no program.
    run = RunFunction({"<< /FunctionType 4 /Domain [0 1] /Range [0 1] >>"}, {0.5f});
    EXPECT_EQ(PDF_ERR_INVALID, run.nStatus);
}

}  // namespace

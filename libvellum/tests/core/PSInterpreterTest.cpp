/*
 * Runs short PostScript programs through CPdfPSInterpreter and checks the status, the operand
 * stack and the dictionary stack they leave. A program goes in through the interpreter's parser,
 * which also carries the status of a failed operator. StackOf turns the operands into text by
 * popping them and pushing them back, so it can be called between two programs. State carries over
 * from one Run to the next within a test, which is why tests of separate errors use a new
 * interpreter.
 */
#include "ObjectHelpers.h"

#include "core/PdfPSInterpreter.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Errors raised by operators surface as the parser's status: "pop" on an empty stack makes this
// return PDF_ERR_UNDERFLOW.
int RunOn(CPdfPSInterpreter& ps, const std::string& program)
{
    ps.GetParser()->Parse(program.data(), program.size(), false);
    return ps.GetParser()->GetStatus();
}

// The operand stack from the bottom, as dumps; the stack is left as it was.
std::string StackOf(CPdfPSInterpreter& ps)
{
    std::string out;
    CPdfObject* items[64];
    unsigned n = 0;
    // Popping fills items from the top down, so for "1 2" it holds 2, then 1, and the loop below
    // walks it backwards to print and push the bottom first. A stack deeper than 64 shows just its
    // top 64 operands.
    while (n < 64 && ps.Pop(&items[n]) == PDF_OK)
        ++n;
    while (n-- > 0) {
        out += items[n] ? DumpText(items[n]) : "null ";
        ps.Push(items[n]);
        // Pop handed over a reference and Push took its own, so the local one is given back. A
        // null operand arrives as a null pointer and has nothing to release.
        if (items[n])
            items[n]->Release();
    }
    return out;
}

// GoogleTest builds a new fixture for each test, so each starts with a newly initialised
// interpreter.
class PSInterpreterTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ps.Init(), PDF_OK); }
    int Run(const std::string& program) { return RunOn(ps, program); }
    std::string Stack() { return StackOf(ps); }

    CPdfPSInterpreter ps;
};

// Takes one operand and passes on the status of that Pop, so running it on an empty stack would
// end the program with an underflow.
int CountCalls(CPdfPSInterpreter* pInterpreter, void* pContext)
{
    ++*static_cast<int*>(pContext);
    return pInterpreter->Pop();
}

}  // namespace

TEST_F(PSInterpreterTest, DefinedNamesPushCopiesOfTheirValues)
{
    EXPECT_EQ(Run("/A 5 def A A "), PDF_OK);
    EXPECT_EQ(Stack(), "5 5 ");
    CPdfObject* top = nullptr;
    ASSERT_EQ(ps.Top(&top), PDF_OK);
    CPdfObject* defined = ps.CurrentDictionary()->Find("A");
    EXPECT_NE(top, defined);
    // The dictionary alone holds the defined value; had the stack shared it, the count would be
    // higher.
    EXPECT_EQ(defined->RefCount(), 1);
}

TEST(PSInterpreterBuiltInTest, TableOfPrograms)
{
    // The third column also fixes what a failed operator has consumed. "dict" leaves a wrong
    // operand in place, "begin" has already taken it, and "def" has taken the value 2 when it
    // rejects the key 1. With too few operands "def" leaves the one there is.
    struct {
        const char* program;
        int status;
        const char* stack;
    } const table[] = {
        {"1 2 pop ", PDF_OK, "1 "},
        {"pop ", PDF_ERR_UNDERFLOW, ""},
        {"(s) dup ", PDF_OK, "(s) (s) "},
        {"null dup ", PDF_OK, "null null "},
        {"dup ", PDF_ERR_UNDERFLOW, ""},
        {"3 dict ", PDF_OK, "<< >>"},
        {"3.0 dict ", PDF_OK, "<< >>"},
        {"/x dict ", PDF_ERR_WRONG_TYPE, "/x "},
        {"5 begin ", PDF_ERR_WRONG_TYPE, ""},
        {"begin ", PDF_ERR_UNDERFLOW, ""},
        {"/k def ", PDF_ERR_UNDERFLOW, "/k "},
        {"1 2 def ", PDF_ERR_WRONG_TYPE, "1 "},
        {"end ", PDF_ERR_INVALID, ""},
        {"currentdict ", PDF_OK, "<< >>"},
        {"/CIDInit /ProcSet ", PDF_OK, "/CIDInit /ProcSet "},
        {"[1 [2] << /A 3 >>] ", PDF_OK, "[ 1  [ 2  ] << /A 3  >> ]"},
        {"{ 1 } ", PDF_ERR_UNSUPPORTED, ""},
        {"] ", PDF_ERR_INVALID, ""},
    };
    for (const auto& row : table) {
        CPdfPSInterpreter fresh;
        ASSERT_EQ(fresh.Init(), PDF_OK);
        EXPECT_EQ(RunOn(fresh, row.program), row.status) << row.program;
        EXPECT_EQ(StackOf(fresh), row.stack) << row.program;
    }
}

TEST_F(PSInterpreterTest, DictionaryStackBeginAndEnd)
{
    EXPECT_EQ(Run("1 dict begin /x 7 def "), PDF_OK);
    EXPECT_EQ(ps.DictionaryCount(), 2u);
    // The name is looked up before "end" drops the dictionary that defines it, and the copy 7
    // outlives that dictionary.
    EXPECT_EQ(Run("x end "), PDF_OK);
    EXPECT_EQ(ps.DictionaryCount(), 1u);
    EXPECT_EQ(Stack(), "7 ");
    // The bottom dictionary cannot be ended, and an interpreter that is already set up refuses a
    // second Init.
    EXPECT_EQ(Run("end "), PDF_ERR_INVALID);
    EXPECT_EQ(ps.Init(), PDF_ERR_INVALID);
}

TEST_F(PSInterpreterTest, DupOfAnArrayIsTheSameObject)
{
    EXPECT_EQ(Run("[1 2] dup "), PDF_OK);
    CPdfObject *a = nullptr, *b = nullptr;
    ASSERT_EQ(ps.Pop(&a), PDF_OK);
    ASSERT_EQ(ps.Top(&b), PDF_OK);
    EXPECT_EQ(a, b);
    // One reference came with the Pop and one belongs to the operand still on the stack; Top adds
    // none.
    EXPECT_EQ(a->RefCount(), 2);
    a->Release();
}

TEST_F(PSInterpreterTest, CompoundValuesAreNotExecuted)
{
    EXPECT_EQ(Run("/p [1] def p "), PDF_ERR_UNSUPPORTED);
}

TEST_F(PSInterpreterTest, UndefinedOperatorWarnsAndStops)
{
    android_host::LogCapture capture;
    EXPECT_EQ(Run("1 nosuchop 2 "), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(capture.Texts("PdfTrace"),
              std::vector<std::string>{"Warning: [PSInterpreter]  Undefined  operator 'nosuchop'"});
    // The 2 never arrives, because the program stops at the unknown name.
    EXPECT_EQ(Stack(), "1 ");
}

TEST_F(PSInterpreterTest, RegisteredOperatorsReplaceAndRestoreBuiltIns)
{
    int calls = 0;
    ASSERT_EQ(ps.RegisterOperator("dup", CountCalls, &calls), PDF_OK);
    ASSERT_EQ(ps.RegisterOperator("begincmap", CountCalls, &calls), PDF_OK);
    // Each call removes one operand: the first takes 2, the second takes 3, and 1 remains.
    // Registering a null function afterwards brings the built-in "dup" back.
    EXPECT_EQ(Run("1 2 dup 3 begincmap "), PDF_OK);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(Stack(), "1 ");
    ASSERT_EQ(ps.RegisterOperator("dup", nullptr, nullptr), PDF_OK);
    EXPECT_EQ(Run("dup "), PDF_OK);
    EXPECT_EQ(Stack(), "1 1 ");
}

TEST_F(PSInterpreterTest, DefRefusesToMakeADictionaryContainItself)
{
    EXPECT_EQ(Run("/self currentdict def "), PDF_ERR_INVALID);
    CPdfPSInterpreter other;
    ASSERT_EQ(other.Init(), PDF_OK);
    // Through another dictionary: the bottom one would hold a dictionary that holds it.
    const std::string program = "/x currentdict 1 dict begin def /y currentdict end def ";
    other.GetParser()->Parse(program.data(), program.size(), false);
    EXPECT_EQ(other.GetParser()->GetStatus(), PDF_ERR_INVALID);
}

TEST_F(PSInterpreterTest, StackAccessorsReadTheTopWithoutPopping)
{
    EXPECT_EQ(Run("/Name (str) 4.0 "), PDF_OK);
    int v = 0;
    // Despite their names these getters leave the operand in place, hence the separate Pop after
    // each. The real 4.0 is accepted as the integer 4.
    EXPECT_EQ(ps.PopInteger(&v), PDF_OK);
    EXPECT_EQ(v, 4);
    const char* name;
    EXPECT_EQ(ps.PopName(&name), PDF_ERR_WRONG_TYPE);
    ps.Pop();
    const char* data;
    unsigned n;
    ASSERT_EQ(ps.PopString(&data, &n), PDF_OK);
    EXPECT_EQ(std::string(data, n), "str");
    ps.Pop();
    ASSERT_EQ(ps.PopName(&name), PDF_OK);
    EXPECT_STREQ(name, "Name");
    ps.Pop();
    EXPECT_EQ(ps.PopName(&name), PDF_ERR_UNDERFLOW);
    EXPECT_EQ(ps.Pop(), PDF_ERR_UNDERFLOW);
}

TEST_F(PSInterpreterTest, OperandStackIsBounded)
{
    std::string many;
    // The loop condition gives one operand more than the limit; that last one is refused and the
    // full stack stays.
    for (unsigned i = 0; i <= CPdfPSInterpreter::kMaxOperands; ++i)
        many += "1 ";
    EXPECT_EQ(Run(many), PDF_ERR_OVERFLOW);
    EXPECT_EQ(ps.OperandCount(), CPdfPSInterpreter::kMaxOperands);
}

TEST_F(PSInterpreterTest, CopiesOfLargeStringsAreBounded)
{
    // Each two-byte "s " would copy a megabyte; the budget stops the program instead.
    std::string program = "/s (" + std::string(1 << 20, 'x') + ") def ";
    // Each copy is popped at once, so the operand limit is never reached. The bound has to count
    // the bytes copied over the whole run, here up to 100 times 1048576.
    for (int i = 0; i < 100; ++i)
        program += "s pop ";
    EXPECT_EQ(Run(program), PDF_ERR_OVERFLOW);
    EXPECT_LE(ps.OperandCount(), 1u);
    CPdfPSInterpreter small;
    ASSERT_EQ(small.Init(), PDF_OK);
    EXPECT_EQ(RunOn(small, "/s (abc) def s dup pop pop "), PDF_OK);
}

/*
 * Feeds PDF text to the parser and compares what comes out with a list of events ending in a
 * status. Table rows and the raw data cases turn the events into one line of text, and the input
 * is cut in different ways to show that chunk borders change nothing. The other tests drive a
 * parser directly, with an event log as its handler, where the return value of each call or the
 * moment of an event matters.
 */
#include "ParserEvents.h"

#include "core/PdfErrors.h"
#include "core/PdfParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CTokenCase {
    std::string input;
    std::string events;  // ParseInChunks output
};

// Eight characters long, which the nesting test relies on when it cuts the status off the end of a
// result.
const char* const kOk = "status:0";

std::string Ok(const std::string& events) { return events.empty() ? kOk : events + " " + kOk; }
// Events delivered before the failure stay in the expected text: "[1 2" gives "[ I:1 I:2
// status:-999".
std::string Fails(const std::string& events) { return (events.empty() ? "" : events + " ") + "status:-999"; }

const std::vector<CTokenCase>& TokenTable()
{
    // Some rows worked out: in "\1012" the octal escape takes three digits, 101 giving A, and the
    // 2 stays text. "\400" is 256, of which the low eight bits, zero, remain. "<41 4>" lacks a
    // last digit, which counts as 0, so 4 becomes 40, the @. A backslash swallows one line end, be
    // it CR, LF or a pair in either order, so of two LFs the second stays. An input with a NUL
    // inside needs the explicit length, or the string would end there.
    static const std::vector<CTokenCase> table = {
        // Numbers of every form.
        {"12 0 R", Ok("I:12 I:0 K:R")},
        {"+17 -98 0 -0 007", Ok("I:17 I:-98 I:0 I:0 I:7")},
        {"-.5 .5 5. 3.25 -3.25 +.0", Ok("F:-0.5 F:0.5 F:5 F:3.25 F:-3.25 F:0")},
        {"1.2.3 4.-7 -4.-7 . + -", Ok("K:1.2.3 F:5 F:-5 F:0 K:+ K:-")},
        // Beyond 32 bits an integer is a real of its value, never wrapped.
        {"2147483647 2147483648 -2147483648 -2147483649 4294967296 10000000000 +9999999999 -0009999999999",
         Ok("I:2147483647 W:2147483648 I:-2147483648 W:-2147483649 W:4294967296 W:10000000000 W:9999999999 W:-9999999999")},
        {"1" + std::string(30, '0') + " -" + std::string(60, '9') + " 000000000000000000002147483647",
         Ok("W:1e+30 W:-3.4028234663852886e+38 I:2147483647")},
        {"1e5 12a 0x10", Ok("K:1e5 K:12a K:0x10")},
        {"3.4028235e38", Ok("K:3.4028235e38")},
        {"999999999999999999999999999999999999999999.5", Ok("F:3.40282e+38")},
        // Fractional digits beyond what a double holds change nothing, however many there are.
        {"3.14159265358979323846264338327950288419716939937510582097494459230781640628620899", Ok("F:3.14159")},
        {"3." + std::string(400, '1') + " -3." + std::string(5000, '9'), Ok("F:3.11111 F:-4")},
        {"0." + std::string(400, '0') + "1 ." + std::string(30, '0') + "25", Ok("F:0 F:2.5e-31")},
        {std::string(45, '9') + "." + std::string(400, '5'), Ok("F:3.40282e+38")},
        {"true false null True nullx", Ok("true false null K:True K:nullx")},
        // Names with #xx escapes.
        {"/A#20B /Type/Page /a#2F#2fb / /", Ok("N:A B N:Type N:Page N:a//b N: N:")},
        {"/A#2 x", Fails("")},
        {"/A#G0", Fails("")},
        {"/A#41", Ok("N:AA")},
        {"/Name%comment\n/Next", Ok("N:Name N:Next")},
        // Literal strings: nesting, escapes, octal, line ends.
        {"(a(b)c)", Ok("S:(a(b)c)")},
        {"(a\\051)", Ok("S:(a))")},
        {"(\\8)", Ok("S:(8)")},
        {"(\\n\\r\\t\\b\\f\\(\\)\\\\)", Ok("S:(\\x0A\\x0D\\x09\\x08\\x0C()\\x5C)")},
        {"(\\101\\1012\\7a\\0)", Ok("S:(AA2\\x07a\\x00)")},
        {"(\\400)", Ok("S:(\\x00)")},
        {"(a\\\r\nb)", Ok("S:(ab)")},
        {"(a\\\rb)", Ok("S:(ab)")},
        {"(a\\\n\rb)", Ok("S:(ab)")},
        {"(a\\\n\nb)", Ok("S:(a\\x0Ab)")},
        {"(line\r\nend)", Ok("S:(line\\x0D\\x0Aend)")},
        {"(%not a comment)", Ok("S:(%not a comment)")},
        {"()", Ok("S:()")},
        {"(open", Fails("")},
        // Hex strings.
        {"<41 4>", Ok("S:(A@)")},
        {"<>", Ok("S:()")},
        {"<4a4B\n\t 4c>", Ok("S:(JKL)")},
        {"<4G>", Fails("")},
        {"<41%comment\n42>", Ok("S:(AB)")},
        {"<41", Fails("")},
        // Arrays, dictionaries, procedures.
        {"[1 [2] /x]", Ok("[ I:1 [ I:2 ] N:x ]")},
        {"<</A 1/B<</C(d)>>>>", Ok("<< N:A I:1 N:B << N:C S:(d) >> >>")},
        {"{ 1 add }", Ok("{ I:1 K:add }")},
        {"]", Fails("")},
        {"}", Fails("")},
        {">>", Fails("")},
        {"<< >", Fails("<<")},
        {"[1 2", Fails("[ I:1 I:2")},
        {"<< /A 1", Fails("<< N:A I:1")},
        {"{", Fails("{")},
        // Comments and keywords.
        {"BT /F1 12 Tf ET", Ok("K:BT N:F1 I:12 K:Tf K:ET")},
        {"% only a comment", Ok("")},
        {"q % save\nQ", Ok("K:q K:Q")},
        {"abc%comment at the end", Ok("K:abc")},
        {"[1 %open at the end", Fails("[ I:1")},
        {") x", Ok("K:) K:x")},
        {std::string("a\0b", 3), Ok("K:a K:b")},
    };
    return table;
}

}  // namespace

// The second argument of ParseInChunks lists chunk lengths: none for the whole input, one for a
// single cut, a 1 for each byte. A token or an escape cut in two must resume where it stopped.
TEST(ParserTest, TokenTableGivesTheSameEventsHoweverTheInputIsSplit)
{
    for (const CTokenCase& row : TokenTable()) {
        const std::string& in = row.input;
        EXPECT_EQ(ParseInChunks(in, {}), row.events) << "whole: " << in;
        // Both ends are included, so the cut also falls before the first byte and after the last.
        // The ASSERT leaves the test at the first bad cut, and later rows are then not tried.
        for (size_t cut = 0; cut <= in.size(); ++cut)
            ASSERT_EQ(ParseInChunks(in, {cut}), row.events) << "split at " << cut << ": " << in;
        EXPECT_EQ(ParseInChunks(in, std::vector<size_t>(in.size(), 1)), row.events) << "bytewise: " << in;
    }
}

// Parse returns 1 while it wants more input and 0 once it is done. Each number is completed by the
// space after it, but nothing follows the R, and the next chunk could still lengthen it.
TEST(ParserTest, KeywordIsDeliveredOnlyAfterItsEnd)
{
    CPdfParser parser;
    CEventLog log;
    parser.SetDataHandler(&log);
    const char* in = "12 0 R";
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(parser.Parse(in + i, 1, false), 1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"I:12", "I:0"}));
    // An empty last chunk is enough to end the pending keyword; a null pointer is accepted with
    // length 0.
    EXPECT_EQ(parser.Parse(nullptr, 0, true), 0);
    EXPECT_EQ(log.events, (std::vector<std::string>{"I:12", "I:0", "K:R"}));
    EXPECT_EQ(parser.GetStatus(), PDF_OK);
    // A finished parser ignores later chunks.
    EXPECT_EQ(parser.Parse("1 ", 2, false), 0);
    EXPECT_EQ(log.events.size(), 3u);
}

// The last two arguments make the handler ask for that many raw bytes when the named keyword
// arrives. In the final case only 3 of 10 bytes exist: they are still delivered, marked with a ~,
// and the status is an error.
TEST(ParserTest, RawDataStartsAtTheByteAfterTheKeyword)
{
    const std::string in = "stream\r\nABCDEF endstream";
    // The six bytes are CR, LF and ABCD, as the line end counts as data. Normal parsing resumes at
    // EF, which becomes a keyword of its own.
    const std::string expected = Ok("K:stream D:\\x0D\\x0AABCD K:EF K:endstream");
    EXPECT_EQ(ParseInChunks(in, {}, "stream", 6), expected);
    for (size_t cut = 0; cut <= in.size(); ++cut)
        ASSERT_EQ(ParseInChunks(in, {cut}, "stream", 6), expected) << cut;
    EXPECT_EQ(ParseInChunks(in, std::vector<size_t>(in.size(), 1), "stream", 6), expected);
    // Raw bytes still owed when the data ends are an error.
    EXPECT_EQ(ParseInChunks("stream\nAB", {}, "stream", 10), Fails("K:stream D:\\x0AAB~"));
}

TEST(ParserTest, NestingBeyondTheBoundFailsCleanly)
{
    const unsigned n = CPdfParser::kMaxNesting;
    std::string fits = std::string(n, '[') + std::string(n, ']');
    std::string events = ParseInChunks(fits, {});
    // The status closes the text, so its last 8 characters are the whole of it.
    EXPECT_EQ(events.substr(events.size() - 8), kOk);
    for (const char* open : {"[", "<<", "{"}) {
        std::string deep;
        // Runs to n inclusive, which makes n + 1 openings, one more than the depth accepted above.
        for (unsigned i = 0; i <= n; ++i)
            deep += open;
        events = ParseInChunks(deep, {});
        EXPECT_EQ(events.substr(events.size() - 11), "status:-999") << open;
    }
}

// The keyword exceeds the limit by 100 bytes and ends the parse with an error, here with no
// handler set. A literal string of 100000 bytes must still arrive whole, as one event.
TEST(ParserTest, OverlongTokenFailsInsteadOfGrowingWithoutBound)
{
    std::string huge(CPdfParser::kMaxTokenLength + 100, 'x');
    CPdfParser parser;
    EXPECT_EQ(parser.Parse(huge.data(), huge.size(), true), 0);
    EXPECT_EQ(parser.GetStatus(), PDF_ERR_INVALID);
    std::string literal = "(" + std::string(100000, 'y') + ")";
    EXPECT_EQ(ParseInChunks(literal, {}), Ok("S:(" + std::string(100000, 'y') + ")"));
}

TEST(ParserTest, StopKeepsTheStatusAndIgnoresTheRest)
{
    // Stops the parser from inside a callback. The status has no initial value, so it must be set
    // before parsing starts.
    struct CStopper : CEventLog {
        int status;
        void OnInteger(CPdfParser* pParser, int nValue) override
        {
            // Logging comes before the stop, which is why I:1 is among the events while 2 and 3
            // are not.
            CEventLog::OnInteger(pParser, nValue);
            pParser->Stop(status);
        }
    };
    // Zero shows that a stop need not be an error: Parse returns 0 in both cases, and only
    // GetStatus tells them apart.
    for (int status : {0, static_cast<int>(PDF_ERR_FORMAT)}) {
        CPdfParser parser;
        CStopper stopper;
        stopper.status = status;
        parser.SetDataHandler(&stopper);
        EXPECT_EQ(parser.Parse("/a 1 2 3", 8, false), 0);
        EXPECT_EQ(parser.Parse("4 ", 2, true), 0);
        EXPECT_EQ(stopper.events, (std::vector<std::string>{"N:a", "I:1"}));
        EXPECT_EQ(parser.GetStatus(), status);
    }
}

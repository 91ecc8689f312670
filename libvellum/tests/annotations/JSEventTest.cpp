/*
 * Follows JavaScript events from the text they generate to the value that comes back. An event
 * puts an event object in front of a script, the queue hands one script at a time to an engine,
 * and the outcome, a result or an exception, deletes the event and lets the next one go. Most
 * queue tests use a fake engine that is told when and how to answer, so refusals, late answers and
 * double answers can be produced at will; one test runs the scripts in Duktape. The rest covers
 * parsing of returned literals and the scripts stored in a document.
 */
#include "TestDuktapeEngine.h"
#include "TestFakeJSEngine.h"
#include "TestPdfBuilder.h"
#include "TestUtf16.h"
#include "TestTool.h"

#include <android_host/log_capture.h>
#include <gtest/gtest.h>

#include "annotations/PdfJSEvent.h"
#include "annotations/PdfJSEventQueue.h"
#include "annotations/PdfJSValue.h"
#include "core/PdfDocument.h"
#include "core/PdfErrors.h"

#include <math.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// Makes UTF-16 text printable in failure messages.
std::string Utf8Of(const std::u16string& text)
{
    CPdfByteVector bytes;
    Utf16View(text).ToUtf8(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Size());
}

// The exact text in front of each document script, tabs and line ends included. A change to the
// generated event object has to be made here too.
const char kDocOpenHead[] = "event= {\n\tget type(){return \"Doc\"},\n\tget name(){return \"Open\";},\n\trc: true,\n};\n";

// Looks for a whole captured line, so the text passed in must end with the line feed that the
// trace writes.
bool Traced(const android_host::LogCapture& capture, const std::string& line)
{
    for (const std::string& text : capture.Texts("PdfTrace"))
        if (text == line)
            return true;
    return false;
}

const char kEvalNextTrace[] = "CPdfJSEventQueue::EvalNext(): Can't evaluate script\n";

// An event that counts its deletions and the outcomes it receives.
class CCountingEvent : public CPdfJSEvent {
public:
    // The script text tells events apart in the engine's lists; tests that do not care use the
    // default.
    CCountingEvent(CPdfJSEventQueue* pQueue, std::atomic<int>* pDeleted, const char* pScript = "x")
        : CPdfJSEvent(pQueue), m_pDeleted(pDeleted)
    {
        AppendAscii(pScript);
    }
    ~CCountingEvent() override { ++*m_pDeleted; }
    void OnResult(const CPdfStringT<unsigned short>&) override { ++nResults; }
    void OnException(const CPdfStringT<unsigned short>&) override { ++nExceptions; }

    int nResults = 0;
    int nExceptions = 0;

private:
    // The counter belongs to the test, because the event is gone by the time it is read, and it
    // must outlive the queue. It is atomic since one test deletes events on a second thread.
    std::atomic<int>* m_pDeleted;
};

// The status is what a refusing engine returns from Evaluate.
CTestFakeJSEngine::SAnswer Answer(CTestFakeJSEngine::Mode mode, int nStatus = PDF_ERR_INVALID)
{
    CTestFakeJSEngine::SAnswer answer;
    answer.mode = mode;
    answer.nStatus = nStatus;
    return answer;
}

}  // namespace

// The three events without a field, written exactly.
TEST(JSEvent, ScriptsOfThePlainEvents)
{
    const std::string head = "event= {\n\tget type(){return \"%T\"},\n\tget name(){return \"%N\";},\n\trc: true,\n};\n";
    // Fills in the two placeholders of two characters each and appends the script. Document and
    // link events also end with a QDEventSync call; the application event does not.
    auto Expected = [&](const std::string& type, const std::string& name, const std::string& script, bool bSync) {
        std::string text = head;
        text.replace(text.find("%T"), 2, type);
        text.replace(text.find("%N"), 2, name);
        return Utf16Ascii(text + script + (bSync ? ";\nQDEventSync();\n" : ""));
    };
    // The three functions share one signature, so a member pointer lets one loop call them all.
    struct SCase {
        int (CPdfJSEventQueue::*queue)(const CPdfStringT<unsigned short>&);
        const char* type;
        const char* name;
        bool bSync;
    } cases[] = {
        {&CPdfJSEventQueue::AppInit, "App", "Init", false},
        {&CPdfJSEventQueue::DocOpen, "Doc", "Open", true},
        {&CPdfJSEventQueue::LinkMouseUp, "Link", "Mouse Up", true},
    };
    for (const SCase& c : cases) {
        // An empty script is queued as well: the event object, and the sync call where there is
        // one, are still sent.
        for (const std::string& script : {std::string("app.alert(1)"), std::string()}) {
            CTestFakeJSEngine engine;
            // These events need no document. The fake engine answers at once unless told
            // otherwise, so the queue is empty again when the call returns.
            CPdfJSEventQueue queue(nullptr, &engine);
            EXPECT_EQ((queue.*c.queue)(Utf16View(Utf16Ascii(script))), PDF_OK);
            ASSERT_EQ(engine.Accepted().size(), 1u) << c.name;
            EXPECT_EQ(engine.Accepted()[0], Expected(c.type, c.name, script, c.bSync)) << c.name << " [" << script << "]";
            EXPECT_EQ(queue.GetCount(), 0u);
        }
    }
}

TEST(JSEvent, AppendingQuotesAndRefusesWideBytes)
{
    // Quotes, backslashes, tabs and line ends are escaped, as are U+2028 and U+2029, which end a
    // line in older JavaScript and would break the literal. Everything else passes unchanged. The
    // lengths are explicit because of the NUL: two controls, é and a surrogate pair are 5 units,
    // and 7 with the quotes.
    struct SCase {
        const char* what;
        std::u16string input;
        std::u16string expected;
    } cases[] = {
        {"the quoting example", u"a\"b\t\\c", u"\"a\\\"b\\t\\\\c\""},
        {"line ends", u"1\r\n2", u"\"1\\r\\n2\""},
        {"line and paragraph separators", u"a\u2028b\u2029", u"\"a\\u2028b\\u2029\""},
        {"other controls, NUL and non-ASCII stay", std::u16string(u"\x01\x00\u00e9\U0001F600", 5),
         std::u16string(u"\"\x01\x00\u00e9\U0001F600\"", 7)},
        {"empty", u"", u"\"\""},
    };
    for (const SCase& c : cases) {
        CPdfJSEvent event(nullptr);
        EXPECT_EQ(event.AppendQuoted(Utf16View(c.input)), PDF_OK) << c.what;
        EXPECT_EQ(Utf16Text(event.GetScript()), c.expected) << c.what;
    }
    CPdfJSEvent ascii(nullptr);
    EXPECT_EQ(ascii.AppendQuotedAscii("O\"n\\", 4), PDF_OK);
    EXPECT_EQ(Utf16Text(ascii.GetScript()), u"\"O\\\"n\\\\\"");

    // A byte above 126: -996, and what came before it stays.
    CPdfJSEvent wide(nullptr);
    // The bytes are appended one after another up to the bad one, so ab is kept and the z behind
    // it is not reached.
    EXPECT_EQ(wide.AppendAscii("ab\xe9z", 4), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(Utf16Text(wide.GetScript()), u"ab");
    // The tilde is 126, the highest byte accepted. The call also shows that an event can be
    // appended to after a refusal.
    EXPECT_EQ(wide.AppendAscii("~", 1), PDF_OK);
    CPdfJSEvent quoted(nullptr);
    EXPECT_EQ(quoted.AppendQuotedAscii("a\x80", 2), PDF_ERR_WRONG_TYPE);
}

// ParseJSValue undoes the quoting of a string literal and copies anything that is not a quoted
// string as it is.
TEST(JSEvent, ValueLiteralsParse)
{
    struct SCase {
        std::u16string literal;
        int status;
        std::u16string expected;
    } cases[] = {
        {u"42", PDF_OK, u"42"},
        {u"true", PDF_OK, u"true"},
        {u"\"", PDF_OK, u"\""},
        {u"\"\"", PDF_OK, u""},
        {u"\"a\\nb\"", PDF_OK, u"a\nb"},
        {u"\"\\\"q\\\"\"", PDF_OK, u"\"q\""},
        {u"\"\\'\\\\\\/\"", PDF_OK, u"'\\/"},
        {u"\"\\b\\f\\r\\t\\v\"", PDF_OK, u"\b\f\r\t\v"},
        {u"\"a\\0b\"", PDF_OK, std::u16string(u"a\0b", 3)},
        {u"\"\\x41\\u00e9\\u2028\\uD83D\\uDE00\"", PDF_OK, u"A\u00e9\u2028\U0001F600"},
        {u"\"\\q\"", PDF_ERR_INVALID, u""},
        {u"\"ab\\\"", PDF_ERR_INVALID, u""},
        {u"\"\\x4\"", PDF_ERR_INVALID, u""},
        {u"\"\\u12G4\"", PDF_ERR_INVALID, u""},
        {u"\"\\u12\"", PDF_ERR_INVALID, u""},
    };
    for (const SCase& c : cases) {
        CPdfStringBuffer out;
        EXPECT_EQ(ParseJSValue(Utf16View(c.literal), &out), c.status) << Utf8Of(c.literal);
        if (c.status == PDF_OK) {
            EXPECT_EQ(Utf16Text(out), c.expected) << Utf8Of(c.literal);
            // The buffer is closed with a NUL behind its length even when the text itself holds a
            // NUL.
            EXPECT_EQ(out.CStr()[out.Length()], 0);
        }
    }
    // Capturing starts after the loop, so the line found below comes from this one call.
    android_host::LogCapture capture;
    CPdfStringBuffer out;
    ParseJSValue(Utf16View(u"\"\\q\""), &out);
    EXPECT_TRUE(Traced(capture, "UnhandledSymbol: q\n"));
}

// Parsing a number and testing for truth are separate questions, so each literal is put to both
// functions.
TEST(JSEvent, NumbersAndTruth)
{
    // The value counts where the status is PDF_OK. Text that is not a number can still be true:
    // false are null, false, NaN, undefined and numbers equal to zero, while abc, the empty text
    // and the quoted "0" are true. The parser accepts "." and "e5" as 0 but refuses an exponent
    // without digits and a capital E.
    struct SCase {
        const char* literal;
        int status;
        double value;
        bool bTrue;
    } cases[] = {
        {"1.5e3", PDF_OK, 1500, true},
        {"-2.5e-1", PDF_OK, -0.25, true},
        {"3e-0", PDF_OK, 3, true},
        {"1e0", PDF_OK, 1, true},
        {"0e5", PDF_OK, 0, false},
        {"+7", PDF_OK, 7, true},
        {"-0", PDF_OK, 0, false},
        {".5", PDF_OK, 0.5, true},
        {"12.", PDF_OK, 12, true},
        {".", PDF_OK, 0, false},
        {"e5", PDF_OK, 0, false},
        {"null", PDF_OK, 0, false},
        {"false", PDF_OK, 0, false},
        {"true", PDF_OK, 1, true},
        {"abc", PDF_ERR_INVALID, 0, true},
        {"", PDF_ERR_INVALID, 0, true},
        {"-", PDF_ERR_INVALID, 0, true},
        {"1e", PDF_ERR_INVALID, 0, true},
        {"1e+", PDF_ERR_INVALID, 0, true},
        {"1E3", PDF_ERR_INVALID, 0, true},
        {"1e3x", PDF_ERR_INVALID, 0, true},
        {"NaN", PDF_ERR_INVALID, 0, false},
        {"undefined", PDF_ERR_INVALID, 0, false},
        {"\"0\"", PDF_ERR_INVALID, 0, true},
    };
    for (const SCase& c : cases) {
        // Starts at -1, a value no row expects, so a parser that reports success without storing a
        // number is noticed.
        double value = -1;
        EXPECT_EQ(ParseJSNumber(Utf16View(Utf16Ascii(c.literal)), &value), c.status) << c.literal;
        if (c.status == PDF_OK) {
            EXPECT_EQ(value, c.value) << c.literal;
        }
        EXPECT_EQ(IsJSValueTrue(Utf16View(Utf16Ascii(c.literal))), c.bTrue) << c.literal;
    }
    // Huge exponents saturate instead of overflowing the counter.
    double value = 0;
    // The exponent has 11 digits and does not fit into 32 bits. A counter that wrapped could give
    // any result; held at its limit, it gives infinity here and 0 for the negative one.
    EXPECT_EQ(ParseJSNumber(Utf16View(u"1e99999999999"), &value), PDF_OK);
    EXPECT_TRUE(isinf(value));
    EXPECT_EQ(ParseJSNumber(Utf16View(u"1e-99999999999"), &value), PDF_OK);
    EXPECT_EQ(value, 0);
    // Here the exponent is easily counted, but 5e-400 lies below the smallest double, about
    // 4.9e-324, and becomes 0.
    EXPECT_EQ(ParseJSNumber(Utf16View(u"5e-400"), &value), PDF_OK);
    EXPECT_EQ(value, 0);
}

// One script with the engine at a time, first in first out.
TEST(JSEventQueue, EventsWaitForTheOutcomeBeforeThem)
{
    CTestFakeJSEngine engine;
    engine.SetAnswer(Answer(CTestFakeJSEngine::kDeferred));
    // Declared outside the block because the queue's destructor still deletes events, and each
    // deletion counts here.
    std::atomic<int> deleted{0};
    {
        CPdfJSEventQueue queue(nullptr, &engine);
        CCountingEvent* events[3];
        for (int i = 0; i < 3; ++i) {
            events[i] = new CCountingEvent(&queue, &deleted, std::string(1, static_cast<char>('a' + i)).c_str());
            ASSERT_EQ(queue.Add(events[i]), PDF_OK);
        }
        // Just a has reached the engine, while the count of 3 includes it: an event stays in the
        // queue until its outcome is in.
        EXPECT_EQ(engine.Offered(), std::vector<std::u16string>({u"a"}));
        EXPECT_EQ(queue.GetCount(), 3u);
        ASSERT_TRUE(engine.DeliverPending());
        // Delivering the outcome of a deletes it and offers b within the same call.
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(engine.Offered(), std::vector<std::u16string>({u"a", u"b"}));
        ASSERT_TRUE(engine.DeliverPending());
        ASSERT_TRUE(engine.DeliverPending());
        EXPECT_EQ(engine.Accepted(), std::vector<std::u16string>({u"a", u"b", u"c"}));
        EXPECT_FALSE(engine.HasPending());
        EXPECT_EQ(queue.GetCount(), 0u);
        EXPECT_EQ(deleted, 3);
        // The queue starts again when the next event comes.
        ASSERT_EQ(queue.Add(new CCountingEvent(&queue, &deleted, "d")), PDF_OK);
        EXPECT_EQ(engine.Offered().back(), u"d");
        // Deleting the queue deletes what still waits, three events here.
        queue.Add(new CCountingEvent(&queue, &deleted, "e"));
        queue.Add(new CCountingEvent(&queue, &deleted, "f"));
        // One of these three, d, is with the engine; e and f are waiting behind it.
        EXPECT_EQ(queue.GetCount(), 3u);
    }
    EXPECT_EQ(deleted, 6);
    // a, b, c and d were accepted. The two that waited were deleted without reaching the engine.
    EXPECT_EQ(engine.Accepted().size(), 4u);
}

TEST(JSEventQueue, RefusalsOfTheFirstAndOfLaterEvents)
{
    // The first: its status goes to the caller, who still owns the event.
    {
        CTestFakeJSEngine engine;
        engine.SetAnswer(Answer(CTestFakeJSEngine::kRefuse, PDF_ERR_BUSY));
        CPdfJSEventQueue queue(nullptr, &engine);
        std::atomic<int> deleted{0};
        CCountingEvent* pEvent = new CCountingEvent(&queue, &deleted);
        EXPECT_EQ(queue.Add(pEvent), PDF_ERR_BUSY);
        EXPECT_EQ(deleted, 0);
        EXPECT_EQ(queue.GetCount(), 0u);
        // Add failed, so the queue did not take the event and the test has to delete it. After a
        // successful Add this would be a second delete.
        delete pEvent;
        EXPECT_EQ(queue.AppInit(Utf16View(u"x")), PDF_ERR_BUSY);
        EXPECT_EQ(queue.GetCount(), 0u);
    }
    // A later head refused: traced and dropped, the queue goes on with the next.
    {
        CTestFakeJSEngine engine;
        // The answers are used in the order they are queued, one for each script offered: a is
        // held, b is refused, c is held.
        engine.QueueAnswer(Answer(CTestFakeJSEngine::kDeferred));
        engine.QueueAnswer(Answer(CTestFakeJSEngine::kRefuse));
        engine.QueueAnswer(Answer(CTestFakeJSEngine::kDeferred));
        CPdfJSEventQueue queue(nullptr, &engine);
        std::atomic<int> deleted{0};
        // All three calls succeed although b will be refused, because b is not offered until a has
        // its outcome. By then its caller can no longer be told, which is why a trace is written
        // instead.
        for (const char* p : {"a", "b", "c"})
            ASSERT_EQ(queue.Add(new CCountingEvent(&queue, &deleted, p)), PDF_OK);
        android_host::LogCapture capture;
        ASSERT_TRUE(engine.DeliverPending());
        EXPECT_TRUE(Traced(capture, kEvalNextTrace));
        // One delivery removes two events: a with its outcome and b by the refusal. c is then with
        // the engine.
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(engine.Accepted(), std::vector<std::u16string>({u"a", u"c"}));
        capture.Clear();
        // Refused to the end: the walk stops with an empty queue.
        engine.SetAnswer(Answer(CTestFakeJSEngine::kRefuse));
        ASSERT_EQ(queue.Add(new CCountingEvent(&queue, &deleted, "d")), PDF_OK);
        // c gets its outcome, d is refused and nothing is left, which brings the deletions from 2
        // to 4.
        ASSERT_TRUE(engine.DeliverPending());
        EXPECT_TRUE(Traced(capture, kEvalNextTrace));
        EXPECT_EQ(queue.GetCount(), 0u);
        EXPECT_EQ(deleted, 4);
    }
}

// Outcomes inside Evaluate are applied after it returns, in a loop: no recursion, no event
// deleted twice, and whatever Evaluate then says, the event counts as evaluated.
TEST(JSEventQueue, SynchronousOutcomesKeepTheStackFlat)
{
    CTestFakeJSEngine engine;
    // Keeps the fake engine from storing the text of 100000 scripts.
    engine.bRecord = false;
    std::atomic<int> deleted{0};
    CPdfJSEventQueue queue(nullptr, &engine);
    // Every outcome queues the next event from inside its handler: 10^5 of them in a chain.
    struct CChain : public CPdfJSEvent {
        CChain(CPdfJSEventQueue* pQueue, int nLeft, std::atomic<int>* pDeleted)
            : CPdfJSEvent(pQueue), nLeft(nLeft), pDeleted(pDeleted)
        {
            AppendAscii("next");
        }
        ~CChain() override { ++*pDeleted; }
        void OnResult(const CPdfStringT<unsigned short>&) override
        {
            // Runs while this event is still being handled, so the new one has to be queued and
            // evaluated later, after the handler has returned.
            if (nLeft > 0)
                GetQueue()->Add(new CChain(GetQueue(), nLeft - 1, pDeleted));
        }
        int nLeft;
        std::atomic<int>* pDeleted;
    };
    // The count goes from 99999 down to 0, which makes 100000 events, all evaluated before this
    // one Add returns. If each outcome started the next evaluation from inside itself, the stack
    // would grow with every event.
    ASSERT_EQ(queue.Add(new CChain(&queue, 99999, &deleted)), PDF_OK);
    EXPECT_EQ(deleted, 100000);
    EXPECT_EQ(queue.GetCount(), 0u);

    // Called back, then an error: accepted, deleted once (ASan would see a second delete).
    engine.SetAnswer(Answer(CTestFakeJSEngine::kAtOnceThenFail, PDF_ERR_INVALID));
    CCountingEvent* pEvent = new CCountingEvent(&queue, &deleted);
    // The outcome arrived before Evaluate failed, so the queue has already used up the event.
    // Reporting the error would tell the caller to delete it again.
    EXPECT_EQ(queue.Add(pEvent), PDF_OK);
    EXPECT_EQ(deleted, 100001);
}

// An outcome with nothing outstanding changes nothing and is traced.
TEST(JSEventQueue, OutcomesWithoutAnEvaluationAreIgnored)
{
    CTestFakeJSEngine engine;
    std::atomic<int> deleted{0};
    CPdfJSEventQueue queue(nullptr, &engine);
    android_host::LogCapture capture;
    // Nothing has been added yet, so neither call has an event to go to.
    queue.OnResult(Utf16View(u"stray"));
    queue.OnException(Utf16View(u"stray"));
    EXPECT_TRUE(Traced(capture, "CPdfJSEventQueue: outcome without an evaluation ignored\n"));

    // Twice for one script: the second is ignored inside Evaluate.
    engine.SetAnswer(Answer(CTestFakeJSEngine::kTwice));
    CCountingEvent* pFirst = new CCountingEvent(&queue, &deleted, "1");
    ASSERT_EQ(queue.Add(pFirst), PDF_OK);
    // The second outcome must not delete anything, so the count is 1 and not 2.
    EXPECT_EQ(deleted, 1);

    // And late, after the next event took the engine: the waiting one is not touched.
    engine.SetAnswer(Answer(CTestFakeJSEngine::kDeferred));
    CCountingEvent* pSecond = new CCountingEvent(&queue, &deleted, "2");
    CCountingEvent* pThird = new CCountingEvent(&queue, &deleted, "3");
    ASSERT_EQ(queue.Add(pSecond), PDF_OK);
    ASSERT_EQ(queue.Add(pThird), PDF_OK);
    ASSERT_TRUE(engine.DeliverPending());
    EXPECT_EQ(deleted, 2);
    // Drops the earlier traces, so the line found below can come from nothing but the extra
    // outcome.
    capture.Clear();
    ASSERT_TRUE(engine.DeliverPending());
    // Both events have had their outcomes by now, so this one finds an empty queue and the count
    // stays at 3.
    engine.DeliverSpurious();
    EXPECT_TRUE(Traced(capture, "CPdfJSEventQueue: outcome without an evaluation ignored\n"));
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(queue.GetCount(), 0u);
}

// Outcomes come from another thread while this one queues: every event is evaluated once, in
// order, and deleted once.
TEST(JSEventQueue, OutcomesFromASecondThread)
{
    CTestFakeJSEngine engine;
    engine.SetAnswer(Answer(CTestFakeJSEngine::kDeferred));
    std::atomic<int> deleted{0};
    const int kEvents = 2000;
    {
        CPdfJSEventQueue queue(nullptr, &engine);
        std::atomic<bool> bDone{false};
        std::thread answerer([&] {
            // If an outcome were lost, the loop would never reach its count. The limit of 60
            // seconds turns such a hang into a failed check.
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (deleted < kEvents && std::chrono::steady_clock::now() < until)
                if (!engine.DeliverPending())
                    std::this_thread::yield();
            bDone = true;
        });
        for (int i = 0; i < kEvents; ++i)
            ASSERT_EQ(queue.Add(new CCountingEvent(&queue, &deleted, std::to_string(i).c_str())), PDF_OK);
        // The thread has to end before the counts are compared and before the queue is destroyed,
        // since it delivers into that queue.
        answerer.join();
        EXPECT_TRUE(bDone);
        EXPECT_EQ(deleted, kEvents);
        EXPECT_EQ(queue.GetCount(), 0u);
    }
    std::vector<std::u16string> accepted = engine.Accepted();
    ASSERT_EQ(accepted.size(), static_cast<size_t>(kEvents));
    // Each script is the number of its event, so an event that was skipped, repeated or overtaken
    // shows up at its position.
    for (int i = 0; i < kEvents; ++i)
        EXPECT_EQ(accepted[i], Utf16Ascii(std::to_string(i)));
}

// The generated scripts really run, and the event object holds what was written.
TEST(JSEvent, PlainEventScriptsRunInAScriptEngine)
{
    // A real engine replaces the fake one, to show that the generated text is valid JavaScript and
    // that the script can reach the event object in front of it.
    CTestDuktapeEngine engine;
    CPdfJSEventQueue queue(nullptr, &engine);
    ASSERT_EQ(queue.AppInit(Utf16View(u"var started = event.type + '/' + event.name;")), PDF_OK);
    EXPECT_EQ(engine.Inspect("started"), u"App/Init");
    ASSERT_EQ(queue.DocOpen(Utf16View(u"event.rc = 'o\\'k\"\\u2028';")), PDF_OK);
    // The result comes back as a literal: the double quote and U+2028 are escaped, the single
    // quote is not. ParseJSValue below turns it into the text the script assigned.
    EXPECT_EQ(Utf16Text(engine.GetEventResultCode()), u"\"o'k\\\"\\u2028\"");
    CPdfStringBuffer rc;
    ASSERT_EQ(ParseJSValue(engine.GetEventResultCode(), &rc), PDF_OK);
    EXPECT_EQ(Utf16Text(rc), u"o'k\"\u2028");
    ASSERT_EQ(queue.LinkMouseUp(Utf16View(u"event.rc = 0")), PDF_OK);
    EXPECT_EQ(Utf16Text(engine.GetEventResultCode()), u"0");
    // This joins the two halves: a script that sets event.rc to 0 is read back as false.
    EXPECT_FALSE(IsJSValueTrue(engine.GetEventResultCode()));
    EXPECT_EQ(engine.Inspect("event.type + '/' + event.name"), u"Link/Mouse Up");
    // A script that throws reaches the queue as an exception; the queue moves on.
    ASSERT_EQ(queue.DocOpen(Utf16View(u"throw new Error('boom')")), PDF_OK);
    // The previous call returned PDF_OK although its script threw, because the status says whether
    // the engine took the script, not how it ended. This event shows that the exception does not
    // block the queue.
    ASSERT_EQ(queue.DocOpen(Utf16View(u"event.rc = 5")), PDF_OK);
    EXPECT_EQ(engine.Exceptions(), std::vector<std::string>({"Error: boom"}));
    EXPECT_EQ(Utf16Text(engine.GetEventResultCode()), u"5");
    EXPECT_EQ(queue.GetCount(), 0u);
}

namespace {

// A catalog with /Names /JavaScript (the tree) and the objects from number 4 on.
std::string ScriptFile(const std::string& tree, const std::vector<std::string>& objects)
{
    // The order gives the object numbers: catalog 1, pages 2, tree 3. The catalog refers to 2 and
    // 3 by number, so nothing may be inserted in front. The page tree can be empty, as no page is
    // needed to run scripts.
    std::vector<std::string> all = {"<< /Type /Catalog /Pages 2 0 R /Names << /JavaScript 3 0 R >> >>",
                                    "<< /Type /Pages /Kids [] /Count 0 >>", tree};
    all.insert(all.end(), objects.begin(), objects.end());
    return BuildPdf(all);
}

}  // namespace

// The name tree is walked in order and each script becomes a document open event; the first bad
// value ends the walk with its status.
TEST(JSEvent, DocumentScriptsAreQueuedInKeyOrder)
{
    // The dictionary is left open here; each use adds the script and the closing brackets.
    const std::string js = "<< /S /JavaScript /JS ";
    // In the first row (a) is a reference to object 6, (b) has an empty text and is skipped, (c)
    // is UTF-16, where 0043 0021 is C!, and (d) takes its text from stream 7. Scripts in front of
    // a bad value stay queued, those behind it are not reached. A number as the direct value gives
    // PDF_ERR_WRONG_TYPE, while a reference to a number gives PDF_ERR_INVALID.
    struct SCase {
        const char* what;
        std::string tree;
        std::vector<std::string> objects;
        int status;
        std::vector<std::u16string> scripts;
    } cases[] = {
        {"three scripts through kids, one without text skipped",
         "<< /Kids [4 0 R 5 0 R] >>",
         {"<< /Limits [(a) (b)] /Names [(a) 6 0 R (b) " + js + "() >>] >>",
          "<< /Limits [(c) (d)] /Names [(c) " + js + "<FEFF00430021> >> (d) " + js + "7 0 R >>] >>",
          js + "(A) >>", "<< /Length 1 >>\nstream\nD\nendstream"},
         PDF_OK,
         {u"A", u"C!", u"D"}},
        {"an array as the second value: the first queued, then -999",
         "<< /Names [(a) " + js + "(A) >> (b) [1 2]] >>", {}, PDF_ERR_INVALID, {u"A"}},
        {"a non-JavaScript action", "<< /Names [(a) << /S /Named /N /NextPage >> (b) " + js + "(B) >>] >>", {},
         PDF_ERR_INVALID, {}},
        {"a reference to a non-dictionary", "<< /Names [(a) 4 0 R] >>", {"42"}, PDF_ERR_INVALID, {}},
        {"a number as value", "<< /Names [(a) 42] >>", {}, PDF_ERR_WRONG_TYPE, {}},
        {"a script holding a NUL unit goes whole", "<< /Names [(a) " + js + "<FEFF0041000000420043> >>] >>", {},
         PDF_OK, {std::u16string(u"A\0BC", 4)}},
        {"an empty tree", "<< /Names [] >>", {}, PDF_OK, {}},
    };
    for (const SCase& c : cases) {
        STestDocument doc = OpenPdfBytes(ScriptFile(c.tree, c.objects));
        ASSERT_EQ(doc.status, PDF_OK) << c.what;
        CTestFakeJSEngine engine;
        CPdfJSEventQueue queue(doc.document.get(), &engine);
        EXPECT_EQ(doc.document->RunDocumentScripts(&queue), c.status) << c.what;
        std::vector<std::u16string> accepted = engine.Accepted();
        // The sizes have to agree before the loop uses one index for both lists.
        ASSERT_EQ(accepted.size(), c.scripts.size()) << c.what;
        for (size_t i = 0; i < accepted.size(); ++i)
            EXPECT_EQ(accepted[i], Utf16Ascii(kDocOpenHead) + c.scripts[i] + u";\nQDEventSync();\n") << c.what;
    }
    // No /Names, or /Names without /JavaScript: nothing to run.
    for (const char* catalog : {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Catalog /Pages 2 0 R /Names << >> >>"}) {
        STestDocument doc = OpenPdfBytes(BuildPdf({catalog, "<< /Type /Pages /Kids [] /Count 0 >>"}));
        ASSERT_EQ(doc.status, PDF_OK);
        CTestFakeJSEngine engine;
        CPdfJSEventQueue queue(doc.document.get(), &engine);
        EXPECT_EQ(doc.document->RunDocumentScripts(&queue), PDF_OK);
        // Offered also lists refused scripts, so an empty list means that the engine was not asked
        // at all.
        EXPECT_TRUE(engine.Offered().empty());
    }
}

// Runs the same walk through the command line tool, which prints each script with a line of two
// dashes behind it.
TEST(JSEvent, ToolPrintsTheDocumentScripts)
{
    const std::string js = "<< /S /JavaScript /JS ";
    std::string path = WriteTempFile(
        "doc-scripts.pdf", ScriptFile("<< /Names [(a) " + js + "(one\\(\\)) >> (b) " + js + "<FEFF00E9> >>] >>", {}));
    SToolRun run = RunVellumTool("doc-scripts " + QuoteArgument(path));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string head = kDocOpenHead;
    // The parentheses lose the backslashes that PDF strings need, and the UTF-16 unit 00E9 is
    // printed in UTF-8 as the two bytes C3 A9.
    EXPECT_EQ(run.out, head + "one();\nQDEventSync();\n--\n" + head + "\xc3\xa9;\nQDEventSync();\n--\n");

    SToolRun none = RunVellumTool(
        "doc-scripts " +
        QuoteArgument(WriteTempFile("no-scripts.pdf", BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                                                 "<< /Type /Pages /Kids [] /Count 0 >>"}))));
    // A document without scripts is no error: nothing is printed and the exit code is 0.
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "");

    SToolRun broken = RunVellumTool(
        "doc-scripts " + QuoteArgument(WriteTempFile("bad-scripts.pdf",
                                                     ScriptFile("<< /Names [(a) " + js + "(A) >> (b) [1]] >>", {}))));
    EXPECT_EQ(broken.exitCode, 1);
    // The script in front of the bad value is printed although the run fails, so output from this
    // command does not mean success; the exit code has to be checked.
    EXPECT_EQ(broken.out, head + "A;\nQDEventSync();\n--\n");
    EXPECT_EQ(broken.err, "vellum-tool: doc-scripts: PDF_ERR_INVALID\n");
}

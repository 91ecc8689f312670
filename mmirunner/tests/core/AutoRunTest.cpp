// Automatic runs with scripted handlers: stop requests, the summary of the background cases and
// its colours, the retest prompt and the retest of failed cases, the result file written.
#include "support/CaseScreen.h"

#include "core/background.h"
#include "core/test_menu.h"

#include <atomic>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

namespace {

std::vector<int> g_calls, g_preCalls, g_autoFlags;
std::map<int, std::deque<int>> g_script;  // case id -> verdicts of its next runs (default pass)
std::map<int, int> g_preScript;           // case id -> verdict of its pre-test

template <int Id>
int Scripted()
{
    g_calls.push_back(Id);
    g_autoFlags.push_back(ui_auto_test);
    int verdict = RESULT_PASS;
    if (!g_script[Id].empty()) {
        verdict = g_script[Id].front();
        g_script[Id].pop_front();
    }
    save_result(Id, verdict);
    return verdict;
}

template <int Id>
int PreScripted()
{
    g_preCalls.push_back(Id);
    save_result(Id, g_preScript[Id]);
    return g_preScript[Id];
}

const test_case kRun[] = {
    {1, "- 触摸屏", Scripted<1>}, {2, "- 多点触摸", Scripted<2>}, {3, "- 按键", Scripted<3>},
    {14, "- 存储卡", Scripted<14>}, {15, "- SIM卡", Scripted<15>},
};
const test_case kPre[] = {{14, "- 存储卡", PreScripted<14>}, {15, "- SIM卡", PreScripted<15>}};

const std::vector<int> kRed = {255, 0, 0}, kGreen = {0, 255, 0};

class AutoRunTest : public CaseScreenTest {
protected:
    void SetUp() override
    {
        CaseScreenTest::SetUp();
        g_calls.clear();
        g_preCalls.clear();
        g_autoFlags.clear();
        g_script.clear();
        g_preScript.clear();
    }
    void TearDown() override
    {
        background_finish();
        CaseScreenTest::TearDown();
    }
    // Runs the board run over kRun; the prompt, when it comes, is answered with `answer` after
    // the screen under it has been kept.
    void Run(int answer)
    {
        auto_run run = {kRun, 5, kPre, 2, 1, 1};
        std::atomic<bool> done(false);
        std::thread operatorThread([&] {
            while (!done) {
                if (ui_key_waiters() > 0) {
                    m_prompted = true;
                    m_summary = Png();
                    ui_queue_key(answer);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        run_auto_test(&run);
        done = true;
        operatorThread.join();
    }
    std::vector<uint8_t> Png() const { return m_sim.Screen(); }
    // Pixels of colour c in the text row `row` of the kept summary.
    int RowPixels(int row, const std::vector<int>& c) const
    {
        int n = 0;
        for (int y = 35 * (row - 1) + 79 - 33; y < 35 * row + 79 - 33; ++y)
            for (int x = 0; x < 720; ++x) {
                const uint8_t* p = &m_summary[((size_t)y * 720 + x) * 3];
                n += std::vector<int>{p[0], p[1], p[2]} == c;
            }
        return n;
    }
    int StoredByte(int id) const
    {
        std::ifstream f(m_sim.Path(PCBA_RESULT_PATH), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str().size() == RESULT_FILE_SIZE ? (unsigned char)s.str()[4 * id + 3] : -1;
    }
    int Result(int id) const { return get_result_record(id)->result; }

    bool m_prompted = false;
    std::vector<uint8_t> m_summary;
};

TEST_F(AutoRunTest, RetestRunsEveryFailedCaseAgainInRunOrder)
{
    Enable({1, 2, 3, 14, 15});
    g_script = {{1, {RESULT_FAIL, RESULT_PASS}}, {3, {RESULT_FAIL, RESULT_PASS}}};
    g_preScript = {{14, RESULT_PASS}, {15, RESULT_FAIL}};
    Run(KEY_VIR_NEXT_PAGE);  // the middle button: "重测失败项"

    ASSERT_TRUE(m_prompted);
    // The background cases never run their screen test in the run itself; the retest takes
    // every stored fail, the SIM fail of its pre-test too.
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2, 3, 1, 3, 15}));
    EXPECT_EQ(g_preCalls, (std::vector<int>{14, 15}));
    EXPECT_EQ(g_autoFlags, std::vector<int>(6, 1)) << "run and retest both count as automatic";
    EXPECT_EQ(ui_auto_test, 0);
    for (int id : {1, 2, 3, 14, 15}) {
        EXPECT_EQ(Result(id), RESULT_PASS) << id;
        EXPECT_EQ(StoredByte(id), RESULT_PASS) << "written after the retest: " << id;
    }
    EXPECT_EQ(background_pending(), 0) << "the scans end before Wi-Fi and GPS are closed";

    // Summary: memory card passed in green on row 3, SIM failed in red on row 4.
    EXPECT_GT(RowPixels(3, kGreen), 50);
    EXPECT_EQ(RowPixels(3, kRed), 0);
    EXPECT_GT(RowPixels(4, kRed), 50);
    EXPECT_EQ(RowPixels(4, kGreen), 0);
}

TEST_F(AutoRunTest, AnyOtherKeyOnThePromptSkipsTheRetest)
{
    Enable({1, 2, 3, 14, 15});
    g_script = {{2, {RESULT_FAIL}}};
    g_preScript = {{14, RESULT_FAIL}, {15, RESULT_FAIL}};
    Run(KEY_POWER);
    EXPECT_EQ(g_calls, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(StoredByte(2), RESULT_FAIL);
    EXPECT_EQ(StoredByte(14), RESULT_FAIL);
    EXPECT_GT(RowPixels(3, kRed), 50);
    EXPECT_GT(RowPixels(4, kRed), 50);
}

TEST_F(AutoRunTest, StopRequestsEndTheRunWithTheFileWritten)
{
    for (int stop : {RESULT_NEXT_PAGE, RESULT_VOLUME_UP}) {
        SCOPED_TRACE(stop);
        g_calls.clear();
        g_preCalls.clear();
        m_prompted = false;
        remove(m_sim.Path(PCBA_RESULT_PATH).c_str());
        Enable({1, 2, 3, 14, 15});
        g_script = {{2, {stop}}};
        Run(KEY_POWER);
        EXPECT_FALSE(m_prompted) << "no summary, no retest prompt";
        EXPECT_EQ(g_calls, (std::vector<int>{1, 2}));
        EXPECT_TRUE(g_preCalls.empty());
        EXPECT_EQ(ui_auto_test, 0);
        EXPECT_EQ(StoredByte(1), RESULT_PASS);
        EXPECT_EQ(StoredByte(2), RESULT_UNTESTED);
    }
    // A stopped run leaves its background threads going; the next run finishes them before it
    // starts its own.
    EXPECT_GE(background_pending(), 1);
    g_script.clear();
    Run(KEY_POWER);
    EXPECT_TRUE(m_prompted);
    EXPECT_EQ(background_pending(), 0);
}

TEST_F(AutoRunTest, DisabledCasesAreMissingFromRunAndSummary)
{
    Enable({2, 14});
    g_preScript = {{14, RESULT_PASS}, {15, RESULT_FAIL}};
    Run(KEY_POWER);
    EXPECT_EQ(g_calls, (std::vector<int>{2}));
    EXPECT_EQ(g_preCalls, (std::vector<int>{14}));
    EXPECT_GT(RowPixels(3, kGreen), 50);
    EXPECT_EQ(RowPixels(4, kRed) + RowPixels(4, kGreen), 0);
}

}  // namespace

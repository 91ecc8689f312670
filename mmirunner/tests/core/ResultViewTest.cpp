// The result views: their rows from the stored results, and a retest chosen from a view that
// writes its file and shows the new result.
#include "support/CaseScreen.h"

#include "screen/menu.h"
#include "core/test_menu.h"

#include <fstream>
#include <sstream>

namespace {

class ResultViewTest : public CaseScreenTest {
protected:
    void SetUp() override
    {
        CaseScreenTest::SetUp();
        Enable({0, 1, 3, 25, 26});
        key_count = 0;  // the key test then passes at once
        ui_set_text_visible(1);  // as the root menu leaves it
    }
    void TearDown() override
    {
        ui_set_text_visible(0);
        CaseScreenTest::TearDown();
    }
    // Answers each menu wait with the next key, keeping the rows shown at every wait.
    void Operate(int (*view)(void), std::vector<int> keys)
    {
        std::thread op([&] {
            for (int key : keys) {
                while (ui_key_waiters() == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::vector<std::string> rows;
                for (int j = 1; ui_menu_row(j)[0]; ++j)
                    rows.push_back(ui_menu_row(j));
                m_shown.push_back(rows);
                ui_queue_key(key);
                while (ui_key_waiters() > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        EXPECT_EQ(view(), 0);
        op.join();
    }
    int FileResult(const char* path, int id) const
    {
        std::ifstream f(m_sim.Path(path), std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return (unsigned char)s.str().at(4 * id + 3);
    }
    std::vector<std::vector<std::string>> m_shown;
};

TEST_F(ResultViewTest, RowsShowEachEnabledCaseWithItsResult)
{
    pcba_phone = 0;
    save_result(1, RESULT_PASS);
    save_result(3, RESULT_FAIL);
    pcba_phone = 1;
    save_result(1, RESULT_FAIL);
    Operate(show_phone_test_result, {KEY_POWER});
    Operate(show_pcba_test_result, {KEY_POWER});
    Operate(show_suggestion_test_result, {KEY_POWER});
    ASSERT_EQ(m_shown.size(), 3u);
    EXPECT_EQ(m_shown[0], (std::vector<std::string>{"屏幕:未测", "触摸屏:成功", "按键:失败"}));
    EXPECT_EQ(m_shown[1], (std::vector<std::string>{"触摸屏:失败", "按键:未测"}))
        << "the board view never lists the screen";
    EXPECT_EQ(m_shown[2], (std::vector<std::string>{"电话测试:未测", "OTG测试:未测"}));
}

TEST_F(ResultViewTest, ChoosingARowRetestsItWritesTheFileAndShowsTheNewResult)
{
    Operate(show_phone_test_result, {3, KEY_POWER});  // the third row: the key test
    ASSERT_EQ(m_shown.size(), 2u);
    EXPECT_EQ(m_shown[0][2], "按键:未测");
    EXPECT_EQ(m_shown[1][2], "按键:成功");
    EXPECT_EQ(FileResult(PHONE_RESULT_PATH, 3), RESULT_PASS);
    EXPECT_EQ(FileResult(PCBA_RESULT_PATH, 3), RESULT_UNTESTED);
}

}  // namespace
